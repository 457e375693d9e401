// Screenshot listing rules and instance covers without the page: search, order, pages, the
// stored cover record, the picture-size reader and the crop arithmetic.

export interface ScreenshotItem {
  name: string;
  bytes: number;
  modified_ms: number | null;
}

export interface ScreenshotList {
  items: ScreenshotItem[];
  truncated: boolean;
  skipped: number;
}

export type ShotOrder = "newest" | "oldest";
export const shotPageSize = 50;

const collator = new Intl.Collator("ko");

/** The filtered list in the chosen order: the listing's own (newest first) or oldest first. */
export function visibleShots(items: readonly ScreenshotItem[], search: string, order: ShotOrder): ScreenshotItem[] {
  const needle = search.toLocaleLowerCase();
  const shown = items.filter((item) => item.name.toLocaleLowerCase().includes(needle));
  if (order === "newest") return shown;
  return [...shown].sort((a, b) => {
    if (a.modified_ms === null || b.modified_ms === null) {
      if (a.modified_ms !== b.modified_ms) return a.modified_ms === null ? 1 : -1;
    } else if (a.modified_ms !== b.modified_ms) return a.modified_ms - b.modified_ms;
    return collator.compare(a.name, b.name);
  });
}

export const pageCount = (count: number) => Math.max(1, Math.ceil(count / shotPageSize));
export const pageOfIndex = (index: number) => Math.floor(Math.max(0, index) / shotPageSize) + 1;

// Covers.

export const coverKey = (instanceId: string) => `varuno.cover.1.${instanceId}`;
export const coverDataLimit = 120_000;
const coverTextLimit = 120_080;
const coverData = /^data:image\/jpeg;base64,[A-Za-z0-9+/]+={0,2}$/;
const coverTint = /^#[0-9a-fA-F]{6}$/;
export const coverWidth = 640;
export const coverHeight = 280;

export interface StoredCover {
  data: string;
  tint: string;
}

/** The stored cover, or none for anything that is not one. */
export function parseCover(raw: string | null): StoredCover | null {
  if (raw === null || raw.length > coverTextLimit) return null;
  try {
    const value = JSON.parse(raw) as Partial<StoredCover> | null;
    if (typeof value !== "object" || value === null) return null;
    const { data, tint } = value;
    if (typeof data !== "string" || data.length > coverDataLimit || !coverData.test(data)) return null;
    if (typeof tint !== "string" || !coverTint.test(tint)) return null;
    return { data, tint };
  } catch {
    return null;
  }
}

export const maxPictureBytes = 24 * 1024 * 1024;
const maxPixels = 24_000_000;
const maxSide = 16_384;
export const notPictureMessage = "PNG 또는 JPEG 사진을 선택해 주세요.";
export const tooManyPixelsMessage = "2,400만 픽셀 이하의 사진을 선택해 주세요.";

const pngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function readJpegSize(bytes: Uint8Array): { width: number; height: number } | null {
  let at = 2;
  while (bytes.length - at >= 9 && bytes[at] === 0xff) {
    while (at < bytes.length && bytes[at] === 0xff) at++;
    if (at + 2 >= bytes.length) return null;
    const marker = bytes[at];
    if (marker === 0xda || marker === 0xd9) return null;
    const length = (bytes[at + 1] << 8) | bytes[at + 2];
    if (length < 2) return null;
    const segment = at - 1;
    if ((marker === 0xc0 || marker === 0xc1 || marker === 0xc2) && length >= 8 && segment + 9 <= bytes.length) {
      return { height: (bytes[segment + 5] << 8) | bytes[segment + 6], width: (bytes[segment + 7] << 8) | bytes[segment + 8] };
    }
    at = at + 1 + length;
  }
  return null;
}

/** Width and height from a picture's first bytes: PNG's header chunk or JPEG's first frame. */
export function readImageSize(bytes: Uint8Array): { width: number; height: number } | null {
  const head = bytes.subarray(0, 1024 * 1024);
  if (head.length >= 24 && pngSignature.every((b, i) => head[i] === b) && String.fromCharCode(...head.subarray(12, 16)) === "IHDR") {
    const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
    return { width: view.getUint32(16), height: view.getUint32(20) };
  }
  if (head.length >= 2 && head[0] === 0xff && head[1] === 0xd8) return readJpegSize(head);
  return null;
}

/** The refusal for a picture's size, or none when it can be a cover. */
export function pictureSizeProblem(size: { width: number; height: number }): string | null {
  const { width, height } = size;
  if (width === 0 || height === 0 || width > maxSide || height > maxSide || width * height > maxPixels) return tooManyPixelsMessage;
  return null;
}

export interface Crop {
  x: number;
  y: number;
  zoom: number;
}
export const defaultCrop: Crop = { x: 50, y: 50, zoom: 100 };

/** The part of the picture that fills the 640 by 280 cover. */
export function coverSource(width: number, height: number, crop: Crop) {
  const scale = Math.max(coverWidth / width, coverHeight / height) * (crop.zoom / 100);
  const sw = coverWidth / scale;
  const sh = coverHeight / scale;
  return { sx: ((width - sw) * crop.x) / 100, sy: ((height - sh) * crop.y) / 100, sw, sh };
}

/** The average colour of every 113th pixel of RGBA data. */
export function tintOf(rgba: ArrayLike<number>): string {
  let r = 0;
  let g = 0;
  let b = 0;
  let n = 0;
  for (let i = 0; i + 2 < rgba.length; i += 452) {
    r += rgba[i];
    g += rgba[i + 1];
    b += rgba[i + 2];
    n++;
  }
  const hex = (sum: number) => Math.round(n === 0 ? 0 : sum / n).toString(16).padStart(2, "0");
  return `#${hex(r)}${hex(g)}${hex(b)}`;
}

export const coverEvent = "varuno:cover";
