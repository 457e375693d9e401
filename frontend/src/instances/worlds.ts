// The world centre's rules without the page: the list's filter and order, pins kept on this
// device, the region map's cells and moves, and the return compass's reading and route.

export interface WorldEntry {
  folder: string;
  name: string;
  minecraft: string;
  last_played?: number | null;
  created_ms?: number | null;
  game_type?: number | null;
  hardcore: boolean;
  icon?: string | null;
  metadata_readable: boolean;
}

export interface WorldList {
  worlds: WorldEntry[];
  skipped: number;
  truncated: boolean;
}

export type WorldOrder = "recent" | "name";

const collator = new Intl.Collator("ko");

/** Pinned worlds first; the list's own order (most recent first) or names within each group. */
export function visibleWorlds(worlds: readonly WorldEntry[], search: string, order: WorldOrder, pins: ReadonlySet<string>) {
  const needle = search.trim().toLocaleLowerCase();
  const shown = worlds.filter(
    (w) => needle === "" || [w.name, w.folder, w.minecraft].some((text) => (text ?? "").toLocaleLowerCase().includes(needle)),
  );
  const sorted = order === "name" ? [...shown].sort((a, b) => collator.compare(a.name, b.name)) : shown;
  return [...sorted.filter((w) => pins.has(w.folder)), ...sorted.filter((w) => !pins.has(w.folder))];
}

export const gameTypeWords = ["서바이벌", "크리에이티브", "모험", "관전자"];

export function worldModeText(world: WorldEntry): string {
  if (world.hardcore) return "하드코어";
  return (world.game_type !== undefined && world.game_type !== null && gameTypeWords[world.game_type]) || "정보 없음";
}

export function localTimeText(ms: number | null | undefined): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms <= 0) return "정보 없음";
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? "정보 없음" : date.toLocaleString("ko-KR");
}

// Pins: one JSON array of folder names per instance.

export const pinsKey = (instanceId: string) => `varuno.world-pins.v1:${instanceId}`;

export function parsePins(raw: string | null): Set<string> {
  try {
    const value: unknown = raw === null ? [] : JSON.parse(raw);
    return new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
  } catch {
    return new Set();
  }
}

// The region map. A chart holds the 1,024 chunk stamps of one region file in row order.

export const coordinateMin = -30_000_000;
export const coordinateMax = 29_999_999;
export const regionBlocks = 512;
export const chunkBlocks = 16;
export const regionSide = 32;
export const recentColour = "#b8e386";
export const savedColour = "#659a9a";
const recentSeconds = 86_400;

export type RegionDimension = "overworld" | "nether" | "end";
export const regionDimensionLabels: Record<RegionDimension, string> = { overworld: "오버월드", nether: "네더", end: "엔드" };

export type Stamp = number | null;

export interface RegionChart {
  originX: number;
  originZ: number;
  dimension: RegionDimension;
  stamps: Stamp[];
}

export const coordinateRangeMessage = "X와 Z에 \u221230,000,000부터 29,999,999 사이의 정수를 입력하세요.";

