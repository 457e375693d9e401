// The records of a mod plan and of an installed mod, as the mods screens and the modpack
// screens both read them.

export interface InstalledMod {
  automatic_dependency?: boolean;
  pinned?: boolean;
  enabled?: boolean;
  file_name: string;
  project_id?: string | null;
  version_id?: string | null;
  title: string;
  version: string;
  bytes?: number;
  sha1?: string;
  /** In a listing: the file's key, unique in its folder (names that are not UTF-8 may show alike). */
  entry?: string;
}

/** What tells one listed file from another: its key, or its name where none is given. */
export function listedKey(mod: Pick<InstalledMod, "entry" | "file_name">): string {
  return mod.entry ?? mod.file_name;
}

export interface PlannedMod {
  project_id?: string | null;
  title: string;
  version: string;
  file_name: string;
  bytes: number;
  already_installed?: boolean;
  license?: string | null;
}

export interface Replacement {
  project_id?: string | null;
  title: string;
  version: string;
  file_name: string;
}

export interface ModPlan {
  id: string;
  action: string;
  mods: PlannedMod[];
  dependency_ids?: string[] | null;
  warnings: string[];
  shared: boolean;
  replacements?: Replacement[] | null;
  /** Settings files of a modpack plan. */
  configuration?: { path: string; bytes: number; status?: string | null }[] | null;
  /** The page's own mark: the plan came from the cart. */
  cart?: boolean;
}
