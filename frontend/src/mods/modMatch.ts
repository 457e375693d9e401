// 브이매치's rules: the match code made from one instance's mod-folder snapshot, reading a
// friend's code, and the comparison of a snapshot with the other side's fingerprints and game.
// Content decides, never the file name, and equal files count one for one against the other
// side's duplicates.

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

export const formatMessage = "브이매치 코드가 잘렸거나 형식이 다릅니다. VM1:부터 끝까지 다시 복사하세요.";
export const unmatchableMessage = "Minecraft와 로더 버전이 확정된 인스턴스를 선택하세요.";

export const maxFingerprints = 1024;
const fingerprintLength = 16;
/** Parts 1 to 4 at their longest, part 5 full and the checksum, with the five colons. */
export const maxCodeLength = 16_640;
export const maxLookupLength = 20_480;
export const matchLoaders: readonly string[] = ["fabric", "forge", "neoforge"];

const versionText = /^[A-Za-z0-9._+-]{1,96}$/;
const fingerprintText = /^[A-Za-z0-9_-]{16}$/;
const fingerprintRun = /^[A-Za-z0-9_-]*$/;

export const isFingerprint = (text: string) => fingerprintText.test(text);

interface GameOf {
  version: string;
  loader: string;
  loader_version: string;
}

export function isMatchable(game: GameOf): boolean {
  return versionText.test(game.version) && versionText.test(game.loader_version) && matchLoaders.includes(game.loader);
}

export const gameLabel = (game: GameOf) => [game.version, game.loader, game.loader_version].join(" · ");

/** 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hexadecimal digits. */
export function matchChecksum(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

/** Thrown with the one sentence the panel shows. */
export class MatchCodeError extends Error {}

export function makeMatchCode(snapshot: ModMatchSnapshot): string {
  if (!isMatchable(snapshot)) throw new MatchCodeError(unmatchableMessage);
  const hashes = snapshot.files.filter((f) => f.enabled).map((f) => f.fingerprint);
  hashes.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  if (hashes.length > maxFingerprints || !hashes.every(isFingerprint)) throw new MatchCodeError(formatMessage);
  const body = ["VM1", snapshot.version, snapshot.loader, snapshot.loader_version, hashes.join("")].join(":");
  return `${body}:${matchChecksum(body)}`;
}

/** A friend's code; every kind of damage gives the same format message. */
export function parseMatchCode(input: string): ParsedModCode {
  if (input.length > maxCodeLength) throw new MatchCodeError(formatMessage);
  const code = input.trim();
  const parts = code.split(":");
  if (parts.length !== 6) throw new MatchCodeError(formatMessage);
  const [mark, version, loader, loader_version, run, checksum] = parts;
  const valid =
    mark === "VM1" &&
    checksum !== "" &&
    isMatchable({ version, loader, loader_version }) &&
    run.length <= maxFingerprints * fingerprintLength &&
    run.length % fingerprintLength === 0 &&
    fingerprintRun.test(run) &&
    matchChecksum(code.slice(0, code.lastIndexOf(":"))) === checksum;
  if (!valid) throw new MatchCodeError(formatMessage);
  const hashes: string[] = [];
  for (let i = 0; i < run.length; i += fingerprintLength) hashes.push(run.slice(i, i + fingerprintLength));
  return { version, loader, loader_version, hashes };
}

export interface ModLookup {
  files: ModMatchFile[];
  /** Only when every piece of the text was a fingerprint. */
  status?: string;
}

/** My enabled files found by pasted fingerprints, or by a part of a fingerprint or file name. */
export function lookUpMods(snapshot: ModMatchSnapshot, text: string): ModLookup {
  const enabled = snapshot.files.filter((f) => f.enabled);
  const trimmed = text.trim();
  const pieces = trimmed === "" ? [] : trimmed.split(/\s+/);
  if (pieces.length > 0 && pieces.every(isFingerprint)) {
    const wanted = new Set(pieces);
    const files = enabled.filter((f) => wanted.has(f.fingerprint));
    const found = new Set(files.map((f) => f.fingerprint)).size;
    return { files, status: `지문 ${wanted.size}개 중 ${found}개를 찾았습니다.` };
  }
  const lower = trimmed.toLowerCase();
  return { files: enabled.filter((f) => f.fingerprint.includes(trimmed) || f.name.toLowerCase().includes(lower)) };
}
