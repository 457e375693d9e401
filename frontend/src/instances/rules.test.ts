// The screens' own rules as tables: library order and search, the busy rule, the stored home
// layout, the editor's readiness, validation and dirty state, job order and row controls,
// the launch card's words and the log viewer's sections.
import { describe, expect, it } from "vitest";
import { emptySnapshot, type AppSnapshot, type Job } from "../foundation/types";
import {
  automaticLoaderVersion,
  combineVersionLists,
  defaultEnvironment,
  draftOf,
  draftProblem,
  environmentReady,
  filterVersions,
  instanceInput,
  isDirty,
  loaderPlaceholder,
  offlineVersionsLine,
  versionKindOf,
} from "./editor";
import { displayOrder, moveTarget, moveWidget, parseHomeLayout, widgetIds, changeWidget } from "./homeLayout";
import {
  jobCounts,
  jobFigures,
  jobMessage,
  launchDetail,
  launchHeading,
  launchStep,
  orderJobsForDisplay,
  jobName,
  reinstallCall,
  rowControls,
  showLaunchCard,
  speedOptions,
} from "./jobs";
import {
  filterInstances,
  gibNumber,
  instanceBusy,
  orderInstances,
  playEntries,
  searchTerms,
  selectedInstance,
  stateWord,
  type InstanceRecord,
} from "./library";
import { filterLogLines, splitLogSections } from "./logSections";
import { defaultPreferences } from "../foundation/types";

function instance(id: string, name: string, version = "1.21.1", loader = "vanilla"): InstanceRecord {
  return { id, name, version, loader, java_path: "", memory_mb: 2048, jvm_args: [], created_at: "", updated_at: "" };
}

function job(id: string, status: string, instance_id = "a", extra: Partial<Job> = {}): Job {
  return { id, instance_id, status, phase: "downloads", created_at: "", message: "", completed: 0, total: 0, bytes_per_second: 0, ...extra };
}

const snap = (change: Partial<AppSnapshot>): AppSnapshot => ({ ...emptySnapshot, ...change });

describe("library order and search", () => {
  const [a, b, c] = [instance("a", "가 서버 10"), instance("b", "가 서버 9"), instance("c", "Alpha", "1.20.4", "fabric")];
  const played = snap({
    instances: [a, b, c],
    playtime: { instances: [{ id: "b", seconds: 50, last_played: "2026-03-01T10:00:00Z" }, { id: "c", seconds: 900, last_played: "bad" }] },
  });
  it.each([
    { order: "original", ids: ["a", "b", "c"] },
    { order: "recent", ids: ["b", "a", "c"] }, // only b has a date; the rest keep snapshot order
    { order: "time", ids: ["c", "b", "a"] }, // a has no entry: -1
    { order: "name", ids: ["b", "a", "c"] }, // digits by value (9 before 10); Hangul before Latin
  ] as const)("$order", ({ order, ids }) => {
    expect(orderInstances([a, b, c], playEntries(played), order).map((i) => i.id)).toEqual(ids);
  });

  it.each([
    { search: "fabric 1.21", found: ["f"] },
    { search: "  FABRIC  ", found: ["f", "g"] },
    { search: "vanilla 1.21", found: ["v"] },
    { search: "forge", found: [] },
  ])("search $search", ({ search, found }) => {
    const list = [instance("f", "Sky", "1.21.1", "fabric"), instance("g", "Old", "1.16.5", "fabric"), instance("v", "Plain", "1.21.4")];
    expect(filterInstances(list, { terms: searchTerms(search), favoritesOnly: false, favorites: new Set() }).map((i) => i.id)).toEqual(found);
  });

  it("the favourites filter keeps favourites; a gone selection falls back to the first instance", () => {
    expect(filterInstances([a, b], { terms: [], favoritesOnly: true, favorites: new Set(["b"]) })).toEqual([b]);
    expect(selectedInstance([a, b], "b")).toBe(b);
    expect(selectedInstance([a, b], "gone")).toBe(a);
    expect(selectedInstance([], "gone")).toBeUndefined();
  });

  it("state words and the busy rule: a mod job of any instance holds every instance's work", () => {
    const s = snap({ instances: [a, b], running: ["a"], jobs: [job("1", "running", "b"), job("2", "completed", "a")] });
    expect([stateWord(s, "a"), stateWord(s, "b")]).toEqual(["실행 중", "설치 중"]);
    const mods = snap({ instances: [a, b], jobs: [job("m", "queued", "mods:b")] });
    expect([instanceBusy(mods, "a"), stateWord(mods, "a")]).toEqual([true, "대기"]);
    expect(instanceBusy(snap({ jobs: [job("x", "failed", "a")] }), "a")).toBe(false);
  });
});

