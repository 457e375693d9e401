// 브이점프's matching and the search aliases.
import { describe, expect, it } from "vitest";
import { aliasKey, quickResults, readAlias, storeAlias } from "./quickActions";

const instance = (i: number) => ({ id: `i${i}`, name: `하늘섬 ${i}`, version: "1.21.1", loader: "fabric" });

describe("quick actions", () => {
  it.each([
    { search: "", jumps: ["accent"], labels: ["설정", "RAM 설정", "Java 경로", "문제 진단", "브이맵 · 월드 저장 지도", "귀환 나침반", "브이앵커 · 실행 기준점"] },
    { search: "충돌", jumps: [], labels: ["문제 진단"] },
    { search: "기준점", jumps: [], labels: ["브이앵커 · 실행 기준점"] },
    { search: "월드 센터", jumps: [], labels: ["브이맵 · 월드 저장 지도"] },
    { search: "compass", jumps: [], labels: ["귀환 나침반"] },
    { search: "브이팔레트", jumps: ["accent"], labels: [] },
    { search: "ram 설정", jumps: [], labels: ["RAM 설정"] },
    { search: "메모리", jumps: [], labels: ["RAM 설정"] },
    { search: "ｒａｍ", jumps: [], labels: ["RAM 설정"] }, // compatibility forms read as plain letters
    { search: "없는말", jumps: [], labels: [] },
  ])("'$search'", ({ search, jumps, labels }) => {
    const results = quickResults(search, [instance(1)]);
    expect(results.jumps.map((j) => j.id)).toEqual(jumps);
    expect(results.actions.map((a) => a.action.label)).toEqual(labels);
    expect(results.count).toBe(jumps.length + labels.length);
  });

  it("lists at most 80 instance actions but counts them all", () => {
    const many = Array.from({ length: 18 }, (_, i) => instance(i));
    const results = quickResults("", many);
    expect([results.actions.length, results.actionCount, results.count]).toEqual([80, 126, 127]);
  });

  it("an alias is searched; one too long or with control characters is ignored; blank removes it", () => {
    expect(storeAlias("instance", "i1", "  야생   서버 ")).toBe(true);
    expect(window.localStorage.getItem(aliasKey("instance", "i1"))).toBe("야생 서버");
    expect(quickResults("야생", [instance(1), instance(2)]).actions.map((a) => a.instance.id)).toEqual(Array(7).fill("i1"));
    window.localStorage.setItem(aliasKey("instance", "i2"), "가".repeat(49));
    window.localStorage.setItem(aliasKey("instance", "i3"), "a\u0007b");
    expect([readAlias("instance", "i2"), readAlias("instance", "i3")]).toEqual(["", ""]);
    storeAlias("instance", "i1", "   ");
    expect(window.localStorage.getItem(aliasKey("instance", "i1"))).toBeNull();
  });
});
