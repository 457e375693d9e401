// Screenshot order and pages, the stored cover record, the picture-size reader and the crop.
import { describe, expect, it } from "vitest";
import {
  coverSource,
  notPictureMessage,
  pageCount,
  pageOfIndex,
  parseCover,
  pictureSizeProblem,
  readImageSize,
  tintOf,
  tooManyPixelsMessage,
  visibleShots,
} from "./screenshots";

describe("screenshot list", () => {
  const items = [
    { name: "c.png", bytes: 1, modified_ms: 300 },
    { name: "b.png", bytes: 1, modified_ms: null },
    { name: "a.png", bytes: 1, modified_ms: 100 },
    { name: "B2.png", bytes: 1, modified_ms: 100 },
  ];
  it.each([
    ["", "newest", ["c.png", "b.png", "a.png", "B2.png"]],
    ["", "oldest", ["a.png", "B2.png", "c.png", "b.png"]],
    ["B", "oldest", ["B2.png", "b.png"]],
    ["zz", "newest", []],
  ] as const)("search %j in order %s lists %j", (search, order, names) => {
    expect(visibleShots(items, search, order).map((i) => i.name)).toEqual(names);
  });

  it.each([
    [0, 1],
    [50, 1],
    [51, 2],
    [101, 3],
  ])("%i files make %i pages", (count, pages) => {
    expect(pageCount(count)).toBe(pages);
  });
  it.each([
    [0, 1],
    [49, 1],
    [50, 2],
    [100, 3],
  ])("the file at %i is on page %i", (index, page) => {
    expect(pageOfIndex(index)).toBe(page);
  });
});

describe("stored cover", () => {
  const data = "data:image/jpeg;base64,/9j/4AAQSkZJRg==";
  it.each([
    [JSON.stringify({ data, tint: "#A1b2C3" }), true],
    [JSON.stringify({ data, tint: "#a1b2c" }), false],
    [JSON.stringify({ data: "data:image/png;base64,iVBORw0KGgo=", tint: "#000000" }), false],
    [JSON.stringify({ data: `data:image/jpeg;base64,${"A".repeat(120_000)}`, tint: "#000000" }), false],
    [JSON.stringify({ data: "data:image/jpeg;base64,ab$c", tint: "#000000" }), false],
    ["{", false],
    ["null", false],
    [null, false],
  ])("%#: a stored cover reads %s", (raw, valid) => {
    expect(parseCover(raw) !== null).toBe(valid);
  });
});

function png(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}

// A JPEG start, an APP0 segment with fill bytes before the next marker, then one frame header.
function jpeg(sof: number, width: number, height: number): Uint8Array {
  return new Uint8Array([
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x06, 0x4a, 0x46, 0x49, 0x46, 0xff, 0xff, sof, 0x00, 0x0b, 0x08,
    height >> 8, height & 0xff, width >> 8, width & 0xff, 0x03, 0x01, 0x22, 0x00, 0xff, 0xd9,
  ]);
}

describe("picture size", () => {
  it.each([
    ["png 4000×6000", png(4000, 6000), { width: 4000, height: 6000 }, null],
    ["png 4000×6001", png(4000, 6001), { width: 4000, height: 6001 }, tooManyPixelsMessage],
    ["png 16385×10", png(16_385, 10), { width: 16_385, height: 10 }, tooManyPixelsMessage],
    ["png 0×10", png(0, 10), { width: 0, height: 10 }, tooManyPixelsMessage],
    ["jpeg SOF0", jpeg(0xc0, 1920, 1080), { width: 1920, height: 1080 }, null],
    ["jpeg SOF2", jpeg(0xc2, 640, 480), { width: 640, height: 480 }, null],
    ["jpeg SOF3", jpeg(0xc3, 640, 480), null, notPictureMessage],
    ["gif", new Uint8Array([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0, 0, 0, 0]), null, notPictureMessage],
  ])("%s reads as %j", (_name, bytes, size, problem) => {
    const read = readImageSize(bytes);
    expect(read).toEqual(size);
    expect(read ? pictureSizeProblem(read) : notPictureMessage).toBe(problem);
  });
});

describe("crop and tint", () => {
  it.each([
    // picture, crop, source rectangle
    [1280, 560, { x: 50, y: 50, zoom: 100 }, { sx: 0, sy: 0, sw: 1280, sh: 560 }],
    [1920, 1080, { x: 50, y: 50, zoom: 100 }, { sx: 0, sy: 120, sw: 1920, sh: 840 }],
    [1920, 1080, { x: 0, y: 100, zoom: 200 }, { sx: 0, sy: 660, sw: 960, sh: 420 }],
    [640, 1000, { x: 100, y: 0, zoom: 100 }, { sx: 0, sy: 0, sw: 640, sh: 280 }],
  ])("a %i×%i picture at %j shows %j", (w, h, crop, rect) => {
    const source = coverSource(w, h, crop);
    for (const key of ["sx", "sy", "sw", "sh"] as const) expect(source[key]).toBeCloseTo(rect[key], 6);
  });

  it("averages every 113th pixel, rounded, in lower-case hex", () => {
    const rgba = new Uint8Array(452 * 3);
    rgba.set([255, 0, 10, 255], 0);
    rgba.set([0, 0, 11, 255], 452);
    rgba.set([0, 171, 10, 255], 904);
    rgba.set([99, 99, 99, 255], 4); // not a sampled pixel
    expect(tintOf(rgba)).toBe("#55390a");
  });
});
