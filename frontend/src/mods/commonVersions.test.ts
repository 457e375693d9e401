// 브이조합's rules: which mods are offered, and how the pairs of the chosen ones rank.
import { describe, expect, it } from "vitest";
import { hasReport, mergeCandidates, rankPairs, rememberLink, toggleChoice, type ModPairs, type ReleasePair } from "./commonVersions";

const pairs = (...keys: string[]): ReleasePair[] =>
  keys.map((k) => {
    const [game, loader] = k.split(":");
    return { game, loader };
  });
const mod = (id: string, ...keys: string[]): ModPairs => ({ project_id: id, title: `모드 ${id}`, pairs: pairs(...keys) });
const rank = (results: ModPairs[], instance = { version: "1.20.1", loader: "fabric" }, filter = "") =>
  rankPairs(results, results, instance, filter);
const order = (results: ModPairs[], instance?: { version: string; loader: string }) => rank(results, instance).rows.map((r) => r.key);

describe("the candidates", () => {
  it("come from links, the installed list, favourites and recent, the first source winning; hand-installed files are left out", () => {
    const merged = mergeCandidates(
      [{ project_id: "L", title: "링크 모드" }],
      [
        { project_id: "A", title: "설치 A" },
        { project_id: null, title: "손수" },
        { project_id: "L", title: "설치된 링크 모드" },
      ],
      [{ project_id: "A", title: "즐겨 A" }, { project_id: "F", title: "즐겨 F" }],
      [{ project_id: "R", title: "최근 R" }, { project_id: "F", title: "최근 F" }],
    );
    expect(merged.map((c) => [c.project_id, c.title, c.source])).toEqual([
      ["L", "링크 모드", "링크"],
      ["A", "설치 A", "설치됨"],
      ["F", "즐겨 F", "즐겨찾기"],
      ["R", "최근 R", "최근 본 모드"],
    ]);
  });

  it("a project linked again stands once, as the newest link; at most 32 are kept", () => {
    let linked = [{ project_id: "A", title: "A" }];
    linked = rememberLink(linked, { project_id: "B", title: "B" });
    linked = rememberLink(linked, { project_id: "A", title: "A" });
    expect(linked.map((m) => m.project_id)).toEqual(["A", "B"]);
    for (let i = 0; i < 40; i++) linked = rememberLink(linked, { project_id: `P${i}`, title: "" });
    expect(linked).toHaveLength(32);
    expect(linked[0].project_id).toBe("P39");
  });

  it("a choice toggles, and stops at eight", () => {
    const eight = Array.from({ length: 8 }, (_, i) => ({ project_id: `P${i}`, title: "" }));
    expect(toggleChoice(eight, { project_id: "X", title: "" })).toEqual(eight);
    expect(toggleChoice(eight, eight[3]).map((m) => m.project_id)).not.toContain("P3");
    expect(toggleChoice([], { project_id: "X", title: "x" })).toEqual([{ project_id: "X", title: "x" }]);
  });
});

describe("the ranking", () => {
  it("a pair one of three mods lacks ranks after every shared pair and names the mod", () => {
    const results = [mod("A", "1.20.1:fabric", "1.19.4:fabric"), mod("B", "1.20.1:fabric", "1.19.4:fabric"), mod("C", "1.19.4:fabric")];
    const { rows, complete } = rank(results);
    expect(rows.map((r) => [r.key, r.missing])).toEqual([
      ["1.19.4:fabric", []],
      ["1.20.1:fabric", ["모드 C"]],
    ]);
    expect(rows[1].current).toBe(true);
    expect(complete).toBe(1);
  });

  it.each([
    ["the instance's pair first, then its loader", { version: "1.20.1", loader: "forge" }, ["1.20.1:forge", "1.20.1:fabric"]],
    ["then loaders by name when the instance's has none", { version: "1.20.1", loader: "neoforge" }, ["1.20.1:fabric", "1.20.1:forge"]],
  ])("%s", (_, instance, expected) => {
    const results = [mod("A", "1.20.1:fabric", "1.20.1:forge"), mod("B", "1.20.1:forge", "1.20.1:fabric")];
    expect(order(results, instance)).toEqual(expected);
  });

  it("game versions compare as numbers, newest first", () => {
    const results = [mod("A", "1.9:fabric", "1.20.9:fabric", "1.21:fabric", "1.20.10:fabric"), mod("B", "1.9:fabric", "1.21:fabric", "1.20.9:fabric", "1.20.10:fabric")];
    expect(order(results, { version: "1.8.9", loader: "forge" })).toEqual(["1.21:fabric", "1.20.10:fabric", "1.20.9:fabric", "1.9:fabric"]);
  });

  it("only the chosen mods count, and a loader filter keeps its own pairs", () => {
    const results = [mod("A", "1.20.1:fabric", "1.20.1:forge"), mod("B", "1.20.1:forge"), mod("C", "1.20.1:fabric")];
    const chosen = [results[0], results[2]];
    const all = rankPairs(results, chosen, { version: "1.20.1", loader: "fabric" }, "");
    expect(all.rows.map((r) => [r.key, r.missing])).toEqual([
      ["1.20.1:fabric", []],
      ["1.20.1:forge", ["모드 C"]],
    ]);
    const forge = rankPairs(results, chosen, { version: "1.20.1", loader: "fabric" }, "forge");
    expect(forge).toEqual({ rows: [all.rows[1]], complete: 0 });
  });

  it("a report needs two chosen mods, each with its answer", () => {
    const results = [mod("A"), mod("B")];
    expect(hasReport(results, results)).toBe(true);
    expect(hasReport([results[0]], results)).toBe(false);
    expect(hasReport([...results, { project_id: "C", title: "" }], results)).toBe(false);
  });
});
