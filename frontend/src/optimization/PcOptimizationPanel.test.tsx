// A diagnosis the back end refuses: its sentence in the data screens' shared alert, which only
// its button closes, and the form ready for another try.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { PcOptimizationPanel } from "./PcOptimizationPanel";

const settle = () => act(async () => {});

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("diagnose_optimization", () => {
    throw "인스턴스 설정 파일을 읽을 수 없습니다.";
  });
});

describe("PcOptimizationPanel", () => {
  it("shows a failed diagnosis in the shared alert and can try again", async () => {
    render(<PcOptimizationPanel instanceId="i1" blocked={false} onMemoryChanged={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "PC·게임 진단" }));
    await settle();
    const alert = screen.getByRole("alertdialog", { name: "PC 진단을 완료하지 못했습니다" });
    expect(alert.textContent).toContain("인스턴스 설정 파일을 읽을 수 없습니다.");
    expect(document.activeElement?.textContent).toBe("확인");
    fireEvent.click(screen.getByRole("button", { name: "확인" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect((screen.getByRole("button", { name: "PC·게임 진단" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
