// 브이점프's matching and the search aliases.
import { describe, expect, it } from "vitest";
import { aliasKey, instanceActions, quickResults, readAlias, storeAlias } from "./quickActions";

const instance = (i: number) => ({ id: `i${i}`, name: `하늘섬 ${i}`, version: "1.21.1", loader: "fabric" });

describe("quick actions", () => {
  it.each([
    { search: "", jumps: ["accent"], labels: instanceActions.map((a) => a.label) },
    { search: "되돌리기", jumps: [], labels: ["백업·복원"] },
    { search: "셰이더", jumps: [], labels: ["모드 관리"] },
    { search: "공통버전", jumps: [], labels: ["브이조합 · 공통 버전 찾기"] },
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
    const many = Array.from({ length: 9 }, (_, i) => instance(i));
    const results = quickResults("", many);
    expect([results.actions.length, results.actionCount, results.count]).toEqual([80, 90, 91]);
    expect(results.actions.at(-1)).toMatchObject({ instance: { id: "i7" }, action: { word: "anchor" } });
  });

  it("the friends and helper jumps are offered inside the shell only, and hidden by an action label", () => {
    expect(quickResults("", [], [], true).jumps.map((j) => j.id)).toEqual(["match", "party", "accent", "assistant"]);
    expect(quickResults("로컬 ai", [], [], true).jumps.map((j) => j.id)).toEqual(["assistant"]);
    expect(quickResults("로컬 ai", [], [], false).jumps).toEqual([]);
    expect(quickResults("", [], [], true, true).jumps.map((j) => j.id)).toEqual(["match", "party", "accent"]);
    // On Linux 브이파티 stays listed, closed with the reason; elsewhere it opens.
    expect(quickResults("브이파티", [], [], true, true).jumps[0].unavailable).toBe("Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다.");
    expect(quickResults("브이파티", [], [], true, false).jumps[0].unavailable).toBeUndefined();
    expect(quickResults("로컬 ai", [], [], true, true).jumps).toEqual([]);
    expect(quickResults("", [], [], false).jumps.map((j) => j.id)).toEqual(["accent"]);
    expect(quickResults("v party", [], [], false).jumps).toEqual([]);
    // 브이팔레트 also holds "v"; the jump named by the terms comes first.
    expect(quickResults("브이파티", [], [], true).jumps.map((j) => j.id)).toEqual(["party"]);
    expect(quickResults("v", [], [], true).jumps.map((j) => j.id)).toEqual(["match", "party", "accent"]);
    // 브이매치 is about mods too, but "모드" begins the label 모드 관리.
    expect(quickResults("모드", [], [], true).jumps.map((j) => j.id)).toEqual(["match"]);
    expect(quickResults("모드", [instance(1)], [], true).jumps).toEqual([]);
  });

  const servers = [
    { id: "s1", name: "마을 서버" },
    { id: "s2", name: "야생 서버" },
  ];

  it.each([
    { search: "", listed: [] },
    { search: "설정", listed: [] },
    { search: "설정 설정", listed: [] },
    { search: "마을", listed: ["s1"] },
    { search: "야생 설정", listed: ["s2"] },
    { search: "서버 설정", listed: ["s1", "s2"] },
    { search: "섬", listed: [] },
  ])("servers for '$search'", ({ search, listed }) => {
    const results = quickResults(search, [instance(1)], servers);
    expect(results.servers.map((s) => s.server.id)).toEqual(listed);
    expect(results.count).toBe(results.jumps.length + listed.length + results.actionCount);
  });

  it("a server's alias is searched, and at most 40 servers are listed", () => {
    storeAlias("server", "s1", "친구섭");
    expect(window.localStorage.getItem("varuno.alias.1.server:s1")).toBe("친구섭");
    expect(quickResults("친구섭", [], servers).servers).toEqual([{ server: servers[0], alias: "친구섭" }]);
    const many = Array.from({ length: 45 }, (_, i) => ({ id: `s${i}`, name: `서버 ${i}` }));
    const results = quickResults("서버", [], many);
    expect([results.servers.length, results.count]).toEqual([40, 40]);
  });

  it("an alias is searched; one too long or with control characters is ignored; blank removes it", () => {
    expect(storeAlias("instance", "i1", "  야생   서버 ")).toBe(true);
    expect(window.localStorage.getItem(aliasKey("instance", "i1"))).toBe("야생 서버");
    expect(quickResults("야생", [instance(1), instance(2)]).actions.map((a) => a.instance.id)).toEqual(Array(10).fill("i1"));
    window.localStorage.setItem(aliasKey("instance", "i2"), "가".repeat(49));
    window.localStorage.setItem(aliasKey("instance", "i3"), "a\u0007b");
    expect([readAlias("instance", "i2"), readAlias("instance", "i3")]).toEqual(["", ""]);
    storeAlias("instance", "i1", "   ");
    expect(window.localStorage.getItem(aliasKey("instance", "i1"))).toBeNull();
  });
});
