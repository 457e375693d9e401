// The top bar's quick-action search 브이점프 with its search aliases, and the screen-share
// mode that replaces the window with a reduced screen.
import { Search, Shield, Zap } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { inDesktopShell, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { ClearSearchButton } from "../foundation/controls";
import { loaderLabel } from "../foundation/format";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import "./quickActions.css";
import type { Instance } from "../foundation/types";
import {
  instanceActionLimit,
  quickResults,
  readAlias,
  storeAlias,
  type AliasKind,
  type FeatureJump,
  type QuickServer,
} from "./quickActions";

type QuickInstance = Instance & { version?: string; loader?: string };

export interface QuickActionPaletteProps {
  instances: QuickInstance[];
  servers: QuickServer[];
  onJump: (jump: FeatureJump) => void;
  /** Opens a server's settings. */
  onServer: (id: string) => void;
  onChoose: (instance: QuickInstance, action: string) => void;
}

function typing(event: React.KeyboardEvent): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

export function QuickActionPalette({ instances, servers, onJump, onServer, onChoose }: QuickActionPaletteProps) {
  const [open, setOpen] = useState(false);
  const [aliases, setAliases] = useState(false);
  const [search, setSearch] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  const show = useCallback(() => {
    setSearch("");
    setOpen(true);
    requestAnimationFrame(() => field.current?.focus());
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "k") return;
      if (event.repeat || event.isComposing || document.querySelector("dialog[open]")) return;
      event.preventDefault();
      show();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [show]);

  const results = open ? quickResults(search, instances, servers) : null;
  const buttons = () => Array.from(list.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? []);
  const onKey = (event: React.KeyboardEvent) => {
    if (typing(event) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const items: HTMLElement[] = [field.current!, ...buttons()];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === "Enter" && event.target === field.current) {
      if (search.trim() !== "" && !event.repeat) {
        event.preventDefault();
        buttons()[0]?.click();
      }
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const next = event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]?.focus();
  };

  return (
    <>
      <button
        type="button"
        className="quick-action-trigger"
        aria-label="빠른 작업"
        aria-keyshortcuts="Control+k"
        title="브이점프 · 빠른 작업 · Ctrl+K"
        onClick={show}
      >
        <Zap size={16} aria-hidden="true" />
        <span className="trigger-text">빠른 작업</span>
        <kbd className="key-hint">Ctrl + K</kbd>
      </button>
      {open && results && (
        <ReviewDialog title="빠른 작업" onClose={() => setOpen(false)}>
          <div className="quick-palette" onKeyDown={onKey}>
            <label className="quick-search">
              <span>
                <strong>브이점프</strong> · 인스턴스·서버·기능 이름으로 찾기
              </span>
              <span className="quick-search-field">
                <Search size={16} aria-hidden="true" />
                <input
                  ref={field}
                  type="search"
                  placeholder="예: 하늘 백업, 1.21 RAM, 브이팔레트"
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
                <ClearSearchButton
                  value={search}
                  onClear={() => setSearch("")}
                />
              </span>
            </label>
            <div className="quick-summary">
              <span role="status">
                {results.count}개 작업
                {results.actionCount > instanceActionLimit && " · 인스턴스 작업은 처음 80개만 표시합니다."}
              </span>
              <span className="muted">↑ ↓ 이동 · Enter 선택 · Esc 닫기</span>
              {instances.length + servers.length > 0 && (
                <button
                  type="button"
                  className="text-button"
                  onClick={() => {
                    setOpen(false);
                    setAliases(true);
                  }}
                >
                  검색 별칭 관리
                </button>
              )}
            </div>
            <div className="quick-results" ref={list}>
              {results.jumps.map((j) => (
                <button
                  key={j.id}
                  type="button"
                  className="quick-result"
                  disabled={j.unavailable !== undefined}
                  onClick={() => {
                    setOpen(false);
                    onJump(j);
                  }}
                >
                  <strong>{j.name}</strong>
                  <span>{j.description}</span>
                  {j.unavailable && <small className="muted">{j.unavailable}</small>}
                </button>
              ))}
              {results.servers.map(({ server, alias }) => (
                <button
                  key={`server:${server.id}`}
                  type="button"
                  className="quick-result"
                  onClick={() => {
                    setOpen(false);
                    onServer(server.id);
                  }}
                >
                  <strong>서버 설정</strong>
                  <span>{server.name}</span>
                  {alias && <small className="muted">{alias}</small>}
                </button>
              ))}
              {results.actions.map(({ instance, action, alias }) => (
                <button
                  key={`${instance.id}:${action.word}`}
                  type="button"
                  className="quick-result"
                  onClick={() => {
                    setOpen(false);
                    onChoose(instance, action.word);
                  }}
                >
                  <strong>{action.label}</strong>
                  <span>{instance.name}</span>
                  <small className="muted">
                    {alias && `${alias} · `}
                    {instance.version} · {loaderLabel(instance.loader ?? "")}
                  </small>
                </button>
              ))}
              {results.count === 0 && <p className="muted">일치하는 작업이 없습니다. 이름이나 검색어를 줄여 보세요.</p>}
            </div>
            <p className="muted">화면만 엽니다. 설정 저장, 설치, 복원, 초대와 게임 실행은 직접 선택하세요.</p>
          </div>
        </ReviewDialog>
      )}
      {aliases && (
        <SearchAliasDialog
          instances={instances}
          servers={servers}
          onClose={() => {
            setAliases(false);
            show();
          }}
        />
      )}
    </>
  );
}

export function SearchAliasDialog({
  instances,
  servers,
  onClose,
}: {
  instances: QuickInstance[];
  servers: QuickServer[];
  onClose: () => void;
}) {
  const targets: { kind: AliasKind; id: string; label: string }[] = [
    ...instances.map((i) => ({ kind: "instance" as const, id: i.id, label: `인스턴스 · ${i.name}` })),
    ...servers.map((s) => ({ kind: "server" as const, id: s.id, label: `서버 · ${s.name}` })),
  ];
  const first = targets[0];
  const [target, setTarget] = useState(first ? `${first.kind}:${first.id}` : "");
  const [text, setText] = useState(() => (first ? readAlias(first.kind, first.id) : ""));
  const [error, setError] = useState("");
  const chosen = targets.find((t) => `${t.kind}:${t.id}` === target);
  return (
    <ReviewDialog title="검색 별칭" onClose={onClose}>
      <p className="muted">Ctrl+K에서만 사용하는 이름입니다. 실제 이름이나 서버 주소는 바뀌지 않습니다.</p>
      <label className="field">
        <span className="field-label">대상</span>
        <select
          value={target}
          onChange={(e) => {
            setTarget(e.target.value);
            const next = targets.find((t) => `${t.kind}:${t.id}` === e.target.value);
            setText(next ? readAlias(next.kind, next.id) : "");
          }}
        >
          {targets.map((t) => (
            <option key={`${t.kind}:${t.id}`} value={`${t.kind}:${t.id}`}>
              {t.label}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">별칭</span>
        <input type="text" maxLength={48} placeholder="예: 야생, 친구섭" value={text} onChange={(e) => setText(e.target.value)} />
      </label>
      <p className="muted">빈칸으로 저장하면 별칭이 삭제됩니다.</p>
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      <SurfaceActions>
        <button
          type="button"
          className="primary"
          disabled={!chosen}
          onClick={() => {
            if (chosen && storeAlias(chosen.kind, chosen.id, text)) onClose();
            else setError("별칭을 저장하지 못했습니다. 이 기기의 저장 공간을 확인해 주세요.");
          }}
        >
          별칭 저장
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}

// ---- screen-share mode -----------------------------------------------------------------

export const screenShareKey = "varuno.screen-share";

function readShareMode(): boolean {
  try {
    return window.localStorage.getItem(screenShareKey) !== null;
  } catch {
    return true;
  }
}

export function useScreenShareMode() {
  const [on, setOn] = useState(readShareMode);
  const [saveFailed, setSaveFailed] = useState(false);
  const [trayFailed, setTrayFailed] = useState(false);

  // The tray's screenshot copy is blocked while sharing (the Linux build has no tray menu).
  useEffect(() => {
    if (!inDesktopShell || isLinuxBuild) return;
    invokeCommand("allow_tray_screenshots", { enabled: !on }).then(
      () => setTrayFailed(false),
      () => setTrayFailed(true),
    );
  }, [on]);

  const change = useCallback((next: boolean) => {
    try {
      if (next) window.localStorage.setItem(screenShareKey, "on");
      else window.localStorage.removeItem(screenShareKey);
      setSaveFailed(false);
    } catch {
      setSaveFailed(true);
    }
    setOn(next);
  }, []);

  return { on, change, saveFailed, trayFailed };
}

export interface ScreenShareViewProps {
  onExit: () => void;
  onPlay: () => void;
  ready: boolean;
  running: boolean;
  pending: boolean;
  failed: boolean;
  attention: boolean;
  saveFailed: boolean;
  trayFailed: boolean;
}

export function ScreenShareView(props: ScreenShareViewProps) {
  const { ready, running, pending, failed, attention } = props;
  const [asking, setAsking] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus(), []);
  const text = running ? "게임 실행 중" : pending ? "실행 준비 중…" : "선택한 게임 플레이";
  const checkLater = (!pending && !running && attention) || failed || !ready;
  return (
    <main id="content" className="share-mode" tabIndex={-1}>
      <header className="share-header">
        <img src="/brand-mark.svg" width={32} height={32} alt="" />
        <span className="brand-word">Varuno</span>
        <button type="button" className="secondary" onClick={() => setAsking(true)}>
          공유 모드 끄기
        </button>
      </header>
      <img className="share-art" src="/version-art/default.svg" alt="" />
      <h1 ref={heading} tabIndex={-1}>
        <Shield size={26} aria-hidden="true" /> 화면 공유 모드
      </h1>
      <p>계정, 서버 주소, 좌표, 경로, 사진과 알림을 숨겼습니다. 선택해 둔 인스턴스로 플레이할 수 있어요.</p>
      <div className="share-play">
        <button type="button" className="primary library-play" disabled={!ready || pending || running || attention} onClick={props.onPlay}>
          {text}
        </button>
        {checkLater && <span role="status">화면 공유를 마친 후 일반 화면에서 계정과 실행 상태를 확인하세요.</span>}
      </div>
      <p className="muted">런처 창만 보호합니다. 게임 화면, 원본 스크린샷과 다른 창은 가리지 않습니다.</p>
      {props.saveFailed && (
        <p role="alert" className="field-error">
          이 설정을 저장하지 못했습니다. 런처 재시작 후 공유 전에 다시 확인하세요.
        </p>
      )}
      {props.trayFailed && (
        <p role="alert" className="field-error">
          트레이 복사 차단을 확인하지 못했습니다. 트레이에서 스크린샷을 복사하지 마세요.
        </p>
      )}
      {asking && (
        <ReviewDialog title="일반 화면으로 돌아갈까요?" onClose={() => setAsking(false)}>
          <p>계정 정보와 알림이 다시 보입니다. 방송이나 화면 공유를 먼저 중지하세요.</p>
          <SurfaceActions>
            <button type="button" className="secondary" onClick={() => setAsking(false)}>
              계속 숨기기
            </button>
            <button type="button" className="primary" onClick={props.onExit}>
              일반 화면으로 돌아가기
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </main>
  );
}
