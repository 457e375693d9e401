import { describe, expect, it } from "vitest";
import type { Job } from "../foundation/types";
import {
  chatModelChoice,
  gpuWarningLine,
  latestAiJob,
  panelModelChoice,
  previousMessage,
  proposalLabel,
  proposalRefusal,
  readScan,
  type AiChoice,
  type AiScan,
  type ChatMessage,
} from "./aiHelper";

const choice = (id: string, installed: boolean, allowed: boolean): AiChoice => ({
  model: { id, parameters: id, bytes: 1 },
  installed,
  allowed,
  reason: allowed ? "" : "안 됨",
  required_bytes: 2,
});

const scanOf = (choices: AiChoice[], recommended = "qwen-15", gpus: AiScan["gpus"] = []): AiScan => ({
  choices,
  gpus,
  gpu_note: "",
  backend: "cpu",
  recommended,
  total_mb: 16384,
  available_mb: 9000,
  cores: 8,
  free_bytes: 0,
  path: "/data/local-ai",
});

describe("the helper's model choice", () => {
  it("takes the later of two installed models when the recommended one is not installed", () => {
    const scan = scanOf([choice("qwen-05", true, true), choice("qwen-15", false, true), choice("qwen-4", true, true)]);
    expect(panelModelChoice(scan, "")).toBe("qwen-4");
    expect(panelModelChoice(scan, "qwen-05")).toBe("qwen-05");
    expect(panelModelChoice(scanOf([choice("qwen-15", true, true)]), "")).toBe("qwen-15");
    expect(panelModelChoice(scanOf([choice("qwen-05", false, false), choice("qwen-15", false, false)]), "")).toBe("qwen-15");
  });

  it("gives the chat no model where none may run", () => {
    expect(chatModelChoice(scanOf([choice("qwen-05", true, false)]), "qwen-05")).toBe("");
    expect(chatModelChoice(scanOf([choice("qwen-05", true, true), choice("qwen-15", true, true)]), "")).toBe("qwen-15");
  });

  it("reads only scans with both lists", () => {
    expect(readScan({ choices: [] })).toBeNull();
    expect(readScan(null)).toBeNull();
    expect(readScan(scanOf([]))).not.toBeNull();
  });

  it("joins GPU warnings only when every GPU carries one", () => {
    const gpus = [
      { name: "A", dedicated_mb: 1, warning: "오래된 드라이버" },
      { name: "B", dedicated_mb: 1, warning: "" },
    ];
    expect(gpuWarningLine(scanOf([], "", gpus), "gpu")).toBe("");
    expect(gpuWarningLine(scanOf([], "", [gpus[0], { ...gpus[0], name: "C", warning: "느림" }]), "gpu")).toBe("오래된 드라이버 느림");
    expect(gpuWarningLine(scanOf([], "", [gpus[0]]), "cpu")).toBe("");
  });
});

describe("the helper's job and chat", () => {
  it("follows the newest job of local-ai", () => {
    const job = (id: string, instance_id: string, created_at: string) => ({ id, instance_id, created_at, status: "running" }) as Job;
    expect(latestAiJob([job("a", "local-ai", "2"), job("b", "local-ai", "3"), job("c", "other", "9")])?.id).toBe("b");
    expect(latestAiJob([])).toBeUndefined();
  });

  it("sends the last message to the same target as previous, cut to 300 characters", () => {
    const target = { id: "i1", server: false, name: "A" };
    const messages: ChatMessage[] = [
      { role: "user", text: "가".repeat(301), target },
      { role: "user", text: "server", target: { id: "i1", server: true, name: "S" } },
      { role: "assistant", text: "reply", target },
    ];
    expect(previousMessage(messages, target)).toBe("가".repeat(300));
    expect(previousMessage(messages, { id: "", server: false })).toBeNull();
  });

  it("labels proposals and checks them against the records", () => {
    expect(proposalLabel("open_backups")).toBe("백업·복원 열기");
    expect(proposalLabel("server_status")).toBe("관리 화면에서 검토");
    const instances = [{ id: "i1", updated_at: "r1", memory_mb: 4096 }];
    const draft = { tool: "configure_instance", id: "i1", server: false, revision: "r1", before_memory_mb: 4096, memory_mb: 6144 };
    expect(proposalRefusal(draft, instances, [])).toBe("");
    expect(proposalRefusal({ ...draft, revision: "r0" }, instances, [])).toContain("바뀌었습니다");
    expect(proposalRefusal({ ...draft, memory_mb: 20000 }, instances, [])).toContain("메모리를 구체적으로");
    expect(proposalRefusal({ ...draft, id: "gone" }, instances, [])).toContain("더 이상 없습니다");
    expect(proposalRefusal({ ...draft, tool: "open_downloads", id: "" }, [], [])).toBe("");
    expect(proposalRefusal({ ...draft, tool: "help" }, instances, [])).toBe("지원하지 않는 제안입니다.");
  });
});
