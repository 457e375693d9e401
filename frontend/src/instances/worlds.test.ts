// The region map's cells and moves, the world list's order and pins, and the return compass's
// reading, store and route.
import { describe, expect, it } from "vitest";
import {
  cellAtFraction,
  cellColours,
  cellOfBlock,
  compassRoute,
  moveCell,
  nearestEmptyCell,
  neighbourTarget,
  parseBlockCoordinate,
  parseCompassStore,
  parsePins,
  parsePosition,
  recentColour,
  regionOrigin,
  routeLines,
  savedColour,
  visibleWorlds,
  type CompassPoint,
  type Position,
  type Stamp,
  type WorldEntry,
} from "./worlds";

describe("region map", () => {
  it.each([
    ["29999999", 29_999_999],
    ["-30000000", -30_000_000],
    ["  -120 ", -120],
    ["30000000", null],
    ["1e3", null],
    ["12.5", null],
    ["+5", null],
    ["", null],
  ])("block coordinate %j reads as %j", (text, value) => {
    expect(parseBlockCoordinate(text)).toBe(value);
  });

  it.each([
    // x, z, origin x, origin z, cell
    [0, 0, 0, 0, 0],
    [511, 511, 0, 0, 1023],
    [-1, -1, -512, -512, 1023],
    [-512, 600, -512, 512, 32 * 5],
    [40, 17, 0, 0, 2 + 32],
  ])("block %i %i lies in the region at %i %i, cell %i", (x, z, ox, oz, cell) => {
    expect([regionOrigin(x), regionOrigin(z)]).toEqual([ox, oz]);
    expect(cellOfBlock(x, z, ox, oz)).toBe(cell);
  });

  it("colours saved chunks by their age against the chart's newest stamp", () => {
    const t = 1_700_000_000;
    const stamps: Stamp[] = [null, 0, t, t - 86_399, t - 86_400, t - 90_000];
    expect(cellColours(stamps)).toEqual([null, savedColour, recentColour, recentColour, savedColour, savedColour]);
  });

  it.each([
    [0, "ArrowLeft", 0],
    [0, "ArrowUp", 0],
    [0, "ArrowRight", 1],
    [0, "ArrowDown", 32],
    [31, "ArrowRight", 31],
    [32, "ArrowLeft", 32],
    [1023, "ArrowDown", 1023],
    [1023, "ArrowUp", 991],
  ] as const)("from cell %i the key %s selects %i", (from, key, to) => {
    expect(moveCell(from, key)).toBe(to);
  });

  it.each([
    [0, 0, 0],
    [0.999, 0.999, 1023],
    [1.5, -0.2, 31],
    [0.5, 0.5, 16 + 32 * 16],
  ])("a click at %d %d picks cell %i", (fx, fy, cell) => {
    expect(cellAtFraction(fx, fy)).toBe(cell);
  });

  it.each([
    [[0, 0], "west", [-512, 0]],
    [[0, 0], "south", [0, 512]],
    [[-29_999_744, 0], "west", null],
    [[29_999_600, 0], "east", null],
    [[0, -29_999_900], "north", null],
  ] as const)("the neighbour of %j to the %s is %j", (start, heading, target) => {
    expect(neighbourTarget([start[0], start[1]], heading)).toEqual(target);
  });

  it("finds the nearest empty chunk, the lowest index on a tie, none when the region is full", () => {
    const stamps: Stamp[] = new Array(1024).fill(5);
    const chart = { originX: 0, originZ: 0, dimension: "overworld" as const, stamps };
    expect(nearestEmptyCell(chart, 0)).toBeNull();
    stamps[3] = null; // chunk start (48, 0): 48² away from cell 0
    stamps[2 + 32 * 2] = null; // (32, 32): 2 · 32², nearer
    expect(nearestEmptyCell(chart, 0)).toBe(66);
    stamps[32 * 2] = null; // (0, 32) and (32, 0) tie at 32²: the lower index wins
    stamps[2] = null;
    expect(nearestEmptyCell(chart, 0)).toBe(2);
  });
});

describe("world list", () => {
  const world = (folder: string, name: string, minecraft = "1.21.1"): WorldEntry => ({
    folder,
    name,
    minecraft,
    hardcore: false,
    metadata_readable: true,
  });
  const worlds = [world("b", "Beta"), world("a", "Alpha"), world("c", "Camp", "1.20.1")];

  it.each([
    ["", "recent", [], ["b", "a", "c"]],
    ["", "name", [], ["a", "b", "c"]],
    ["", "recent", ["c"], ["c", "b", "a"]],
    ["1.20", "recent", [], ["c"]],
    ["  BET ", "recent", [], ["b"]],
    ["zzz", "recent", ["a"], []],
  ] as const)("search %j in order %s with pins %j shows %j", (search, order, pins, folders) => {
    expect(visibleWorlds(worlds, search, order, new Set(pins)).map((w) => w.folder)).toEqual(folders);
  });

  it.each([
    [null, []],
    ['["a", 3, "b"]', ["a", "b"]],
    ['{"a":1}', []],
    ["not json", []],
  ])("stored pins %j read as %j", (raw, pins) => {
    expect([...parsePins(raw)]).toEqual(pins);
  });
});

