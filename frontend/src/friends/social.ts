// The friends view's rules: what the back end's friends picture means on screen, which peers
// the polling asks about, and which friends can be invited or joined.
import type { Instance } from "../foundation/types";

/** What an invitation to a world hosted here answers on Linux, where the hosting game's
 * process cannot be checked; said where an invitation is offered, before anyone tries. */
export const lanHostingWindowsOnly = "Minecraft LAN 호스팅의 프로세스 확인은 Windows에서 지원합니다.";

/** The line under the 친구 title: on Linux it asks to join, since no world is hosted here. */
export function friendsTitleLine(linux: boolean): string {
  return linux ? "친구의 요청을 확인하고 친구가 초대한 Minecraft LAN 월드에 참가하세요." : "친구의 요청을 확인하고 Minecraft LAN 월드에 초대하세요.";
}

/** The friends page's first line: on Linux it says at once that a world cannot be opened to
 * friends from here while joining theirs works, instead of inviting to host. */
export function friendsIntro(linux: boolean): string {
  return linux
    ? "직접 연결을 켜고 친구 코드를 교환하세요. Linux에서는 내 월드를 친구에게 열 수 없고, 친구가 초대한 월드에는 참가할 수 있습니다."
    : "직접 연결을 켜고 친구 코드를 교환하세요. 브이파티에서는 LAN에 공개한 월드로 여러 친구를 한 번에 초대할 수 있습니다.";
}

export type Relation = "incoming" | "outgoing" | "friend" | "declined" | "blocked";
export type Visibility = "hidden" | "online" | "playing" | "version";

export interface Game {
  version: string;
  loader: string;
  loader_version?: string | null;
}

export interface PeerView {
  id: string;
  name: string;
  relation: Relation;
  visibility: Visibility;
  presence: { playing: boolean; version?: string | null } | null;
  reachable?: boolean | null;
  rtt_ms: number | null;
  invite: Game | null;
  sent_invite: boolean;
  connected: boolean;
  joining_address: string | null;
  joining_instance: string | null;
}

export interface SocialView {
  started: boolean;
  name: string;
  peers: PeerView[];
}

export type SocialAction =
  | { kind: "start"; name: string; advertised?: string; port?: number }
  | { kind: "stop" }
  | { kind: "request"; code: string; alias: string }
  | { kind: "visibility"; id: string; value: Visibility }
  | { kind: "change"; id: string; choice: "accept" | "decline" | "remove" | "block" | "unblock" }
  | { kind: "sync" | "decline_invite" | "disconnect"; id: string }
  | { kind: "invite" | "join"; id: string; instance: string };

export const relationLabels: Record<Relation, string> = {
  incoming: "받은 친구 요청",
  outgoing: "수락 대기",
  friend: "친구",
  declined: "관계 종료 또는 거절",
  blocked: "차단됨",
};

export const visibilityOptions: [Visibility, string][] = [
  ["hidden", "활동 숨기기"],
  ["online", "온라인 상태"],
  ["playing", "온라인 및 플레이 여부"],
  ["version", "온라인·플레이 여부·Minecraft 버전"],
];

export const syncBatch = 8;
export const pollDelayMs = 4500;

function gameOf(instance: Instance): Game {
  return {
    version: String(instance.version ?? ""),
    loader: String(instance.loader ?? ""),
    loader_version: (instance.loader_version as string | null | undefined) ?? null,
  };
}

export function environmentText(game: Game): string {
  const loader = game.loader === "vanilla" ? "바닐라" : game.loader;
  return `Minecraft ${game.version} · ${loader}${game.loader_version ? ` ${game.loader_version}` : ""}`;
}

export function instanceEnvironment(instance: Instance): string {
  return environmentText(gameOf(instance));
}

export function matchesInvite(instance: Instance, invite: Game): boolean {
  const game = gameOf(instance);
  return game.version === invite.version && game.loader === invite.loader && (game.loader_version ?? null) === (invite.loader_version ?? null);
}

export function isInvitableFriend(peer: PeerView): boolean {
  return peer.relation === "friend" && !peer.sent_invite && !peer.connected && !peer.joining_address;
}

export function pendingCount(view: SocialView | undefined): number {
  if (!view) return 0;
  return view.peers.filter((p) => p.relation === "incoming" || (p.invite && !p.joining_address)).length;
}

/** The peers one polling cycle asks about, starting at `index`, and the index of the next cycle. */
export function nextSyncBatch(peers: PeerView[], index: number): { ids: string[]; next: number } {
  const asked = peers.filter((p) => p.relation === "friend" || p.relation === "outgoing");
  if (asked.length === 0) return { ids: [], next: index };
  const start = index % asked.length;
  const rotated = [...asked.slice(start), ...asked.slice(0, start)];
  return { ids: rotated.slice(0, syncBatch).map((p) => p.id), next: (start + syncBatch) % asked.length };
}

export function statusLine(peer: PeerView, started: boolean): string {
  if (!started) return "직접 연결 꺼짐";
  if (!peer.presence) return "활동 비공개 또는 연결 상태 미확인";
  const what = peer.presence.playing ? `게임 중${peer.presence.version ? ` · ${peer.presence.version}` : ""}` : "온라인";
  return peer.rtt_ms === null ? what : `${what} · 응답 ${peer.rtt_ms}ms`;
}

export function matchesSearch(peer: PeerView, text: string): boolean {
  const wanted = text.trim().toLocaleLowerCase();
  return wanted === "" || peer.name.toLocaleLowerCase().includes(wanted);
}
