// The application state as the page reads it from `snapshot`, and its job vocabulary.

export interface Preferences {
  motion_mode?: string;
  color_mode: string;
  theme: string;
  accent_color?: string | null;
  launch_behavior: string;
  restore_on_exit: boolean;
  close_to_tray: boolean;
  default_memory_mb: number;
  default_width: number;
  default_height: number;
  auto_install_java: boolean;
  auto_check_updates: boolean;
}

export const defaultPreferences: Preferences = {
  color_mode: "dark",
  motion_mode: "system",
  theme: "forest",
  launch_behavior: "keep",
  restore_on_exit: true,
  close_to_tray: false,
  default_memory_mb: 2048,
  default_width: 1280,
  default_height: 720,
  auto_install_java: true,
  auto_check_updates: false,
};

export interface Job {
  id: string;
  instance_id: string;
  status: string;
  phase: string;
  created_at: string;
  message: string;
  completed: number;
  total: number;
  bytes_per_second: number;
  failure_hint?: string | null;
  /** What a mods or resources job works on and does, by name ("Sodium 제거"). */
  subject?: string | null;
}

export interface Instance {
  id: string;
  name: string;
  [field: string]: unknown;
}

export interface Account {
  id: string;
  name: string;
  kind: string;
  signed_out?: boolean;
}

export interface AppSnapshot {
  instances: Instance[];
  servers: { id: string; name: string; [field: string]: unknown }[];
  server_states: Record<string, string>;
  accounts: Account[];
  active_account_id: string;
  favorite_instance_ids?: string[];
  jobs: Job[];
  download_queue?: string[];
  download_limit_mib?: number;
  prefetch_slot?: { parent: string; owner: string; requested: string } | null;
  deferred_updates?: { plan_id: string; instance_id: string; count: number; games: number; error?: string | null }[];
  running: string[];
  playtime?: unknown;
  official_game_dir: string;
  game_directories: Record<string, string>;
  data_dir: string;
  authentication_ready: boolean;
  preferences: Preferences;
  job_history_notice?: string | null;
  process_recovery_notice?: string | null;
}

export const emptySnapshot: AppSnapshot = {
  instances: [],
  servers: [],
  server_states: {},
  accounts: [],
  active_account_id: "",
  jobs: [],
  running: [],
  official_game_dir: "",
  game_directories: {},
  data_dir: "",
  authentication_ready: false,
  preferences: defaultPreferences,
};

export const activeJobStatuses: readonly string[] = ["queued", "running", "paused", "cancelling"];

export const jobStatusLabels: Record<string, string> = {
  queued: "대기",
  running: "진행 중",
  paused: "일시정지",
  cancelling: "취소 중",
  cancelled: "취소됨",
  completed: "완료",
  failed: "실패",
  interrupted: "중단됨",
};

export function jobStatusLabel(status: string): string {
  return jobStatusLabels[status] ?? status;
}

export function isActiveJob(job: Job): boolean {
  return activeJobStatuses.includes(job.status);
}

const activeServerStates = ["queued", "installing", "starting", "running", "stopping"];

export function isActiveServerState(state: string | undefined): boolean {
  return state !== undefined && activeServerStates.includes(state);
}

/** A game runs, a server is active or a job is: data changes wait. */
export function changesBlocked(snapshot: Pick<AppSnapshot, "running" | "jobs" | "server_states">): boolean {
  return (
    snapshot.running.length > 0 ||
    snapshot.jobs.some(isActiveJob) ||
    Object.values(snapshot.server_states ?? {}).some((state) => isActiveServerState(state))
  );
}

/** A "launcher:job" payload replaces the job with its id and moves it to the end. */
export function withJob(snapshot: AppSnapshot, job: Job): AppSnapshot {
  return { ...snapshot, jobs: [...(snapshot.jobs ?? []).filter((j) => j.id !== job.id), job] };
}

// The instance record as the library, the sheets and the tool screens read it.
export interface Environment {
  mode: string;
  source_instance_id: string | null;
  shares: { folder: string; source_instance_id: string }[];
  acknowledged: boolean;
}

export interface InstanceDisplay {
  width: number;
  height: number;
  fullscreen: boolean;
  launch_behavior: string | null;
  notes: string;
}

export interface InstanceRecord extends Instance {
  environment?: Environment;
  version: string;
  loader: string;
  loader_version?: string | null;
  imported_version?: string | null;
  java_path: string;
  memory_mb: number;
  jvm_args: string[];
  account_id?: string | null;
  created_at: string;
  updated_at: string;
  display?: InstanceDisplay;
}

// A game version as the editor and the custom-version import list it.
export interface VersionEntry {
  id: string;
  type: string;
  releaseTime?: string;
  label?: string;
  /** Listed from this PC's stored documents because the official host did not answer. */
  offline?: boolean;
}
