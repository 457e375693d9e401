// The storage panel inside the shell: usage reads, cleanup preview paging and selection, the
// confirmed cleanup, the blocked state and the data-folder move with its progress events.
import { fakeShell, deferred } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { shownGroups } from "./storage";
import { StoragePanel, type CleanupItem, type CleanupSkipped, type StorageUsage } from "./StoragePanel";

const usage = (total: number): StorageUsage => ({
  total,
  free: 10 * 1_073_741_824,
  volume: { total: 100 * 1_073_741_824, available: 10 * 1_073_741_824 },
  groups: [
    { id: "instances", label: "인스턴스와 월드", bytes: total },
    { id: "downloads", label: "임시 다운로드", bytes: 0 },
  ],
  external: [],
  skipped: 0,
});

const items = (n: number, bytes = 4096): CleanupItem[] =>
  Array.from({ length: n }, (_, i) => ({ name: `part-${String(i).padStart(3, "0")}`, bytes, fingerprint: `f${i}` }));

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("storage_usage", () => usage(2048));
});

async function openCleanup(preview: CleanupItem[], kindButton = "임시 파일 정리", skipped: CleanupSkipped[] = []) {
  fakeShell.handlers.set("storage_cleanup_preview", () => ({ items: preview, skipped }));
  render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
  await settle();
  fireEvent.click(button(kindButton));
  await settle();
  return screen.getByRole("dialog");
}

