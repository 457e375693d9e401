// The rules of the local AI helper's screens: what a scan says, which model is chosen after one,
// the helper's install job, the chat's targets and the labels of its proposals.
import type { Job } from "../foundation/types";

export interface AiModel {
  id: string;
  parameters: string;
  bytes: number;
}

export interface AiChoice {
  model: AiModel;
  installed: boolean;
  allowed: boolean;
  reason: string;
  required_bytes: number;
}

export interface AiGpu {
  name: string;
  dedicated_mb: number;
  warning: string;
}

export interface AiScan {
  choices: AiChoice[];
  gpus: AiGpu[];
  gpu_note: string;
  backend: "gpu" | "cpu";
  recommended: string;
  total_mb: number;
  available_mb: number;
  cores: number;
  free_bytes: number;
  path: string;
}

export interface AiFinding {
  id: string;
  title: string;
  observed: string;
  possible_cause: string;
  steps: string[];
}

export interface AiAnswer {
  text: string;
  findings: AiFinding[];
  query: string | null;
}

export interface AiProposal {
  tool: string;
  id: string;
  server: boolean;
  revision: string | null;
  before_memory_mb: number | null;
  memory_mb: number | null;
  query?: string | null;
}

export interface ChatReply {
  text: string;
  findings: AiFinding[];
  proposal: AiProposal | null;
  query: string | null;
}

export interface ChatTarget {
  id: string;
  server: boolean;
  name: string;
}

export interface ChatMessage {
  role: "user" | "assistant";
  text: string;
  target: ChatTarget;
  reply?: ChatReply;
}

export const aiJobKey = "local-ai";
export const chatMessageLimit = 60;
export const previousLimit = 300;
export const unreadableScanText = "AI 환경 정보를 읽지 못했습니다. 환경을 다시 스캔해 주세요.";
export const unreadableChatScanText = "AI 환경 정보를 읽지 못했습니다. 모델 설정에서 다시 스캔해 주세요.";

export const aiProposalLabels: Record<string, string> = {
  configure_instance: "설정 초안을 열고 검토",
  open_instance_settings: "인스턴스 설정 열기",
  open_backups: "백업·복원 열기",
  open_server_settings: "서버 설정 열기",
  open_optimization: "최적화 열기",
  open_downloads: "다운로드 열기",
  open_settings: "런처 설정 열기",
};

export function proposalLabel(tool: string): string {
  return aiProposalLabels[tool] ?? "관리 화면에서 검토";
}

/** A scan without its two lists cannot be read. */
export function readScan(value: unknown): AiScan | null {
  const scan = value as Partial<AiScan> | null;
  if (!scan || !Array.isArray(scan.choices) || !Array.isArray(scan.gpus)) return null;
  return scan as AiScan;
}

const usable = (c: AiChoice) => c.installed && c.allowed;

/** The panel's model after a scan. */
export function panelModelChoice(scan: AiScan, current: string): string {
  if (scan.choices.some((c) => c.model.id === current)) return current;
  const recommended = scan.choices.find((c) => c.model.id === scan.recommended);
  if (recommended && usable(recommended)) return recommended.model.id;
  const last = [...scan.choices].reverse().find(usable);
  return last ? last.model.id : scan.recommended;
}

/** The chat's model after a scan: only an installed model that may run here, or none. */
export function chatModelChoice(scan: AiScan, current: string): string {
  const kept = scan.choices.find((c) => c.model.id === current);
  if (kept && usable(kept)) return current;
  return [...scan.choices].reverse().find(usable)?.model.id ?? "";
}

/** The newest job of the helper in the snapshot. */
export function latestAiJob(jobs: Job[]): Job | undefined {
  let newest: Job | undefined;
  for (const job of jobs) {
    if (job.instance_id !== aiJobKey) continue;
    if (!newest || job.created_at > newest.created_at) newest = job;
  }
  return newest;
}

export function aiJobWord(status: string): string {
  if (status === "completed") return "완료";
  if (status === "failed") return "실패";
  if (status === "cancelled") return "취소됨";
  if (status === "paused") return "일시정지";
  return "진행 중";
}

/** With the GPU method, the warnings joined when every listed GPU carries one. */
export function gpuWarningLine(scan: AiScan, backend: string): string {
  if (backend !== "gpu" || scan.gpus.length === 0 || !scan.gpus.every((g) => g.warning)) return "";
  return scan.gpus.map((g) => g.warning).join(" ");
}

export function chatTargetKey(target: { id: string; server: boolean }): string {
  return `${target.server ? "s" : "i"}:${target.id}`;
}

export function parseChatTargetKey(key: string): { id: string; server: boolean } {
  return { server: key.startsWith("s:"), id: key.slice(2) };
}

/** The last user message to the same target, cut to 300 characters. */
export function previousMessage(messages: ChatMessage[], target: { id: string; server: boolean }): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "user" && m.target.id === target.id && m.target.server === target.server)
      return Array.from(m.text).slice(0, previousLimit).join("");
  }
  return null;
}

/** Why a proposal cannot be opened against the current records, or "" when it can. */
export function proposalRefusal(
  proposal: AiProposal,
  instances: { id: string; [field: string]: unknown }[],
  servers: { id: string }[],
): string {
  const allowed = [...Object.keys(aiProposalLabels), "search_mods"];
  if (!allowed.includes(proposal.tool)) return "지원하지 않는 제안입니다.";
  if (proposal.tool === "open_downloads" || proposal.tool === "open_settings") return "";
  const present = proposal.server
    ? servers.some((s) => s.id === proposal.id)
    : instances.some((i) => i.id === proposal.id);
  if (!present) return "제안 대상이 더 이상 없습니다. 대상을 다시 선택해 주세요.";
  if (proposal.tool === "configure_instance") {
    const instance = instances.find((i) => i.id === proposal.id)!;
    if (instance.updated_at !== proposal.revision || instance.memory_mb !== proposal.before_memory_mb)
      return "초안을 만든 뒤 인스턴스 설정이 바뀌었습니다. 다시 요청해 주세요.";
    const memory = proposal.memory_mb ?? 0;
    if (memory < 512 || memory > 16384) return "설정할 메모리를 구체적으로 알려주세요. 예: 메모리를 4GB로 바꿔줘.";
  }
  return "";
}
