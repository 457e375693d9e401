// The friends demo: three virtual users on this PC walk through requests, presence and
// invitations. It sends nothing and calls no command; the record lives in local storage.
import { useEffect, useRef, useState } from "react";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import {
  applyDemoAction,
  areFriends,
  demoEnvironments,
  demoStorageKey,
  demoUsers,
  environmentDifferences,
  environmentOf,
  expireDemoInvites,
  freshDemoRecord,
  inviteStatusLabels,
  phaseLabels,
  presenceLabels,
  readDemoRecord,
  seenPresence,
  userName,
  type DemoAction,
  type DemoPresence,
  type DemoRecord,
  type EnvironmentId,
  type UserId,
} from "./demo";

const unreadable = "저장한 체험 기록을 읽을 수 없습니다. 원본을 덮어쓰지 않았습니다. 체험 초기화로 다시 시작할 수 있습니다.";
const unsaved = "체험 기록을 저장하지 못했습니다. 현재 화면에서 계속 체험할 수 있지만 다시 열면 이전 기록이 표시될 수 있습니다.";
const expiryTickMs = 1000;
const negotiationMs = 800;

type Tab = "친구" | "받은 요청" | "보낸 요청" | "초대" | "동작 기록";
const tabs: Tab[] = ["친구", "받은 요청", "보낸 요청", "초대", "동작 기록"];

function openRecord(): { record: DemoRecord | null; error: string | null } {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(demoStorageKey);
  } catch {
    return { record: null, error: null };
  }
  if (stored === null) return { record: null, error: null };
  const record = readDemoRecord(stored, Date.now());
  return record ? { record, error: null } : { record: null, error: unreadable };
}

function koreanTime(at: number): string {
  return new Date(at).toLocaleString("ko-KR");
}

export function FriendsDemo() {
  const [opened] = useState(openRecord);
  const [record, setRecord] = useState<DemoRecord | null>(opened.record);
  const [error, setError] = useState<string | null>(opened.error);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [viewer, setViewer] = useState<UserId>("me");
  const [tab, setTab] = useState<Tab>("친구");
  const [failNext, setFailNext] = useState(false);
  const [confirm, setConfirm] = useState<{ kind: "reset" } | { kind: "remove"; to: UserId } | null>(null);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  useEffect(() => {
    if (!record) return;
    try {
      localStorage.setItem(demoStorageKey, JSON.stringify(record));
      setSaveError(null);
    } catch {
      setSaveError(unsaved);
    }
  }, [record]);

  useEffect(() => {
    const tick = setInterval(() => setRecord((r) => (r ? expireDemoInvites(r, Date.now()) : r)), expiryTickMs);
    return () => clearInterval(tick);
  }, []);

  // One timer per negotiating connection; it completes the connection unless it moved on.
  useEffect(() => {
    const live = new Set<string>();
    for (const c of record?.connections ?? []) {
      if (c.phase !== "negotiating") continue;
      const key = `${c.invite}:${c.person}`;
      live.add(key);
      if (timers.current.has(key)) continue;
      timers.current.set(
        key,
        setTimeout(() => {
          timers.current.delete(key);
          setRecord((r) => {
            if (!r) return r;
            const still = r.connections.some((x) => x.invite === c.invite && x.person === c.person && x.phase === "negotiating");
            if (!still) return r;
            try {
              return applyDemoAction(r, c.person, { type: "complete", id: c.invite }, Date.now());
            } catch {
              return expireDemoInvites(r, Date.now());
            }
          });
        }, negotiationMs),
      );
    }
    for (const [key, timer] of timers.current)
      if (!live.has(key)) {
        clearTimeout(timer);
        timers.current.delete(key);
      }
  }, [record]);
  useEffect(() => () => timers.current.forEach((t) => clearTimeout(t)), []);

  const act = (action: DemoAction) => {
    if (!record) return;
    try {
      setRecord(applyDemoAction(record, viewer, action, Date.now()));
      setError(null);
    } catch (refusal) {
      setError(refusal instanceof Error ? refusal.message : String(refusal));
    }
  };
  const watch = (user: UserId, next: Tab) => {
    setViewer(user);
    setTab(next);
    setError(null);
  };
  const startFresh = () => {
    setRecord(freshDemoRecord());
    setViewer("me");
    setTab("친구");
    setError(null);
  };

  return (
    <section className="friends-page friends-demo" aria-label="친구 기능 체험">
      <div className="demo-disclosure">
        <h3>
          친구 기능 체험 <span className="pill">가상 사용자</span>
        </h3>
        <p>이 PC 안에서 관계·상태·초대 흐름을 체험합니다. 외부 사용자에게 요청을 보내거나 실제 게임·서버·P2P 연결을 시작하지 않습니다.</p>
      </div>
      <details>
        <summary>실제 연결은 어떻게 이어지나요?</summary>
        <ol>
          <li>정식 계정으로 본인을 확인하고 친구 요청을 보냅니다.</li>
          <li>상대 수락 후 친구 관계를 서버에 저장하고, 동의한 온라인·게임 상태만 공유합니다.</li>
          <li>초대에는 대상·참가 환경·만료 시간이 포함됩니다. 수락해도 바로 접속하지 않습니다.</li>
          <li>게임·로더·모드팩을 비교한 뒤 참가를 요청하고, P2P 또는 서버 통신 경로를 확인합니다.</li>
          <li>연결 실패·초대 만료·참가 취소는 친구 삭제와 별도로 처리합니다.</li>
        </ol>
        <p className="hint">
          지금은 아래의 로컬 체험 모델만 구현했습니다. 온라인 인증·친구 서버·상태 동기화·P2P는 아직 연결하지 않았습니다. 화면을 나가면 가상 연결은 종료되며 친구·초대 기록은 이 PC에 보관합니다.
        </p>
      </details>
      {(error ?? saveError) && (
        <p className="field-error" role="alert">
          {error ?? saveError}
        </p>
      )}
      {!record ? (
        <div className="friends-panel">
          <h2>세 사람의 시점으로 한 흐름을 따라가 보세요</h2>
          <ol>
            <li>친구 요청</li>
            <li>상대 수락·상태 공유</li>
            <li>초대 수락·환경 비교</li>
            <li>가상 연결·참가</li>
          </ol>
          <button type="button" className="primary" disabled={error !== null} onClick={startFresh}>
            체험 시작
          </button>
        </div>
      ) : (
        <DemoBody record={record} viewer={viewer} tab={tab} setTab={setTab} setViewer={watch} act={act} failNext={failNext} setFailNext={setFailNext} askRemove={(to) => setConfirm({ kind: "remove", to })} />
      )}
      <button type="button" className="text-button" onClick={() => setConfirm({ kind: "reset" })}>
        체험 초기화
      </button>
      {confirm && (
        <DemoConfirm
          kind={confirm.kind}
          name={confirm.kind === "remove" ? userName(confirm.to) : ""}
          close={() => setConfirm(null)}
          run={() => {
            if (confirm.kind === "reset") startFresh();
            else act({ type: "remove", to: confirm.to });
            setConfirm(null);
          }}
        />
      )}
    </section>
  );
}

