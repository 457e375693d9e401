// No page text prints a loader's raw id ("fabric", "neoforge"): every place that shows an
// instance's, a release's or an invitation's loader goes through loaderLabel.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const root = dirname(fileURLToPath(import.meta.url));

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// A member `.loader` read bare, perhaps as String(x.loader ?? "").
const bare = String.raw`(?:String\()?[\w$]+(?:(?:\?\.|!?\.)[\w$]+)*\??\.loader(?:\s*\?\?\s*"")?\)?`;
// In a template: only where the text is shown (Korean words or the " · " separator), not a key.
const templateHole = new RegExp(String.raw`\$\{\s*${bare}\s*\}`);
const shownText = /[\uac00-\ud7a3]|·/;
// As a JSX child (an attribute's value follows "=").
const jsxHole = new RegExp(String.raw`(?:^|[^=$\w])\{\s*${bare}\s*\}`);
const joinedIds = /\.loaders\.join\(/;

function showsBareLoader(line: string, jsx = true): boolean {
  return (templateHole.test(line) && shownText.test(line)) || (jsx && jsxHole.test(line)) || joinedIds.test(line);
}

function bareLoaderLines(file: string): string[] {
  const jsx = file.endsWith(".tsx");
  return readFileSync(file, "utf8")
    .split("\n")
    .flatMap((line, i) => (showsBareLoader(line, jsx) ? [`${relative(root, file)}:${i + 1}: ${line.trim()}`] : []));
}

describe("loader names on the page", () => {
  it("every shown loader goes through loaderLabel", () => {
    expect(sources(root).flatMap(bareLoaderLines)).toEqual([]);
  });

  it.each([
    "{`대상: ${target.name} · Minecraft ${target.version} · ${target.loader}`}",
    "받은 게임 초대 · {peer.invite.version} · {peer.invite.loader}",
    '{i.name} · {String(i.version ?? "")} · {String(i.loader ?? "")}',
    "{`${a} · ${info.loader ?? \"\"} · ${b}`}",
    '<p>지원 로더: {release.loaders.join(", ")}</p>',
  ])("the rule finds %s", (line) => {
    expect(showsBareLoader(line)).toBe(true);
  });

  it.each(["const key = `${pair.game}:${pair.loader}`;", "<LoaderIcon loader={instance.loader} />", "{loaderLabel(instance.loader)}"])(
    "the rule leaves %s",
    (line) => {
      expect(showsBareLoader(line)).toBe(false);
    },
  );
});
