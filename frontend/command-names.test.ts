import { describe, expect, it } from "vitest";
import { calledCommands } from "./command-names";

describe("calledCommands", () => {
  it("collects literal names, typed or not", () => {
    const code = `invokeCommand("snapshot"); invokeCommand<Job>( 'repair_instance', { id });`;
    expect(calledCommands(code, "a.ts")).toEqual(["snapshot", "repair_instance"]);
  });

  it("refuses a name that is not a literal", () => {
    expect(() => calledCommands("invokeCommand(name, {})", "b.ts")).toThrow(/string literal/);
  });
});