interface DemoBodyProps {
  record: DemoRecord;
  viewer: UserId;
  tab: Tab;
  setTab: (tab: Tab) => void;
  setViewer: (user: UserId, tab: Tab) => void;
  act: (action: DemoAction) => void;
  failNext: boolean;
  setFailNext: (value: boolean) => void;
  askRemove: (to: UserId) => void;
}

function DemoBody({ record, viewer, tab, setTab, setViewer, act, failNext, setFailNext, askRemove }: DemoBodyProps) {
  const me = record.profiles[viewer];
  const pending = record.requests.filter((r) => r.status === "pending");
  const received = pending.filter((r) => r.to === viewer);
  const sent = pending.filter((r) => r.from === viewer);
  const invites = record.invites.filter((i) => i.from === viewer || i.to === viewer).reverse();
  const waitingInvites = record.invites.filter((i) => i.to === viewer && i.status === "pending").length;
  const count = (n: number) => (n > 0 ? ` (${n})` : "");
  const labels: Record<Tab, string> = {
    친구: "친구",
    "받은 요청": `받은 요청${count(received.length)}`,
    "보낸 요청": `보낸 요청${count(sent.length)}`,
    초대: `초대${count(waitingInvites)}`,
    "동작 기록": "동작 기록",
  };
  const newest = record.events[record.events.length - 1];
  const name = userName(viewer);
  return (
    <div className="friends-panel demo-body">
      <div className="demo-controls">
        <label className="field">
          <span>체험할 사용자</span>
          <select value={viewer} onChange={(e) => setViewer(e.target.value as UserId, tab)}>
            {demoUsers.map((u) => (
              <option key={u.id} value={u.id}>
                {u.name}의 시점
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>내 가상 상태</span>
          <select value={me.presence} onChange={(e) => act({ type: "presence", value: e.target.value as DemoPresence })}>
            {(["online", "offline", "playing", "hosting"] as DemoPresence[]).map((p) => (
              <option key={p} value={p}>
                {presenceLabels[p]}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span>내 체험 환경</span>
          <select value={me.environment} onChange={(e) => act({ type: "environment", value: e.target.value as EnvironmentId })}>
            {demoEnvironments.map((env) => (
              <option key={env.id} value={env.id}>
                {env.title}
              </option>
            ))}
          </select>
        </label>
        <label className="check">
          <input type="checkbox" checked={me.share} onChange={(e) => act({ type: "share", value: e.target.checked })} />
          <span>친구에게 상태 공유</span>
        </label>
      </div>
      <p role="status">{newest ? newest.message : "친구 요청을 보내고 상대 시점으로 바꿔 직접 수락해 보세요."}</p>
      <div className="demo-tabs" role="tablist">
        {tabs.map((t) => (
          <button key={t} type="button" role="tab" aria-selected={t === tab} className={t === tab ? "active" : ""} onClick={() => setTab(t)}>
            {labels[t]}
          </button>
        ))}
      </div>
      {tab === "친구" && (
        <div className="demo-tab">
          <h3>{name}의 친구</h3>
          <p className="hint">요청만 보낸 상태와 서로 수락한 친구를 구분합니다. 가상 초대는 내 상태가 '가상 방 열기'일 때 보낼 수 있습니다.</p>
          <ul className="friend-cards">
            {demoUsers
              .filter((u) => u.id !== viewer)
              .map((u) => {
                const friend = areFriends(record, viewer, u.id);
                const mine = pending.find((r) => r.from === viewer && r.to === u.id);
                const theirs = pending.find((r) => r.from === u.id && r.to === viewer);
                const openInvite = record.invites.some(
                  (i) => i.from === viewer && i.to === u.id && (i.status === "pending" || i.status === "accepted"),
                );
                return (
                  <li key={u.id} className="friend-card" aria-label={`${u.name} 체험 사용자`}>
                    <strong>{u.name}</strong>
                    <p>
                      {friend ? "친구" : "아직 친구 아님"} · {presenceLabels[seenPresence(record, viewer, u.id)]}
                    </p>
                    <div className="friends-actions">
                      {friend ? (
                        <>
                          <button type="button" className="primary" disabled={me.presence !== "hosting" || openInvite} onClick={() => act({ type: "invite", to: u.id })}>
                            가상 초대 보내기
                          </button>
                          <button type="button" onClick={() => askRemove(u.id)}>
                            친구 삭제
                          </button>
                        </>
                      ) : (
                        <button type="button" className="primary" disabled={mine !== undefined || theirs !== undefined} onClick={() => act({ type: "request", to: u.id })}>
                          {mine ? "요청 보냄" : theirs ? "받은 요청 확인" : "친구 요청 보내기"}
                        </button>
                      )}
                      <button type="button" onClick={() => setViewer(u.id, "받은 요청")}>
                        {u.name} 시점 보기
                      </button>
                    </div>
                  </li>
                );
              })}
          </ul>
        </div>
      )}
      {(tab === "받은 요청" || tab === "보낸 요청") && (
        <div className="demo-tab">
          <h3>
            {name}의 {tab}
          </h3>
          {(tab === "받은 요청" ? received : sent).length === 0 ? (
            <p className="friends-empty">대기 중인 요청이 없습니다.</p>
          ) : (
            <ul className="demo-rows">
              {(tab === "받은 요청" ? received : sent).map((r) => (
                <li key={r.id}>
                  <span>
                    {userName(r.from)} → {userName(r.to)}
                  </span>
                  <span className="hint">친구 요청 · 응답 대기</span>
                  <div className="friends-actions">
                    {tab === "받은 요청" ? (
                      <>
                        <button type="button" onClick={() => act({ type: "respond", id: r.id, accept: false })}>
                          거절
                        </button>
                        <button type="button" className="primary" onClick={() => act({ type: "respond", id: r.id, accept: true })}>
                          친구 요청 수락
                        </button>
                      </>
                    ) : (
                      <>
                        <button type="button" onClick={() => act({ type: "withdraw", id: r.id })}>
                          요청 취소
                        </button>
                        <button type="button" onClick={() => setViewer(r.to, "받은 요청")}>
                          상대 시점 보기
                        </button>
                      </>
                    )}
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {tab === "초대" && (
        <div className="demo-tab">
          <h3>{name}의 가상 초대</h3>
          <p className="hint">수락 → 환경 확인 → 가상 연결을 순서대로 진행합니다. 실제 파일을 설치하거나 게임을 실행하지 않습니다.</p>
          <label className="check">
            <input type="checkbox" checked={failNext} onChange={(e) => setFailNext(e.target.checked)} />
            <span>다음 가상 연결에서 실패 상황 재현</span>
          </label>
          {invites.length === 0 ? (
            <p className="friends-empty">가상 초대가 없습니다. 친구를 수락한 뒤 가상 방을 열어 초대해 보세요.</p>
          ) : (
            <ul className="demo-rows">
              {invites.map((i) => {
                const toMe = i.to === viewer;
                const connection = record.connections.find((c) => c.invite === i.id && c.person === viewer);
                const differences = environmentDifferences(me.environment, i.environment);
                const hostReady = me.presence !== "offline" && record.profiles[i.from].presence === "hosting";
                const open = i.status === "pending" || i.status === "accepted";
                const live = connection?.phase === "negotiating" || connection?.phase === "connected";
                return (
                  <li key={i.id}>
                    <span>
                      {userName(i.from)} → {userName(i.to)} · {inviteStatusLabels[i.status]}
                    </span>
                    <span className="hint">
                      {environmentOf(i.environment).title} · 만료 {koreanTime(i.expires)}
                    </span>
                    {toMe && i.status === "accepted" && (
                      <>
                        {differences.map((d) => (
                          <span key={d}>{d}</span>
                        ))}
                        {differences.length > 0 ? (
                          <button type="button" onClick={() => act({ type: "environment", value: i.environment })}>
                            체험 환경 맞추기
                          </button>
                        ) : (
                          !hostReady && <span>나와 가상 방 주인이 접속 중이어야 합니다. 방 주인의 상태를 확인해 주세요.</span>
                        )}
                      </>
                    )}
                    {connection && <span>{phaseLabels[connection.phase]}</span>}
                    {connection?.phase === "negotiating" && <progress aria-label="가상 연결 협상" />}
                    <div className="friends-actions">
                      {toMe && i.status === "pending" && (
                        <>
                          <button type="button" onClick={() => act({ type: "respond-invite", id: i.id, accept: false })}>
                            초대 거절
                          </button>
                          <button type="button" className="primary" onClick={() => act({ type: "respond-invite", id: i.id, accept: true })}>
                            초대 수락
                          </button>
                        </>
                      )}
                      {toMe && i.status === "accepted" && (
                        <button
                          type="button"
                          className="primary"
                          disabled={connection?.phase === "negotiating" || differences.length > 0 || !hostReady}
                          onClick={() => act({ type: "join", id: i.id, fail: failNext })}
                        >
                          {connection?.phase === "failed" ? "가상 연결 다시 시도" : "참가 흐름 체험"}
                        </button>
                      )}
                      {live && (
                        <button type="button" onClick={() => act({ type: "leave", id: i.id })}>
                          가상 연결 나가기
                        </button>
                      )}
                      {open && i.from === viewer && (
                        <button type="button" onClick={() => act({ type: "cancel-invite", id: i.id })}>
                          초대 취소
                        </button>
                      )}
                      {open && (
                        <button type="button" onClick={() => act({ type: "expire-invite", id: i.id })}>
                          만료 상황 재현
                        </button>
                      )}
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
      {tab === "동작 기록" && (
        <div className="demo-tab">
          <h3>체험 동작 기록</h3>
          <p className="hint">이 PC의 가상 상태 변경 기록입니다. 실제 서버나 다른 사용자에게 전송하지 않습니다.</p>
          <ul className="demo-rows">
            {[...record.events].reverse().map((e) => (
              <li key={e.id}>
                <strong>{userName(e.actor)}</strong>
                <span>{e.message}</span>
                <time dateTime={new Date(e.at).toISOString()}>{koreanTime(e.at)}</time>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function DemoConfirm({ kind, name, close, run }: { kind: "reset" | "remove"; name: string; close: () => void; run: () => void }) {
  const [ticked, setTicked] = useState(false);
  return (
    <ReviewDialog title={kind === "reset" ? "친구 체험을 초기화할까요?" : "가상 친구를 삭제할까요?"} onClose={close}>
      <p>
        {kind === "reset"
          ? "이 PC의 친구 체험 기록만 새로 만듭니다. 실제 계정·인스턴스·월드·모드는 변경하지 않습니다."
          : `${name}와의 가상 친구 관계·대기 초대·가상 연결을 해제합니다.`}
      </p>
      <label className="check">
        <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
        <span>체험 기록 변경을 확인했습니다.</span>
      </label>
      <SurfaceActions>
        <button type="button" onClick={close}>
          취소
        </button>
        <button type="button" className="primary" disabled={!ticked} onClick={run}>
          확인 후 {kind === "reset" ? "초기화" : "친구 삭제"}
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}
