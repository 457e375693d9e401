// The active-mod comparison: one instance's mod-folder snapshot against a list of fingerprints
// with its game, loader and loader version. Content decides, never the file name, and equal
// files count one for one against the other side's duplicates.

export interface ModMatchFile {
  name: string;
  enabled: boolean;
  fingerprint: string;
}

/** The answer of `mod_match_snapshot`. */
export interface ModMatchSnapshot {
  version: string;
  loader: string;
  loader_version: string;
  files: ModMatchFile[];
}

/** The other side: its game and the fingerprints of its enabled files. */
export interface ParsedModCode {
  version: string;
  loader: string;
  loader_version: string;
  hashes: string[];
}

export interface ModComparison {
  sameGame: boolean;
  matched: number;
  /** My files that are off while the other side has them on. */
  disabled: ModMatchFile[];
  /** My enabled files the other side lacks. */
  extra: ModMatchFile[];
  /** The other side's fingerprints none of my files uses, in their first order. */
  missing: string[];
}

export function compareMods(mine: ModMatchSnapshot, theirs: ParsedModCode): ModComparison {
  const left = new Map<string, number>();
  for (const hash of theirs.hashes) left.set(hash, (left.get(hash) ?? 0) + 1);
  let matched = 0;
  const disabled: ModMatchFile[] = [];
  const extra: ModMatchFile[] = [];
  // Enabled files take their matches first, so an off copy never hides an on one.
  for (const enabled of [true, false]) {
    for (const file of mine.files) {
      if (file.enabled !== enabled) continue;
      const count = left.get(file.fingerprint) ?? 0;
      if (count > 0) {
        left.set(file.fingerprint, count - 1);
        if (enabled) matched++;
        else disabled.push(file);
      } else if (enabled) extra.push(file);
    }
  }
  const missing: string[] = [];
  for (const hash of theirs.hashes) {
    const count = left.get(hash) ?? 0;
    if (count === 0) continue;
    for (let i = 0; i < count; i++) missing.push(hash);
    left.set(hash, 0);
  }
  return {
    sameGame: mine.version === theirs.version && mine.loader === theirs.loader && mine.loader_version === theirs.loader_version,
    matched,
    disabled,
    extra,
    missing,
  };
}