describe("return compass", () => {
  const home: CompassPoint = { name: "집", x: 800, y: 70, z: 0, realm: "overworld" };

  it.each([
    ["-120 64 315", "overworld", { x: -120, y: 64, z: 315, realm: "overworld", fromCommand: false }],
    ["-120 64 315", "the_nether", { x: -120, y: 64, z: 315, realm: "the_nether", fromCommand: false }],
    [
      "/execute in minecraft:the_nether run tp @s 10.5 64 -3.25 90.5 12.0",
      "overworld",
      { x: 10.5, y: 64, z: -3.25, realm: "the_nether", yaw: 90.5, fromCommand: true },
    ],
    ["/execute in minecraft:the_end run tp @s 1 2 3", "overworld", { x: 1, y: 2, z: 3, realm: "the_end", fromCommand: true }],
    ["/execute in minecraft:overworld run tp @p 1 2 3", "overworld", null],
    ["/execute in minecraft:overworld run tp @s 1 2 3 4", "overworld", null],
    ["/execute in minecraft:overworld run tp @s 1 2 3 4 91", "overworld", null],
    ["1e3 2 3", "overworld", null],
    ["+1 2 3", "overworld", null],
    ["30000001 2 3", "overworld", null],
    ["1 2\n3", "overworld", null],
  ] as const)("position %j in %s reads as %j", (text, realm, position) => {
    expect(parsePosition(text, realm)).toEqual(position);
  });

  it.each([
    // from, to, lines
    [
      { x: 100, y: 64, z: 0, realm: "the_nether", fromCommand: false },
      home,
      ["수평 위치 일치", "X 0\u3000Z 0", "네더 환산 지점 X 100 · Z 0 (기본 8:1). 실제 포털 연결 위치는 다를 수 있습니다."],
    ],
    [{ x: 800, y: 60, z: 1000, realm: "overworld", fromCommand: false }, home, ["북쪽 · 수평 약 1,000블록", "X 0\u3000Z -1000\u3000높이 +10"]],
    [{ x: 0, y: 70, z: 0, realm: "overworld", fromCommand: false }, home, ["동쪽 · 수평 약 800블록", "X +800\u3000Z 0\u3000높이 0"]],
    [
      // facing north (yaw 180), the point due east: a right turn of 90°
      { x: 0, y: 70, z: 0, realm: "overworld", yaw: 180, fromCommand: true },
      home,
      ["동쪽 · 수평 약 800블록", "X +800\u3000Z 0\u3000높이 0", "복사한 시선 기준 · 오른쪽 90°"],
    ],
    [
      { x: 0, y: 70, z: 0, realm: "overworld", yaw: -90, fromCommand: true },
      home,
      ["동쪽 · 수평 약 800블록", "X +800\u3000Z 0\u3000높이 0", "복사한 시선 기준 · 직진"],
    ],
    [
      { x: 0, y: 70, z: 0, realm: "overworld", yaw: 90, fromCommand: true },
      home,
      ["동쪽 · 수평 약 800블록", "X +800\u3000Z 0\u3000높이 0", "복사한 시선 기준 · 뒤돌기"],
    ],
    [
      { x: 0, y: 70, z: 0, realm: "overworld", fromCommand: false },
      { ...home, x: 80, z: 80, realm: "the_nether" },
      ["남동쪽 · 수평 약 905블록", "X +640\u3000Z +640", "오버월드 환산 지점 X 640 · Z 640 (기본 8:1). 실제 포털 연결 위치는 다를 수 있습니다."],
    ],
  ] as const)("the route from %j to %j reads %j", (from, to, lines) => {
    const route = compassRoute(from as Position, to as CompassPoint);
    expect(route).not.toBeNull();
    expect(routeLines(route!, from as Position)).toEqual(lines);
  });

  it("has no route into or out of the end, nor beyond the world's edge", () => {
    const from: Position = { x: 0, y: 0, z: 0, realm: "the_end", fromCommand: false };
    expect(compassRoute(from, home)).toBeNull();
    expect(compassRoute({ ...from, realm: "overworld" }, { ...home, x: 3_900_000, realm: "the_nether" })).toBeNull();
  });

  const point = (name: string) => ({ name, x: 1, y: 2, z: 3, realm: "overworld" });
  it.each([
    [null, 0],
    [JSON.stringify([point("a"), point("b")]), 2],
    [JSON.stringify(Array.from({ length: 33 }, (_, i) => point(`p${i}`))), null],
    [JSON.stringify([point("a"), point("a")]), null],
    [JSON.stringify([{ ...point("a"), realm: "nether" }]), null],
    [JSON.stringify([{ ...point("a"), y: 20_000_001 }]), null],
    [JSON.stringify([point(" ")]), null],
    ["{", null],
    [`"${"x".repeat(16_400)}"`, null],
  ])("a store %#: %s points readable", (raw, count) => {
    const points = parseCompassStore(raw);
    expect(points === null ? null : points.length).toBe(count);
  });
});