/** A whole block coordinate in the map's range, or none. */
export function parseBlockCoordinate(text: string): number | null {
  const trimmed = text.trim();
  if (!/^-?\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= coordinateMin && value <= coordinateMax ? value : null;
}

export const regionOrigin = (block: number) => Math.floor(block / regionBlocks) * regionBlocks;

export function cellOfBlock(x: number, z: number, originX: number, originZ: number): number {
  return Math.floor((x - originX) / chunkBlocks) + regionSide * Math.floor((z - originZ) / chunkBlocks);
}

/** The block coordinates of a cell's chunk start. */
export function cellStart(chart: Pick<RegionChart, "originX" | "originZ">, index: number): [number, number] {
  return [chart.originX + (index % regionSide) * chunkBlocks, chart.originZ + Math.floor(index / regionSide) * chunkBlocks];
}

/** Each cell's colour; none for a chunk the region file has no record of. */
export function cellColours(stamps: readonly Stamp[]): (string | null)[] {
  const newest = stamps.reduce<number>((top, s) => (s !== null && s > top ? s : top), 0);
  return stamps.map((s) => {
    if (s === null) return null;
    return s > 0 && newest - s < recentSeconds ? recentColour : savedColour;
  });
}

export type ArrowKey = "ArrowLeft" | "ArrowRight" | "ArrowUp" | "ArrowDown";

/** One cell or one row along an arrow; the edges hold. */
export function moveCell(index: number, key: ArrowKey): number {
  const column = index % regionSide;
  const row = Math.floor(index / regionSide);
  if (key === "ArrowLeft") return column > 0 ? index - 1 : index;
  if (key === "ArrowRight") return column < regionSide - 1 ? index + 1 : index;
  if (key === "ArrowUp") return row > 0 ? index - regionSide : index;
  return row < regionSide - 1 ? index + regionSide : index;
}

/** The cell under a pointer at a fraction of the drawing's width and height. */
export function cellAtFraction(fx: number, fy: number): number {
  const clamp = (f: number) => Math.min(regionSide - 1, Math.max(0, Math.floor(f * regionSide)));
  return clamp(fx) + regionSide * clamp(fy);
}

export type Heading = "west" | "north" | "south" | "east";
export const headingWords: Record<Heading, string> = { west: "서쪽 지역", north: "북쪽 지역", south: "남쪽 지역", east: "동쪽 지역" };
const headingSteps: Record<Heading, [number, number]> = { west: [-1, 0], north: [0, -1], south: [0, 1], east: [1, 0] };

const inRange = (v: number) => v >= coordinateMin && v <= coordinateMax;

/** The position one region away from a chunk start, or none when it leaves the world. */
export function neighbourTarget(start: [number, number], heading: Heading): [number, number] | null {
  const [sx, sz] = headingSteps[heading];
  const target: [number, number] = [start[0] + sx * regionBlocks, start[1] + sz * regionBlocks];
  return inRange(target[0]) && inRange(target[1]) ? target : null;
}

/** The empty cell nearest to the selected one by chunk start; the lowest index wins a tie. */
export function nearestEmptyCell(chart: RegionChart, selected: number): number | null {
  const [sx, sz] = cellStart(chart, selected);
  let best: number | null = null;
  let bestDistance = Infinity;
  chart.stamps.forEach((stamp, index) => {
    if (stamp !== null) return;
    const [x, z] = cellStart(chart, index);
    if (!inRange(x) || !inRange(z)) return;
    const distance = (x - sx) ** 2 + (z - sz) ** 2;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

export const savedCount = (stamps: readonly Stamp[]) => stamps.filter((s) => s !== null).length;

// The return compass: named points of one instance and the way from a typed position to one.

export type Realm = "overworld" | "the_nether" | "the_end";
export const realmLabels: Record<Realm, string> = { overworld: "오버월드", the_nether: "네더", the_end: "엔드" };
const realms = Object.keys(realmLabels) as Realm[];

export interface CompassPoint {
  name: string;
  x: number;
  y: number;
  z: number;
  realm: Realm;
}

export const compassKey = (instanceId: string) => `varuno.return-compass.v1:${instanceId}`;
export const compassLimit = 32;
export const compassNameLimit = 40;
const compassStoreLimit = 16_384;
const horizontalLimit = 30_000_000;
const heightLimit = 20_000_000;

function validPlace(x: number, y: number, z: number): boolean {
  return [x, y, z].every(Number.isFinite) && Math.abs(x) <= horizontalLimit && Math.abs(z) <= horizontalLimit && Math.abs(y) <= heightLimit;
}

function readPoint(value: unknown): CompassPoint | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const p = value as Record<string, unknown>;
  const { name, x, y, z, realm } = p;
  if (typeof name !== "string" || name.trim() === "" || name.length > compassNameLimit) return null;
  if (typeof x !== "number" || typeof y !== "number" || typeof z !== "number") return null;
  if (typeof realm !== "string" || !realms.includes(realm as Realm) || !validPlace(x, y, z)) return null;
  return { name, x, y, z, realm: realm as Realm };
}

/** The stored points, or none when the store cannot be trusted (then nothing is written). */
export function parseCompassStore(raw: string | null): CompassPoint[] | null {
  if (raw === null) return [];
  if (raw.length > compassStoreLimit) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!Array.isArray(value) || value.length > compassLimit) return null;
  const points = value.map(readPoint);
  if (points.some((p) => p === null)) return null;
  const names = new Set(points.map((p) => p!.name));
  return names.size === points.length ? (points as CompassPoint[]) : null;
}

export const serializeCompass = (points: readonly CompassPoint[]) =>
  JSON.stringify(points.map(({ name, x, y, z, realm }) => ({ name, x, y, z, realm })));

export interface Position {
  x: number;
  y: number;
  z: number;
  realm: Realm;
  yaw?: number;
  /** Set when the text was the game's position command, which names its own dimension. */
  fromCommand: boolean;
}

const numberWord = /^-?\d+(\.\d+)?$/;

/** Three numbers in the chosen realm, or the game's copied position command. */
export function parsePosition(text: string, chosen: Realm): Position | null {
  if (text.length > 300 || /[\r\n]/.test(text)) return null;
  const words = text.trim().split(/\s+/);
  let realm = chosen;
  let numbers: string[];
  let fromCommand = false;
  if (words.length === 3) numbers = words;
  else if (words.length === 9 || words.length === 11) {
    const [execute, inWord, dimension, run, tp, target] = words;
    const named = dimension.startsWith("minecraft:") ? dimension.slice("minecraft:".length) : "";
    if (execute !== "/execute" || inWord !== "in" || !realms.includes(named as Realm)) return null;
    if (run !== "run" || tp !== "tp" || target !== "@s") return null;
    realm = named as Realm;
    numbers = words.slice(6);
    fromCommand = true;
  } else return null;
  if (!numbers.every((n) => numberWord.test(n))) return null;
  const [x, y, z, yaw, pitch] = numbers.map(Number);
  if (numbers.length === 5 && (!Number.isFinite(yaw) || !(pitch >= -90 && pitch <= 90))) return null;
  if (!validPlace(x, y, z)) return null;
  return numbers.length === 5 ? { x, y, z, realm, yaw, fromCommand } : { x, y, z, realm, fromCommand };
}

export const directionWords = ["북", "북동", "동", "남동", "남", "남서", "서", "북서"];
export const noConversionMessage = "차원을 환산할 수 없습니다. 같은 차원에서 위치를 다시 입력하세요.";

export interface Route {
  dx: number;
  dz: number;
  /** Only within one realm. */
  dy?: number;
  distance: number;
  angle: number;
  direction?: string;
  turn?: number;
  /** The destination converted into the position's realm, when the realms differ. */
  converted?: { x: number; z: number };
}

/** The way from a position to a point, or none when the realms cannot be converted. */
export function compassRoute(from: Position, to: CompassPoint): Route | null {
  const same = from.realm === to.realm;
  if (!same && (from.realm === "the_end" || to.realm === "the_end")) return null;
  const factor = same ? 1 : from.realm === "the_nether" ? 1 / 8 : 8;
  const tx = Math.floor(to.x * factor);
  const tz = Math.floor(to.z * factor);
  if (Math.abs(tx) > horizontalLimit || Math.abs(tz) > horizontalLimit) return null;
  const dx = tx - Math.floor(from.x);
  const dz = tz - Math.floor(from.z);
  const distance = Math.round(Math.sqrt(dx * dx + dz * dz));
  const angle = ((Math.atan2(dx, -dz) * 180) / Math.PI + 360) % 360;
  const route: Route = { dx, dz, distance, angle };
  if (same) route.dy = Math.floor(to.y) - Math.floor(from.y);
  else route.converted = { x: tx, z: tz };
  if (distance > 0) {
    route.direction = directionWords[Math.round(angle / 45) % 8];
    if (from.yaw !== undefined) route.turn = Math.round(((angle - (from.yaw % 360) + 720) % 360) - 180);
  }
  return route;
}

const signed = (n: number) => (n > 0 ? `+${n}` : `${n}`);

/** The readout's lines under the dial. */
export function routeLines(route: Route, from: Position): string[] {
  const lines = [
    route.distance > 0 ? `${route.direction}쪽 · 수평 약 ${route.distance.toLocaleString("en-US")}블록` : "수평 위치 일치",
    [`X ${signed(route.dx)}`, `Z ${signed(route.dz)}`, ...(route.dy !== undefined ? [`높이 ${signed(route.dy)}`] : [])].join("\u3000"),
  ];
  if (route.turn !== undefined) {
    const t = route.turn;
    const word = Math.abs(t) <= 2 ? "직진" : Math.abs(t) === 180 ? "뒤돌기" : t > 0 ? `오른쪽 ${t}°` : `왼쪽 ${-t}°`;
    lines.push(`복사한 시선 기준 · ${word}`);
  }
  if (route.converted) {
    lines.push(
      `${realmLabels[from.realm]} 환산 지점 X ${route.converted.x} · Z ${route.converted.z} (기본 8:1). 실제 포털 연결 위치는 다를 수 있습니다.`,
    );
  }
  return lines;
}

export const pointLabel = (p: CompassPoint) =>
  `${p.name} · ${realmLabels[p.realm]} · ${Math.floor(p.x)} ${Math.floor(p.y)} ${Math.floor(p.z)}`;
