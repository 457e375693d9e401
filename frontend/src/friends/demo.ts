// The friends demo's model: three virtual users on this PC, their friendships, requests,
// invitations and virtual connections, changed only by one pure transition. Nothing is sent.

export type UserId = "me" | "sky" | "sand";
export type DemoPresence = "online" | "offline" | "playing" | "hosting";
export type EnvironmentId = "vanilla" | "fabric-a" | "fabric-b" | "older";
export type RequestStatus = "pending" | "accepted" | "declined" | "withdrawn";
export type InviteStatus = "pending" | "accepted" | "declined" | "cancelled" | "expired" | "joined";
export type Phase = "negotiating" | "connected" | "failed" | "closed";

export const demoStorageKey = "varuno.social-demo.v1";
export const inviteLifetimeMs = 600_000;
const maxEvents = 80;
const maxKept = 20;
const maxListed = 24;
const maxRecordChars = 128 * 1024;
const maxMessageChars = 250;

export const demoUsers: { id: UserId; name: string }[] = [
  { id: "me", name: "나" },
  { id: "sky", name: "하늘" },
  { id: "sand", name: "모래" },
];

export interface DemoEnvironment {
  id: EnvironmentId;
  title: string;
  game: string;
  loader: string;
  pack: string | null;
}

export const demoEnvironments: DemoEnvironment[] = [
  { id: "vanilla", title: "Vanilla 1.21.1", game: "1.21.1", loader: "vanilla", pack: null },
  { id: "fabric-a", title: "Fabric 1.21.1 · 팩 A", game: "1.21.1", loader: "fabric", pack: "pack-a:1" },
  { id: "fabric-b", title: "Fabric 1.21.1 · 팩 B", game: "1.21.1", loader: "fabric", pack: "pack-b:1" },
  { id: "older", title: "Vanilla 1.20.1", game: "1.20.1", loader: "vanilla", pack: null },
];

export interface DemoProfile {
  presence: DemoPresence;
  share: boolean;
  environment: EnvironmentId;
}
export interface DemoRequest {
  id: number;
  from: UserId;
  to: UserId;
  status: RequestStatus;
}
export interface DemoInvite {
  id: number;
  from: UserId;
  to: UserId;
  environment: EnvironmentId;
  status: InviteStatus;
  expires: number;
}
export interface DemoConnection {
  invite: number;
  person: UserId;
  phase: Phase;
  fail: boolean;
}
export interface DemoEvent {
  id: number;
  at: number;
  actor: UserId;
  message: string;
}
export interface DemoRecord {
  version: 1;
  sequence: number;
  profiles: Record<UserId, DemoProfile>;
  friends: { a: UserId; b: UserId }[];
  requests: DemoRequest[];
  invites: DemoInvite[];
  connections: DemoConnection[];
  events: DemoEvent[];
}

export type DemoAction =
  | { type: "request"; to: UserId }
  | { type: "respond"; id: number; accept: boolean }
  | { type: "withdraw"; id: number }
  | { type: "remove"; to: UserId }
  | { type: "presence"; value: DemoPresence }
  | { type: "share"; value: boolean }
  | { type: "environment"; value: EnvironmentId }
  | { type: "invite"; to: UserId }
  | { type: "respond-invite"; id: number; accept: boolean }
  | { type: "cancel-invite"; id: number }
  | { type: "expire-invite"; id: number }
  | { type: "join"; id: number; fail: boolean }
  | { type: "complete"; id: number }
  | { type: "leave"; id: number };

export const presenceLabels: Record<DemoPresence | "private" | "unknown", string> = {
  offline: "가상 오프라인",
  online: "가상 온라인",
  playing: "가상 게임 중",
  hosting: "가상 방 열기",
  private: "상태 공유 안 함",
  unknown: "친구 수락 후 확인",
};
export const inviteStatusLabels: Record<InviteStatus, string> = {
  pending: "응답 대기",
  accepted: "수락됨 · 참가 전",
  declined: "거절됨",
  cancelled: "취소됨",
  expired: "만료됨",
  joined: "가상 참가 이력",
};
export const phaseLabels: Record<Phase, string> = {
  negotiating: "가상 연결 협상 중…",
  connected: "가상 참가 완료",
  failed: "가상 연결 실패 · 다시 시도 가능",
  closed: "가상 연결 종료",
};

