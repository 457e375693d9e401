// The view 서버: the user's dedicated servers, one of them in detail under its tabs, its
// console, and the sheet that creates a server.
import { Copy, LoaderCircle, Play, Plus, RotateCcw, Server, Square, Stethoscope, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { ActionSlot, ManagementSheet } from "../foundation/dialogs";
import { percentOf } from "../foundation/format";
import { useGuardedNavigation } from "../foundation/guard";
import { lazyScreen } from "../foundation/lazyScreen";
import { changesBlocked, isActiveServerState, type AppSnapshot } from "../foundation/types";
import {
  nearEnd,
  serverInstallJob,
  serverFailureSentence,
  serverJobCancellable,
  serverRecords,
  serverState,
  serverStateLabel,
  shownServer,
  type LocalServer,
  type ServerInput,
} from "../servers/servers";
import "../servers/servers.css";
import { StatusBanners } from "../foundation/StatusBanners";

const ServerCreateForm = lazyScreen(() => import("../servers/ServerCreateForm").then((m) => m.ServerCreateForm));
const ServerSettingsForm = lazyScreen(() => import("../servers/ServerSettingsForm").then((m) => m.ServerSettingsForm));
const ServerPlayersPanel = lazyScreen(() => import("../servers/ServerPlayersPanel").then((m) => m.ServerPlayersPanel));
const ServerConnectionPanel = lazyScreen(() =>
  import("../servers/ServerConnectionPanel").then((m) => m.ServerConnectionPanel),
);
const BackupPanel = lazyScreen(() => import("../backups/BackupPanel").then((m) => m.BackupPanel));

export const consolePollMs = 1000;

export const serverTabs = ["개요", "콘솔", "플레이어", "접속", "설정", "백업"] as const;
export type ServerTab = (typeof serverTabs)[number];

export interface ServersViewProps {
  snapshot: AppSnapshot;
  refreshSnapshot: () => Promise<unknown>;
  /** The root runs an action of its own. */
  rootBusy?: boolean;
  onDataBusy?: (busy: boolean) => void;
  /** Opens the problem diagnosis sheet for a server. */
  onDiagnose?: (server: LocalServer) => void;
  /** The location text for the top bar: the tab and the server, or "내 서버". */
  onLocation?: (text: string) => void;
  /** The shown server's id, "" with none. */
  onSelect?: (id: string) => void;
  /** A server whose settings were asked for; a new request comes with a new view. */
  request?: ServerRequest | null;
}

export interface ServerRequest {
  id: string;
  nonce: number;
}

export function serverLocation(tab: ServerTab, server: LocalServer | undefined): string {
  return server ? `${tab} / ${server.name}` : "내 서버";
}

const stopAskedText = "월드를 저장한 뒤 서버를 정상 종료합니다.";
const stopEndedText = "서버를 정상 종료했습니다.";

export function ServersView({
  snapshot,
  refreshSnapshot,
  rootBusy = false,
  onDataBusy,
  onDiagnose,
  onLocation,
  onSelect,
  request = null,
}: ServersViewProps) {
  const servers = serverRecords(snapshot);
  const [chosen, setChosen] = useState(() => request?.id ?? "");
  const [tab, setTab] = useState<ServerTab>(() => (request ? "설정" : "개요"));
  const [lines, setLines] = useState<string[]>([]);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  // The server whose stop the view asked for, until its state tells how the stop ended.
  const [stopAsked, setStopAsked] = useState("");
  const [busyFlag, setBusyFlag] = useState(false);
  const busyNow = useRef(false);
  const [creating, setCreating] = useState(false);
  const [slots, setSlots] = useState<{ actions: HTMLElement | null; primary: HTMLElement | null }>({ actions: null, primary: null });
  const go = useGuardedNavigation();
  const server = shownServer(servers, chosen);
  const state = server ? serverState(snapshot, server.id) : "stopped";
  const busy = busyFlag || rootBusy;
  const [command, setCommand] = useState("");
  const takesCommands = state === "starting" || state === "running";

  useEffect(() => {
    setSlots({ actions: document.getElementById("workspace-actions"), primary: document.getElementById("page-primary-actions") });
  }, []);

  const serverId = server?.id ?? "";
  // The create sheet is not about the shown server: the top bar names the sheet.
  const location = creating ? "서버 만들기" : serverLocation(tab, server);
  useEffect(() => {
    onLocation?.(location);
  }, [location, onLocation]);
  useEffect(
    () => () => {
      onLocation?.("");
    },
    [onLocation],
  );
  useEffect(() => {
    onSelect?.(serverId);
  }, [serverId, onSelect]);

  // The shown server's console, read again a second after each answer.
  useEffect(() => {
    setLines([]);
    if (!serverId || !inDesktopShell) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = () => {
      invokeCommand<string[]>("server_console", { id: serverId })
        .then((next) => alive && setLines(next))
        .catch((failure) => alive && setError(errorText(failure)))
        .finally(() => {
          if (alive) timer = setTimeout(poll, consolePollMs);
        });
    };
    poll();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [serverId]);

  const runServerAction = async (operation: () => Promise<unknown>, successText?: string): Promise<boolean> => {
    if (busyNow.current) return false;
    busyNow.current = true;
    setBusyFlag(true);
    setError("");
    setSuccess("");
    try {
      await operation();
      await refreshSnapshot();
      if (successText) setSuccess(successText);
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    } finally {
      busyNow.current = false;
      setBusyFlag(false);
    }
  };

  const choose = (id: string) =>
    go(() => {
      setChosen(id);
      setCommand("");
      setError("");
      setSuccess("");
      setStopAsked("");
    });

  const start = async (id: string) => {
    if (await runServerAction(() => invokeCommand("start_server", { id }))) setTab("콘솔");
  };
  const restart = async (id: string) => {
    if (await runServerAction(() => invokeCommand("restart_server", { id }), "월드를 저장하고 정상 종료한 뒤 다시 시작합니다.")) {
      setTab("콘솔");
    }
  };
  const stop = async (id: string) => {
    if (await runServerAction(() => invokeCommand("server_command", { id, command: "stop" }), stopAskedText)) setStopAsked(id);
  };
  // The promise of the stop is replaced by its outcome: a clean stop says so, a failed one leaves
  // the state and the console to tell.
  useEffect(() => {
    if (!stopAsked || stopAsked !== serverId || (state !== "stopped" && state !== "failed")) return;
    setStopAsked("");
    setSuccess((shown) => (shown !== stopAskedText ? shown : state === "stopped" ? stopEndedText : ""));
  }, [stopAsked, serverId, state]);
  const send = async (id: string) => {
    const text = command.trim();
    if (!text) return;
    if (await runServerAction(() => invokeCommand("server_command", { id, command: text }))) setCommand("");
  };

  const create = async (input: ServerInput) => {
    let made: LocalServer | null = null;
    const done = await runServerAction(async () => {
      made = await invokeCommand<LocalServer>("create_server", { input });
    }, "서버를 만들었습니다. ‘서버 시작’을 누르면 필요한 파일을 설치합니다.");
    if (done && made) {
      setChosen((made as LocalServer).id);
      setCreating(false);
    }
  };

  const createButton = (
    <button
      type="button"
      className="primary"
      disabled={!inDesktopShell || busy}
      onClick={() =>
        go(() => {
          setTab("개요");
          setCreating(true);
        })
      }
    >
      <Plus size={16} aria-hidden="true" /> 서버 만들기
    </button>
  );

  return (
    <div className="servers-view">
      {slots.primary && createPortal(createButton, slots.primary)}
      <section className="server-list-panel" aria-labelledby="server-list-heading">
        <h2 id="server-list-heading">
          내 서버 <span className="muted">{servers.length}</span>
        </h2>
        {servers.length === 0 ? (
          <p className="muted">서버를 만들면 이곳에서 시작하고 월드를 저장하며 종료할 수 있습니다.</p>
        ) : (
          <ul className="server-list plain-list">
            {servers.map((s) => (
              <li key={s.id}>
                <button
                  type="button"
                  className="server-list-entry"
                  aria-pressed={s.id === server?.id}
                  disabled={busy}
                  onClick={() => choose(s.id)}
                >
                  <strong>{s.name}</strong>
                  <span className="muted">
                    {s.version} · {s.offline_mode ? "오프라인 테스트" : "Microsoft 인증"}
                  </span>
                  <span className={`server-state state-${serverState(snapshot, s.id)}`}>
                    {serverStateLabel(serverState(snapshot, s.id))}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <p className="muted server-list-help">
          접속하는 게임의 버전도 서버와 같아야 합니다. 오프라인 테스트 프로필은 서로 다른 이름을 사용하세요.
        </p>
      </section>
      <section className="server-detail-panel" aria-labelledby="server-detail-heading">
        <StatusBanners error={error} success={success} />
        {!server ? (
          <div className="server-invitation">
            <Server size={32} aria-hidden="true" />
            <h2 id="server-detail-heading">첫 번째 서버를 만들어 보세요</h2>
            <p className="muted">게임을 종료해도 월드는 서버 폴더에 보관됩니다.</p>
          </div>
        ) : (
          <>
            <div className="server-detail-heading" role="status">
              <h2 id="server-detail-heading">{server.name}</h2>
              <span className={`server-state state-${state}`}>{serverStateLabel(state)}</span>
              <div className="server-run-actions">
                {isActiveServerState(state) ? (
                  <button type="button" className="secondary" disabled={busy || !takesCommands} onClick={() => void stop(server.id)}>
                    <Square size={16} aria-hidden="true" /> 저장 후 종료
                  </button>
                ) : (
                  <button type="button" className="primary" disabled={busy} onClick={() => void start(server.id)}>
                    <Play size={16} aria-hidden="true" /> 서버 시작
                  </button>
                )}
                {state === "running" && (
                  <button type="button" className="secondary" disabled={busy} onClick={() => void restart(server.id)}>
                    <RotateCcw size={16} aria-hidden="true" /> 저장 후 재시작
                  </button>
                )}
              </div>
            </div>
            <ServerFailure sentence={serverFailureSentence(snapshot.jobs, server.id, state)} />
            <InstallProgress
              snapshot={snapshot}
              serverId={server.id}
              onCancel={(job) => void runServerAction(() => invokeCommand("control_job", { id: job, action: "cancel" }))}
            />
            <div className="server-tabs-layout">
              <nav className="server-tabs" aria-label="서버 항목">
                {serverTabs.map((t) => (
                  <button
                    key={t}
                    type="button"
                    aria-current={t === tab ? "page" : undefined}
                    disabled={busy}
                    onClick={() => go(() => setTab(t))}
                  >
                    {t}
                  </button>
                ))}
              </nav>
              <div className="server-tab-content" key={server.id}>
                <ActionSlot slot={slots.actions}>
                  {tab === "개요" && (
                    <ServerOverview
                      server={server}
                      onDiagnose={() => onDiagnose?.(server)}
                      onCopy={(text) =>
                        void runServerAction(() => navigator.clipboard.writeText(text), "접속 주소를 복사했습니다.")
                      }
                    />
                  )}
                  {tab === "콘솔" && (
                    <ServerConsole
                      lines={lines}
                      command={command}
                      onCommand={setCommand}
                      enabled={takesCommands}
                      busy={busy}
                      onSend={() => void send(server.id)}
                    />
                  )}
                  {tab === "플레이어" && (
                    <ServerPlayersPanel
                      id={server.id}
                      running={state === "running"}
                      stopped={!isActiveServerState(state)}
                      blocked={busy}
                      onDataBusy={onDataBusy}
                    />
                  )}
                  {tab === "접속" && <ServerConnectionPanel id={server.id} />}
                  {tab === "설정" && (
                    <ServerSettingsForm id={server.id} blocked={isActiveServerState(state)} onSaved={refreshSnapshot} />
                  )}
                  {tab === "백업" && (
                    <BackupPanel
                      kind="server"
                      id={server.id}
                      blocked={changesBlocked(snapshot)}
                      onDataBusy={onDataBusy}
                      onRestored={() => void refreshSnapshot().catch(() => undefined)}
                    />
                  )}
                </ActionSlot>
              </div>
            </div>
          </>
        )}
      </section>
      {creating && (
        <ManagementSheet title="서버 만들기" context="서버" onClose={() => setCreating(false)}>
          <ServerCreateForm busy={busy} error={error} onClose={() => setCreating(false)} onSave={(input) => void create(input)} />
        </ManagementSheet>
      )}
    </div>
  );
}

function ServerFailure({ sentence }: { sentence: string }) {
  if (!sentence) return null;
  return (
    <p className="banner error server-failure" role="alert">
      {sentence}
    </p>
  );
}

function InstallProgress({
  snapshot,
  serverId,
  onCancel,
}: {
  snapshot: AppSnapshot;
  serverId: string;
  onCancel: (jobId: string) => void;
}) {
  const job = serverInstallJob(snapshot.jobs, serverId);
  if (!job) return null;
  const measured = job.phase === "downloads" && job.total > 0;
  return (
    <div className="server-install" role="status">
      <LoaderCircle size={16} className="spin" aria-hidden="true" />
      <span>{job.message}</span>
      <progress
        className="meter"
        aria-label="서버 설치 진행률"
        value={measured ? job.completed : undefined}
        max={measured ? job.total : undefined}
      />
      {measured && <span>{percentOf(job.completed, job.total)}%</span>}
      {serverJobCancellable(job) && (
        <button type="button" className="text-button danger" onClick={() => onCancel(job.id)}>
          <X size={14} aria-hidden="true" /> 준비 취소
        </button>
      )}
    </div>
  );
}

function ServerOverview({
  server,
  onCopy,
  onDiagnose,
}: {
  server: LocalServer;
  onCopy: (text: string) => void;
  onDiagnose: () => void;
}) {
  const address = `${server.bind_ip}:${server.port}`;
  return (
    <div className="server-overview">
      <div className="server-address">
        <span className="field-label">접속 주소</span>
        <code>{address}</code>
        <button type="button" className="secondary" onClick={() => onCopy(address)}>
          <Copy size={16} aria-hidden="true" /> 주소 복사
        </button>
      </div>
      <p className="muted">
        Minecraft → 멀티플레이 → 직접 연결에 주소를 붙여 넣으세요.{" "}
        {server.bind_ip === "127.0.0.1"
          ? "현재 이 PC에서만 접속할 수 있습니다."
          : "같은 사설 네트워크에 있는 PC에서 접속할 수 있습니다."}
      </p>
      <dl className="server-properties">
        <div>
          <dt>메모리</dt>
          <dd>{server.memory_mb} MiB</dd>
        </div>
        <div>
          <dt>최대 인원</dt>
          <dd>{server.max_players}명</dd>
        </div>
        <div>
          <dt>접속 방식</dt>
          <dd>{server.offline_mode ? "오프라인 LAN 테스트" : "Microsoft 계정 인증"}</dd>
        </div>
      </dl>
      <button type="button" className="secondary server-diagnose" onClick={onDiagnose}>
        <Stethoscope size={16} aria-hidden="true" /> 서버 문제 진단
      </button>
    </div>
  );
}

/** The console as the back end keeps it; it follows the end unless the user scrolled up. */
export function ServerConsole({
  lines,
  command,
  onCommand,
  enabled,
  busy,
  onSend,
}: {
  lines: string[];
  command: string;
  onCommand: (text: string) => void;
  /** The server takes commands in its present state. */
  enabled: boolean;
  busy: boolean;
  onSend: () => void;
}) {
  const log = useRef<HTMLPreElement>(null);
  const follow = useRef(true);
  // Before the paint, so no frame shows the new lines above a log that has not followed yet.
  useLayoutEffect(() => {
    const element = log.current;
    if (element && follow.current) element.scrollTop = element.scrollHeight;
  }, [lines]);
  return (
    <section className="server-console" aria-labelledby="server-console-heading">
      <h2 id="server-console-heading">서버 콘솔</h2>
      <pre
        ref={log}
        className={lines.length > 0 ? "server-console-log" : "server-console-log empty-console"}
        role="log"
        aria-label="서버 출력"
        tabIndex={0}
        onScroll={(event) => {
          follow.current = nearEnd(event.currentTarget);
        }}
      >
        {lines.length > 0 ? lines.join("\n") : "서버를 시작하면 설치와 월드 준비 결과가 이곳에 표시됩니다."}
      </pre>
      <form
        className="server-command"
        onSubmit={(event) => {
          event.preventDefault();
          if (command.trim() && enabled && !busy) onSend();
        }}
      >
        <input
          type="text"
          aria-label="서버 명령"
          placeholder="서버 명령 입력 (예: list, save-all)"
          maxLength={2048}
          disabled={!enabled}
          value={command}
          onChange={(e) => onCommand(e.target.value)}
        />
        <button type="submit" className="primary" disabled={busy || !command.trim() || !enabled}>
          보내기
        </button>
      </form>
    </section>
  );
}
