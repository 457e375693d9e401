// The home view's widget layout: the thirteen widgets, reading and repairing the stored
// layout and presets, the display order and the moves of the layout editor.
import { isLinuxBuild } from "../foundation/bridge";

export type WidgetWidth = "third" | "half" | "full";

export interface WidgetEntry {
  id: string;
  width: WidgetWidth;
  tall: boolean;
  visible: boolean;
  pinned: boolean;
}

export interface LayoutPreset {
  id: string;
  name: string;
  layout: WidgetEntry[];
}

export interface HomeLayout {
  layout: WidgetEntry[];
  presets: LayoutPreset[];
}

export const homeLayoutKey = "varuno.home-layout.v1";

const widgetDefaults: readonly { id: string; label: string; width: WidgetWidth; visible: boolean }[] = [
  { id: "play", label: "게임 실행", width: "full", visible: true },
  { id: "library", label: "인스턴스 관리 바로가기", width: "third", visible: true },
  { id: "server", label: "서버 관리", width: "third", visible: true },
  { id: "downloads", label: "다운로드", width: "third", visible: true },
  { id: "instances", label: "내 인스턴스", width: "full", visible: true },
  { id: "ai", label: isLinuxBuild ? "Java 실행 환경" : "로컬 AI 바로가기", width: "full", visible: true },
  { id: "favorites", label: "즐겨찾기 인스턴스", width: "half", visible: false },
  { id: "recent", label: "최근 플레이한 인스턴스", width: "half", visible: false },
  { id: "playtime", label: "플레이 시간", width: "half", visible: false },
  { id: "screenshots", label: "최근 스크린샷", width: "half", visible: false },
  { id: "worlds", label: "월드 센터", width: "half", visible: false },
  { id: "skins", label: "스킨 관리 바로가기", width: "half", visible: false },
  { id: "optimize", label: "PC 최적화 바로가기", width: "half", visible: false },
];

export const widgetIds = widgetDefaults.map((w) => w.id);

export function widgetLabel(id: string): string {
  return widgetDefaults.find((w) => w.id === id)?.label ?? id;
}

export function defaultLayout(): WidgetEntry[] {
  return widgetDefaults.map(({ id, width, visible }) => ({ id, width, tall: false, visible, pinned: false }));
}

const widths: readonly string[] = ["third", "half", "full"];

function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function normalizeLayout(value: unknown): WidgetEntry[] {
  if (!Array.isArray(value)) return defaultLayout();
  const taken = new Map<string, WidgetEntry>();
  for (const raw of value) {
    const entry = asObject(raw);
    const base = widgetDefaults.find((w) => w.id === entry.id);
    if (!base || taken.has(base.id)) continue;
    taken.set(base.id, {
      id: base.id,
      width: widths.includes(entry.width as string) ? (entry.width as WidgetWidth) : base.width,
      tall: entry.tall === true,
      visible: typeof entry.visible === "boolean" ? entry.visible : base.visible,
      pinned: entry.pinned === true,
    });
  }
  const missing = defaultLayout().filter((w) => !taken.has(w.id));
  return [...taken.values(), ...missing];
}

const presetId = /^[a-z0-9-]{1,64}$/;

/** Reads a stored value; anything unreadable gives the default layout and no presets. */
export function parseHomeLayout(text: string | null): HomeLayout {
  if (text === null) return { layout: defaultLayout(), presets: [] };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { layout: defaultLayout(), presets: [] };
  }
  const stored = asObject(value);
  const presets: LayoutPreset[] = [];
  for (const raw of Array.isArray(stored.presets) ? stored.presets : []) {
    const p = asObject(raw);
    if (typeof p.id !== "string" || !presetId.test(p.id)) continue;
    if (typeof p.name !== "string" || p.name.trim() === "" || !Array.isArray(p.layout)) continue;
    const preset = { id: p.id, name: p.name.trim().slice(0, 60), layout: normalizeLayout(p.layout) };
    const at = presets.findIndex((q) => q.id === preset.id);
    if (at >= 0) presets[at] = preset;
    else presets.push(preset);
  }
  return { layout: normalizeLayout(stored.layout), presets };
}

export function readHomeLayout(): HomeLayout {
  try {
    return parseHomeLayout(window.localStorage.getItem(homeLayoutKey));
  } catch {
    return { layout: defaultLayout(), presets: [] };
  }
}

/** False when the store refused the write. */
export function storeHomeLayout(value: HomeLayout): boolean {
  try {
    window.localStorage.setItem(homeLayoutKey, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

/** The shown widgets, the pinned ones first, each group in layout order. */
export function displayOrder(layout: WidgetEntry[]): WidgetEntry[] {
  const shown = layout.filter((w) => w.visible);
  return [...shown.filter((w) => w.pinned), ...shown.filter((w) => !w.pinned)];
}

/** The shown neighbour on one side, when it shares the widget's pinned state. */
export function moveTarget(layout: WidgetEntry[], id: string, side: "before" | "after"): string | null {
  const order = displayOrder(layout);
  const at = order.findIndex((w) => w.id === id);
  if (at < 0) return null;
  const neighbour = order[side === "before" ? at - 1 : at + 1];
  return neighbour && neighbour.pinned === order[at].pinned ? neighbour.id : null;
}

/** Puts `id` before or after `target`; a move across the pinned line or to a hidden one is ignored. */
export function moveWidget(layout: WidgetEntry[], id: string, target: string | null, side: "before" | "after"): WidgetEntry[] {
  if (target === null || target === id) return layout;
  const moving = layout.find((w) => w.id === id);
  const goal = layout.find((w) => w.id === target);
  if (!moving || !goal || !goal.visible || goal.pinned !== moving.pinned) return layout;
  const rest = layout.filter((w) => w.id !== id);
  const at = rest.findIndex((w) => w.id === target) + (side === "after" ? 1 : 0);
  return [...rest.slice(0, at), moving, ...rest.slice(at)];
}

export function changeWidget(layout: WidgetEntry[], id: string, change: Partial<WidgetEntry>): WidgetEntry[] {
  return layout.map((w) => (w.id === id ? { ...w, ...change } : w));
}
