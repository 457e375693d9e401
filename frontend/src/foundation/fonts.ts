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

const quoted = (family: string) => `"${family.replace(/["\\]/g, "\\$&")}"`;

/**
 * The font-family value of `families` without those `present` denies. Generic families and the
 * page's own faces (`faces`) are always kept; `present` is asked only about the others.
 */
export function keptFamilies(families: readonly string[], faces: ReadonlySet<string>, present: (family: string) => boolean): string {
  return families
    .filter((family) => genericFamilies.has(family.toLowerCase()) || faces.has(family) || present(family))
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

/** Sets the document's `--font` to the families of its list this system has; before the first layout. */
export function dropMissingFonts(root: HTMLElement = document.documentElement) {
  const style = getComputedStyle(root);
  const list = style.getPropertyValue("--font");
  const families = splitFamilies(list);
  const context = families.length > 0 ? document.createElement("canvas").getContext("2d") : null;
  if (!context) return;
  const faces = new Set<string>();
  document.fonts?.forEach((face) => faces.add(splitFamilies(face.family)[0] ?? face.family));
  const kept = keptFamilies(families, faces, fontMeasurer(context, `${style.fontWeight} ${style.fontSize}`));
  if (kept && splitFamilies(kept).length < families.length) root.style.setProperty("--font", kept);
}
