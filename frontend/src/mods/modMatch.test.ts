// 브이매치's code: made from a snapshot, read back from a friend's text, and compared.
import { describe, expect, it } from "vitest";
import {
  compareMods,
  formatMessage,
  lookUpMods,
  makeMatchCode,
  matchChecksum,
  parseMatchCode,
  unmatchableMessage,
  type ModMatchFile,
  type ModMatchSnapshot,
} from "./modMatch";

const fp = (c: string) => c.repeat(16);
const file = (name: string, c: string, enabled = true): ModMatchFile => ({ name, enabled, fingerprint: fp(c) });
const snapshot = (files: ModMatchFile[], extra: Partial<ModMatchSnapshot> = {}): ModMatchSnapshot => ({
  version: "1.20.1",
  loader: "fabric",
  loader_version: "0.15.11",
  files,
  ...extra,
});
/** A code with a checksum made for its own body, so only the part under test is wrong. */
const signed = (body: string) => `${body}:${matchChecksum(body)}`;

describe("the match code", () => {
  it("is FNV-1a over the body, with the enabled fingerprints sorted", () => {
    expect(matchChecksum("")).toBe("811c9dc5");
    expect(matchChecksum("a")).toBe("e40c292c");
    const code = makeMatchCode(snapshot([file("b.jar", "b"), file("off.jar", "c", false), file("a.jar", "a")]));
    expect(code).toBe(signed(`VM1:1.20.1:fabric:0.15.11:${fp("a")}${fp("b")}`));
    expect(parseMatchCode(code)).toEqual({ version: "1.20.1", loader: "fabric", loader_version: "0.15.11", hashes: [fp("a"), fp("b")] });
  });

  it("with no mod on has an empty fifth part and reads back as no mod", () => {
    const code = makeMatchCode(snapshot([file("off.jar", "c", false)]));
    expect(code).toBe(`VM1:1.20.1:fabric:0.15.11::${matchChecksum("VM1:1.20.1:fabric:0.15.11:")}`);
    expect(parseMatchCode(`\n\n  ${code}  \n`).hashes).toEqual([]);
  });

  it.each([
    ["a vanilla instance", { loader: "vanilla" }],
    ["no loader version", { loader_version: "" }],
    ["a colon in the version", { version: "1.20:1" }],
  ])("refuses a snapshot with %s", (_, extra) => {
    expect(() => makeMatchCode(snapshot([], extra))).toThrow(unmatchableMessage);
  });

  it("refuses more than 1,024 enabled mods and a malformed fingerprint", () => {
    const many = Array.from({ length: 1025 }, (_, i) => ({ name: `${i}.jar`, enabled: true, fingerprint: i.toString(36).padStart(16, "0") }));
    expect(() => makeMatchCode(snapshot(many))).toThrow(formatMessage);
    expect(() => makeMatchCode(snapshot([{ name: "x.jar", enabled: true, fingerprint: "short" }]))).toThrow(formatMessage);
  });

  const good = makeMatchCode(snapshot([file("a.jar", "a"), file("b.jar", "b")]));
  const flipped = good.replace(fp("a"), `${"a".repeat(15)}Z`);
  it.each([
    ["a changed fingerprint", flipped],
    ["a trailing part", `${good}:x`],
    ["a cut code", good.slice(0, -3)],
    ["another prefix", signed(`VM2:1.20.1:fabric:0.15.11:${fp("a")}`)],
    ["an empty checksum", "VM1:1.20.1:fabric:0.15.11::"],
    ["an upper-case checksum", good.slice(0, -8) + good.slice(-8).toUpperCase()],
    ["an unknown loader", signed("VM1:1.20.1:quilt:0.15.11:")],
    ["a fifth part that is not whole fingerprints", signed(`VM1:1.20.1:fabric:0.15.11:${fp("a")}abc`)],
    ["a character outside the alphabet", signed(`VM1:1.20.1:fabric:0.15.11:${"a".repeat(15)}+`)],
    ["more than 1,024 fingerprints", signed(`VM1:1.20.1:fabric:0.15.11:${fp("a").repeat(1025)}`)],
    ["16,641 characters", `${good}${" ".repeat(16_641 - good.length)}`],
  ])("refuses %s with the one format message", (_, code) => {
    expect(() => parseMatchCode(code)).toThrow(formatMessage);
  });

  it("reads a code of exactly 16,640 characters", () => {
    const body = `VM1:1.20.1:fabric:0.15.11:${fp("a").repeat(1024)}`;
    const code = signed(body);
    expect(parseMatchCode(code + " ".repeat(16_640 - code.length)).hashes).toHaveLength(1024);
  });
});

describe("the comparison", () => {
  const friend = (hashes: string[], extra = {}) => ({ version: "1.20.1", loader: "fabric", loader_version: "0.15.11", hashes, ...extra });

  it("matches content whatever the name; a second copy of mine is mine alone", () => {
    const result = compareMods(snapshot([file("sodium.jar", "a"), file("sodium (1).jar", "a")]), friend([fp("a")]));
    expect(result.matched).toBe(1);
    expect(result.extra.map((f) => f.name)).toEqual(["sodium (1).jar"]);
    expect(result.missing).toEqual([]);
  });

  it("lists a mod I switched off that the friend has on as disabled, not missing", () => {
    const result = compareMods(snapshot([file("iris.jar", "b", false), file("off-only.jar", "c", false)]), friend([fp("b"), fp("d")]));
    expect(result.disabled.map((f) => f.name)).toEqual(["iris.jar"]);
    expect(result.missing).toEqual([fp("d")]);
    expect(result.extra).toEqual([]);
  });

  it("another loader version is another game even with the same mods", () => {
    const result = compareMods(snapshot([file("a.jar", "a")]), friend([fp("a")], { loader_version: "0.16.0" }));
    expect(result).toMatchObject({ sameGame: false, matched: 1, extra: [], missing: [], disabled: [] });
  });
});

describe("my mods table", () => {
  const mine = snapshot([file("Sodium.jar", "a"), file("Iris.jar", "b"), file("off.jar", "c", false)]);

  it("finds pasted fingerprints and counts them", () => {
    const found = lookUpMods(mine, ` ${fp("a")}\n${fp("b")}\n${fp("z")}\n${fp("a")} `);
    expect(found.files.map((f) => f.name)).toEqual(["Sodium.jar", "Iris.jar"]);
    expect(found.status).toBe("지문 3개 중 2개를 찾았습니다.");
  });

  it("otherwise searches names without case and parts of fingerprints; off files never show", () => {
    expect(lookUpMods(mine, "sodium").files.map((f) => f.name)).toEqual(["Sodium.jar"]);
    expect(lookUpMods(mine, "bbbb").files.map((f) => f.name)).toEqual(["Iris.jar"]);
    expect(lookUpMods(mine, "off").files).toEqual([]);
    expect(lookUpMods(mine, "  ")).toEqual({ files: mine.files.slice(0, 2) });
  });
});