const presences: DemoPresence[] = ["online", "offline", "playing", "hosting"];
const requestStatuses: RequestStatus[] = ["pending", "accepted", "declined", "withdrawn"];
const inviteStatuses: InviteStatus[] = ["pending", "accepted", "declined", "cancelled", "expired", "joined"];
const phases: Phase[] = ["negotiating", "connected", "failed", "closed"];

export class DemoRefusal extends Error {}
function refuse(sentence: string): never {
  throw new DemoRefusal(sentence);
}

export function userName(id: UserId): string {
  return demoUsers.find((u) => u.id === id)!.name;
}
function isUser(value: unknown): value is UserId {
  return demoUsers.some((u) => u.id === value);
}
function isEnvironment(value: unknown): value is EnvironmentId {
  return demoEnvironments.some((e) => e.id === value);
}
export function environmentOf(id: EnvironmentId): DemoEnvironment {
  return demoEnvironments.find((e) => e.id === id)!;
}

export function freshDemoRecord(): DemoRecord {
  return {
    version: 1,
    sequence: 0,
    profiles: {
      me: { presence: "online", share: true, environment: "vanilla" },
      sky: { presence: "online", share: true, environment: "fabric-a" },
      sand: { presence: "offline", share: false, environment: "vanilla" },
    },
    friends: [],
    requests: [],
    invites: [],
    connections: [],
    events: [],
  };
}

export function areFriends(record: DemoRecord, a: UserId, b: UserId): boolean {
  return record.friends.some((p) => (p.a === a && p.b === b) || (p.a === b && p.b === a));
}

export function seenPresence(record: DemoRecord, viewer: UserId, owner: UserId): DemoPresence | "private" | "unknown" {
  if (viewer === owner) return record.profiles[owner].presence;
  if (!areFriends(record, viewer, owner)) return "unknown";
  return record.profiles[owner].share ? record.profiles[owner].presence : "private";
}

export function environmentDifferences(a: EnvironmentId, b: EnvironmentId): string[] {
  const x = environmentOf(a);
  const y = environmentOf(b);
  const out: string[] = [];
  if (x.game !== y.game) out.push("Minecraft 버전이 다릅니다.");
  if (x.loader !== y.loader) out.push("모드 로더가 다릅니다.");
  if (x.pack !== y.pack) out.push("모드팩 구성이 다릅니다.");
  return out;
}

function isOpen(invite: DemoInvite): boolean {
  return invite.status === "pending" || invite.status === "accepted";
}

function copyRecord(record: DemoRecord): DemoRecord {
  return structuredClone(record);
}

function record_event(record: DemoRecord, actor: UserId, message: string, at: number) {
  record.sequence += 1;
  record.events.push({ id: record.sequence, at, actor, message });
  if (record.events.length > maxEvents) record.events = record.events.slice(-maxEvents);
}

function closeConnections(record: DemoRecord, invites: (invite: DemoInvite) => boolean) {
  const ids = new Set(record.invites.filter(invites).map((i) => i.id));
  for (const c of record.connections) if (ids.has(c.invite)) c.phase = "closed";
}

function closeUserConnections(record: DemoRecord, user: UserId) {
  closeConnections(record, (i) => i.from === user || i.to === user);
}

export function expireDemoInvites(record: DemoRecord, now: number): DemoRecord {
  const due = record.invites.filter((i) => isOpen(i) && i.expires <= now);
  if (due.length === 0) return record;
  const next = copyRecord(record);
  for (const invite of next.invites) {
    if (!isOpen(invite) || invite.expires > now) continue;
    invite.status = "expired";
    closeConnections(next, (i) => i.id === invite.id);
    record_event(next, invite.to, "가상 초대가 만료되었습니다. 새 초대가 필요합니다.", now);
  }
  return next;
}