describe("stored home layout", () => {
  it.each([
    { name: "not JSON", text: "{", ids: widgetIds },
    { name: "not an object", text: "7", ids: widgetIds },
    { name: "play twice and an unknown id", text: JSON.stringify({ layout: [{ id: "recent" }, { id: "play" }, { id: "zzz" }, { id: "play" }] }), ids: ["recent", "play", ...widgetIds.filter((i) => i !== "recent" && i !== "play")] },
  ])("$name", ({ text, ids }) => {
    expect(parseHomeLayout(text).layout.map((w) => w.id)).toEqual(ids);
  });

  it("repairs widths and flags entry by entry, and reads presets strictly", () => {
    const read = parseHomeLayout(
      JSON.stringify({
        layout: [{ id: "library", width: "wide", tall: "yes", visible: false, pinned: 1 }],
        presets: [
          { id: "ok-1", name: `  ${"가".repeat(70)}`, layout: [] },
          { id: "Upper", name: "x", layout: [] },
          { id: "blank", name: "  ", layout: [] },
          { id: "ok-1", name: "later", layout: [{ id: "play", width: "third" }] },
        ],
      }),
    );
    expect(read.layout[0]).toEqual({ id: "library", width: "third", tall: false, visible: false, pinned: false });
    expect(read.presets.map((p) => [p.id, p.name])).toEqual([["ok-1", "later"]]);
    const long = parseHomeLayout(JSON.stringify({ presets: [{ id: "a", name: "나".repeat(70), layout: [] }] }));
    expect(long.presets[0].name).toHaveLength(60);
  });

  it("moves stay within the pinned group; pinning the last widget shows it first", () => {
    let layout = parseHomeLayout(null).layout;
    expect(moveTarget(layout, "play", "before")).toBeNull();
    expect(moveWidget(layout, "play", moveTarget(layout, "play", "before"), "before")).toBe(layout);
    layout = changeWidget(layout, "ai", { pinned: true });
    expect(displayOrder(layout)[0].id).toBe("ai");
    // The first unpinned widget cannot move in front of a pinned one.
    expect(moveTarget(layout, "play", "before")).toBeNull();
    const moved = moveWidget(layout, "downloads", "library", "before");
    expect(displayOrder(moved).map((w) => w.id).slice(0, 4)).toEqual(["ai", "play", "downloads", "library"]);
  });
});

