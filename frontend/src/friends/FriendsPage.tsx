// The view 친구: the direct friend connection, the one-time friend code, adding a friend by
// code, the friends and requests with their presence and visibility, and world invitations
// joined through a prepared local address. The back end does all networking.
import { Users } from "lucide-react";
import { lazy, Suspense, useState, type FormEvent } from "react";
import { errorText, inDesktopShell, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { ClearSearchButton } from "../foundation/controls";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { Instance } from "../foundation/types";
import {
  environmentText,
  friendsIntro,
  lanHostingWindowsOnly,
  matchesInvite,
  matchesSearch,
  relationLabels,
  statusLine,
  visibilityOptions,
  type PeerView,
  type SocialAction,
  type SocialView,
  type Visibility,
} from "./social";
import type { SocialConnection } from "./useSocialView";
import { ErrorLine } from "../instances/ErrorLine";
import { InstanceChoice } from "./InstanceChoice";
import { PartyInviteDialog } from "./PartyInviteDialog";
import { ModMatchPanel } from "../mods/ModMatchPanel";
import "./friends.css";
import { loaderLabel } from "../foundation/format";

const FriendsDemo = lazy(() => import("./FriendsDemo").then((m) => ({ default: m.FriendsDemo })));

const copyFailure = "자동 복사가 되지 않았습니다. 텍스트를 선택해서 복사해 주세요.";

// Hosting a world here cannot be checked on Linux: the page says so on its first lines, before
// the connection is turned on, the invitations are shown closed with the reason, and joining a
// world hosted elsewhere stays open.
const hostingClosed: string | null = isLinuxBuild ? lanHostingWindowsOnly : null;

type DialogKind = "join" | "invite" | "block" | "remove";

const dialogTexts: Record<DialogKind, { title: string; text: string; primary: string }> = {
  join: {
    title: "게임 초대 확인",
    text: "호스트와 Minecraft·로더·로더 버전이 일치하는 인스턴스를 선택하세요. 초대 정보만으로 개별 모드 일치 여부는 확인되지 않았습니다.",
    primary: "초대 수락 및 직접 연결",
  },
  invite: {
    title: "Minecraft LAN 월드 초대",
    text: "실행 중인 Minecraft에서 싱글플레이 월드를 LAN에 공개하세요. 접속은 이 친구에게만 승인됩니다.",
    primary: "초대 보내기",
  },
  block: { title: "이 친구를 차단할까요?", text: "해당 친구의 대기 초대와 관련 터널도 종료합니다.", primary: "확인" },
  remove: { title: "친구 목록에서 삭제할까요?", text: "해당 친구의 대기 초대와 관련 터널도 종료합니다.", primary: "확인" },
};

export interface FriendsPageProps {
  connection: SocialConnection;
  instances: Instance[];
  running: string[];
  accountName?: string;
  onPlay: (instance: Instance) => void;
}

export function FriendsPage({ connection, instances, running, accountName, onPlay }: FriendsPageProps) {
  const { view, setView, readError } = connection;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [code, setCode] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ kind: DialogKind; id: string } | null>(null);
  const [search, setSearch] = useState("");
  const [party, setParty] = useState(false);

  const started = view?.started === true;

  async function act(action: SocialAction, success?: string): Promise<boolean> {
    if (busy) return false;
    setBusy(true);
    setError(null);
    setNotice(null);
    try {
      await invokeCommand("social_action", { action });
      setView(await invokeCommand<SocialView>("social_view"));
      if (action.kind === "stop") setCode(null);
      if (success) setNotice(success);
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    } finally {
      setBusy(false);
    }
  }

  async function makeCode() {
    setError(null);
    setNotice(null);
    try {
      setCode(await invokeCommand<string>("social_code"));
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  async function copy(text: string, success: string) {
    try {
      await navigator.clipboard.writeText(text);
      setNotice(success);
    } catch {
      setNotice(copyFailure);
    }
  }

  const peers = (view?.peers ?? []).filter((p) => matchesSearch(p, search));
  const open = dialog ? view?.peers.find((p) => p.id === dialog.id) : undefined;

  return (
    <section className="friends-page direct-friends" aria-label="친구 직접 연결">
      <div className="friends-panel">
        <h2>
          <Users size={20} aria-hidden="true" /> 친구 직접 연결
        </h2>
        <p data-jump={started && !busy ? undefined : "party"}>{friendsIntro(hostingClosed !== null)}</p>
        {hostingClosed && <p className="muted hosting-closed">{hostingClosed}</p>}
        {!inDesktopShell ? (
          <p>직접 연결은 Windows 런처에서 사용할 수 있습니다.</p>
        ) : started ? (
          <>
            <div className="friends-actions">
              <button type="button" className="primary" data-jump="party" disabled={busy || hostingClosed !== null} onClick={() => setParty(true)}>
                브이파티 · 여러 친구 초대
              </button>
              <button type="button" onClick={() => void makeCode()} disabled={busy}>
                친구 코드 만들기
              </button>
              <button type="button" onClick={() => void act({ kind: "stop" }, "직접 연결과 활성 터널을 종료했습니다.")} disabled={busy}>
                직접 연결 끄기
              </button>
            </div>
            {code && (
              <div className="friend-code">
                <label className="field">
                  <span>내 친구 코드</span>
                  <input readOnly value={code} onFocus={(e) => e.currentTarget.select()} />
                </label>
                <button type="button" onClick={() => void copy(code, "친구 코드를 복사했습니다.")}>
                  코드 복사
                </button>
                <p className="hint">코드는 한 번 사용할 수 있으며 5분 뒤 만료됩니다. 신원을 아는 친구에게만 보내세요.</p>
              </div>
            )}
          </>
        ) : (
          <StartForm key={view?.name ?? ""} initialName={view?.name || accountName || ""} disabled={busy || !view} onStart={act} />
        )}
      </div>

      {inDesktopShell && <ModMatchPanel instances={instances} />}

      <ErrorLine text={error ?? readError ?? undefined} />
      {notice && (
        <p className="friends-notice" role="status">
          {notice}
        </p>
      )}
      {busy && <p role="status">친구 연결을 처리하는 중…</p>}

      {started && <AddFriendForm disabled={busy} onRequest={act} />}

      <div className="friends-panel">
        <h2>친구 및 요청</h2>
        <label className="field">
          <span>친구 이름 검색</span>
          <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} />
          <ClearSearchButton value={search} onClear={() => setSearch("")} />
        </label>
        {peers.length === 0 ? (
          <p className="friends-empty">{search.trim() ? "이 이름으로 저장한 친구나 요청이 없습니다." : "저장된 친구나 요청이 없습니다."}</p>
        ) : (
          <ul className="friend-cards">
            {peers.map((peer) => (
              <PeerCard
                key={peer.id}
                peer={peer}
                started={started}
                busy={busy}
                instances={instances}
                running={running}
                act={act}
                openDialog={(kind) => setDialog({ kind, id: peer.id })}
                copy={copy}
                onPlay={onPlay}
              />
            ))}
          </ul>
        )}
      </div>

      {party && <PartyInviteDialog connection={connection} worlds={instances.filter((i) => running.includes(i.id))} close={() => setParty(false)} />}

      <DemoDisclosure />

      {dialog && open && (
        <PeerDialog
          kind={dialog.kind}
          peer={open}
          started={started}
          busy={busy}
          error={error}
          instances={instances}
          running={running}
          act={act}
          close={() => setDialog(null)}
        />
      )}
    </section>
  );
}

function StartForm({ initialName, disabled, onStart }: { initialName: string; disabled: boolean; onStart: (a: SocialAction, n?: string) => Promise<boolean> }) {
  const [name, setName] = useState(initialName);
  const [agreed, setAgreed] = useState(false);
  const [port, setPort] = useState("");
  const [address, setAddress] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const action: SocialAction = { kind: "start", name: name.trim() };
    if (address.trim()) action.advertised = address.trim();
    if (port.trim()) action.port = Number(port);
    void onStart(action, "친구 직접 연결을 켰습니다.");
  };
  return (
    <form className="friends-form" onSubmit={submit}>
      <label className="field">
        <span>친구에게 보여 줄 이름</span>
        <input name="friend-name" required maxLength={64} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="check">
        <input type="checkbox" checked={agreed} onChange={(e) => setAgreed(e.target.checked)} />
        <span>직접 연결 시 상대에게 내 IP 주소가 보일 수 있음을 확인했습니다.</span>
      </label>
      <details>
        <summary>고급 네트워크 설정</summary>
        <label className="field">
          <span>이 PC에서 사용하는 UDP 포트</span>
          <input type="number" min={1024} max={65535} placeholder="39257" value={port} onChange={(e) => setPort(e.target.value)} />
        </label>
        <label className="field">
          <span>선택 사항 · UDP 연결 주소</span>
          <input maxLength={80} placeholder="IP:포트 또는 [IPv6]:포트" value={address} onChange={(e) => setAddress(e.target.value)} />
        </label>
        <p className="hint">도달 가능한 주소가 이미 있을 때만 사용하세요. 기본 UDP 포트는 39257입니다.</p>
      </details>
      <button type="submit" className="primary" disabled={!agreed || disabled || name.trim() === ""}>
        직접 연결 켜기
      </button>
    </form>
  );
}

