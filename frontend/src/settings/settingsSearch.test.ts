// The settings search's matching and ranking, the values beside results, and the size format.
import { describe, expect, it } from "vitest";
import { formatStorageBytes } from "../foundation/format";
import { defaultPreferences } from "../foundation/types";
import { currentSettingValue, searchEntriesFor, searchSettings } from "./settingsSearch";

const linux = searchEntriesFor(true);
const titles = (text: string) => searchSettings(text, linux).map((e) => e.title);

describe("searchSettings", () => {
  it("the Linux build offers sixteen entries", () => {
    expect(linux).toHaveLength(16);
    expect(searchEntriesFor(false)).toHaveLength(20);
  });

  it.each([
    ["ram", ["기본 메모리"]],
    ["RAM", ["기본 메모리"]],
    ["저장 공간", ["저장 공간", "임시 다운로드 파일", "공유 모드 캐시", "보관한 인스턴스"]],
    ["모드", ["화면 모드", "공유 모드 캐시"]],
    ["  ", []],
    ["ＲＡＭ 용량", ["기본 메모리"]], // full-width letters fold by NFKC; every term must match
    ["없는말", []],
  ])("%s finds %j", (text, expected) => {
    expect(titles(text)).toEqual(expected);
  });
});

describe("currentSettingValue", () => {
  it.each([
    ["color", "다크"],
    ["accent", "테마 기본색"],
    ["motion", "시스템 설정"],
    ["theme", "클래식"],
    ["memory", "2 GiB"],
    ["resolution", "1280 × 720"],
    ["launch", "그대로 표시"],
    ["restore", "켜짐"],
    ["storage", undefined],
  ])("%s shows %s for the defaults", (id, shown) => {
    expect(currentSettingValue(id, defaultPreferences)).toBe(shown);
  });
});

describe("formatStorageBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [4096, "4.0 KiB"],
    [1_048_576, "1.0 MiB"],
    [1_610_612_736, "1.50 GiB"],
  ])("%i is %s", (n, text) => {
    expect(formatStorageBytes(n)).toBe(text);
  });
});
