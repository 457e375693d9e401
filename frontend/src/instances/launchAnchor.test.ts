// 브이앵커's rules: which names and points may be kept, and how a baseline compares with now.
import { describe, expect, it } from "vitest";
import { anchorDiff, hiddenName, isValidLaunchPoint, safeModName, summaryRows, type LaunchAnchorPoint } from "./launchAnchor";
import { compareMods } from "../mods/modMatch";

const fp = (c: string) => c.repeat(16);

const point = (extra: Partial<LaunchAnchorPoint> = {}): LaunchAnchorPoint => ({
  at: 1_760_000_000_000,
  version: "1.21.1",
  loader: "fabric",
  loader_version: "0.16.9",
  ram: 4096,
  autoJava: true,
  width: 1280,
  height: 720,
  fullscreen: false,
  active: [],
  ...extra,
});

describe("safeModName", () => {
  it.each([
    ["sodium-fabric-0.6.0+mc1.21.1.jar", true],
    ["Iris (1.8) [beta].JAR", true],
    ["readme.txt", false],
    ["a.jar.disabled", false],
    [".jar", false],
    [`${"m".repeat(121)}.jar`, false],
    ["my-Token-mod.jar", false],
    ["bearer.jar", false],
    [`${"a1".repeat(24)}.jar`, false], // 48 letters and digits in a row
    [`${"a1".repeat(23)}a.jar`, true], // 47
    ["../evil.jar", false],
  ])("%s", (name, kept) => {
    expect(safeModName(name)).toBe(kept ? name : hiddenName);
  });
});

describe("isValidLaunchPoint", () => {
  it.each([
    ["a fabric point", point({ active: [[fp("a"), "a.jar"]] }), true],
    ["vanilla without mods", point({ loader: "vanilla", loader_version: "" }), true],
    ["vanilla with a loader version", point({ loader: "vanilla" }), false],
    ["vanilla with mods", point({ loader: "vanilla", loader_version: "", active: [[fp("a"), "a.jar"]] }), false],
    ["OptiFine", point({ loader: "optifine", loader_version: "HD_U_J1" }), false],
    ["a time of 0", point({ at: 0 }), false],
    ["a time at the end of dates", point({ at: 8_640_000_000_000_000 }), false],
    ["a version with a slash", point({ version: "1.21/1" }), false],
    ["a negative width", point({ width: -1 }), false],
    ["a fractional memory", point({ ram: 1.5 }), false],
    ["a short fingerprint", point({ active: [["abc", "a.jar"]] }), false],
    ["a name that would be hidden", point({ active: [[fp("a"), "secret.jar"]] }), false],
    ["1,025 mods", point({ active: Array.from({ length: 1025 }, () => [fp("a"), "a.jar"] as [string, string]) }), false],
    ["a string", "{}", false],
  ])("%s", (_, value, valid) => {
    expect(isValidLaunchPoint(value)).toBe(valid);
  });
});

describe("comparison with the baseline", () => {
  const scan = (files: { name: string; enabled: boolean; fingerprint: string }[]) => ({
    version: "1.21.1",
    loader: "fabric",
    loader_version: "0.16.9",
    files,
  });

  it("a window of width 0 without full screen reads 기본 · 창 모드", () => {
    expect(summaryRows(point({ width: 0 }))[4]).toEqual(["게임 창", "기본 · 창 모드"]);
    expect(summaryRows(point({ fullscreen: true }))[4]).toEqual(["게임 창", "1280 × 720 · 전체 화면"]);
  });

  it("lists the changed settings and the three groups of files", () => {
    const baseline = point({
      ram: 2048,
      active: [
        [fp("a"), "kept.jar"],
        [fp("b"), "turned-off.jar"],
        [fp("c"), "gone.jar"],
      ],
    });
    const now = point({ ram: 4096, active: [[fp("a"), "kept-renamed.jar"], [fp("d"), "new.jar"]] });
    const diff = anchorDiff(baseline, {
      point: now,
      scan: scan([
        { name: "kept-renamed.jar", enabled: true, fingerprint: fp("a") },
        { name: "new.jar", enabled: true, fingerprint: fp("d") },
        { name: "turned-off.JAR.DISABLED", enabled: false, fingerprint: fp("b") },
      ]),
    });
    expect(diff.rows).toEqual([["메모리", "2048 MiB", "4096 MiB"]]);
    expect(diff.groups).toEqual([
      { title: "새로 켜진 파일", names: ["new.jar"] },
      { title: "지금은 꺼진 파일", names: ["turned-off.JAR"] },
      { title: "사라진 지문", names: ["gone.jar"] },
    ]);
  });

  it("two identical files in the baseline, one deleted now, show the shared fingerprint", () => {
    const baseline = point({ active: [[fp("x"), "copy-1.jar"], [fp("x"), "copy-2.jar"]] });
    const diff = anchorDiff(baseline, {
      point: point({ active: [[fp("x"), "copy-1.jar"]] }),
      scan: scan([{ name: "copy-1.jar", enabled: true, fingerprint: fp("x") }]),
    });
    expect(diff.groups).toEqual([{ title: "사라진 지문", names: ["같은 파일 여러 개 · xxxxxxxx"] }]);
  });

  it("files are not compared when a side is vanilla", () => {
    const diff = anchorDiff(point({ active: [[fp("a"), "a.jar"]] }), {
      point: point({ loader: "vanilla", loader_version: "" }),
      scan: { version: "1.21.1", loader: "vanilla", loader_version: "", files: [] },
    });
    expect(diff.groups).toBeNull();
    expect(diff.rows).toEqual([["로더", "Fabric 0.16.9", "바닐라"]]);
  });

  it("duplicates count one for one and an enabled copy is matched before an off one", () => {
    const result = compareMods(
      scan([
        { name: "off.jar", enabled: false, fingerprint: fp("a") },
        { name: "on.jar", enabled: true, fingerprint: fp("a") },
        { name: "on-2.jar", enabled: true, fingerprint: fp("a") },
      ]),
      { version: "1.21.1", loader: "fabric", loader_version: "0.16.9", hashes: [fp("b"), fp("a"), fp("b")] },
    );
    expect(result.matched).toBe(1);
    expect(result.extra.map((f) => f.name)).toEqual(["on-2.jar"]);
    expect(result.disabled).toEqual([]);
    expect(result.missing).toEqual([fp("b"), fp("b")]);
    expect(result.sameGame).toBe(true);
  });
});
