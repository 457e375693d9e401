// The page's font list without the families this system lacks. WebKit looks a missing family up
// again for every size and weight a view draws, which made the first layout of 홈 tens of
// milliseconds slower; a family that is not there draws nothing, so dropping it changes no glyph.

const genericFamilies = new Set([
  "serif",
  "sans-serif",
  "monospace",
  "cursive",
  "fantasy",
  "system-ui",
  "ui-serif",
  "ui-sans-serif",
  "ui-monospace",
  "ui-rounded",
  "emoji",
  "math",
  "fangsong",
]);

// Hangul, Latin of both widths and digits: a font of any of the page's scripts draws some of it.
const sample = "가나다라 한글 mmmmmiiiii WWW 0123";
const fallbacks = ["monospace", "serif"] as const;

/** The families of a CSS font-family value, unquoted, in order. */
export function splitFamilies(list: string): string[] {
  const families: string[] = [];
  for (const match of list.matchAll(/\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^,]+))\s*(?:,|$)/g)) {
    const name = (match[1] ?? match[2] ?? match[3] ?? "").replace(/\\(.)/g, "$1").trim();
    if (name) families.push(name);
  }
  return families;
}

/** Whether `family` names a font of the system: neither a generic family nor one of the page's `faces`. */
const isSystemFamily = (family: string, faces: ReadonlySet<string>) => !genericFamilies.has(family.toLowerCase()) && !faces.has(family);

const quoted = (family: string) => `"${family.replace(/["\\]/g, "\\$&")}"`;

/**
 * The font-family value of `families` without those `present` denies. Generic families and the
 * page's own faces (`faces`) are always kept; `present` is asked only about the others.
 */
export function keptFamilies(families: readonly string[], faces: ReadonlySet<string>, present: (family: string) => boolean): string {
  return families
    .filter((family) => !isSystemFamily(family, faces) || present(family))
    .map((family) => (genericFamilies.has(family.toLowerCase()) ? family : quoted(family)))
    .join(", ");
}

/** Whether text in a family measures unlike text in both fallbacks: the family has a font here. */
// Measured at the page's own size and weight, so the fonts found are those its layout asks for.
function fontMeasurer(context: CanvasRenderingContext2D, size: string): (family: string) => boolean {
  const width = (font: string) => {
    context.font = font;
    return context.measureText(sample).width;
  };
  const plain = fallbacks.map((fallback) => width(`${size} ${fallback}`));
  return (family) => fallbacks.some((fallback, i) => width(`${size} ${quoted(family)}, ${fallback}`) !== plain[i]);
}

/** Which of `families` have a font here, measured on a canvas at `size`; null without a canvas. */
function measureFamilies(families: readonly string[], size: string): string[] | null {
  const context = document.createElement("canvas").getContext("2d");
  if (!context) return null;
  return families.filter(fontMeasurer(context, size));
}

// fontconfig compares family names without their blanks and case, so "Nanum Gothic" finds NanumGothic.
const fontconfigName = (family: string) => family.replace(/ /g, "").toLowerCase();

/** The families of `asked` in `listed`, the shell's list of the system's families; null without that list. */
function listedFamilies(listed: unknown, asked: readonly string[]): string[] | null {
  if (!Array.isArray(listed) || listed.length === 0 || !listed.every((name) => typeof name === "string")) return null;
  const names = new Set(listed.map(fontconfigName));
  return asked.filter((family) => names.has(fontconfigName(family)));
}

const shellFamilies = () => (window as { __VARUNO_FONT_FAMILIES__?: unknown }).__VARUNO_FONT_FAMILIES__;

/** The code points a face's `unicode-range` value covers, as inclusive ranges. */
export function unicodeRanges(value: string): [number, number][] {
  const ranges: [number, number][] = [];
  for (const part of value.split(",")) {
    const match = /^\s*u\+([0-9a-f?]{1,6})(?:-([0-9a-f]{1,6}))?\s*$/i.exec(part);
    if (!match) continue;
    const [, from, to] = match;
    // "U+4??" is U+400 to U+4FF.
    const low = parseInt(from.replace(/\?/g, "0"), 16);
    const high = to ? parseInt(to, 16) : parseInt(from.replace(/\?/g, "f"), 16);
    if (low <= high) ranges.push([low, high]);
  }
  return ranges;
}

/** Whether `text` has a character inside one of `ranges`. */
export function hasCharacterIn(text: string, ranges: readonly [number, number][]): boolean {
  for (const character of text) {
    const point = character.codePointAt(0)!;
    if (ranges.some(([low, high]) => point >= low && point <= high)) return true;
  }
  return false;
}

/**
 * Puts the page's own faces back once they cost the first view nothing: at once when `page` shows a
 * character they draw (before that text is laid out), otherwise when the first loaded content has
 * been painted and its entrance is over.
 */
export function addFacesAfterFirstView(page: HTMLElement, ranges: readonly [number, number][], add: () => void) {
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    observer.disconnect();
    add();
  };
  let waiting = false;
  const look = () => {
    if (done) return;
    if (hasCharacterIn(page.textContent ?? "", ranges)) return finish();
    const content = waiting ? null : page.querySelector('#content[data-loading="false"]');
    if (!content) return;
    waiting = true;
    // The frame after this one has the content painted; the entrance runs on past it.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const entrance = content.querySelector(":scope > .view")?.getAnimations?.() ?? [];
        void Promise.all(entrance.map((animation) => animation.finished.catch(() => undefined))).then(finish);
      }),
    );
  };
  // Mutations are delivered before the next layout, so a character the faces draw never shows without them.
  const observer = new MutationObserver(look);
  observer.observe(page, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["data-loading"] });
  look();
}

/**
 * Sets the document's `--font` to the families of its list this system has, before the first layout.
 * The page's own faces are left out of that layout: WebKit resolves every face of the list for each
 * size and weight drawn, even one whose characters the view has none of. They come back through
 * `addFacesAfterFirstView` on `page`. The families are those the shell lists (`listed`): fontconfig's
 * list is what WebKit looks them up in. Without that list they are measured on a canvas.
 */
export function dropMissingFonts(
  root: HTMLElement = document.documentElement,
  page: HTMLElement | null = document.getElementById("root"),
  { measure = measureFamilies, listed = shellFamilies() }: { measure?: typeof measureFamilies; listed?: unknown } = {},
) {
  const style = getComputedStyle(root);
  const families = splitFamilies(style.getPropertyValue("--font"));
  if (families.length === 0) return;
  const faces = new Set<string>();
  const ranges: [number, number][] = [];
  document.fonts?.forEach((face) => {
    const family = splitFamilies(face.family)[0] ?? face.family;
    if (!families.includes(family)) return;
    faces.add(family);
    ranges.push(...unicodeRanges(face.unicodeRange || "U+0-10FFFF"));
  });
  const asked = families.filter((family) => isSystemFamily(family, faces));
  const found = listedFamilies(listed, asked) ?? measure(asked, `${style.fontWeight} ${style.fontSize}`);
  if (!found) return;
  const kept = keptFamilies(families, faces, (family) => found.includes(family));
  const whole = () => {
    if (kept && splitFamilies(kept).length < families.length) root.style.setProperty("--font", kept);
    else root.style.removeProperty("--font");
  };
  const first = splitFamilies(kept).filter((family) => !faces.has(family));
  if (!page || first.length === 0 || faces.size === 0) return whole();
  root.style.setProperty("--font", keptFamilies(first, new Set(), () => true));
  addFacesAfterFirstView(page, ranges, whole);
}