describe("instance editor rules", () => {
  const env = defaultEnvironment();
  it.each([
    { name: "isolated", env, partial: false, ready: true },
    { name: "partial without consent", env, partial: true, ready: false },
    { name: "partial with consent, no folder", env: { ...env, acknowledged: true }, partial: true, ready: false },
    { name: "partial, folder and source", env: { ...env, acknowledged: true, shares: [{ folder: "mods", source_instance_id: "a" }] }, partial: true, ready: true },
    { name: "shared without source", env: { ...env, mode: "shared", acknowledged: true }, partial: false, ready: false },
    { name: "shared, source, no consent", env: { ...env, mode: "shared", source_instance_id: "a" }, partial: false, ready: false },
    { name: "shared, source and consent", env: { ...env, mode: "shared", source_instance_id: "a", acknowledged: true }, partial: false, ready: true },
    { name: "integrated with consent", env: { ...env, mode: "integrated", acknowledged: true }, partial: false, ready: true },
  ])("environment: $name", ({ env: value, partial, ready }) => {
    expect(environmentReady(value, partial)).toBe(ready);
  });

  it.each([
    { change: {}, problem: false },
    { change: { name: "  " }, problem: true },
    { change: { version: "" }, problem: true },
    { change: { loader: "fabric" }, problem: true },
    { change: { loader: "fabric", loaderVersion: "0.16.0" }, problem: false },
  ])("validation $change", ({ change, problem }) => {
    const draft = { ...draftOf(null, defaultPreferences), name: "나의 월드", version: "1.21.1", ...change };
    expect(draftProblem(draft) !== null).toBe(problem);
  });

  it("dirty compares every field, display and environment by value; the input drops blank JVM lines", () => {
    const stored = { ...instance("a", "A"), loader_version: null, jvm_args: ["-Xss2M"], display: { width: 1280, height: 720, fullscreen: false, launch_behavior: null, notes: "" } };
    const start = draftOf(stored, defaultPreferences);
    expect(isDirty({ ...start, display: { ...start.display } }, start)).toBe(false);
    expect(isDirty({ ...start, display: { ...start.display, notes: "메모" } }, start)).toBe(true);
    expect(isDirty({ ...start, environment: { ...start.environment, acknowledged: true } }, start)).toBe(true);
    expect(isDirty({ ...start, memory: 3000 }, start)).toBe(true);
    const input = instanceInput({ ...start, jvmText: " -Xss2M \n\n  -Dx=1", loaderVersion: "ignored" });
    expect([input.jvm_args, input.loader_version, input.account_id]).toEqual([["-Xss2M", "-Dx=1"], null, null]);
  });

  it.each([
    { v: { id: "1.21.4", type: "release" }, kind: "release" },
    { v: { id: "24w14potato", type: "snapshot" }, kind: "april" },
    { v: { id: "23w13x", type: "snapshot", releaseTime: "2023-04-01T10:00:00+00:00" }, kind: "april" },
    { v: { id: "23w14a", type: "snapshot", releaseTime: "2023-04-05T10:00:00+00:00" }, kind: "snapshot" },
    { v: { id: "b1.7.3", type: "old_beta" }, kind: "legacy" },
    { v: { id: "custom-pack", type: "custom", label: "Pack" }, kind: "custom" },
  ])("version kind of $v.id", ({ v, kind }) => {
    expect(versionKindOf(v)).toBe(kind);
  });

  it("a search looks through every kind; memory reads in GiB; the automatic loader version", () => {
    const list = [{ id: "1.21.1", type: "release" }, { id: "24w14potato", type: "snapshot" }, { id: "custom-x", type: "custom", label: "Potato Pack" }];
    expect(filterVersions(list, "release", "").map((v) => v.id)).toEqual(["1.21.1"]);
    expect(filterVersions(list, "release", "potato").map((v) => v.id)).toEqual(["24w14potato", "custom-x"]);
    expect([gibNumber(3000), gibNumber(2048)]).toEqual(["2.93", "2"]);
    expect(automaticLoaderVersion([{ id: "b", label: "b", stable: false }, { id: "s", label: "s", stable: true }])).toBe("s");
    expect(automaticLoaderVersion([{ id: "f1", label: "f1", stable: false }, { id: "f2", label: "f2", stable: false }])).toBe("f1");
  });

  it("version list: custom first; an official failure keeps the custom versions with its sentence", () => {
    const ok = (value: unknown) => ({ status: "fulfilled", value }) as const;
    const bad = (reason: unknown) => ({ status: "rejected", reason }) as const;
    const custom = [{ id: "custom-a", type: "custom" }];
    const official = [{ id: "1.21.1", type: "release" }];
    expect(combineVersionLists([], ok(official), ok(custom)).versions.map((v) => v.id)).toEqual(["custom-a", "1.21.1"]);
    expect(combineVersionLists([], bad("공식 목록 실패"), ok(custom))).toEqual({ versions: custom, error: "공식 목록 실패" });
    expect(combineVersionLists(official, ok([]), ok([]))).toEqual({ versions: official, error: "버전 목록이 비어 있습니다." });
    expect(combineVersionLists([], ok(official), bad("읽기 실패")).error).toBe("가져온 버전 목록을 확인하지 못했습니다: 읽기 실패");
    const stored = [{ id: "1.20.1", type: "release", offline: true }];
    expect(combineVersionLists([], ok(stored), ok(custom))).toEqual({ versions: [...custom, ...stored], error: offlineVersionsLine });
  });
});

