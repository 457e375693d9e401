// Collects the back-end command names the page calls, so the build can hand the list to the
// contract test that checks them against the dispatcher's table.
import { writeFileSync } from "node:fs";
import type { Plugin } from "vite";

// A type argument may hold parentheses, braces, arrows and one level of nested type arguments.
const typeArgument = String.raw`<(?:=>|[^<>]|<(?:=>|[^<>])*>)*>`;
const call = new RegExp(String.raw`\binvokeCommand\s*(?:${typeArgument})?\s*\(\s*(["'\`])([^"'\`]*)\1`, "g");
// Every call, however its type argument reads, so one the pattern above cannot take is refused.
const anyCall = /\binvokeCommand\s*[<(]/g;

/** The names called in one module; throws when a call's name is not a plain literal. */
export function calledCommands(code: string, id: string): string[] {
  const names = Array.from(code.matchAll(call), (m) => m[2]);
  const calls = Array.from(code.matchAll(anyCall)).length;
  if (calls !== names.length) {
    throw new Error(`${id}: every invokeCommand call must name its command with a string literal`);
  }
  return names;
}

export function commandNames(output: string | undefined): Plugin {
  const names = new Set<string>();
  return {
    name: "varuno-command-names",
    enforce: "pre",
    buildStart() {
      names.clear();
    },
    transform(code, id) {
      if (!/\/src\/.*\.tsx?$/.test(id) || /\.test\.tsx?$/.test(id) || id.endsWith("/foundation/bridge.ts")) return null;
      for (const name of calledCommands(code, id)) names.add(name);
      return null;
    },
    closeBundle() {
      if (output) writeFileSync(output, [...names].sort().join("\n") + "\n");
    },
  };
}
