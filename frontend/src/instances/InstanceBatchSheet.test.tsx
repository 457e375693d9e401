// The batch sheet inside the shell: a RAM change reviewed and applied to two instances in
// order, a failing row skipped with its sentence, and the backup action kept unavailable.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Instance } from "../foundation/types";
import { preloadScreens } from "../foundation/lazyScreen";
import { BatchManageButton } from "./openers";

const settle = () => act(async () => {});
const isolated = { mode: "isolated", shares: [] };
const instances: Instance[] = [
  { id: "a", name: "야생", version: "1.21.1", loader: "fabric", memory_mb: 2048, updated_at: "r-a", environment: isolated },
  { id: "b", name: "건축", version: "1.20.1", loader: "vanilla", memory_mb: 3072, updated_at: "r-b", environment: isolated },
  { id: "c", name: "실행 중", version: "1.21.1", loader: "fabric", memory_mb: 2048, updated_at: "r-c", environment: isolated },
];

beforeAll(preloadScreens);
beforeEach(() => fakeShell.reset());

describe("InstanceBatchSheet", () => {
  it("applies a RAM change row by row, keeps going after a failure and refreshes once", async () => {
    let refreshed = 0;
    fakeShell.handlers.set("apply_instance_setting", (args) => {
      if (args.id === "b") throw "인스턴스 설정이 바뀌었습니다. 작업을 다시 열어 주세요.";
      return null;
    });
    render(
      <>
        <div id="management-host" />
        <BatchManageButton instances={instances} disabled={false} isBusy={(id) => id === "c"} refresh={async () => void refreshed++} />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "한꺼번에 관리" }));
    await settle();
    expect((screen.getByRole("option", { name: "수동 백업" }) as HTMLOptionElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole("combobox", { name: "일괄 작업" }), { target: { value: "ram" } });
    const boxes = screen.getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((b) => b.disabled)).toEqual([false, false, true]);
    expect(screen.getByText("작업 중")).toBeTruthy();
    fireEvent.click(boxes[0]);
    fireEvent.click(boxes[1]);
    const review = screen.getByRole("button", { name: "선택 내용 검토" }) as HTMLButtonElement;
    for (const text of ["", "511", "1024.5"]) {
      fireEvent.change(screen.getByPlaceholderText("512~65536"), { target: { value: text } });
      expect(review.disabled).toBe(true);
    }
    fireEvent.change(screen.getByPlaceholderText("512~65536"), { target: { value: "4096" } });
    expect(screen.getByText("전체 3 · 선택 2")).toBeTruthy();
    fireEvent.click(review);
    expect(screen.getByRole("heading", { name: "변경 내용 확인" })).toBeTruthy();
    expect(screen.getByText("2048 → 4096 MiB")).toBeTruthy();
    expect(screen.getByText("3072 → 4096 MiB")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "2개 변경 적용" }));
    await settle();

    expect(fakeShell.calls.filter((c) => c.name === "apply_instance_setting").map((c) => c.args)).toEqual([
      { id: "a", revision: "r-a", change: { kind: "ram", mb: 4096 }, confirmed: true },
      { id: "b", revision: "r-b", change: { kind: "ram", mb: 4096 }, confirmed: true },
    ]);
    expect(screen.getByRole("heading", { name: "처리 결과" })).toBeTruthy();
    expect(screen.getByText("완료 1 · 미적용 1")).toBeTruthy();
    expect(screen.getByText("설정 변경 완료")).toBeTruthy();
    expect(screen.getByText("인스턴스 설정이 바뀌었습니다. 작업을 다시 열어 주세요.").className).toBe("field-error");
    expect(refreshed).toBe(1);
  });

  it("keeps only 64-bit runtimes from the search and labels them by place", async () => {
    fakeShell.handlers.set("discover_java", () => [
      { path: "/jdk17/bin/java", version: "17.0.9", arch: "amd64" },
      { path: "/jdk8-32/bin/java", version: "1.8.0", arch: "i386" },
      { path: "/jdk21/bin/java", version: "21.0.1", arch: "aarch64" },
    ]);
    render(
      <>
        <div id="management-host" />
        <BatchManageButton instances={instances} disabled={false} isBusy={() => false} refresh={async () => {}} />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "한꺼번에 관리" }));
    await settle();
    fireEvent.change(screen.getByRole("combobox", { name: "일괄 작업" }), { target: { value: "java" } });
    fireEvent.click(screen.getByRole("button", { name: "설치된 Java 찾기" }));
    await settle();
    const select = screen.getByRole("combobox", { name: "Java 실행 환경" }) as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual([
      "Java 선택",
      "자동 선택",
      "Java 17.0.9 · amd64 · #1",
      "Java 21.0.1 · aarch64 · #2",
    ]);
  });
});
