// The batch change's selection rules and review lines, the preset helpers and the play record.
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Instance, Job } from "../foundation/types";
import {
  applyLines,
  batchChange,
  blockedReason,
  chosenRows,
  duplicateName,
  instanceBusy,
  javaPathLabel,
  presetDirty,
  presetOptionsOf,
  reviewLine,
  shareOfTotal,
  splitJvmText,
  type Preset,
} from "./launchTools";
import { openedWindowOptions } from "./LaunchPresets";
import { PlayRecordPanel } from "./PlayRecordPanel";

const isolated = { mode: "isolated", shares: [] };
const make = (id: string, environment: unknown = isolated): Instance => ({ id, name: id, memory_mb: 2048, java_path: "", environment });
const job = (instance_id: string, status = "running") => ({ id: `j-${instance_id}`, instance_id, status }) as Job;

describe("batch change", () => {
  it.each([
    ["ram", "4096", null, { kind: "ram", mb: 4096 }],
    ["ram", " 512 ", null, { kind: "ram", mb: 512 }],
    ["ram", "65536", null, { kind: "ram", mb: 65536 }],
    ["ram", "511", null, null],
    ["ram", "65537", null, null],
    ["ram", "1024.5", null, null],
    ["ram", "", null, null],
    ["java", "", null, null],
    ["java", "", "", { kind: "java", path: "" }],
    ["java", "", "/usr/bin/java", { kind: "java", path: "/usr/bin/java" }],
    ["backup", "", null, { kind: "backup" }],
    ["", "4096", null, null],
  ] as const)("%s with %j and Java %j is %j", (kind, ram, java, change) => {
    expect(batchChange(kind, ram, java)).toEqual(change);
  });

  it.each([
    ["a", [], [], false],
    ["a", ["a"], [], true],
    ["a", [], [job("a")], true],
    ["a", [], [job("a", "completed")], false],
    ["a", [], [job("b")], false],
    ["a", [], [job("mods:b")], true],
    ["a", [], [job("resources:b", "queued")], true],
  ] as const)("instance %s with running %j and jobs %j is busy: %s", (id, running, jobs, busy) => {
    expect(instanceBusy(id, running, jobs)).toBe(busy);
  });

  it.each([
    [isolated, "ram", false, null],
    [isolated, "backup", false, null],
    [isolated, "ram", true, "작업 중"],
    [{ mode: "isolated", shares: [{ folder: "saves" }] }, "backup", false, "공유 환경"],
    [{ mode: "isolated", shares: [{ folder: "saves" }] }, "ram", false, null],
    [{ mode: "official" }, "backup", false, "공유 환경"],
    [{ mode: "instance", source_instance_id: "b" }, "java", false, null],
  ] as const)("environment %j for %s (busy %s) is blocked by %j", (environment, kind, busy, reason) => {
    expect(blockedReason(make("a", environment), kind, busy)).toBe(reason);
  });

  it("keeps a shared instance's tick while a backup leaves it out, and counts it again for RAM", () => {
    const list = [make("a"), make("b", { mode: "official" }), make("c")];
    const ticked = new Set(["a", "b"]);
    const allowedFor = (kind: "ram" | "backup") => (i: Instance) => blockedReason(i, kind, false) === null;
    expect(chosenRows(list, ticked, allowedFor("backup")).map((i) => i.id)).toEqual(["a"]);
    expect(chosenRows(list, ticked, allowedFor("ram")).map((i) => i.id)).toEqual(["a", "b"]);
  });

  const runtimes = [
    { path: "/opt/jdk17/bin/java", version: "17.0.9", arch: "amd64" },
    { path: "/opt/jdk21/bin/java", version: "21.0.1", arch: "x86_64" },
  ];
  it.each([
    [{ kind: "ram", mb: 4096 }, "", "2048 → 4096 MiB"],
    [{ kind: "backup" }, "", "분리 환경 백업 생성"],
    [{ kind: "java", path: "/opt/jdk21/bin/java" }, "", "자동 선택 → Java 21.0.1 · x86_64 · #2"],
    [{ kind: "java", path: "" }, "/home/me/java", "직접 지정 → 자동 선택"],
  ] as const)("%j over Java %j reviews as %j", (change, current, line) => {
    expect(reviewLine({ ...make("a"), java_path: current }, change, runtimes)).toBe(line);
  });
  it("labels a discovered runtime by its place in the list", () => {
    expect(javaPathLabel("/opt/jdk17/bin/java", runtimes)).toBe("Java 17.0.9 · amd64 · #1");
  });
});

