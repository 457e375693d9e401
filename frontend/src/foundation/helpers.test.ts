// Formatting helpers, the accent derivation and the appearance applier.
import { describe, expect, it } from "vitest";
import { applyAppearance, deriveAccentColors, readStoredAppearance } from "./appearance";
import { formatBytes, formatDuration, loaderLabel, percentOf, versionArtPath } from "./format";
import { centerCurrentItem } from "./useCenteredCurrentItem";
import { defaultPreferences } from "./types";

describe("formatting", () => {
  it.each([
    [formatBytes(1023), "1023 B"],
    [formatBytes(1024), "1.0 KiB"],
    [formatBytes(1_048_575), "1024.0 KiB"],
    [formatBytes(5 * 1_048_576 + 524_288), "5.5 MiB"],
    [formatBytes(3 * 1_073_741_824), "3.0 GiB"],
    [String(percentOf(1, 0)), "0"],
    [String(percentOf(1, 3)), "33"],
    [String(percentOf(5, 4)), "100"],
    [String(percentOf(-1, 4)), "0"],
    [formatDuration(59), "59초"],
    [formatDuration(60), "1분"],
    [formatDuration(3599), "59분"],
    [formatDuration(1234 * 3600 + 5 * 60), "1,234시간 5분"],
    [loaderLabel("neoforge"), "NeoForge"],
    [loaderLabel("liteloader"), "liteloader"],
    [versionArtPath("1.21.4"), "/version-art/1.21.svg"],
    [versionArtPath("26.1"), "/version-art/26.1.svg"],
    [versionArtPath("1.6.4"), "/version-art/default.svg"],
    [versionArtPath("01.21"), "/version-art/default.svg"],
    [versionArtPath("24w14a"), "/version-art/default.svg"],
    [versionArtPath(""), "/version-art/default.svg"],
  ])("%s is %s", (shown, expected) => {
    expect(shown).toBe(expected);
  });
});

describe("deriveAccentColors", () => {
  it("black already qualifies toward black at the first step", () => {
    expect(deriveAccentColors("#000000").day).toBe("#000000");
    expect(deriveAccentColors("#000000").focusDay).toBe("#000000");
  });

  it("makes the day colour dark enough and the night colour light enough", () => {
    const colors = deriveAccentColors("#1685cc");
    expect(colors).toEqual(deriveAccentColors("#1685CC"));
    for (const value of Object.values(colors)) expect(value).toMatch(/^#[0-9a-f]{6}$/);
    expect(colors.day).not.toBe(colors.focusDay);
    expect(deriveAccentColors("#ffffff").night).toBe("#ffffff");
  });
});

describe("applyAppearance", () => {
  const root = () => document.documentElement;
  const system = { prefersDark: false, prefersReducedMotion: true };

  it("writes the theme, the mode and the motion, following the system where asked", () => {
    applyAppearance({ ...defaultPreferences, theme: "arcade", color_mode: "system", motion_mode: undefined }, system);
    expect([root().dataset.theme, root().dataset.mode, root().dataset.motion]).toEqual(["arcade", "light", "reduced"]);
    applyAppearance({ ...defaultPreferences, motion_mode: "full" }, system);
    expect([root().dataset.mode, root().dataset.motion]).toEqual(["dark", "full"]);
  });

  it.each([
    ["#5555CF", true],
    ["#5555cf", true],
    ["#555", false],
    ["5555cf", false],
    ["", false],
    [null, false],
  ])("accent %s sets the custom accent: %s", (accent, custom) => {
    applyAppearance({ ...defaultPreferences, accent_color: "#128663" }, system);
    applyAppearance({ ...defaultPreferences, accent_color: accent }, system);
    expect(root().hasAttribute("data-custom-accent")).toBe(custom);
    expect(root().style.getPropertyValue("--accent-night") !== "").toBe(custom);
    if (custom) expect(root().style.getPropertyValue("--accent-day")).toBe(deriveAccentColors("#5555cf").day);
  });
});

describe("stored appearance", () => {
  it.each([
    [null, defaultPreferences],
    ["{not json", defaultPreferences],
    ["[1,2]", defaultPreferences],
    ['{"theme":"studio","accent_color":"#1685CC"}', { ...defaultPreferences, theme: "studio", accent_color: "#1685CC" }],
  ])("%s", (stored, expected) => {
    if (stored !== null) window.localStorage.setItem("varuno.appearance", stored);
    expect(readStoredAppearance()).toEqual(expected);
  });
});

describe("centerCurrentItem", () => {
  function strip(itemLeft: number, itemWidth: number, overflowing = true) {
    const nav = document.createElement("nav");
    const item = document.createElement("button");
    item.setAttribute("aria-current", "page");
    nav.append(item);
    Object.defineProperties(nav, {
      scrollWidth: { value: overflowing ? 800 : 200 },
      clientWidth: { value: 200 },
    });
    nav.getBoundingClientRect = () => ({ left: 10, right: 210, width: 200 }) as DOMRect;
    item.getBoundingClientRect = () => ({ left: itemLeft, right: itemLeft + itemWidth, width: itemWidth }) as DOMRect;
    return nav;
  }

  it.each([
    [310, 100, true, 250], // 310 - 10 - (200 - 100) / 2
    [-100, 60, true, -180],
    [60, 100, true, 0], // fully inside: stays
    [209, 2, true, 0], // within the 1 pixel allowance
    [310, 100, false, 0], // the strip fits its box
  ])("item at %i width %i (overflowing %s) scrolls by %i", (left, width, overflowing, by) => {
    const nav = strip(left, width, overflowing);
    centerCurrentItem(nav);
    expect(nav.scrollLeft).toBe(by);
  });
});