describe("loader select", () => {
  it.each([
    [{ gameVersion: "", loading: false, failed: false, count: 0 }, "Minecraft 버전을 먼저 선택하세요"],
    [{ gameVersion: "1.21.1", loading: true, failed: false, count: 0 }, "공식 버전을 확인하는 중…"],
    [{ gameVersion: "1.21.1", loading: false, failed: false, count: 3 }, "로더 버전을 선택하세요"],
    [{ gameVersion: "1.21.1", loading: false, failed: false, count: 0 }, "이 게임 버전의 지원 로더가 없습니다"],
    [{ gameVersion: "1.21.1", loading: false, failed: true, count: 0 }, "로더 목록을 불러오지 못했습니다"],
  ])("%o reads %s", (state, text) => {
    expect(loaderPlaceholder(state)).toBe(text);
  });
});

describe("jobs", () => {
  it("order: active outside the queue, then the queue, then finished jobs, ties in snapshot order", () => {
    const s = {
      jobs: [job("done", "completed"), job("q2", "queued"), job("run", "running"), job("q1", "queued"), job("loose", "queued"), job("bad", "failed")],
      download_queue: ["q1", "q2"],
    };
    expect(orderJobsForDisplay(s).map((j) => j.id)).toEqual(["run", "loose", "q1", "q2", "done", "bad"]);
  });

  it("finished jobs come newest first; active ones keep snapshot order", () => {
    const at = (id: string, status: string, created_at: string) => ({ ...job(id, status), created_at });
    const s = {
      jobs: [at("old", "completed", "2026-12-27T10:00:00Z"), at("a", "running", "2026-12-27T09:00:00Z"),
        at("new", "completed", "2026-12-27T12:00:00Z"), at("b", "running", "2026-12-27T13:00:00Z"), at("mid", "failed", "2026-12-27T11:00:00Z")],
      download_queue: [],
    };
    expect(orderJobsForDisplay(s).map((j) => j.id)).toEqual(["a", "b", "new", "mid", "old"]);
  });

  it.each([
    [{ status: "completed", bytes_per_second: 0, completed: 24 << 20, total: 24 << 20 }, "10:00:00 시작"],
    [{ status: "completed", bytes_per_second: 1 << 20, completed: 3 << 20, total: 3 << 20 }, "10:00:00 시작 · 100% · 3.0 / 3.0 MiB · 1.0 MiB/s 평균"],
    [{ status: "running", bytes_per_second: 0, completed: 0, total: 0 }, ""],
    [{ status: "running", bytes_per_second: 1 << 20, completed: 1 << 20, total: 4 << 20 }, "25% · 1.0 / 4.0 MiB · 1.0 MiB/s 평균"],
    // Small jobs read in bytes or KiB; a rate only where one was measured.
    [{ status: "completed", bytes_per_second: 155, completed: 155, total: 155 }, "10:00:00 시작 · 100% · 155 / 155 B · 155 B/s 평균"],
    // A job that stopped says how far it got, never a percentage: its valid files count as done.
    [{ status: "failed", bytes_per_second: 2048, completed: 0, total: 262 }, "10:00:00 시작"],
    [{ status: "failed", bytes_per_second: 1 << 20, completed: 12 << 20, total: 12 << 20 }, "10:00:00 시작 · 실패 전까지 12.0 MiB 확인·다운로드 · 1.0 MiB/s 평균"],
    [{ status: "cancelled", bytes_per_second: 0, completed: 3 << 20, total: 3 << 20 }, "10:00:00 시작 · 취소 전까지 3.0 MiB 확인·다운로드"],
    [{ status: "interrupted", bytes_per_second: 0, completed: 155, total: 300 }, "10:00:00 시작 · 중단 전까지 155 B 확인·다운로드"],
    [{ status: "running", bytes_per_second: 0, completed: 12 << 10, total: 48 << 10 }, "25% · 12.0 / 48.0 KiB"],
    [{ status: "running", bytes_per_second: 838861, completed: 1 << 20, total: 4 << 20 }, "25% · 1.0 / 4.0 MiB · 819.2 KiB/s 평균"],
  ])("the footer of %o reads %s", (fields, text) => {
    const row = { ...job("j", fields.status), ...fields, created_at: "2026-12-27T10:00:00Z" };
    expect(jobFigures(row, () => "10:00:00")).toBe(text);
  });

  const queue = { download_queue: ["q1", "q2", "p"] };
  it.each([
    { job: job("q1", "queued"), first: false, pause: "pause" },
    { job: job("q2", "queued"), first: true, pause: "pause" },
    { job: job("p", "paused"), first: false, pause: "resume" },
    { job: job("loose", "queued"), first: false, pause: null },
    { job: job("r", "running", "official-import:x"), first: false, pause: null },
  ])("row $job.id $job.status", ({ job: j, first, pause }) => {
    const c = rowControls(queue, j);
    expect([c.first, c.pause]).toEqual([first, pause]);
  });

  it("applying verified files disables pause and cancel; a failed Java install offers diagnosis and reinstall", () => {
    const applying = rowControls(queue, job("m", "running", "mods:a", { phase: "mods_apply" }));
    expect([applying.cancel, applying.cancelDisabled, applying.pauseDisabled]).toEqual([true, true, true]);
    const java = job("j", "failed", "runtime:21");
    expect([rowControls(queue, java).diagnose, rowControls(queue, java).reinstall]).toEqual([true, true]);
    expect(reinstallCall(java)).toEqual({ name: "install_java", args: { major: 21 } });
    const gone = job("g", "failed", "removed-id");
    expect(jobName({ instances: [], servers: [] }, gone)).toBe("인스턴스 작업");
    expect(reinstallCall(gone)).toEqual({ name: "install_instance", args: { id: "removed-id", launch: false } });
    expect(jobName({ instances: [{ id: "a", name: "하늘" }], servers: [] }, job("p", "running", "prefetch:a"))).toBe("하늘 · 파일 미리 받기");
    const named = { instances: [{ id: "a", name: "하늘" }], servers: [] };
    expect(jobName(named, job("r", "failed", "resources:a", { subject: "Faithful 32x 추가" }))).toBe("하늘 · Faithful 32x 추가");
    expect(jobName(named, job("m", "completed", "mods:a", { subject: "Sodium 제거" }))).toBe("하늘 · Sodium 제거");
    expect(jobName(named, job("o", "completed", "mods:a"))).toBe("하늘 · 모드 설치");
    expect(jobName({ instances: [], servers: [] }, job("g", "failed", "resources:gone", { subject: "Faithful 32x 추가" }))).toBe("인스턴스 · Faithful 32x 추가");
    const mods = rowControls(queue, job("x", "cancelled", "mods:a"));
    expect([mods.manage, mods.reinstall, mods.diagnose]).toEqual(["mods", false, false]);
  });

  it.each([
    ["failed", "downloads", true],
    ["failed", "metadata", true],
    ["failed", "loader_install", true],
    ["failed", "natives", true],
    ["interrupted", "interrupted", true],
    ["failed", "game_exited", false],
    ["failed", "java", false],
    ["failed", "account", false],
    ["cancelled", "downloads", false],
    ["cancelled", "launching", false],
  ])("an instance job %s in %s offers 다시 설치: %s", (status, phase, offered) => {
    expect(rowControls(queue, job("i", status, "inst-1", { phase })).reinstall).toBe(offered);
  });

  const server = (id: string, status: string, created_at: string) => ({ ...job(id, status, "server:s1", { phase: "server_starting" }), created_at });
  it.each([
    { why: "a crash", jobs: [server("c", "failed", "2")], state: "failed", offered: true },
    { why: "a cancelled preparation", jobs: [server("c", "cancelled", "2")], state: "stopped", offered: true },
    { why: "an interrupted start", jobs: [server("c", "interrupted", "2")], state: undefined, offered: true },
    { why: "a stop that ended well", jobs: [server("c", "completed", "2")], state: "stopped", offered: false },
    { why: "a server running again", jobs: [server("c", "failed", "2")], state: "running", offered: false },
    { why: "a server preparing again", jobs: [server("c", "failed", "2")], state: "installing", offered: false },
    { why: "a later start", jobs: [server("c", "failed", "2"), server("n", "failed", "3")], state: "failed", offered: false },
    { why: "a removed server", jobs: [server("c", "failed", "2")], state: undefined, offered: false, gone: true },
  ])("a server job after $why offers 서버 다시 시작: $offered", ({ jobs, state, offered, gone }) => {
    const s = {
      download_queue: [],
      jobs,
      servers: gone ? [] : [{ id: "s1", name: "우리서버" }],
      server_states: (state ? { s1: state } : {}) as Record<string, string>,
    };
    const c = rowControls(s, jobs[0]);
    expect([c.restart, c.reinstall]).toEqual([offered, false]);
  });

  it("a paused job says so and is counted apart from the jobs under way", () => {
    const jobs = [job("r", "running"), job("q", "queued"), job("p", "paused", "a", { message: "게임 파일 다운로드 및 기존 파일 검사 중" }), job("d", "completed")];
    expect(jobCounts(jobs)).toEqual({ going: 2, paused: 1 });
    expect(jobMessage(jobs[2])).toBe("일시정지했습니다. 재개하면 멈춘 곳부터 이어서 진행합니다.");
    expect(jobMessage({ ...jobs[0], message: "버전 정보 확인 중" })).toBe("버전 정보 확인 중");
  });

  it("speed choices take a limit set elsewhere in order", () => {
    expect(speedOptions(7)).toEqual([0, 1, 2, 5, 7, 10, 20, 50, 100]);
    expect(speedOptions(undefined)).toEqual([0, 1, 2, 5, 10, 20, 50, 100]);
  });
});

