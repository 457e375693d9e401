// 브이파티: one running instance's LAN world opened to several friends at once, each invitation
// registered after a fresh read of the friends picture.
import { useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { Instance } from "../foundation/types";
import { InstanceChoice } from "./InstanceChoice";
import { instanceEnvironment, isInvitableFriend, type PeerView, type SocialView } from "./social";
import type { SocialConnection } from "./useSocialView";

interface Chosen {
  id: string;
  name: string;
  label: string;
}
interface Outcome {
  label: string;
  result: string;
  registered: boolean;
}

const registered = "초대 등록";
const skipped = "건너뜀 · 친구 또는 연결 상태 변경";

/** Friends by name, or name and the first 8 characters of the id where names repeat. */
export function partyLabel(peer: PeerView, peers: PeerView[]): string {
  const twin = peers.some((p) => p.id !== peer.id && p.name === peer.name);
  return twin ? `${peer.name} · ${peer.id.slice(0, 8)}` : peer.name;
}

export function partyChoiceValid(view: SocialView | undefined, instance: string, chosen: Chosen[]): boolean {
  if (!view?.started || instance === "" || chosen.length === 0) return false;
  return chosen.every((c) => {
    const peer = view.peers.find((p) => p.id === c.id);
    return peer !== undefined && peer.name === c.name && isInvitableFriend(peer);
  });
}

export function PartyInviteDialog({ connection, worlds, close }: { connection: SocialConnection; worlds: Instance[]; close: () => void }) {
  const { view, setView } = connection;
  const [instance, setInstance] = useState("");
  const [chosen, setChosen] = useState<Chosen[]>([]);
  const [confirming, setConfirming] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [sending, setSending] = useState(false);
  const [results, setResults] = useState<Outcome[] | null>(null);
  const [refreshFailed, setRefreshFailed] = useState(false);

  const peers = view?.peers ?? [];
  const friends = peers.filter((p) => p.relation === "friend");
  const invitable = friends.filter(isInvitableFriend);
  const valid = partyChoiceValid(view, instance, chosen);
  const world = worlds.find((w) => w.id === instance);

  const send = async () => {
    if (!confirming || !ticked || !valid || sending || results) return;
    setSending(true);
    const done: Outcome[] = [];
    setResults([]);
    for (const c of chosen) {
      let outcome: Outcome;
      try {
        const now = await invokeCommand<SocialView>("social_view");
        const peer = now.peers.find((p) => p.id === c.id);
        if (!now.started || !peer || peer.name !== c.name || !isInvitableFriend(peer)) {
          outcome = { label: c.label, result: skipped, registered: false };
        } else {
          await invokeCommand("social_action", { action: { kind: "invite", id: c.id, instance } });
          outcome = { label: c.label, result: registered, registered: true };
        }
      } catch (failure) {
        outcome = { label: c.label, result: `등록 확인 불가 · ${errorText(failure)}`, registered: false };
      }
      done.push(outcome);
      setResults([...done]);
    }
    try {
      setView(await invokeCommand<SocialView>("social_view"));
    } catch {
      if (view) {
        const ids = new Set(done.filter((d) => d.registered).map((d) => chosen.find((c) => c.label === d.label)!.id));
        setView({ ...view, peers: view.peers.map((p) => (ids.has(p.id) ? { ...p, sent_invite: true } : p)) });
      }
      setRefreshFailed(true);
    }
    setSending(false);
  };

  const title = results ? "초대 등록 결과" : confirming ? "초대할 친구 확인" : "브이파티 · 여러 친구 초대";
  const toggle = (peer: PeerView, on: boolean) =>
    setChosen((list) => (on ? [...list, { id: peer.id, name: peer.name, label: partyLabel(peer, peers) }] : list.filter((c) => c.id !== peer.id)));

  return (
    <ReviewDialog title={title} onClose={close} busy={sending}>
      {results ? (
        <>
          {sending && (
            <p role="status">
              등록 중 · {results.length}/{chosen.length}
            </p>
          )}
          <p>
            {chosen.length}명 중 {results.filter((r) => r.registered).length}명 초대 등록
          </p>
          <ul className="demo-rows">
            {results.map((r) => (
              <li key={r.label}>
                {r.label} · {r.result}
              </li>
            ))}
          </ul>
          {refreshFailed && <p className="field-error">목록을 새로 고치지 못했습니다. 등록된 초대는 다시 보내지 마세요.</p>}
          <p className="hint">등록은 수신이나 게임 참가를 뜻하지 않습니다. 친구가 직접 연결을 켜고 초대를 확인해야 합니다.</p>
          <SurfaceActions>
            <button type="button" className="primary" disabled={sending} onClick={close}>
              닫기
            </button>
          </SurfaceActions>
        </>
      ) : confirming ? (
        <>
          <p>{world ? `${world.name} · ${instanceEnvironment(world)}` : ""}</p>
          <p>{chosen.map((c) => c.label).join(", ")}</p>
          <p>선택한 친구에게만 최대 5분간 초대를 엽니다. 직접 연결하면 상대에게 내 IP 주소가 보일 수 있습니다.</p>
          {valid ? (
            <label className="check">
              <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              <span>초대할 인스턴스와 친구를 확인했습니다.</span>
            </label>
          ) : (
            <p className="field-error">인스턴스나 친구 상태가 바뀌었습니다. 다시 선택하세요.</p>
          )}
          <SurfaceActions>
            <button
              type="button"
              onClick={() => {
                setTicked(false);
                setConfirming(false);
              }}
            >
              다시 선택
            </button>
            <button type="button" className="primary" disabled={!valid || !ticked} onClick={() => void send()}>
              {chosen.length}명 초대 열기
            </button>
          </SurfaceActions>
        </>
      ) : (
        <>
          {!view?.started ? (
            <p>직접 연결이 꺼졌습니다. 창을 닫고 다시 켜세요.</p>
          ) : worlds.length === 0 ? (
            <p>먼저 Minecraft를 실행하고 싱글플레이 월드를 LAN에 공개하세요.</p>
          ) : friends.length === 0 ? (
            <p>친구 코드를 교환하고 요청을 수락한 뒤 초대하세요.</p>
          ) : invitable.length === 0 ? (
            <p>모든 친구가 이미 초대 또는 연결 중입니다.</p>
          ) : (
            <>
              <InstanceChoice
                label="실행 중인 인스턴스"
                instances={worlds}
                value={instance}
                onChange={(id) => {
                  setInstance(id);
                  setChosen([]);
                }}
              />
              <p className="hint">Minecraft에서 월드를 LAN에 공개하세요. 이미 초대하거나 연결한 친구는 제외됩니다.</p>
              {instance !== "" &&
                invitable.map((peer) => (
                  <label key={peer.id} className="check">
                    <input type="checkbox" checked={chosen.some((c) => c.id === peer.id)} onChange={(e) => toggle(peer, e.target.checked)} />
                    <span>{partyLabel(peer, peers)}</span>
                  </label>
                ))}
            </>
          )}
          {chosen.length > 0 && !valid && (
            <button type="button" onClick={() => setChosen([])}>
              상태가 바뀐 친구가 있습니다. 선택 초기화
            </button>
          )}
          <SurfaceActions>
            <button type="button" onClick={close}>
              취소
            </button>
            <button type="button" className="primary" disabled={!valid} onClick={() => setConfirming(true)}>
              {chosen.length}명 선택 확인
            </button>
          </SurfaceActions>
        </>
      )}
    </ReviewDialog>
  );
}
