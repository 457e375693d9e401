import { describe, expect, it } from "vitest";
import { keptFamilies, splitFamilies } from "./fonts";

describe("font list", () => {
  it.each([
    [`"Varuno Arrows", "Noto Sans KR", NanumGothic, system-ui, sans-serif`, ["Varuno Arrows", "Noto Sans KR", "NanumGothic", "system-ui", "sans-serif"]],
    [` 'Single, Comma' ,monospace`, ["Single, Comma", "monospace"]],
    [`"Say \\"Hi\\"", serif`, [`Say "Hi"`, "serif"]],
    [``, []],
  ])("splits %j", (list, families) => {
    expect(splitFamilies(list)).toEqual(families);
  });

  const families = ["Varuno Arrows", "Noto Sans KR", "Noto Sans CJK KR", "NanumGothic", "system-ui", "sans-serif"];
  it.each([
    ["only the missing ones go", ["NanumGothic"], `"Varuno Arrows", "NanumGothic", system-ui, sans-serif`],
    ["all there: the same list", ["Noto Sans KR", "Noto Sans CJK KR", "NanumGothic"], `"Varuno Arrows", "Noto Sans KR", "Noto Sans CJK KR", "NanumGothic", system-ui, sans-serif`],
    ["none there: faces and generics stay", [], `"Varuno Arrows", system-ui, sans-serif`],
  ])("%s", (_, present, kept) => {
    const asked: string[] = [];
    const result = keptFamilies(families, new Set(["Varuno Arrows"]), (family) => {
      asked.push(family);
      return present.includes(family);
    });
    expect(result).toBe(kept);
    // Only named system families are measured; the page's own face and generics never are.
    expect(asked).toEqual(["Noto Sans KR", "Noto Sans CJK KR", "NanumGothic"]);
  });
});