function AddFriendForm({ disabled, onRequest }: { disabled: boolean; onRequest: (a: SocialAction, n?: string) => Promise<boolean> }) {
  const [alias, setAlias] = useState("");
  const [code, setCode] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await onRequest({ kind: "request", code, alias }, "친구 요청이 상대 런처에 도착했습니다.")) {
      setAlias("");
      setCode("");
    }
  };
  return (
    <form className="friends-panel friends-form" onSubmit={(e) => void submit(e)}>
      <h2>코드로 친구 추가</h2>
      <label className="field">
        <span>친구 이름</span>
        <input name="friend-alias" required maxLength={64} value={alias} onChange={(e) => setAlias(e.target.value)} />
      </label>
      <label className="field">
        <span>받은 친구 코드</span>
        <input name="friend-code" required maxLength={2052} value={code} onChange={(e) => setCode(e.target.value)} />
      </label>
      <button type="submit" className="primary" disabled={disabled}>
        친구 요청 보내기
      </button>
    </form>
  );
}

interface PeerCardProps {
  peer: PeerView;
  started: boolean;
  busy: boolean;
  instances: Instance[];
  running: string[];
  act: (a: SocialAction, n?: string) => Promise<boolean>;
  openDialog: (kind: DialogKind) => void;
  copy: (text: string, success: string) => Promise<void>;
  onPlay: (instance: Instance) => void;
}

