// Named resource-pack orders kept on this machine per instance and game version, and how an
// order reads on screen. An order lists the game's entries lowest priority first, as the game's
// options.txt does.

export interface PackPreset {
  name: string;
  order: string[];
}

/** The game's current order, as `resource_pack_selection` answers; `revision` goes back unchanged. */
export interface PackSelection {
  order: string[];
  revision: string;
  unavailable?: string[];
}

export const presetLimit = 16;
export const nameLimit = 32;
export const orderLimit = 256;
export const entryLimit = 256;

export const presetMessages = {
  unreadable: "저장된 순서 프리셋을 읽지 못했습니다.",
  unwritable: "프리셋을 저장하지 못했습니다. 이 기기의 저장 공간을 확인해 주세요.",
  taken: "이미 있는 이름입니다.",
  full: "최대 16개까지 저장할 수 있습니다.",
};

export function presetsKey(instanceId: string, gameVersion: string): string {
  return `varuno.pack-order.1.${instanceId}.${gameVersion}`;
}

function validPreset(value: unknown): value is PackPreset {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const { name, order } = value as Record<string, unknown>;
  return (
    typeof name === "string" &&
    name.length >= 1 &&
    name.length <= nameLimit &&
    name.trim() !== "" &&
    Array.isArray(order) &&
    order.length <= orderLimit &&
    order.every((e) => typeof e === "string" && e.length <= entryLimit)
  );
}

/** The stored presets; throws the unreadable message for anything but a list of valid presets. */
export function readPresets(instanceId: string, gameVersion: string): PackPreset[] {
  let stored: unknown;
  try {
    const text = localStorage.getItem(presetsKey(instanceId, gameVersion));
    if (text === null) return [];
    stored = JSON.parse(text);
  } catch {
    throw new Error(presetMessages.unreadable);
  }
  if (!Array.isArray(stored) || stored.length > presetLimit || !stored.every(validPreset)) throw new Error(presetMessages.unreadable);
  return stored.map((p) => ({ name: p.name, order: [...p.order] }));
}

export function storePresets(instanceId: string, gameVersion: string, presets: readonly PackPreset[]) {
  try {
    localStorage.setItem(presetsKey(instanceId, gameVersion), JSON.stringify(presets.map((p) => ({ name: p.name, order: p.order }))));
  } catch {
    throw new Error(presetMessages.unwritable);
  }
}

/** Whether the name can be saved now, and the reason shown when not (none for an empty name). */
export function saveCheck(presets: readonly PackPreset[], name: string): { allowed: boolean; reason: string } {
  const trimmed = name.trim();
  if (presets.length >= presetLimit) return { allowed: false, reason: presetMessages.full };
  if (presets.some((p) => p.name === trimmed)) return { allowed: false, reason: presetMessages.taken };
  return { allowed: trimmed !== "", reason: "" };
}

export function withPreset(presets: readonly PackPreset[], name: string, order: readonly string[]): PackPreset[] {
  return [...presets, { name: name.trim(), order: [...order] }];
}

export function withoutPreset(presets: readonly PackPreset[], index: number): PackPreset[] {
  return presets.filter((_, i) => i !== index);
}

export function sameOrder(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry === b[i]);
}

/** Highest priority first, each entry without the game's "file/" mark. */
export function shownOrder(order: readonly string[]): string[] {
  return [...order].reverse().map((entry) => (entry.startsWith("file/") ? entry.slice(5) : entry));
}
