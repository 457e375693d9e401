// The player lists and connection words of a dedicated server.

export interface Member {
  uuid: string;
  name: string;
  reason?: string | null;
}

export interface IpMember {
  ip: string;
  reason?: string | null;
}

export interface ServerPlayers {
  online: string[] | null;
  online_notice: string | null;
  operators: Member[];
  whitelist: Member[];
  banned: Member[];
  banned_ips: IpMember[];
}

export type PlayerAction =
  | "ban_ip"
  | "pardon_ip"
  | "grant_op"
  | "revoke_op"
  | "whitelist_add"
  | "whitelist_remove"
  | "ban"
  | "pardon";

export const playerActions: readonly { action: PlayerAction; label: string; impact: string }[] = [
  { action: "ban_ip", label: "IP 차단", impact: "같은 IP를 사용하는 다른 플레이어도 접속이 차단되고 연결이 종료될 수 있습니다." },
  { action: "pardon_ip", label: "IP 차단 해제", impact: "해당 IP의 차단을 해제합니다. 이름 차단 등 다른 접속 조건은 유지됩니다." },
  { action: "grant_op", label: "OP 부여", impact: "운영자 명령을 사용할 수 있는 권한을 부여합니다." },
  { action: "revoke_op", label: "OP 해제", impact: "운영자 권한을 해제합니다." },
  {
    action: "whitelist_add",
    label: "화이트리스트 추가",
    impact: "접속 허용 목록에 추가합니다. 화이트리스트 활성화는 서버 설정에서 따로 선택합니다.",
  },
  {
    action: "whitelist_remove",
    label: "화이트리스트 제거",
    impact: "접속 허용 목록에서 제거합니다. 화이트리스트가 켜져 있으면 다시 접속할 수 없습니다.",
  },
  {
    action: "ban",
    label: "플레이어 차단",
    impact: "플레이어를 접속 차단 목록에 추가합니다. 서버가 적용하면 연결이 종료될 수 있습니다.",
  },
  { action: "pardon", label: "플레이어 차단 해제", impact: "접속 차단 목록에서 제거합니다. 다른 접속 조건은 그대로 적용됩니다." },
];

/** Lists read without asking the server who is online keep what the last answer that asked said. */
export function withLastOnline(last: ServerPlayers | null, answer: ServerPlayers): ServerPlayers {
  if (!last || answer.online !== null || answer.online_notice !== null) return answer;
  return { ...answer, online: last.online, online_notice: last.online_notice };
}

/** A change that can end a player's connection: who is online is asked again after it. */
export function endsConnections(action: PlayerAction): boolean {
  return action === "ban" || action === "ban_ip";
}

export function playerAction(action: PlayerAction) {
  return playerActions.find((a) => a.action === action)!;
}

export function isIpAction(action: PlayerAction): boolean {
  return action === "ban_ip" || action === "pardon_ip";
}

export function takesReason(action: PlayerAction): boolean {
  return action === "ban" || action === "ban_ip";
}

/** An IPv4 or IPv6 address alone: no port, range or host name. */
export function isPlainIpAddress(text: string): boolean {
  const groups = text.split(".");
  if (groups.length === 4 && groups.every((g) => /^\d{1,3}$/.test(g))) {
    return groups.every((g) => Number(g) <= 255 && (g === "0" || !g.startsWith("0")));
  }
  if (!text.includes(":") || !/^[0-9A-Fa-f:.]+$/.test(text)) return false;
  try {
    return new URL(`http://[${text}]/`).hostname.length > 2;
  } catch {
    return false;
  }
}

/** The refusal of a target, or "" when it may be sent (or is still empty). */
export function targetRefusal(action: PlayerAction, target: string): string {
  const trimmed = target.trim();
  if (!trimmed) return "";
  if (isIpAction(action)) {
    return isPlainIpAddress(trimmed) ? "" : "포트나 범위 없이 정확한 IPv4 또는 IPv6 주소를 입력해 주세요.";
  }
  return /^[A-Za-z0-9_]{1,16}$/.test(trimmed) ? "" : "영문·숫자·밑줄 1~16자로 입력해 주세요.";
}

export const shownMembers = 100;

/** The entries passing the filter, at most `shownMembers` of them. */
export function filterMembers<T>(entries: T[], filter: string, key: (entry: T) => string): T[] {
  const wanted = filter.trim().toLowerCase();
  return entries.filter((e) => key(e).toLowerCase().includes(wanted)).slice(0, shownMembers);
}

export interface ConnectionProfile {
  name: string;
  enabled: boolean | null;
  inbound: string;
}

export interface ConnectionDiagnosis {
  checked_at: string;
  address: string;
  scope: string;
  port_state: string;
  tcp_responding: boolean | null;
  profiles: ConnectionProfile[];
  gateways: string[];
  notices: string[];
}

const portStateWords: Record<string, string> = {
  free: "현재 다른 프로그램이 점유하지 않음",
  in_use: "포트가 사용 중",
  managed_pending: "서버 준비/실행 상태와 TCP 응답을 함께 확인",
  unavailable: "포트를 확인할 수 없음",
  stale_address: "현재 PC에서 선택한 주소를 찾을 수 없음",
};

export function portStateWord(state: string): string {
  return portStateWords[state] ?? "확인 필요";
}

export function scopeWord(scope: string): string {
  if (scope === "loopback") return "이 PC에서만 접속";
  if (scope === "lan") return "현재 PC의 LAN 주소";
  return "현재 주소 확인 필요";
}

export function tcpWord(responding: boolean | null): string {
  if (responding === true) return "응답 있음 · Minecraft 로그인 성공과는 별도";
  if (responding === false) return "아직 응답 없음";
  return "확인하지 않음";
}

export function profileLine(profile: ConnectionProfile): string {
  const state = profile.enabled === true ? "켜짐" : profile.enabled === false ? "꺼짐" : "확인 필요";
  const inbound = profile.inbound === "block" ? "차단" : profile.inbound === "allow" ? "허용" : "정책 확인 필요";
  return `${profile.name}: ${state} · 기본 수신 ${inbound}`;
}
