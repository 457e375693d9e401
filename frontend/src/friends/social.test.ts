import { describe, expect, it } from "vitest";
import { partyChoiceValid, partyLabel } from "./PartyInviteDialog";
import { environmentText, isInvitableFriend, matchesInvite, nextSyncBatch, pendingCount, statusLine, type PeerView } from "./social";

function peer(n: number, over: Partial<PeerView> = {}): PeerView {
  return {
    id: `id-${n}`,
    name: `친구 ${n}`,
    relation: "friend",
    visibility: "hidden",
    presence: null,
    rtt_ms: null,
    invite: null,
    sent_invite: false,
    connected: false,
    joining_address: null,
    joining_instance: null,
    ...over,
  };
}

describe("friends view rules", () => {
  it("syncs eight peers a cycle, in turn", () => {
    const peers = Array.from({ length: 20 }, (_, i) => peer(i + 1));
    peers.push(peer(99, { relation: "incoming" }));
    const first = nextSyncBatch(peers, 0);
    expect(first.ids).toEqual(peers.slice(0, 8).map((p) => p.id));
    const second = nextSyncBatch(peers, first.next);
    expect(second.ids).toEqual(peers.slice(8, 16).map((p) => p.id));
    const third = nextSyncBatch(peers, second.next);
    expect(third.ids).toEqual([...peers.slice(16, 20), ...peers.slice(0, 4)].map((p) => p.id));
  });

  it("words environments, matches invitations and counts what waits", () => {
    expect(environmentText({ version: "1.20.1", loader: "vanilla" })).toBe("Minecraft 1.20.1 · 바닐라");
    expect(environmentText({ version: "1.20.1", loader: "fabric", loader_version: "0.15.0" })).toBe("Minecraft 1.20.1 · fabric 0.15.0");
    const invite = { version: "1.20.1", loader: "fabric", loader_version: null };
    expect(matchesInvite({ id: "a", name: "a", version: "1.20.1", loader: "fabric" }, invite)).toBe(true);
    expect(matchesInvite({ id: "a", name: "a", version: "1.20.1", loader: "fabric", loader_version: "0.1" }, invite)).toBe(false);
    expect(isInvitableFriend(peer(1))).toBe(true);
    expect(isInvitableFriend(peer(1, { sent_invite: true }))).toBe(false);
    const view = { started: true, name: "", peers: [peer(1, { relation: "incoming" }), peer(2, { invite }), peer(3, { invite, joining_address: "127.0.0.1:1" })] };
    expect(pendingCount(view)).toBe(2);
    expect(statusLine(peer(1, { presence: { playing: true, version: "1.20.1" }, rtt_ms: 3 }), true)).toBe("게임 중 · 1.20.1 · 응답 3ms");
    expect(statusLine(peer(1), false)).toBe("직접 연결 꺼짐");
  });
});

describe("브이파티", () => {
  it("labels twins with their ids and drops a choice whose friend changed", () => {
    const a = peer(1, { id: "aaaaaaaa11", name: "민수" });
    const b = peer(2, { id: "bbbbbbbb22", name: "민수" });
    const c = peer(3, { name: "지우" });
    const peers = [a, b, c];
    expect(partyLabel(a, peers)).toBe("민수 · aaaaaaaa");
    expect(partyLabel(c, peers)).toBe("지우");
    const chosen = [{ id: a.id, name: a.name, label: "민수 · aaaaaaaa" }];
    expect(partyChoiceValid({ started: true, name: "", peers }, "w", chosen)).toBe(true);
    const invitedElsewhere = peers.map((p) => (p.id === a.id ? { ...p, sent_invite: true } : p));
    expect(partyChoiceValid({ started: true, name: "", peers: invitedElsewhere }, "w", chosen)).toBe(false);
    expect(partyChoiceValid({ started: false, name: "", peers }, "w", chosen)).toBe(false);
  });
});
