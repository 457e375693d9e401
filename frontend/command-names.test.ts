import { describe, expect, it } from "vitest";
import { calledCommands } from "./command-names";

describe("calledCommands", () => {
  it("collects literal names, typed or not", () => {
    const code = `invokeCommand("snapshot"); invokeCommand<Job>( 'repair_instance', { id });`;
    expect(calledCommands(code, "a.ts")).toEqual(["snapshot", "repair_instance"]);
  });

  it("collects calls whose type argument holds parentheses, braces or nested types", () => {
    const code = [
      `invokeCommand<(number | null)[]>("world_region_map", { at: [x, z] });`,
      `invokeCommand<{ items: CleanupItem[]; skipped: Array<{ name: string }> }>("storage_cleanup_preview", { kind });`,
      `invokeCommand<Record<string, () => void>>("snapshot");`,
    ].join("\n");
    expect(calledCommands(code, "c.ts")).toEqual(["world_region_map", "storage_cleanup_preview", "snapshot"]);
  });

  it("refuses a name that is not a literal", () => {
    expect(() => calledCommands("invokeCommand(name, {})", "b.ts")).toThrow(/string literal/);
    expect(() => calledCommands(`invokeCommand<A<B<C>>>("deep")`, "d.ts")).toThrow(/string literal/);
  });
});