export function applyDemoAction(input: DemoRecord, actor: UserId, action: DemoAction, now: number): DemoRecord {
  if (!isUser(actor) || !Number.isFinite(now)) refuse("체험 사용자를 확인해 주세요.");
  const record = copyRecord(expireDemoInvites(input, now));
  const done = (message: string) => {
    record_event(record, actor, message, now);
    return record;
  };
  const findInvite = (id: number) => record.invites.find((i) => i.id === id);
  switch (action.type) {
    case "request": {
      if (!isUser(action.to) || action.to === actor) refuse("다른 체험 사용자를 선택해 주세요.");
      if (areFriends(record, actor, action.to)) refuse("이미 친구입니다.");
      const between = (r: DemoRequest) =>
        r.status === "pending" && ((r.from === actor && r.to === action.to) || (r.from === action.to && r.to === actor));
      if (record.requests.some(between)) refuse("이미 대기 중인 요청이 있습니다. 받은 요청부터 확인해 주세요.");
      record.sequence += 1;
      record.requests = record.requests.filter((r) => r.status === "pending").slice(-maxKept);
      record.requests.push({ id: record.sequence, from: actor, to: action.to, status: "pending" });
      return done(`${userName(action.to)}에게 친구 요청을 보냈습니다. 상대가 수락해야 친구가 됩니다.`);
    }
    case "respond":
    case "withdraw": {
      const request = record.requests.find((r) => r.id === action.id && r.status === "pending");
      if (!request) refuse("처리할 대기 요청이 없습니다.");
      if (action.type === "withdraw") {
        if (request.from !== actor) refuse("보낸 사람만 요청을 취소할 수 있습니다.");
        request.status = "withdrawn";
        return done("보낸 친구 요청을 취소했습니다.");
      }
      if (request.to !== actor) refuse("받은 사람만 수락·거절할 수 있습니다.");
      if (action.accept) {
        request.status = "accepted";
        if (!areFriends(record, request.from, request.to)) record.friends.push({ a: request.from, b: request.to });
        return done(`${userName(request.from)}의 요청을 수락해 양쪽 친구 목록에 연결했습니다.`);
      }
      request.status = "declined";
      return done("친구 요청을 거절했습니다.");
    }
    case "remove": {
      const to = action.to;
      if (!areFriends(record, actor, to)) refuse("삭제할 친구 관계가 없습니다.");
      record.friends = record.friends.filter((p) => !((p.a === actor && p.b === to) || (p.a === to && p.b === actor)));
      const between = (i: DemoInvite) => (i.from === actor && i.to === to) || (i.from === to && i.to === actor);
      for (const invite of record.invites) if (between(invite) && isOpen(invite)) invite.status = "cancelled";
      closeConnections(record, between);
      return done(`${userName(to)}와의 친구 관계·대기 초대·가상 연결을 해제했습니다.`);
    }
    case "presence": {
      if (!presences.includes(action.value)) refuse("지원하지 않는 가상 상태입니다.");
      const old = record.profiles[actor].presence;
      if (action.value === "offline" || (old === "hosting" && action.value !== "hosting")) closeUserConnections(record, actor);
      record.profiles[actor].presence = action.value;
      return done("내 가상 상태를 변경했습니다. 공유를 켠 친구에게만 보입니다.");
    }
    case "share":
      record.profiles[actor].share = action.value;
      return done(action.value ? "친구에게 가상 상태 공유를 켰습니다." : "가상 상태 공유를 껐습니다.");
    case "environment": {
      if (!isEnvironment(action.value)) refuse("체험 환경을 확인해 주세요.");
      if (record.profiles[actor].environment !== action.value) {
        record.profiles[actor].environment = action.value;
        closeUserConnections(record, actor);
        for (const invite of record.invites) if (invite.from === actor && isOpen(invite)) invite.status = "cancelled";
      }
      return done("체험 환경만 변경했습니다. 실제 모드·설정은 변경하지 않습니다.");
    }
    case "invite": {
      const to = action.to;
      if (!isUser(to) || !areFriends(record, actor, to)) refuse("친구 관계가 있어야 초대할 수 있습니다.");
      if (record.profiles[actor].presence !== "hosting") refuse("내 가상 상태를 '가상 방 열기'로 바꿔 주세요.");
      if (record.invites.some((i) => i.from === actor && i.to === to && isOpen(i))) refuse("이미 응답을 기다리는 초대가 있습니다.");
      record.sequence += 1;
      record.invites = record.invites.filter((i) => isOpen(i) || i.status === "joined").slice(-maxKept);
      record.invites.push({
        id: record.sequence,
        from: actor,
        to,
        environment: record.profiles[actor].environment,
        status: "pending",
        expires: now + inviteLifetimeMs,
      });
      const kept = new Set(record.invites.map((i) => i.id));
      record.connections = record.connections.filter((c) => kept.has(c.invite));
      return done(`${userName(to)}에게 10분 동안 유효한 가상 초대를 보냈습니다.`);
    }
    case "respond-invite": {
      const invite = findInvite(action.id);
      if (!invite || invite.to !== actor || invite.status !== "pending" || invite.expires <= now)
        refuse("받은 대기 초대만 수락·거절할 수 있습니다.");
      if (!areFriends(record, invite.from, invite.to)) refuse("친구 관계가 해제되어 초대를 처리할 수 없습니다.");
      invite.status = action.accept ? "accepted" : "declined";
      return done(action.accept ? "초대를 수락했습니다. 환경 확인과 참가 요청은 별도입니다." : "가상 초대를 거절했습니다.");
    }
    case "cancel-invite":
    case "expire-invite": {
      const invite = findInvite(action.id);
      if (!invite || !isOpen(invite)) refuse("처리할 초대가 없습니다.");
      const allowed = action.type === "cancel-invite" ? invite.from === actor : invite.from === actor || invite.to === actor;
      if (!allowed) refuse("이 초대를 변경할 수 없습니다.");
      invite.status = action.type === "cancel-invite" ? "cancelled" : "expired";
      closeConnections(record, (i) => i.id === invite.id);
      return done(action.type === "cancel-invite" ? "보낸 가상 초대를 취소했습니다." : "초대 만료 상황을 재현했습니다.");
    }
    case "join": {
      const invite = findInvite(action.id);
      if (!invite || invite.to !== actor || invite.status !== "accepted" || invite.expires <= now)
        refuse("수락한 유효한 초대만 참가할 수 있습니다.");
      if (!areFriends(record, invite.from, actor)) refuse("친구 관계가 해제되었습니다.");
      if (record.profiles[actor].presence === "offline" || record.profiles[invite.from].presence !== "hosting")
        refuse("참가자와 가상 방 주인이 접속 중이어야 합니다.");
      if (
        record.profiles[invite.from].environment !== invite.environment ||
        environmentDifferences(record.profiles[actor].environment, invite.environment).length > 0
      )
        refuse("게임·로더·모드팩을 체험 환경에서 먼저 맞춰 주세요.");
      if (record.connections.some((c) => c.person === actor && (c.phase === "negotiating" || c.phase === "connected")))
        refuse("기존 가상 연결을 먼저 나가 주세요.");
      record.connections = record.connections.filter((c) => c.invite !== invite.id);
      record.connections.push({ invite: invite.id, person: actor, phase: "negotiating", fail: action.fail });
      return done("가상 연결 협상을 시작했습니다. 실제 P2P 통신은 수행하지 않습니다.");
    }
    case "complete": {
      const invite = findInvite(action.id);
      const connection = record.connections.find((c) => c.invite === action.id && c.person === actor);
      if (!invite || !connection || invite.to !== actor || connection.phase !== "negotiating" || invite.status !== "accepted" || invite.expires <= now)
        refuse("완료할 가상 연결이 없습니다.");
      if (
        !areFriends(record, invite.from, actor) ||
        record.profiles[actor].presence === "offline" ||
        record.profiles[invite.from].presence !== "hosting" ||
        record.profiles[invite.from].environment !== invite.environment ||
        environmentDifferences(record.profiles[actor].environment, invite.environment).length > 0
      )
        refuse("연결 중 상태나 환경이 변경되었습니다.");
      if (connection.fail) {
        connection.phase = "failed";
        return done("직접 연결 실패 상황을 재현했습니다. 실제 서비스에서는 경로 재확인·릴레이 검토가 필요합니다.");
      }
      connection.phase = "connected";
      invite.status = "joined";
      return done("가상 참가가 완료되었습니다. 게임 실행·네트워크 접속은 하지 않았습니다.");
    }
    case "leave": {
      const connection = record.connections.find(
        (c) => c.invite === action.id && c.person === actor && (c.phase === "connected" || c.phase === "negotiating"),
      );
      if (!connection) refuse("나갈 가상 연결이 없습니다.");
      connection.phase = "closed";
      return done("가상 연결에서 나왔습니다. 친구 관계는 유지합니다.");
    }
  }
}