describe("StoragePanel usage", () => {
  it("lists the local AI folder only where the helper is offered or something is stored there", () => {
    const groups = [
      { id: "runtimes", label: "Java", bytes: 10 },
      { id: "local-ai", label: "로컬 AI 모델·실행기", bytes: 0 },
    ];
    expect(shownGroups(groups, true).map((g) => g.id)).toEqual(["runtimes"]);
    expect(shownGroups(groups, false).map((g) => g.id)).toEqual(["runtimes", "local-ai"]);
    expect(shownGroups([{ ...groups[1], bytes: 5 }], true).map((g) => g.id)).toEqual(["local-ai"]);
  });

  it("reads the sizes as logical ones in 1024 units; a cut detail list says it shows 100", async () => {
    fakeShell.handlers.set("storage_details", () => ({ items: [{ name: "a", directory: false, bytes: 1 }], truncated: true, skipped: 0 }));
    render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
    await settle();
    expect(screen.getByText("파일의 논리 크기입니다. 1024단위 KiB·MiB·GiB를 사용합니다. 압축·하드링크의 실제 디스크 할당량과 다를 수 있습니다.")).toBeTruthy();
    fireEvent.click(button("세부 사용량 · 인스턴스와 월드"));
    await settle();
    expect(screen.getByText("일부 100항목만 표시합니다. 전체 목록은 폴더 열기로 확인하세요. 전체 사용량을 이 목록의 합계로 바꾸지 않습니다.")).toBeTruthy();
  });

  it("a failed read after a success keeps the old figures and says so", async () => {
    render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
    await settle();
    expect(screen.getAllByText("2.0 KiB").length).toBeGreaterThan(0);
    fakeShell.handlers.set("storage_usage", () => {
      throw "저장 공간 경로 확인 실패";
    });
    fireEvent.click(button("사용량 새로고침"));
    await settle();
    expect(screen.getByRole("alert").textContent).toContain("저장 공간 경로 확인 실패 이전 분석 결과를 표시하고 있습니다.");
    expect(screen.getAllByText("2.0 KiB").length).toBeGreaterThan(0);
  });

  it("a folder that fails to open has its own line, without the usage retry", async () => {
    fakeShell.handlers.set("open_storage_folder", () => {
      throw "파일 관리자를 열지 못했습니다: 지원하지 않는 작업입니다";
    });
    render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
    await settle();
    fireEvent.click(button("폴더 열기"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("파일 관리자를 열지 못했습니다: 지원하지 않는 작업입니다");
    expect(screen.queryByRole("button", { name: "사용량 다시 시도" })).toBeNull();
    expect(screen.getAllByText("2.0 KiB").length).toBeGreaterThan(0);
  });

  it("only the latest read counts, and a running read is shared", async () => {
    const first = deferred<StorageUsage>();
    fakeShell.handlers.set("storage_usage", () => first.promise);
    render(<StoragePanel dataDir="" blocked={false} />);
    await settle();
    expect(screen.getByText("데스크톱 앱에서 확인할 수 있습니다.", { selector: "code[title]" })).toBeTruthy();
    // A retry while the first read runs joins it instead of asking again.
    fireEvent.click(screen.getByRole("button", { name: "사용량 새로고침" }));
    expect(fakeShell.namesCalled().filter((n) => n === "storage_usage")).toHaveLength(1);
    first.resolve(usage(5 * 1_048_576));
    await settle();
    expect(screen.getAllByText("5.0 MiB").length).toBeGreaterThan(0);
    expect(screen.queryByText(/폴더 사용량을 계산하고 있습니다/)).toBeNull();
  });

  it("while blocked the move and cleanups are disabled; refresh and the folders stay usable", async () => {
    render(<StoragePanel dataDir="/data/VarunoData" blocked />);
    await settle();
    for (const name of ["저장 위치 변경", "임시 파일 정리", "모드 캐시 정리", "보관 데이터 비우기"]) {
      expect(button(name).disabled).toBe(true);
    }
    for (const name of ["사용량 새로고침", "폴더 열기", "보관 폴더"]) expect(button(name).disabled).toBe(false);
    expect(screen.getByText("게임·서버·다운로드가 끝나면 임시 파일 정리와 저장 위치 이전을 사용할 수 있습니다.")).toBeTruthy();
  });
});

describe("StoragePanel cleanup", () => {
  it("a preview of 250 shows 100 at a time, all selected at first", async () => {
    const dialog = await openCleanup(items(250));
    expect(within(dialog).getAllByRole("checkbox")).toHaveLength(100);
    expect(within(dialog).getByText(/선택 250개 · 예상 확보 용량/)).toBeTruthy();
    fireEvent.click(button("다음 100항목 표시 · 총 250개"));
    fireEvent.click(button("다음 100항목 표시 · 총 250개"));
    const boxes = within(dialog).getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes).toHaveLength(250);
    expect(boxes.every((b) => b.checked)).toBe(true);
    expect(screen.queryByRole("button", { name: /다음 100항목/ })).toBeNull();
  });

  it("선택 해제 disables the confirmation; one item of 4096 bytes shows 4.0 KiB", async () => {
    const dialog = await openCleanup(items(3));
    fireEvent.click(button("선택 해제"));
    expect(button("정리 확인").disabled).toBe(true);
    fireEvent.click(within(dialog).getAllByRole("checkbox")[1]);
    expect(within(dialog).getByText(/선택 1개 · 예상 확보 용량/).textContent).toBe("선택 1개 · 예상 확보 용량 4.0 KiB");
    expect(button("정리 확인").disabled).toBe(false);
  });

  it("confirming sends the reviewed records of the chosen items and reports the freed size", async () => {
    const preview = items(2);
    await openCleanup(preview);
    fireEvent.click(screen.getAllByRole("checkbox")[0]);
    fakeShell.handlers.set("clean_storage", () => 1_610_612_736);
    fireEvent.click(button("정리 확인"));
    await settle();
    const call = fakeShell.calls.find((c) => c.name === "clean_storage")!;
    expect(call.args).toEqual({ kind: "temporary", confirmed: true, selected: [preview[1]] });
    expect(screen.getByText("1.50 GiB를 정리했습니다.")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fakeShell.namesCalled().filter((n) => n === "storage_usage")).toHaveLength(2);
  });

  it("a refusal stays in the dialog; the kept instances confirm with 영구 삭제 확인", async () => {
    const dialog = await openCleanup(items(1), "보관 데이터 비우기");
    expect(within(dialog).getByRole("heading", { name: "보관 데이터를 영구 삭제할까요?" })).toBeTruthy();
    const stale = "검토한 정리 항목이 변경되었습니다. 미리보기를 새로 불러와 주세요. 파일을 삭제하지 않았습니다.";
    fakeShell.handlers.set("clean_storage", () => {
      throw stale;
    });
    fireEvent.click(button("영구 삭제 확인"));
    await settle();
    expect(within(dialog).getByRole("alert").textContent).toBe(stale);
    fakeShell.handlers.set("storage_cleanup_preview", () => ({ items: [], skipped: [] }));
    fireEvent.click(button("정리 미리보기 새로고침"));
    await settle();
    expect(within(dialog).getByText("정리 가능한 파일이 없습니다.")).toBeTruthy();
    expect(button("영구 삭제 확인").disabled).toBe(true);
  });
});

describe("StoragePanel cleanup of kept instances", () => {
  it("entries the back end will not clean are listed under the items with their reason, never selectable", async () => {
    const reason = "링크 또는 특수 파일이 있어 정리하지 않습니다. 폴더에서 직접 정리해 주세요.";
    const kept = [{ name: "0f0e0d0c-0b0a-4908-8706-050403020100", reason }];
    const preview = items(1);
    const dialog = await openCleanup(preview, "보관 데이터 비우기", kept);
    expect(within(dialog).getAllByRole("checkbox")).toHaveLength(1);
    const entry = within(dialog).getByText(kept[0].name).closest("li")!;
    expect(entry.textContent).toBe(kept[0].name + reason);
    // Under the list of items.
    const list = within(dialog).getByRole("checkbox").closest("ul")!;
    expect(list.compareDocumentPosition(entry) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(list.contains(entry)).toBe(false);
    fakeShell.handlers.set("clean_storage", () => 4096);
    fireEvent.click(button("영구 삭제 확인"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "clean_storage")!.args).toEqual({
      kind: "trash",
      confirmed: true,
      selected: preview,
    });
  });
});

describe("StoragePanel move", () => {
  it("a cancelled folder choice opens nothing", async () => {
    fakeShell.handlers.set("choose_storage_directory", () => null);
    render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
    await settle();
    fireEvent.click(button("저장 위치 변경"));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("the move shows its steps from the events, and a refusal in the dialog", async () => {
    fakeShell.handlers.set("choose_storage_directory", () => "/mnt/big/VarunoData");
    const moved = deferred<null>();
    fakeShell.handlers.set("migrate_storage", () => moved.promise);
    render(<StoragePanel dataDir="/data/VarunoData" blocked={false} />);
    await settle();
    fireEvent.click(button("저장 위치 변경"));
    await settle();
    const dialog = screen.getByRole("dialog", { name: "저장 위치 이전" });
    expect(within(dialog).getAllByText("/mnt/big/VarunoData").length).toBeGreaterThan(0);
    fireEvent.click(button("복사·검증 후 런처 다시 열기"));
    expect(within(dialog).getByText("복사를 준비하고 있습니다.")).toBeTruthy();
    const bar = within(dialog).getByRole("progressbar", { name: "저장 위치 이전 진행률" });
    expect(bar.hasAttribute("value")).toBe(false); // indeterminate until the size is known
    act(() => fakeShell.emit("launcher:migration", { completed: 1_048_576, total: 4_194_304, message: "원본을 보존하며 복사·검증 중" }));
    expect(within(dialog).getByText("원본을 보존하며 복사·검증 중")).toBeTruthy();
    expect(within(dialog).getByText("25% · 1.0 MiB / 4.0 MiB")).toBeTruthy();
    expect(button("처리 중…").disabled).toBe(true);
    expect(button("취소").disabled).toBe(true);
    expect(fakeShell.calls.find((c) => c.name === "migrate_storage")!.args).toEqual({
      target: "/mnt/big/VarunoData",
      confirmed: true,
    });
    moved.reject("새 위치의 여유 공간이 부족합니다.");
    await settle();
    expect(within(dialog).getByRole("alert").textContent).toBe("새 위치의 여유 공간이 부족합니다.");
    fireEvent.click(button("취소"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