describe("launch card words", () => {
  it.each([
    ["queued", 1], ["account", 1], ["metadata", 1], ["downloads", 2], ["loader_install", 2], ["natives", 2],
    ["java", 3], ["launching", 4], ["game_running", 5], ["game_exited", 5], ["java_check", 1], ["something_new", 1],
  ] as const)("phase %s is step %i", (phase, step) => {
    expect(launchStep(phase)).toBe(step);
  });

  it.each([
    { j: job("1", "failed", "a", { phase: "game_running" }), running: true, heading: "실행 또는 설치에 실패했습니다" },
    { j: job("1", "running", "a", { phase: "java" }), running: true, heading: "Minecraft 실행 중" },
    { j: job("1", "running", "a", { phase: "downloads" }), running: false, heading: "Minecraft 설치 및 실행 준비" },
    { j: job("1", "completed", "a", { phase: "game_running" }), running: false, heading: "Minecraft 실행 중" },
    { j: job("1", "completed", "a", { phase: "game_exited" }), running: false, heading: "게임 종료" },
    { j: job("1", "paused", "a", { phase: "downloads" }), running: false, heading: "일시정지됨" },
    { j: job("1", "queued", "a", { phase: "queued" }), running: false, heading: "Minecraft 설치 및 실행 준비" },
  ])("heading $heading", ({ j, running, heading }) => {
    expect(launchHeading(j, running)).toBe(heading);
  });

  it("detail lines and when the card shows", () => {
    expect(launchDetail(job("1", "running", "a", { phase: "downloads", total: 10 }), false, false)).toBeNull();
    // Before the total is known there are no figures to show: the card says what comes next.
    expect(launchDetail(job("1", "paused", "a", { phase: "downloads" }), false, false)).toBeNull();
    expect(launchDetail(job("1", "running", "a", { phase: "downloads" }), false, false)).toBe("현재 단계를 마치면 자동으로 다음 단계로 진행합니다.");
    expect(launchDetail(job("1", "running", "a", { phase: "game_running" }), true, false)).toBe("게임 창이 준비될 때까지 기다려 주세요. 종료 결과도 이곳에 표시됩니다.");
    expect(launchDetail(job("1", "failed", "a", { phase: "account" }), false, true)).toBe("기본 계정을 선택하거나 다시 로그인한 뒤 실행해 주세요.");
    // A failure in the byte phase keeps no figures: how far it got, then where to look.
    expect(launchDetail(job("1", "failed", "a", { phase: "downloads", completed: 5 << 20, total: 5 << 20 }), false, false)).toBe(
      "실패 전까지 5.0 MiB 확인·다운로드 · 문제 진단에서 단서를 확인할 수 있습니다.",
    );
    const card = { onHome: true, running: true, dismissed: "" };
    const runningJob = job("r", "running", "a", { phase: "game_running" });
    expect(showLaunchCard(runningJob, card)).toBe(true);
    expect(showLaunchCard(runningJob, { ...card, onHome: false })).toBe(false);
    const failed = job("f", "failed");
    expect(showLaunchCard(failed, { ...card, onHome: false })).toBe(true);
    expect(showLaunchCard(failed, { ...card, running: false, dismissed: "f" })).toBe(false);
    // A normal exit is a finished job: no card, wherever the page saw it.
    expect(showLaunchCard(job("c", "completed", "a", { phase: "game_exited" }), { ...card, running: false })).toBe(false);
  });
});

