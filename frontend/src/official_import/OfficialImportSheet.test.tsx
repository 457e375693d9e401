// The import sheet inside the shell: a scan, a choice, the plan's review with its consents, and
// the copy job followed in the snapshot until it ends.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { OfficialImportSheet } from "./OfficialImportSheet";
import { copyProgress, jobOutcome, reviewRows, type ImportPlan, type OfficialScan } from "./officialImport";

const settle = () => act(async () => {});
const waitPoll = () => act(() => new Promise((done) => setTimeout(done, 600)));

const scan: OfficialScan = {
  id: "scan-1",
  path: "/home/steve/.minecraft",
  warnings: ["launcher_profiles_microsoft_store.json을 읽지 못했습니다. 로컬 버전은 따로 표시합니다."],
  entries: [
    { id: "e1", name: "패브릭 1.20", kind: "설치 구성", version: "fabric-1.20", issue: null },
    { id: "e2", name: "없는 버전", kind: "설치 구성", version: "1.8", issue: "버전 파일이 없습니다. 공식 런처에서 이 설치 구성을 먼저 설치해 주세요." },
  ],
};

function planOf(worlds: boolean): ImportPlan {
  return {
    id: "custom-1",
    instance: { id: "i1", name: "가져온 패브릭", version: "1.20", loader: "fabric", loader_version: "0.15.7", memory_mb: 3072 },
    source: "패브릭 1.20 · fabric-1.20",
    game_directory: "/home/steve/.minecraft",
    files: 1234,
    bytes: 3 * 1048576,
    warnings: ["원본은 그대로 유지합니다. 필요한 공식 에셋·Java는 첫 실행 시 추가로 받을 수 있습니다."],
    worlds,
  };
}

function open(onImported = vi.fn()) {
  render(
    <>
      <div id="management-host" />
      <OfficialImportSheet onClose={() => {}} onImported={onImported} />
    </>,
  );
  return onImported;
}

beforeEach(() => fakeShell.reset());

describe("OfficialImportSheet", () => {
  it("reviews the chosen installation and follows its job until the instance is there", async () => {
    fakeShell.handlers.set("scan_official_installations", () => scan);
    fakeShell.handlers.set("plan_official_import", () => planOf(true));
    fakeShell.handlers.set("import_official_installation", () => "job-1");
    let polls = 0;
    fakeShell.handlers.set("snapshot", () => ({
      jobs: [{ id: "job-1", instance_id: "official-import:i1", status: ++polls > 1 ? "completed" : "running", message: "가져오는 중: mods/a.jar", completed: 1048576, total: 3 * 1048576 }],
      instances: polls > 1 ? [{ id: "i1", name: "가져온 패브릭" }] : [],
    }));
    const imported = open();
    await settle();
    expect(screen.getByText("검색 위치 · /home/steve/.minecraft")).toBeTruthy();
    expect(screen.getByText(scan.warnings[0])).toBeTruthy();
    const radios = screen.getAllByRole("radio") as HTMLInputElement[];
    expect(radios.map((r) => r.disabled)).toEqual([false, true]);
    const review = screen.getByRole("button", { name: "가져올 내용 검토" }) as HTMLButtonElement;
    expect(review.disabled).toBe(true);
    fireEvent.click(radios[0]);
    expect((screen.getByRole("textbox", { name: "새 인스턴스 이름" }) as HTMLInputElement).value).toBe("패브릭 1.20");
    fireEvent.click(screen.getByRole("checkbox", { name: "싱글플레이 월드도 복사" }));
    fireEvent.click(review);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "plan_official_import")?.args).toEqual({
      scanId: "scan-1",
      candidate: "e1",
      options: { name: "패브릭 1.20", settings: false, worlds: true },
    });
    expect(screen.getByRole("heading", { name: "가져온 패브릭" })).toBe(document.activeElement);
    expect(screen.getByText("1,234개 · 3.0 MiB")).toBeTruthy();
    expect(screen.getByText("버전과 실행 구성 + 월드")).toBeTruthy();
    const start = screen.getByRole("button", { name: "독립 인스턴스로 가져오기" }) as HTMLButtonElement;
    fireEvent.click(screen.getByRole("checkbox", { name: /복사에 동의합니다/ }));
    expect(start.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "원래 게임을 정상 종료했습니다." }));
    fireEvent.click(start);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "import_official_installation")?.args).toEqual({
      id: "custom-1",
      confirmed: true,
      gameClosed: true,
    });
    await waitPoll();
    expect(screen.getByText("가져오는 중: mods/a.jar")).toBeTruthy();
    expect(screen.getByText("1.0 MiB / 3.0 MiB")).toBeTruthy();
    await waitPoll();
    expect(imported).toHaveBeenCalledWith({ id: "i1", name: "가져온 패브릭" });
  });

  it("keeps the earlier scan when the folder dialog is closed, and a failed job returns to the review", async () => {
    let dialog = false;
    fakeShell.handlers.set("scan_official_installations", (args) => ((dialog = args.choose === true) ? null : scan));
    fakeShell.handlers.set("plan_official_import", () => planOf(false));
    fakeShell.handlers.set("import_official_installation", () => "job-2");
    fakeShell.handlers.set("snapshot", () => ({
      jobs: [{ id: "job-2", instance_id: "official-import:i1", status: "failed", message: "", completed: 0, total: 0 }],
      instances: [],
    }));
    open();
    await settle();
    fireEvent.click(screen.getAllByRole("radio")[0]);
    fireEvent.click(screen.getByRole("button", { name: "다른 Minecraft 폴더" }));
    await settle();
    expect(dialog).toBe(true);
    expect((screen.getAllByRole("radio")[0] as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "가져올 내용 검토" }));
    await settle();
    expect(screen.queryByRole("checkbox", { name: "원래 게임을 정상 종료했습니다." })).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: /복사에 동의합니다/ }));
    fireEvent.click(screen.getByRole("button", { name: "독립 인스턴스로 가져오기" }));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "import_official_installation")?.args.gameClosed).toBe(false);
    await waitPoll();
    expect(screen.getByText("가져오기를 마치지 못했습니다. 원본은 보존했습니다.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "독립 인스턴스로 가져오기" })).toBeTruthy();
  });
});

describe("import rules", () => {
  it("reads the review, the progress and the job's end", () => {
    const plan = planOf(false);
    expect(reviewRows(plan, true).map(([label]) => label)).toEqual([
      "원래 설치 구성", "Minecraft", "게임 데이터 원본", "새 환경", "RAM", "복사할 파일", "선택한 데이터",
    ]);
    expect(reviewRows(plan, true)[1][1]).toBe("1.20 · Fabric 0.15.7");
    expect(copyProgress(undefined, plan)).toEqual({ message: "가져오기를 시작하는 중…", percent: 0, figures: "0 B / 3.0 MiB" });
    const job = { id: "j", instance_id: "x", status: "cancelled", phase: "", created_at: "", message: "작업이 취소되었습니다.", completed: 0, total: 0, bytes_per_second: 0 };
    expect(jobOutcome(job)).toEqual({ kind: "ended", message: "작업이 취소되었습니다." });
    expect(jobOutcome(undefined)).toEqual({ kind: "running" });
  });
});
