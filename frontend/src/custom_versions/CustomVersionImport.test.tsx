// The custom version import of the instance form: the reviewed file shown for consent, a
// refusal kept in the dialog, and the imported version handed on.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { CustomVersionImport } from "./CustomVersionImport";

const settle = () => act(async () => {});
const review = { id: "custom-9", label: "내 버전", base: "1.20.1", source_name: "mine.json", libraries: 3 };

beforeEach(() => fakeShell.reset());

describe("CustomVersionImport", () => {
  it("imports after consent and keeps a refusal in the dialog", async () => {
    fakeShell.handlers.set("choose_custom_version", () => review);
    let first = true;
    fakeShell.handlers.set("import_custom_version", () => {
      if (first) {
        first = false;
        throw "검토 후 원본 파일이 바뀌었습니다. 다시 선택해 주세요.";
      }
      return { id: "custom-9", label: "내 버전 · 1.20.1", type: "custom" };
    });
    const imported = vi.fn();
    render(<CustomVersionImport blocked={false} onImported={imported} />);
    fireEvent.click(screen.getByRole("button", { name: "사용자 지정 버전 JSON 가져오기" }));
    await settle();
    expect(screen.getByText("3개")).toBeTruthy();
    const accept = screen.getByRole("button", { name: "가져오기" }) as HTMLButtonElement;
    expect(accept.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: /가져오기에 동의합니다/ }));
    fireEvent.click(accept);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("검토 후 원본 파일이 바뀌었습니다. 다시 선택해 주세요.");
    fireEvent.click(screen.getByRole("button", { name: "가져오기" }));
    await settle();
    expect(imported).toHaveBeenCalledWith({ id: "custom-9", label: "내 버전 · 1.20.1", type: "custom" });
    expect(fakeShell.calls.at(-1)?.args).toEqual({ id: "custom-9", confirmed: true });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a closed file dialog changes nothing and the form's busy flag blocks the button", async () => {
    fakeShell.handlers.set("choose_custom_version", () => null);
    const { rerender } = render(<CustomVersionImport blocked={false} onImported={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "사용자 지정 버전 JSON 가져오기" }));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(<CustomVersionImport blocked onImported={() => {}} />);
    expect((screen.getByRole("button", { name: "사용자 지정 버전 JSON 가져오기" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