describe("log sections", () => {
  const text = [
    "\u001b[32mstray line\u001b[0m",
    "[로그가 연결한 충돌 보고서: crash-1-client.txt]",
    "---- Minecraft Crash Report ----",
    "[실행 로그]",
    "[game-abc-job1.log]",
    "first\r\nERROR something broke",
    "\tat a.b.C(C.java:1)",
    "Caused by: java.lang.IllegalStateException",
    "fine",
    "more",
    "[task-abc-job1.json]",
    "{}",
  ].join("\n");

  it("splits at headers; the run-log line joins the game log's section", () => {
    const sections = splitLogSections(text);
    expect(sections.map((s) => [s.label, s.header.length])).toEqual([["기타", 0], ["충돌 보고서", 1], ["게임", 2], ["작업 기록", 1]]);
    expect(sections[0].lines).toEqual(["stray line"]);
  });

  it("the clue filter skips stack frames and shows one line of context with gaps", () => {
    const game = splitLogSections(text).filter((s) => s.label === "게임");
    const [shown] = filterLogLines(game, "", true);
    expect(shown.hits).toBe(2);
    expect(shown.pieces.map((p) => (p.gap ? "…" : p.text))).toEqual([
      "first", "ERROR something broke", "\tat a.b.C(C.java:1)", "Caused by: java.lang.IllegalStateException", "fine", "…",
    ]);
    expect(filterLogLines(game, "nothing here", false)).toEqual([]);
  });
});
