// The shared frames: review dialog closing rules, the sheet's focus return, the guard, and
// the file choice of our own.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { FileChoice } from "./controls";
import { ManagementSheet, ReviewDialog, SurfaceActions } from "./dialogs";
import { NavigationGuard, useGuardedNavigation, useUnsavedChanges } from "./guard";

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

describe("ReviewDialog", () => {
  it.each([
    [true, 0],
    [false, 2],
  ])("busy %s: Escape and the close button together close it %i times", (busy, closes) => {
    const onClose = vi.fn();
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    render(
      <ReviewDialog title="변경 확인" onClose={onClose} busy={busy}>
        <p>본문</p>
      </ReviewDialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "변경 확인" });
    expect(dialog).toHaveProperty("open", true);
    const escape = fireEvent.keyDown(dialog, { key: "Escape" });
    expect(escape).toBe(false); // default prevented: the browser never closes it itself
    expect(outside).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "확인 창 닫기" }));
    expect(onClose).toHaveBeenCalledTimes(closes);
    document.removeEventListener("keydown", outside);
  });

  it("moves SurfaceActions into its footer and focuses the review group", () => {
    render(
      <ReviewDialog title="계획 검토" onClose={() => {}}>
        <div role="group" tabIndex={-1} aria-label="변경 목록" />
        <SurfaceActions>
          <button>적용</button>
        </SurfaceActions>
      </ReviewDialog>,
    );
    expect(document.activeElement).toBe(screen.getByRole("group", { name: "변경 목록" }));
    expect(screen.getByRole("button", { name: "적용" }).closest(".review-footer")).not.toBeNull();
  });
});

function SheetPage({ keepOpener }: { keepOpener: boolean }) {
  const [open, setOpen] = useState(false);
  const [opener, setOpenerShown] = useState(true);
  return (
    <>
      <div id="management-host" />
      <main id="content" tabIndex={-1}>
        {opener && <button onClick={() => setOpen(true)}>모드 관리 열기</button>}
      </main>
      {open && (
        <ManagementSheet
          title="모드 관리"
          context="인스턴스 / 테스트"
          onClose={() => {
            if (!keepOpener) setOpenerShown(false);
            setOpen(false);
          }}
        >
          <input aria-label="검색" />
        </ManagementSheet>
      )}
    </>
  );
}

describe("ManagementSheet", () => {
  it("focuses its heading, closes on Escape and gives focus back to the opener", async () => {
    render(<SheetPage keepOpener />);
    const opener = screen.getByRole("button", { name: "모드 관리 열기" });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: "모드 관리", level: 1 }));
    expect(screen.getByText("인스턴스 / 테스트")).toBeTruthy();

    fireEvent.keyDown(screen.getByRole("textbox", { name: "검색" }), { key: "Escape" });
    expect(screen.queryByRole("heading", { name: "모드 관리" })).toBeNull();
    await nextFrame();
    expect(document.activeElement).toBe(opener);
  });

  it("focuses the main content when the opener is gone", async () => {
    render(<SheetPage keepOpener={false} />);
    const opener = screen.getByRole("button", { name: "모드 관리 열기" });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole("button", { name: "돌아가기" }));
    await nextFrame();
    expect(document.activeElement).toBe(document.getElementById("content"));
  });

  it("leaves Escape to an open dialog inside it", () => {
    const onClose = vi.fn();
    const onDialogClose = vi.fn();
    render(
      <>
        <div id="management-host" />
        <ManagementSheet title="백업" onClose={onClose}>
          <ReviewDialog title="복원 확인" onClose={onDialogClose}>
            <p>복원할까요?</p>
          </ReviewDialog>
        </ManagementSheet>
      </>,
    );
    fireEvent.keyDown(screen.getByRole("dialog", { name: "복원 확인" }), { key: "Escape" });
    expect(onDialogClose).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });
});

function Form({ dirty, busy }: { dirty: boolean; busy: boolean }) {
  useUnsavedChanges(dirty, busy);
  return null;
}

function Leave({ onStep }: { onStep: () => void }) {
  const go = useGuardedNavigation();
  return <button onClick={() => go(onStep)}>다운로드로 이동</button>;
}

describe("NavigationGuard", () => {
  it.each([
    [false, false, null, 1],
    [true, false, "저장하지 않고 나갈까요?", 0],
    [false, true, "적용을 마치는 중입니다", 0],
    [true, true, "적용을 마치는 중입니다", 0], // busy beats dirty
  ])("dirty %s busy %s asks %s", (dirty, busy, title, steps) => {
    const step = vi.fn();
    render(
      <NavigationGuard>
        <Form dirty={dirty} busy={busy} />
        <Leave onStep={step} />
      </NavigationGuard>,
    );
    fireEvent.click(screen.getByRole("button", { name: "다운로드로 이동" }));
    expect(step).toHaveBeenCalledTimes(steps);
    if (title) expect(screen.getByRole("dialog", { name: title })).toBeTruthy();
    else expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("discarding the changes runs the step; continuing drops it", () => {
    const step = vi.fn();
    render(
      <NavigationGuard>
        <Form dirty busy={false} />
        <Leave onStep={step} />
      </NavigationGuard>,
    );
    fireEvent.click(screen.getByRole("button", { name: "다운로드로 이동" }));
    fireEvent.click(screen.getByRole("button", { name: "계속 편집" }));
    expect(step).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "다운로드로 이동" }));
    fireEvent.click(screen.getByRole("button", { name: "변경 버리고 나가기" }));
    expect(step).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("outside a guard the step runs at once", () => {
    const step = vi.fn();
    render(<Leave onStep={step} />);
    fireEvent.click(screen.getByRole("button", { name: "다운로드로 이동" }));
    expect(step).toHaveBeenCalledTimes(1);
  });
});

describe("FileChoice", () => {
  function Chooser({ onFile }: { onFile: (file: File) => void }) {
    const [name, setName] = useState("");
    return (
      <FileChoice
        label="망토 PNG 선택"
        accept="image/png"
        fileName={name}
        onFile={(file) => {
          setName(file.name);
          onFile(file);
        }}
      />
    );
  }

  it("is our button over a hidden input, names the chosen file and takes the same file again", () => {
    const onFile = vi.fn();
    render(<Chooser onFile={onFile} />);
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect([input.hidden, input.tabIndex, input.accept]).toEqual([true, -1, "image/png"]);
    expect(screen.getByText("선택한 파일 없음")).toBeTruthy();
    const opened = vi.spyOn(input, "click");
    fireEvent.click(screen.getByRole("button", { name: "망토 PNG 선택" }));
    expect(opened).toHaveBeenCalledOnce();
    const file = new File([new Uint8Array(8)], "cape.png", { type: "image/png" });
    for (let round = 0; round < 2; round++) {
      fireEvent.change(input, { target: { files: [file] } });
      expect(input.value).toBe("");
    }
    expect(onFile).toHaveBeenCalledTimes(2);
    expect(screen.getByText("cape.png")).toBeTruthy();
  });
});
