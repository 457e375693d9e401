// The rules of the virtual folders: which group a mod shows in, the search, what a drag takes
// and which files a folder switch names. The files never move; only the stored layout changes.
import type { InstalledMod } from "./modPlans";

export interface Folder {
  id: string;
  name: string;
  color: string;
  collapsed?: boolean;
}

export interface FolderLayout {
  folders: Folder[];
  /** Mod file name -> folder id. */
  assignments: Record<string, string>;
}

export type FolderChange =
  | { kind: "save"; id: string | null; name: string; color: string }
  | { kind: "fold"; id: string; collapsed: boolean }
  | { kind: "move"; files: string[]; destination: string | null }
  | { kind: "delete"; id: string };

export const folderColors: readonly { value: string; label: string; dot: string }[] = [
  { value: "green", label: "초록", dot: "#39a978" },
  { value: "blue", label: "파랑", dot: "#559bd6" },
  { value: "amber", label: "황금", dot: "#d4a847" },
  { value: "purple", label: "보라", dot: "#a483d7" },
  { value: "gray", label: "회색", dot: "#89919e" },
];

export const folderNameLimit = 48;

export function dotColor(color: string): string {
  return folderColors.find((c) => c.value === color)?.dot ?? "#89919e";
}

export const unassignedName = "미분류";

export interface FolderGroup {
  /** The folder id; empty for the unassigned group. */
  id: string;
  name: string;
  color: string;
  collapsed: boolean;
  mods: InstalledMod[];
}

/** Every folder in the layout's order, then 미분류; each mod keeps the installed list's order. */
export function folderGroups(layout: FolderLayout | null, installed: readonly InstalledMod[]): FolderGroup[] {
  const folders = layout?.folders ?? [];
  const groups: FolderGroup[] = folders.map((f) => ({ id: f.id, name: f.name, color: f.color, collapsed: f.collapsed === true, mods: [] }));
  const unassigned: FolderGroup = { id: "", name: unassignedName, color: "gray", collapsed: false, mods: [] };
  const byId = new Map(groups.map((g) => [g.id, g]));
  for (const mod of installed) {
    const folder = layout?.assignments[mod.file_name];
    ((folder !== undefined && byId.get(folder)) || unassigned).mods.push(mod);
  }
  return [...groups, unassigned];
}

/** A mod matches when its title, file name or version holds the trimmed text, case aside. */
export function matchesSearch(mod: InstalledMod, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return true;
  return [mod.title, mod.file_name, mod.version].some((field) => (field ?? "").toLowerCase().includes(needle));
}

/** A drag from a selected mod takes the whole selection; from any other, that mod alone. */
export function draggedFiles(selected: readonly string[], file: string): string[] {
  return selected.includes(file) ? [...selected] : [file];
}

/** The group's files a folder switch names: those on when switching off, those off when on. */
export function switchFiles(group: FolderGroup, enable: boolean): string[] {
  return group.mods.filter((m) => (m.enabled === false) === enable).map((m) => m.file_name);
}

/** Adds a file to the selection at its end, or takes it out. */
export function toggleSelected(selected: readonly string[], file: string): string[] {
  return selected.includes(file) ? selected.filter((f) => f !== file) : [...selected, file];
}

/** A list cut into slices of `size` items, the last one shorter. */
export function sliced<T>(list: readonly T[], size: number): T[][] {
  const slices: T[][] = [];
  for (let start = 0; start < list.length; start += size) slices.push(list.slice(start, start + size));
  return slices;
}

/** The groups' slices, in order, as long as fewer than `limit` rows came before each one. */
export function slicesWithinBudget<T>(groups: readonly (readonly T[][])[], limit: number): T[][][] {
  let left = limit;
  return groups.map((slices) => {
    const taken: T[][] = [];
    for (const slice of slices) {
      if (left <= 0) break;
      taken.push(slice);
      left -= slice.length;
    }
    return taken;
  });
}
