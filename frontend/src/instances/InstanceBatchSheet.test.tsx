// The batch sheet inside the shell: a RAM change reviewed and applied to two instances in
// order, a failing row skipped with its sentence, and a manual backup of the isolated ones only.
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

  it("backs up only isolated instances without shares, and a shared one's tick comes back with RAM", async () => {
    fakeShell.handlers.set("create_backup", (args) => {
      if (args.id === "b") throw "백업을 저장할 여유 공간이 부족합니다.";
      return { id: "k" };
    });
    const rows: Instance[] = [
      ...instances.slice(0, 2),
      { id: "s", name: "공유 세계", version: "1.21.1", loader: "vanilla", memory_mb: 2048, updated_at: "r-s", environment: { mode: "shared" } },
      { id: "f", name: "폴더 공유", version: "1.21.1", loader: "vanilla", memory_mb: 2048, updated_at: "r-f",
        environment: { mode: "isolated", shares: [{ folder: "saves", with: "a" }] } },
    ];
    render(
      <>
        <div id="management-host" />
        <BatchManageButton instances={rows} disabled={false} isBusy={() => false} refresh={async () => {}} />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "한꺼번에 관리" }));
    await settle();
    const select = screen.getByRole("combobox", { name: "일괄 작업" });
    fireEvent.change(select, { target: { value: "ram" } });
    const boxes = () => screen.getAllByRole("checkbox") as HTMLInputElement[];
    boxes().forEach((b) => fireEvent.click(b));
    expect(screen.getByText("전체 4 · 선택 4")).toBeTruthy();
    // A disabled option still takes the change in the engine: the choice must be open.
    expect((select.querySelector("option[value=backup]") as HTMLOptionElement).disabled).toBe(false);
    fireEvent.change(select, { target: { value: "backup" } });
    expect(boxes().map((b) => [b.disabled, b.checked])).toEqual([[false, true], [false, true], [true, false], [true, false]]);
    expect(screen.getAllByText("공유 환경").map((p) => p.className)).toEqual(["pill neutral", "pill neutral"]);
    expect(screen.getByText("게임과 다른 작업을 종료해 주세요. 분리 환경만 백업하며 기존 백업은 유지합니다.")).toBeTruthy();
    expect(screen.getByText("전체 4 · 선택 2")).toBeTruthy();
    fireEvent.change(select, { target: { value: "ram" } });
    expect(boxes().map((b) => b.checked)).toEqual([true, true, true, true]);
    fireEvent.change(select, { target: { value: "backup" } });
    fireEvent.click(screen.getByRole("button", { name: "선택 내용 검토" }));
    expect(screen.getAllByText("분리 환경 백업 생성")).toHaveLength(2);
    expect(screen.queryByText("공유 세계")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "2개 백업 만들기" }));
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "create_backup").map((c) => c.args)).toEqual([
      { id: "a", kind: "instance", description: "한꺼번에 관리 · 수동 백업" },
      { id: "b", kind: "instance", description: "한꺼번에 관리 · 수동 백업" },
    ]);
    expect(screen.getByText("완료 1 · 미적용 1")).toBeTruthy();
    expect(screen.getByText("백업 완료")).toBeTruthy();
    expect(screen.getByText("백업을 저장할 여유 공간이 부족합니다.").className).toBe("field-error");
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
