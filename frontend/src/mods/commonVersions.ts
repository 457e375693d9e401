// 브이조합's rules: the mods offered for comparison, and the ranking of every game version and
// loader pair by how many of the chosen mods lack a proper release for it.

export interface ChosenMod {
  project_id: string;
  title: string;
}

export interface Candidate extends ChosenMod {
  source: string;
}

/** One answer of `mod_release_pairs`. */
export interface ReleasePair {
  game: string;
  loader: string;
}

export interface ModPairs extends ChosenMod {
  pairs: ReleasePair[];
}

export interface RankedPair {
  key: string;
  game: string;
  loader: string;
  current: boolean;
  /** Titles of the chosen mods without a release for this pair, in result order. */
  missing: string[];
}

export const minChosen = 2;
export const maxChosen = 8;
export const maxLinked = 32;
export const maxLinkLength = 1024;
export const firstRows = 5;
export const moreRows = 10;

export const filterLoaders: readonly string[] = ["fabric", "forge", "neoforge"];

interface MaybeProject {
  project_id?: string | null;
  title: string;
}

/** The first source that names a project wins; files installed by hand have none and are left out. */
export function mergeCandidates(
  linked: readonly ChosenMod[],
  installed: readonly MaybeProject[],
  favorites: readonly ChosenMod[],
  recent: readonly ChosenMod[],
): Candidate[] {
  const seen = new Set<string>();
  const merged: Candidate[] = [];
  const take = (list: readonly MaybeProject[], source: string) => {
    for (const item of list) {
      if (!item.project_id || seen.has(item.project_id)) continue;
      seen.add(item.project_id);
      merged.push({ project_id: item.project_id, title: item.title, source });
    }
  };
  take(linked, "링크");
  take(installed, "설치됨");
  take(favorites, "즐겨찾기");
  take(recent, "최근 본 모드");
  return merged;
}

/** A mod added by link goes first; an older link of the same project is dropped. */
export function rememberLink(linked: readonly ChosenMod[], mod: ChosenMod): ChosenMod[] {
  return [mod, ...linked.filter((m) => m.project_id !== mod.project_id)].slice(0, maxLinked);
}

/** Removes a chosen mod, or appends it while fewer than the most are chosen. */
export function toggleChoice(selected: readonly ChosenMod[], mod: ChosenMod): ChosenMod[] {
  if (selected.some((m) => m.project_id === mod.project_id)) return selected.filter((m) => m.project_id !== mod.project_id);
  return selected.length < maxChosen ? [...selected, { project_id: mod.project_id, title: mod.title }] : [...selected];
}

/** A report stands while every chosen mod, at least two, has its answer. */
export function hasReport(selected: readonly ChosenMod[], results: readonly ModPairs[]): boolean {
  return selected.length >= minChosen && selected.every((m) => results.some((r) => r.project_id === m.project_id));
}

const collation = new Intl.Collator("en", { numeric: true });

export interface Ranking {
  rows: RankedPair[];
  complete: number;
}

/** Ranks the pairs of the chosen mods' answers; `loaderFilter` "" keeps every loader. */
export function rankPairs(
  results: readonly ModPairs[],
  selected: readonly ChosenMod[],
  instance: { version: string; loader: string },
  loaderFilter: string,
): Ranking {
  const chosen = results.filter((r) => selected.some((m) => m.project_id === r.project_id));
  const keys = new Map<string, ReleasePair>();
  const covered = chosen.map((mod) => {
    const own = new Set<string>();
    for (const pair of mod.pairs) {
      const key = `${pair.game}:${pair.loader}`;
      own.add(key);
      if (!keys.has(key)) keys.set(key, pair);
    }
    return own;
  });
  const current = `${instance.version}:${instance.loader}`;
  const ranked: RankedPair[] = Array.from(keys, ([key, pair]) => ({
    key,
    game: pair.game,
    loader: pair.loader,
    current: key === current,
    missing: chosen.filter((_, i) => !covered[i].has(key)).map((mod) => mod.title),
  }));
  ranked.sort(
    (a, b) =>
      a.missing.length - b.missing.length ||
      Number(b.current) - Number(a.current) ||
      collation.compare(b.game, a.game) ||
      Number(b.loader === instance.loader) - Number(a.loader === instance.loader) ||
      collation.compare(a.loader, b.loader),
  );
  const rows = loaderFilter ? ranked.filter((r) => r.loader === loaderFilter) : ranked;
  return { rows, complete: rows.filter((r) => r.missing.length === 0).length };
}