describe("launch presets", () => {
  it.each([
    ["  -Xss2M \r\n\r\n -XX:+UseG1GC  \n", ["-Xss2M", "-XX:+UseG1GC"]],
    ["", []],
    ["\n\n", []],
    ["-Da=1", ["-Da=1"]],
  ])("JVM text %j saves as %j", (text, args) => {
    expect(splitJvmText(text)).toEqual(args);
  });

  it("names a copy after the first 75 characters of the original", () => {
    expect(duplicateName("가".repeat(80))).toBe(`${"가".repeat(75)} 복사본`);
    expect(duplicateName("빠른 실행")).toBe("빠른 실행 복사본");
  });

  const saved: Preset = { id: "p1", name: "빠른", options: { memory_mb: 4096, java_path: "", jvm_args: ["-Da"], width: 1280, height: 720, fullscreen: false } };
  it.each([
    [saved, "-Da", false],
    [saved, "-Da\n", true],
    [{ ...saved, name: "느린" }, "-Da", true],
    [{ ...saved, id: "" }, "-Da", true],
  ])("%# the edited preset is dirty: %s", (edited, text, dirty) => {
    expect(presetDirty(edited, saved, text)).toBe(dirty);
  });

  it("reads an instance's settings as preset options and lists what applying changes", () => {
    const current = presetOptionsOf({ id: "a", name: "a", memory_mb: 2048, java_path: "", jvm_args: [] });
    expect(current).toEqual({ memory_mb: 2048, java_path: "", jvm_args: [], width: 1280, height: 720, fullscreen: false });
    expect(applyLines(current, { ...saved.options, fullscreen: true, java_path: "/opt/java" })).toEqual([
      "RAM: 2048 → 4096 MiB",
      "화면: 1280×720 · 창 모드 → 1280×720 · 전체 화면",
      "Java: 자동 선택 → /opt/java",
      "JVM 인수: 없음 → -Da",
    ]);
  });
});

describe("play record", () => {
  it.each([
    [0, 0, 0],
    [30, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [3, 3, 100],
  ])("%i of %i seconds is %i percent", (seconds, total, share) => {
    expect(shareOfTotal(seconds, total)).toBe(share);
  });

  it("shows the totals, the interrupted note, per-instance meters and the recent plays", () => {
    render(
      <PlayRecordPanel
        summary={{
          total_seconds: 3 * 3600 + 120,
          session_count: 4,
          interrupted: 1,
          instances: [
            { id: "a", name: "야생", seconds: 3 * 3600, sessions: 3, last_played: "2026-12-01T10:00:00Z" },
            { id: "b", name: "건축", seconds: 120, sessions: 1, last_played: "2026-11-30T10:00:00Z" },
          ],
          recent: [{ name: "야생", seconds: 600, state: "interrupted", started: "2026-12-01T09:50:00Z" }],
        }}
      />,
    );
    expect(screen.getByText("3시간 2분")).toBeTruthy();
    expect(screen.getByText("4회")).toBeTruthy();
    expect(screen.getByText("종료 시점을 확인하지 못한 1회는 마지막으로 확인한 시간까지만 계산했습니다.")).toBeTruthy();
    expect(screen.getAllByRole("meter").map((m) => m.getAttribute("aria-valuenow"))).toEqual(["99", "1"]);
    expect(screen.getByText("10분 · 확인한 시간만")).toBeTruthy();
    expect(screen.getByText("최근 실행 기록 · 최대 20회")).toBeTruthy();
    expect(screen.getByText(/실행 중 기록은 약 5초 간격으로 갱신됩니다\./)).toBeTruthy();
  });

  it("draws every meter at 0 percent when nothing was counted, and says so without entries", () => {
    const { unmount } = render(
      <PlayRecordPanel
        summary={{ total_seconds: 0, session_count: 1, interrupted: 0, instances: [{ id: "a", name: "a", seconds: 0, sessions: 1, last_played: null }], recent: [] }}
      />,
    );
    expect(screen.getByRole("meter").getAttribute("aria-valuenow")).toBe("0");
    unmount();
    render(<PlayRecordPanel summary={null} />);
    expect(screen.getByText("아직 플레이 기록이 없습니다. 게임을 실행하면 이곳에 차곡차곡 쌓입니다.")).toBeTruthy();
    expect(screen.getByText("0초")).toBeTruthy();
  });
});

describe("launch window options", () => {
  const screens = [{ id: "DP-1", width: 1920, height: 1040, x: 0, y: 0 }];
  const stored = { monitor: "DP-1", anchor: "center" as const, notify: true };
  it.each([
    [{ options: stored, screens, can_position: true, can_notify: true }, "DP-1", true, false],
    [{ options: stored, screens: [], can_position: true, can_notify: true }, "", true, true],
    [{ options: stored, screens, can_position: false, can_notify: false }, "", false, true],
    [{ options: { ...stored, monitor: "" }, screens, can_position: false, can_notify: true }, "", true, false],
  ])("%# opens with monitor %j, notification %s, lost-monitor notice %s", (answer, monitor, notify, lost) => {
    const opened = openedWindowOptions(answer);
    expect([opened.options.monitor, opened.options.notify, opened.monitorLost]).toEqual([monitor, notify, lost]);
  });
});