function PeerCard({ peer, started, busy, instances, running, act, openDialog, copy, onPlay }: PeerCardProps) {
  const friend = peer.relation === "friend";
  const joinInstance = peer.joining_instance ? instances.find((i) => i.id === peer.joining_instance) : undefined;
  const ourInvite = peer.sent_invite || peer.joining_address !== null;
  return (
    <li className="friend-card" aria-label={peer.name}>
      <div className="friend-card-head">
        <strong>{peer.name}</strong>
        <span className={`relation relation-${peer.relation}`}>{relationLabels[peer.relation]}</span>
      </div>
      {friend && <p className="friend-status">{statusLine(peer, started)}</p>}
      {friend && peer.invite && (
        <p>
          받은 게임 초대 · {peer.invite.version} · {loaderLabel(peer.invite.loader)}
          {peer.invite.loader_version ? ` ${peer.invite.loader_version}` : ""}
        </p>
      )}
      {friend && peer.sent_invite && <p>{peer.connected ? "Minecraft TCP 연결이 열려 있습니다." : "게임 초대 공개 중 · 최대 5분"}</p>}
      {friend && peer.joining_address && (
        <div className="joining">
          <p>직접 터널을 준비했습니다. Minecraft 멀티플레이의 직접 연결에 이 주소를 붙여넣으세요. 게임 참가 여부는 런처에서 확인할 수 없습니다.</p>
          <label className="field">
            <span>내 Minecraft 접속 주소</span>
            <input readOnly value={peer.joining_address} onFocus={(e) => e.currentTarget.select()} />
          </label>
          <button type="button" onClick={() => void copy(peer.joining_address!, "Minecraft 접속 주소를 복사했습니다.")}>
            접속 주소 복사
          </button>
          {joinInstance && !running.includes(joinInstance.id) && (
            <button type="button" onClick={() => onPlay(joinInstance)}>
              선택한 인스턴스 실행
            </button>
          )}
        </div>
      )}
      {friend && (
        <label className="field">
          <span>이 친구에게 공개할 상태</span>
          <select
            value={peer.visibility}
            disabled={busy}
            onChange={(e) => void act({ kind: "visibility", id: peer.id, value: e.target.value as Visibility })}
          >
            {visibilityOptions.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="friends-actions">
        {peer.relation === "incoming" && (
          <>
            <button type="button" className="primary" disabled={busy} onClick={() => void act({ kind: "change", id: peer.id, choice: "accept" })}>
              친구 수락
            </button>
            <button type="button" disabled={busy} onClick={() => void act({ kind: "change", id: peer.id, choice: "decline" })}>
              친구 요청 거절
            </button>
          </>
        )}
        {started && (friend || peer.relation === "outgoing") && (
          <button type="button" disabled={busy} onClick={() => void act({ kind: "sync", id: peer.id })}>
            연결 상태 확인
          </button>
        )}
        {started && friend && peer.invite && !peer.joining_address && (
          <>
            <button type="button" className="primary" disabled={busy} onClick={() => openDialog("join")}>
              초대 확인 및 참가
            </button>
            <button type="button" disabled={busy} onClick={() => void act({ kind: "decline_invite", id: peer.id })}>
              게임 초대 거절
            </button>
          </>
        )}
        {started && friend && (
          ourInvite ? (
            <button type="button" disabled={busy} onClick={() => void act({ kind: "disconnect", id: peer.id })}>
              {peer.connected || peer.joining_address ? "연결 종료" : "보낸 초대 취소"}
            </button>
          ) : (
            <button type="button" disabled={busy || hostingClosed !== null} onClick={() => openDialog("invite")}>
              LAN 월드에 초대
            </button>
          )
        )}
        {started && friend && !ourInvite && hostingClosed && <span className="muted hosting-closed">{hostingClosed}</span>}
        {peer.relation === "blocked" ? (
          <button type="button" disabled={busy} onClick={() => void act({ kind: "change", id: peer.id, choice: "unblock" })}>
            차단 해제
          </button>
        ) : (
          <>
            <button type="button" disabled={busy} onClick={() => openDialog("remove")}>
              목록에서 삭제
            </button>
            <button type="button" disabled={busy} onClick={() => openDialog("block")}>
              차단
            </button>
          </>
        )}
      </div>
    </li>
  );
}

interface PeerDialogProps {
  kind: DialogKind;
  peer: PeerView;
  started: boolean;
  busy: boolean;
  error: string | null;
  instances: Instance[];
  running: string[];
  act: (a: SocialAction, n?: string) => Promise<boolean>;
  close: () => void;
}

function PeerDialog({ kind, peer, started, busy, error, instances, running, act, close }: PeerDialogProps) {
  const [chosen, setChosen] = useState("");
  const texts = dialogTexts[kind];
  const invite = kind === "join" && started && peer.relation === "friend" && !peer.joining_address ? peer.invite : null;
  const candidates =
    kind === "join" ? (invite ? instances.filter((i) => matchesInvite(i, invite)) : []) : kind === "invite" ? instances.filter((i) => running.includes(i.id)) : [];
  const picked = candidates.some((i) => i.id === chosen) ? chosen : "";
  const needsInstance = kind === "join" || kind === "invite";
  const run = async () => {
    const action: SocialAction =
      kind === "join" || kind === "invite" ? { kind, id: peer.id, instance: picked } : { kind: "change", id: peer.id, choice: kind };
    if (await act(action)) close();
  };
  return (
    <ReviewDialog title={texts.title} onClose={close} busy={busy}>
      <p>
        <strong>{peer.name}</strong>
      </p>
      <p>{texts.text}</p>
      {kind === "join" &&
        (invite ? <p>초대 환경: {environmentText(invite)}</p> : <p>지금은 초대 정보를 확인할 수 없습니다. 친구에게 초대를 다시 보내 달라고 하세요.</p>)}
      {kind === "join" && invite && candidates.length === 0 && (
        <p>버전과 로더가 일치하는 인스턴스가 없습니다. 인스턴스 목록에서 위 환경과 같은 인스턴스를 준비하세요.</p>
      )}
      {kind === "invite" && candidates.length === 0 && <p>실행 중인 인스턴스가 없습니다. 초대할 Minecraft를 먼저 실행하세요.</p>}
      {candidates.length > 0 && <InstanceChoice label="인스턴스" instances={candidates} value={picked} onChange={setChosen} />}
      {kind === "join" && picked !== "" && (
        <ModMatchPanel key={`${peer.id}\n${picked}`} instances={candidates.filter((i) => i.id === picked)} joining />
      )}
      <ErrorLine text={error ?? undefined} />
      <SurfaceActions>
        <button type="button" onClick={close} disabled={busy}>
          취소
        </button>
        <button type="button" className="primary" disabled={busy || (needsInstance && picked === "")} onClick={() => void run()}>
          {busy ? "확인 중…" : texts.primary}
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}

// The demo exists only while its disclosure is open.
function DemoDisclosure() {
  const [open, setOpen] = useState(false);
  return (
    <details className="social-explanation" onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>가상 사용자로 친구 기능 체험</summary>
      {open && (
        <Suspense fallback={null}>
          <FriendsDemo />
        </Suspense>
      )}
    </details>
  );
}