const isSafeId = (v: unknown): v is number => Number.isSafeInteger(v);
const isList = (v: unknown, max: number): v is unknown[] => Array.isArray(v) && v.length <= max;
type Loose = Record<string, unknown>;
const isObject = (v: unknown): v is Loose => typeof v === "object" && v !== null && !Array.isArray(v);

/** The stored record, with its live connections closed and expired as of `now`; none when it is rejected. */
export function readDemoRecord(text: string, now: number): DemoRecord | null {
  if (text.length > maxRecordChars) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(value) || value.version !== 1 || !isSafeId(value.sequence) || (value.sequence as number) < 0) return null;
  const profiles = value.profiles;
  if (!isObject(profiles)) return null;
  for (const { id } of demoUsers) {
    const p = profiles[id];
    if (!isObject(p) || !presences.includes(p.presence as DemoPresence) || typeof p.share !== "boolean" || !isEnvironment(p.environment)) return null;
  }
  const twoUsers = (e: Loose, a: string, b: string) => isUser(e[a]) && isUser(e[b]) && e[a] !== e[b];
  if (!isList(value.friends, 3) || !value.friends.every((f) => isObject(f) && twoUsers(f, "a", "b"))) return null;
  if (
    !isList(value.requests, maxListed) ||
    !value.requests.every((r) => isObject(r) && isSafeId(r.id) && twoUsers(r, "from", "to") && requestStatuses.includes(r.status as RequestStatus))
  )
    return null;
  if (
    !isList(value.invites, maxListed) ||
    !value.invites.every(
      (i) =>
        isObject(i) &&
        isSafeId(i.id) &&
        twoUsers(i, "from", "to") &&
        isEnvironment(i.environment) &&
        typeof i.expires === "number" &&
        Number.isFinite(i.expires) &&
        inviteStatuses.includes(i.status as InviteStatus),
    )
  )
    return null;
  const invites = value.invites as DemoInvite[];
  if (
    !isList(value.connections, maxListed) ||
    !value.connections.every(
      (c) =>
        isObject(c) &&
        isUser(c.person) &&
        invites.some((i) => i.id === c.invite && i.to === c.person) &&
        phases.includes(c.phase as Phase) &&
        typeof c.fail === "boolean",
    )
  )
    return null;
  if (
    !isList(value.events, maxEvents) ||
    !value.events.every(
      (e) =>
        isObject(e) &&
        isSafeId(e.id) &&
        isUser(e.actor) &&
        typeof e.at === "number" &&
        Number.isFinite(e.at) &&
        typeof e.message === "string" &&
        e.message.length <= maxMessageChars,
    )
  )
    return null;
  const record = value as unknown as DemoRecord;
  for (const c of record.connections) if (c.phase === "negotiating" || c.phase === "connected") c.phase = "closed";
  return expireDemoInvites(record, now);
}
