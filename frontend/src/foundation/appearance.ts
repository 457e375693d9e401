// Turns the appearance preferences into attributes of the document element, and a chosen
// accent colour into four shades that stay readable on light and dark screens.
import { defaultPreferences, type Preferences } from "./types";

export const appearanceStorageKey = "varuno.appearance";

const accentPattern = /^#[0-9a-fA-F]{6}$/;

export function isAccentColor(value: unknown): value is string {
  return typeof value === "string" && accentPattern.test(value);
}

export interface AccentColors {
  day: string;
  night: string;
  focusDay: string;
  focusNight: string;
}

function linear(byte: number): number {
  const v = byte / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

function luminance([r, g, b]: number[]): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

const hex = (channels: number[]) => "#" + channels.map((c) => c.toString(16).padStart(2, "0")).join("");

// Mixes toward black or white in 1 % steps until the luminance crosses the threshold.
function shade(channels: number[], towardWhite: boolean, threshold: number): string {
  const target = towardWhite ? 255 : 0;
  for (let m = 0; m <= 100; m++) {
    const mixed = channels.map((c) => Math.round(c + ((target - c) * m) / 100));
    const l = luminance(mixed);
    if (towardWhite ? l >= threshold : l <= threshold) return hex(mixed);
  }
  return towardWhite ? "#ffffff" : "#000000";
}

export function deriveAccentColors(color: string): AccentColors {
  const channels = [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
  return {
    day: shade(channels, false, 0.115),
    night: shade(channels, true, 0.38),
    focusDay: shade(channels, false, 0.085),
    focusNight: shade(channels, true, 0.58),
  };
}

export interface SystemAppearance {
  prefersDark: boolean;
  prefersReducedMotion: boolean;
}

export function readSystemAppearance(): SystemAppearance {
  const query = (q: string) => typeof window.matchMedia === "function" && window.matchMedia(q).matches;
  return {
    prefersDark: query("(prefers-color-scheme: dark)"),
    prefersReducedMotion: query("(prefers-reduced-motion: reduce)"),
  };
}

const accentProperties: [keyof AccentColors, string][] = [
  ["day", "--accent-day"],
  ["night", "--accent-night"],
  ["focusDay", "--accent-focus-day"],
  ["focusNight", "--accent-focus-night"],
];

export function applyAppearance(
  preferences: Preferences,
  system: SystemAppearance = readSystemAppearance(),
  root: HTMLElement = document.documentElement,
): void {
  const motion = preferences.motion_mode ?? "system";
  const full = motion === "full" || (motion !== "reduced" && !system.prefersReducedMotion);
  root.setAttribute("data-motion", full ? "full" : "reduced");
  root.setAttribute("data-theme", preferences.theme);
  const mode = preferences.color_mode === "system" ? (system.prefersDark ? "dark" : "light") : preferences.color_mode;
  root.setAttribute("data-mode", mode);
  if (isAccentColor(preferences.accent_color)) {
    const colors = deriveAccentColors(preferences.accent_color);
    root.setAttribute("data-custom-accent", "");
    for (const [key, property] of accentProperties) root.style.setProperty(property, colors[key]);
  } else {
    root.removeAttribute("data-custom-accent");
    for (const [, property] of accentProperties) root.style.removeProperty(property);
  }
}

/** The last applied preferences from local storage over the defaults; never throws. */
export function readStoredAppearance(): Preferences {
  try {
    const stored: unknown = JSON.parse(window.localStorage.getItem(appearanceStorageKey) ?? "{}");
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...defaultPreferences };
    return { ...defaultPreferences, ...(stored as Partial<Preferences>) };
  } catch {
    return { ...defaultPreferences };
  }
}

export function storeAppearance(preferences: Preferences): void {
  try {
    window.localStorage.setItem(appearanceStorageKey, JSON.stringify(preferences));
  } catch {
    // A full or locked store only costs the colours of the next start.
  }
}
