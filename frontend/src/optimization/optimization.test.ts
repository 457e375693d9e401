import { describe, expect, it } from "vitest";
import {
  afterMemoryChange,
  customValid,
  expectedChanges,
  graphicsFormValues,
  ramTarget,
  restorable,
  sampleLine,
  validGraphicsValue,
  type Diagnosis,
  type MemoryBackup,
} from "./optimization";

function diagnosis(extra: Partial<Diagnosis> = {}): Diagnosis {
  return {
    instance_id: "i",
    instance_revision: "r1",
    version: "1.20.1",
    loader: "vanilla",
    scanned_at: "2025-03-01T00:00:00+00:00",
    hardware: { cpu: "c", physical_cores: 4, logical_cores: 8, gpus: [], total_mb: 16384, available_mb: 10000, os: "o", disk: null },
    current_memory_mb: 2048,
    memory_limit_mb: 8192,
    required_java: 17,
    java: null,
    java_note: "",
    jvm_args: [],
    mods: [],
    shader: "",
    profiles: [
      {
        id: "performance",
        name: "성능 우선",
        memory_mb: 3072,
        changes: [
          { key: "memory_mb", label: "게임 RAM", before: "2048", after: "3072", reason: "r" },
          { key: "renderDistance", label: "렌더 거리", before: "12", after: "8", reason: "r" },
          { key: "graphicsMode", label: "그래픽 품질", before: "1", after: "0", reason: "r" },
        ],
      },
      { id: "balanced", name: "균형", memory_mb: 2048, changes: [{ key: "memory_mb", label: "게임 RAM", before: "2048", after: "2048", reason: "r" }] },
    ],
    warnings: [],
    graphics_values: { renderDistance: "12", graphicsMode: "1", maxFps: "120", lang: "x" },
    ...extra,
  };
}

const record = (before: number, extra: Partial<MemoryBackup> = {}): MemoryBackup => ({
  id: "b",
  instance_id: "i",
  created_at: "2025-03-01T00:01:00+00:00",
  before_mb: before,
  after_mb: 2048,
  ...extra,
});

describe("the optimization sheet's rules", () => {
  it("custom values need a limit, a RAM value up to it and a distance of 2 to 32", () => {
    expect(customValid(diagnosis(), "4096", "12")).toBe(true);
    expect(customValid(diagnosis(), "8448", "12")).toBe(false);
    expect(customValid(diagnosis(), "511", "12")).toBe(false);
    expect(customValid(diagnosis(), "1024.5", "12")).toBe(false);
    expect(customValid(diagnosis(), "1024", "33")).toBe(false);
    expect(customValid(diagnosis({ memory_limit_mb: null }), "1024", "12")).toBe(false);
    expect(expectedChanges(diagnosis({ memory_limit_mb: null }), "custom", "1024", "12")).toEqual([]);
  });

  it("custom changes list the RAM and, when a profile has one, the render distance", () => {
    const changes = expectedChanges(diagnosis(), "custom", "4096", "10");
    expect(changes.map((c) => [c.key, c.before, c.after])).toEqual([
      ["memory_mb", "2048 MiB", "4096 MiB"],
      ["renderDistance", "12", "10"],
    ]);
    const withoutRender = diagnosis({ profiles: [diagnosis().profiles[1]] });
    expect(expectedChanges(withoutRender, "custom", "4096", "10").map((c) => c.key)).toEqual(["memory_mb"]);
    expect(ramTarget(diagnosis(), "custom", "4096", "99")).toBe(null);
    expect(ramTarget(diagnosis(), "balanced", "", "")).toBe(2048);
  });

  it("the graphics form is the file's values with a profile's changes over them, in table order", () => {
    const d = diagnosis();
    expect(graphicsFormValues(d.graphics_values, d.profiles[0].changes)).toEqual([
      ["renderDistance", "8"],
      ["maxFps", "120"],
      ["graphicsMode", "0"],
    ]);
    expect(graphicsFormValues(d.graphics_values, [])).toEqual([
      ["renderDistance", "12"],
      ["maxFps", "120"],
      ["graphicsMode", "1"],
    ]);
    for (const [key, value, valid] of [
      ["maxFps", "260", true],
      ["maxFps", "261", false],
      ["maxFps", "+60", false],
      ["graphicsMode", "2", true],
      ["fancyGraphics", "True", false],
    ] as const)
      expect(validGraphicsValue(key, value)).toBe(valid);
  });

  it("a RAM change updates the diagnosis and a record can be restored only within the limit", () => {
    const next = afterMemoryChange(diagnosis(), record(2048, { after_mb: 4096, created_at: "r2" }));
    expect(next.current_memory_mb).toBe(4096);
    expect(next.instance_revision).toBe("r2");
    expect(next.profiles[0].changes[0].before).toBe("4096 MiB");
    expect(next.profiles[0].changes[1].before).toBe("12");
    expect(restorable(diagnosis(), record(4096))).toBe(true);
    expect(restorable(diagnosis(), record(2048))).toBe(false);
    expect(restorable(diagnosis(), record(9216))).toBe(false);
    expect(restorable(diagnosis({ memory_limit_mb: null }), record(4096))).toBe(false);
    expect(restorable(diagnosis(), record(4096, { damaged: "손상" }))).toBe(false);
  });

  it("a sample reads as memory, CPU and run time", () => {
    expect(sampleLine({ job_id: "j", memory_bytes: null, cpu_percent: null, elapsed_seconds: 125 })).toBe(
      "RAM 확인 필요 · CPU 계산 대기 · 실행 2분 5초",
    );
    expect(sampleLine({ job_id: "j", memory_bytes: 1_610_612_736, cpu_percent: 24.94, elapsed_seconds: 59 })).toBe(
      "RAM 1.5 GiB · CPU 24.9% · 실행 0분 59초",
    );
  });
});
