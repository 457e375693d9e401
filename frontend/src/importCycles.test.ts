// No module of the page imports itself through others: a circle of imports (types included)
// ties files that should be read and changed one at a time. Nor do two areas (the folders under
// src/) import each other, lazily or not: an area builds on the ones below it only.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const root = dirname(fileURLToPath(import.meta.url));
// Static imports and re-exports; a lazy `import()` loads later and ties nothing.
const specifier = /^\s*(?:import|export)\s[\w$*{}\s,]*?\bfrom\s*["'](\.[^"']+)["']|^\s*import\s*["'](\.[^"']+)["']/gm;

// Every import a module makes, lazy ones and style sheets included.
const anyImport = /(?:^\s*(?:import|export)\s[\w$*{}\s,]*?\bfrom\s*|^\s*import\s*|\bimport\(\s*)["'](\.[^"']+)["']/gm;

function sources(folder: string, kinds = /\.tsx?$/): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path, kinds);
    return kinds.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The area of a path under the page's root: its first folder, none for a file at the root. */
function areaOf(path: string): string | undefined {
  const parts = relative(root, path).split(sep);
  return parts.length > 1 && parts[0] !== ".." ? parts[0] : undefined;
}

/** Each pair of areas that import each other once, as "a ⇄ b" with an example import each way. */
function mutualAreas(imports: [string, string][]): string[] {
  const between = new Map<string, string>();
  for (const [from, to] of imports) {
    const [a, b] = [areaOf(from), areaOf(to)];
    if (a && b && a !== b && !between.has(`${a}→${b}`)) between.set(`${a}→${b}`, `${relative(root, from)} → ${relative(root, to)}`);
  }
  const found: string[] = [];
  for (const [key, example] of between) {
    const [a, b] = key.split("→");
    const back = between.get(`${b}→${a}`);
    if (back && a < b) found.push(`${a} ⇄ ${b}: ${example}; ${back}`);
  }
  return found.sort();
}

function importsOf(file: string, known: Set<string>): string[] {
  const found: string[] = [];
  for (const m of readFileSync(file, "utf8").matchAll(specifier)) {
    const base = resolve(dirname(file), m[1] ?? m[2]);
    const target = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find((p) =>
      known.has(p),
    );
    if (target) found.push(target);
  }
  return found;
}

/** Each circle once, as the chain of files from its first module back to it. */
function importCircles(files: string[], edges: (file: string) => string[]): string[][] {
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const circles: string[][] = [];
  const visit = (file: string) => {
    state.set(file, "open");
    path.push(file);
    for (const next of edges(file)) {
      if (state.get(next) === "open") circles.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, "done");
  };
  for (const file of files) if (!state.has(file)) visit(file);
  return circles;
}

describe("imports", () => {
  it("finds a circle through three modules", () => {
    const graph: Record<string, string[]> = { a: ["b"], b: ["c"], c: ["a"], d: ["a"] };
    expect(importCircles(Object.keys(graph), (f) => graph[f])).toEqual([["a", "b", "c", "a"]]);
  });

  it("leaves no circle in the page's modules", () => {
    const files = sources(root);
    const known = new Set(files);
    const circles = importCircles(files, (f) => importsOf(f, known)).map((c) =>
      c.map((f) => f.slice(root.length + 1)).join(" → "),
    );
    expect(circles).toEqual([]);
  });

  it("names two areas that import each other, however far apart the files", () => {
    const at = (path: string) => join(root, path);
    expect(
      mutualAreas([
        [at("mods/ModsList.tsx"), at("foundation/ui.tsx")],
        [at("servers/servers.css"), at("foundation/controls.css")],
        [at("main.tsx"), at("shell/LauncherApp.tsx")],
        [at("shell/LauncherApp.tsx"), at("main.tsx")],
        [at("instances/sheets/Editor.tsx"), at("mods/ModsManagerSheet.tsx")],
        [at("mods/deep/Card.tsx"), at("instances/instanceRecords.ts")],
      ]),
    ).toEqual(["instances ⇄ mods: instances/sheets/Editor.tsx → mods/ModsManagerSheet.tsx; mods/deep/Card.tsx → instances/instanceRecords.ts"]);
  });

  it("leaves no two areas of the page importing each other", () => {
    const imports: [string, string][] = sources(root, /\.(tsx?|css)$/).flatMap((file) =>
      [...readFileSync(file, "utf8").matchAll(anyImport)].map((m): [string, string] => [file, resolve(dirname(file), m[1])]),
    );
    expect(mutualAreas(imports)).toEqual([]);
  });
});
