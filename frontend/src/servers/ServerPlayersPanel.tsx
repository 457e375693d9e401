// The tab 플레이어: the server's lists and one confirmed player change at a time.
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ClearSearchButton } from "../foundation/controls";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import {
  endsConnections,
  filterMembers,
  isIpAction,
  playerAction,
  playerActions,
  shownMembers,
  takesReason,
  targetRefusal,
  withLastOnline,
  type IpMember,
  type Member,
  type PlayerAction,
  type ServerPlayers,
} from "./serverPlayers";
import { StatusBanners } from "../foundation/StatusBanners";

/** After a sent command, the lists are read again at these delays. */
export const listRereadDelaysMs = [1000, 3000] as const;

export interface ServerPlayersPanelProps {
  id: string;
  running: boolean;
  /** The server is not running at all: nobody can be online. */
  stopped: boolean;
  blocked: boolean;
  onDataBusy?: (busy: boolean) => void;
}

export const stoppedOnlineText = "서버가 꺼져 있어 접속한 플레이어가 없습니다.";

interface Review {
  action: PlayerAction;
  target: string;
  reason: string;
}

export function ServerPlayersPanel({ id, running, stopped, blocked, onDataBusy }: ServerPlayersPanelProps) {
  const [players, setPlayers] = useState<ServerPlayers | null>(null);
  const [loading, setLoading] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [filter, setFilter] = useState("");
  const [action, setAction] = useState<PlayerAction>("whitelist_add");
  const [target, setTarget] = useState("");
  const [reason, setReason] = useState("");
  const [review, setReview] = useState<Review | null>(null);
  const [consent, setConsent] = useState(false);
  const alive = useRef(true);
  const asked = useRef(0);
  const rereads = useRef<number[]>([]);
  const panel = useRef<HTMLElement>(null);
  // Counts the sent commands: the form sits low in the scrolled tab, so each notice is brought
  // into view whole once it is drawn.
  const [sent, setSent] = useState(0);
  useEffect(() => {
    if (sent > 0) panel.current?.querySelector(".banner.success")?.scrollIntoView?.({ block: "nearest" });
  }, [sent]);
  useEffect(
    () => () => {
      alive.current = false;
      rereads.current.forEach((t) => window.clearTimeout(t));
    },
    [],
  );

  // `keepOnline`: a read after a command, which leaves who is online as last asked.
  const load = async (queryOnline: boolean, keepOnline = false) => {
    const round = ++asked.current;
    setLoading(true);
    try {
      const answer = await invokeCommand<ServerPlayers>("server_players", { id, queryOnline });
      if (alive.current && round === asked.current) setPlayers((last) => (keepOnline ? withLastOnline(last, answer) : answer));
    } catch (failure) {
      if (alive.current && round === asked.current) setError(errorText(failure));
    } finally {
      if (alive.current && round === asked.current) setLoading(false);
    }
  };

  useEffect(() => {
    void load(running);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, running]);

  // A sent command's notice belongs to the run it was sent to.
  useEffect(() => {
    if (stopped) setSuccess("");
  }, [stopped]);
  const online = stopped ? [] : players?.online;

  const changeable = !sending && !blocked && running;
  const refusal = targetRefusal(action, target);
  const reviewable = target.trim() !== "" && refusal === "" && !loading;

  const fill = (name: string) => setTarget(name);

  const send = async () => {
    if (!review || sending) return;
    setSending(true);
    setError("");
    onDataBusy?.(true);
    try {
      await invokeCommand("manage_server_player", {
        id,
        action: review.action,
        name: review.target,
        reason: review.reason,
        confirmed: consent,
      });
      if (!alive.current) return;
      setReview(null);
      setConsent(false);
      setSuccess(
        "명령을 전송했습니다. 서버가 반영한 결과는 목록 새로고침과 콘솔에서 확인하세요. 프로필을 찾지 못하면 반영되지 않을 수 있습니다.",
      );
      setSent((n) => n + 1);
      void load(false, true);
      // The server writes its lists a moment after it answers the command: read them again then,
      // and the last time ask who is online where the change may have ended a connection.
      const askAgain = endsConnections(review.action);
      const last = listRereadDelaysMs.length - 1;
      rereads.current.forEach((t) => window.clearTimeout(t));
      rereads.current = listRereadDelaysMs.map((ms, i) =>
        window.setTimeout(() => void (askAgain && i === last ? load(true) : load(false, true)), ms),
      );
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      onDataBusy?.(false);
      if (alive.current) setSending(false);
    }
  };

  const closeReview = () => {
    setReview(null);
    setConsent(false);
    setError("");
  };

  return (
    <section className="server-players" aria-labelledby="server-players-heading" ref={panel}>
      <h2 id="server-players-heading">플레이어</h2>
      <StatusBanners error={review ? "" : error} success={success} />
      <div className="server-online">
        <h3>
          현재 접속자{" "}
          <span className="muted">{online ? `${online.length}명` : "확인 필요"}</span>
        </h3>
        {stopped ? (
          <p className="muted">{stoppedOnlineText}</p>
        ) : (
          players?.online_notice && <p className="muted">{players.online_notice}</p>
        )}
        {online && online.length > 0 && (
          <ul className="server-online-names plain-list">
            {online.map((name) => (
              <li key={name}>
                <button type="button" className="text-button" onClick={() => fill(name)}>
                  {name}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <label className="field">
        <span className="field-label">목록 이름 검색</span>
        <input type="search" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <ClearSearchButton value={filter} onClear={() => setFilter("")} />
      </label>
      {players && (
        <div className="server-player-groups">
          <MemberGroup title="운영진" members={players.operators} filter={filter} onPick={fill} />
          <MemberGroup title="화이트리스트" members={players.whitelist} filter={filter} onPick={fill} />
          <MemberGroup title="차단 목록" members={players.banned} filter={filter} onPick={fill} />
          <IpGroup
            entries={players.banned_ips}
            filter={filter}
            onPick={(ip) => {
              setAction("pardon_ip");
              setTarget(ip);
            }}
          />
        </div>
      )}
      <form
        className="server-player-change"
        onSubmit={(event) => {
          event.preventDefault();
          if (!reviewable) return;
          setError("");
          setConsent(false);
          setReview({ action, target: target.trim(), reason: takesReason(action) ? reason : "" });
        }}
      >
        <fieldset disabled={!changeable}>
          <legend>플레이어 변경</legend>
          <div className="server-form-grid">
            <label className="field">
              <span className="field-label">{isIpAction(action) ? "대상 IP 주소" : "플레이어 이름"}</span>
              <input
                type="text"
                autoComplete="off"
                maxLength={isIpAction(action) ? 45 : 16}
                value={target}
                aria-invalid={refusal !== ""}
                onChange={(e) => setTarget(e.target.value)}
              />
              {refusal && <span className="field-error">{refusal}</span>}
            </label>
            <label className="field">
              <span className="field-label">변경할 항목</span>
              <select value={action} onChange={(e) => setAction(e.target.value as PlayerAction)}>
                {playerActions.map((a) => (
                  <option key={a.action} value={a.action}>
                    {a.label}
                  </option>
                ))}
              </select>
            </label>
            {takesReason(action) && (
              <label className="field">
                <span className="field-label">차단 사유</span>
                <input type="text" maxLength={120} value={reason} onChange={(e) => setReason(e.target.value)} />
              </label>
            )}
          </div>
          <button type="submit" className="secondary" disabled={!reviewable}>
            변경 내용 확인
          </button>
        </fieldset>
        {!running && <p className="muted">목록은 읽을 수 있으며, 변경 명령은 서버가 접속 가능한 상태일 때만 전송합니다.</p>}
      </form>
      <SurfaceActions>
        <button type="button" className="secondary" disabled={loading || sending} onClick={() => void load(running)}>
          {loading ? "확인 중…" : "목록 새로고침"}
        </button>
      </SurfaceActions>
      {review && (
        <ReviewDialog title="플레이어 변경 확인" busy={sending} onClose={closeReview}>
          <p>
            <strong>{review.target}</strong> · {playerAction(review.action).label}
          </p>
          <p>{playerAction(review.action).impact}</p>
          {review.reason && <p>사유: {review.reason}</p>}
          <StatusBanners error={error} />
          <label className="check-field">
            <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
            대상과 변경 내용을 확인했으며 명령 전송에 동의합니다.
          </label>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={sending} onClick={closeReview}>
              취소
            </button>
            <button type="button" className="primary" disabled={!consent || !changeable} onClick={() => void send()}>
              {sending ? "전송 중…" : "명령 전송"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </section>
  );
}

function GroupNotes({ total, shown }: { total: number; shown: number }) {
  if (total === 0) return <p className="muted">등록된 플레이어가 없습니다.</p>;
  return (
    <>
      {shown === 0 && <p className="muted">검색 결과가 없습니다.</p>}
      {total > shownMembers && <p className="muted">검색 결과 중 최대 100명을 표시합니다.</p>}
    </>
  );
}

function MemberGroup({
  title,
  members,
  filter,
  onPick,
}: {
  title: string;
  members: Member[];
  filter: string;
  onPick: (name: string) => void;
}) {
  const shown = filterMembers(members, filter, (m) => m.name);
  return (
    <section className="server-player-group">
      <h3>
        {title} <span className="muted">{members.length}명</span>
      </h3>
      <ul className="plain-list tight">
        {shown.map((m) => (
          <li key={m.uuid || m.name}>
            <button type="button" className="text-button" onClick={() => onPick(m.name)}>
              {m.name}
            </button>
            {m.reason && <small className="muted">{m.reason}</small>}
          </li>
        ))}
      </ul>
      <GroupNotes total={members.length} shown={shown.length} />
    </section>
  );
}

function IpGroup({ entries, filter, onPick }: { entries: IpMember[]; filter: string; onPick: (ip: string) => void }) {
  const wanted = filter.trim();
  const shown = entries.filter((e) => e.ip.includes(wanted)).slice(0, shownMembers);
  return (
    <section className="server-player-group">
      <h3>IP 차단 목록</h3>
      <ul className="plain-list tight">
        {shown.map((e) => (
          <li key={e.ip}>
            <button type="button" className="text-button" onClick={() => onPick(e.ip)}>
              {e.ip}
            </button>
            {e.reason && <small className="muted">{e.reason}</small>}
          </li>
        ))}
      </ul>
      {entries.length === 0 && <p className="muted">등록된 IP가 없습니다.</p>}
    </section>
  );
}
