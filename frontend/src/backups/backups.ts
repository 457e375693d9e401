// The backups screens' vocabulary: list entries, their labels and filters, progress and the
// automatic snapshot policy.
import { formatStorageBytes } from "../foundation/format";

export type BackupKind = "instance" | "server";

export interface BackupSummary {
  id: string;
  created_at: string;
  description: string;
  automatic?: boolean;
  offline_mode?: boolean;
  bytes: number;
  file_count: number;
}

export interface BackupProgress {
  kind: string;
  id: string;
  completed: number;
  total: number;
  message: string;
}

export interface BackupPolicy {
  enabled: boolean;
  interval_hours: number;
  keep: number;
}

export interface AutomaticStatus {
  policy: BackupPolicy;
  last_success: number | null;
  last_error?: string | null;
}

export type BackupTypeFilter = "all" | "automatic" | "other";

export const defaultPolicy: BackupPolicy = { enabled: false, interval_hours: 6, keep: 5 };
export const intervalChoices = [1, 3, 6, 12, 24];
export const keepChoices = [2, 3, 5, 10, 20];

export function backupLabel(entry: BackupSummary): string {
  if (entry.description !== "") return entry.description;
  return entry.automatic ? "자동 스냅샷" : "수동 백업";
}

export function backupDate(entry: BackupSummary): string {
  const date = new Date(entry.created_at);
  return Number.isNaN(date.getTime()) ? entry.created_at : date.toLocaleString("ko-KR");
}

export function backupDetails(entry: BackupSummary): string {
  let line = `${formatStorageBytes(entry.bytes)} · ${entry.file_count}개 파일`;
  if (entry.automatic) line += " · 자동 스냅샷";
  if (entry.offline_mode) line += " · 오프라인 테스트 설정";
  return line;
}

function searchKey(text: string): string {
  return text.normalize("NFKC").toLocaleLowerCase("ko-KR");
}

export function filterBackups(entries: BackupSummary[], search: string, type: BackupTypeFilter): BackupSummary[] {
  const wanted = searchKey(search.trim());
  return entries.filter((entry) => {
    if (type === "automatic" && entry.automatic !== true) return false;
    if (type === "other" && entry.automatic === true) return false;
    return searchKey(backupLabel(entry)).includes(wanted);
  });
}

/** The policy as JSON text with its keys in one order, so two policies compare as text. */
export function policyText(policy: BackupPolicy): string {
  return JSON.stringify({ enabled: policy.enabled, interval_hours: policy.interval_hours, keep: policy.keep });
}

/** A target the launcher backs up only when its data environment is a plain isolated one. */
export function unsupportedEnvironment(environment: { mode?: string; shares?: unknown[] } | undefined): boolean {
  if (!environment) return false;
  return (environment.mode ?? "isolated") !== "isolated" || (environment.shares?.length ?? 0) > 0;
}

export interface BackupModDiff {
  added: string[];
  removed: string[];
  changed: string[];
}

/** The comparison's non-empty lists, each under its label, in the order shown. */
export function modDiffSections(diff: BackupModDiff): { label: string; names: string[] }[] {
  return [
    { label: "추가", names: diff.added },
    { label: "빠짐", names: diff.removed },
    { label: "같은 이름 · 내용 변경", names: diff.changed },
  ].filter((section) => section.names.length > 0);
}
