import { afterEach, describe, expect, it, vi } from "vitest";
import { addFacesAfterFirstView, dropMissingFonts, hasCharacterIn, keptFamilies, splitFamilies, unicodeRanges } from "./fonts";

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

  it.each([
    ["U+2190-21FF", [[0x2190, 0x21ff]]],
    ["u+4??, U+0131", [[0x400, 0x4ff], [0x131, 0x131]]],
    ["U+0-10FFFF", [[0, 0x10ffff]]],
    ["U+21FF-2190, arrows", []],
  ])("reads the unicode range %j", (value, ranges) => {
    expect(unicodeRanges(value)).toEqual(ranges);
  });

  it.each([
    ["Minecraft → 멀티플레이", true],
    ["1.21.4 · 홈 > 설정", false],
    ["🙂 ⇐", true],
  ])("finds the arrows of %j", (text, found) => {
    expect(hasCharacterIn(text, unicodeRanges("U+2190-21FF"))).toBe(found);
  });
});

describe("the page's own faces after the first view", () => {
  const arrows = unicodeRanges("U+2190-21FF");
  let frames: FrameRequestCallback[] = [];
  const runFrame = () => {
    const due = frames;
    frames = [];
    due.forEach((frame) => frame(0));
  };
  const settle = () => new Promise((done) => setTimeout(done, 0));
  const page = () => {
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (frame: FrameRequestCallback) => frames.push(frame));
    const root = document.createElement("div");
    document.body.append(root);
    const add = vi.fn();
    addFacesAfterFirstView(root, arrows, add);
    return { root, add };
  };
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.replaceChildren();
  });

  it("come back before a view with an arrow is laid out", async () => {
    const { root, add } = page();
    root.innerHTML = `<main id="content" data-loading="true"><p>불러오는 중</p></main>`;
    await settle();
    expect(add).not.toHaveBeenCalled();
    root.querySelector("p")!.textContent = "Minecraft → 멀티플레이";
    await settle();
    // No frame has run: the arrow's first layout already has the face.
    expect(frames.length).toBe(0);
    expect(add).toHaveBeenCalledTimes(1);
  });

  it("come back after the first loaded view is painted and its entrance is over", async () => {
    const { root, add } = page();
    root.innerHTML = `<main id="content" data-loading="true"></main>`;
    await settle();
    expect(frames.length).toBe(0);
    root.innerHTML = `<main id="content" data-loading="false"><section class="view">홈</section></main>`;
    let enter!: () => void;
    const finished = new Promise<void>((done) => (enter = done));
    Object.assign(root.querySelector(".view")!, { getAnimations: () => [{ finished }] });
    await settle();
    runFrame();
    await settle();
    expect(add).not.toHaveBeenCalled();
    runFrame();
    await settle();
    expect(add).not.toHaveBeenCalled();
    enter();
    await settle();
    expect(add).toHaveBeenCalledTimes(1);
    // Later changes do not put them back again.
    root.querySelector(".view")!.textContent = "← 뒤로";
    await settle();
    expect(add).toHaveBeenCalledTimes(1);
  });
});

describe("the families the shell lists", () => {
  const list = `"Varuno Arrows", "Noto Sans KR", "NanumGothic", system-ui, sans-serif`;
  const settle = () => new Promise((done) => setTimeout(done, 0));
  afterEach(() => {
    delete (document as { fonts?: unknown }).fonts;
    document.body.replaceChildren();
  });

  // A page whose list holds the page's own arrows face; `here` is what a measurement finds.
  const start = (here: string[], listed?: unknown) => {
    Object.defineProperty(document, "fonts", {
      configurable: true,
      value: { forEach: (visit: (face: { family: string; unicodeRange: string }) => void) => visit({ family: `"Varuno Arrows"`, unicodeRange: "U+2190-21FF" }) },
    });
    const root = document.createElement("div");
    root.style.setProperty("--font", list);
    const page = document.createElement("div");
    document.body.append(root, page);
    const measured: string[][] = [];
    const measure = (asked: readonly string[]) => {
      measured.push([...asked]);
      return asked.filter((family) => here.includes(family));
    };
    dropMissingFonts(root, page, { measure, listed });
    return { root, page, measured, font: () => root.style.getPropertyValue("--font") };
  };

  it.each([
    ["its own spelling", ["DejaVu Sans", "NanumGothic", "나눔고딕"]],
    ["fontconfig's spelling, blanks and case aside", ["nanum gothic"]],
  ])("trims the list by them, in %s, and never measures", async (_, listed) => {
    // A measurement would wrongly find every family here.
    const { page, measured, font } = start(["Noto Sans KR", "NanumGothic"], listed);
    expect(font()).toBe(`"NanumGothic", system-ui, sans-serif`);
    page.textContent = "→";
    await settle();
    expect(measured).toEqual([]);
    expect(font()).toBe(`"Varuno Arrows", "NanumGothic", system-ui, sans-serif`);
  });

  it.each([[undefined], [[]], ["NanumGothic"], [["NanumGothic", 3]]])("measures once, before the first layout, without a usable list: %j", async (listed) => {
    const { page, measured, font } = start(["NanumGothic"], listed);
    expect(measured).toEqual([["Noto Sans KR", "NanumGothic"]]);
    expect(font()).toBe(`"NanumGothic", system-ui, sans-serif`);
    page.textContent = "→";
    await settle();
    expect(measured).toHaveLength(1);
    expect(font()).toBe(`"Varuno Arrows", "NanumGothic", system-ui, sans-serif`);
  });
});
