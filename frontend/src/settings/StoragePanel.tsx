// The settings tab 저장 공간: usage of the data folder, cleanup of what the launcher no longer
// needs, and moving the data folder with a verified copy.
import { CircleAlert, CircleCheck, FolderOpen, HardDrive, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, listenEvent } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatStorageBytes, percentOf } from "../foundation/format";
import { useUnsavedChanges } from "../foundation/guard";
import { CleanupPreview } from "./CleanupPreview";
import {
  cleanupBlocks,
  dialogTexts,
  groupNotes,
  previewPageSize,
  shownGroups,
  type CleanupItem,
  type CleanupKind,
  type CleanupSkipped,
  type DialogKind,
  type MigrationProgress,
  type StorageUsage,
} from "./storage";
import { StorageDetailsDialog } from "./StorageDetailsDialog";
import "./storage.css";

export type { CleanupItem, CleanupSkipped, StorageUsage } from "./storage";

export function PathBox({ path }: { path: string }) {
  return (
    <div className="path-box">
      <code title={path}>{path}</code>
      <details>
        <summary>전체 경로 보기</summary>
        <code className="path-full">{path}</code>
      </details>
    </div>
  );
}

function Bar({ label, value, max }: { label: string; value?: number; max?: number }) {
  return <progress className="meter" aria-label={label} value={value} max={max} />;
}

export interface StoragePanelProps {
  dataDir: string;
  blocked: boolean;
}

export function StoragePanel({ dataDir, blocked }: StoragePanelProps) {
  const [usage, setUsage] = useState<StorageUsage | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  // A folder that failed to open, or a place that could not be picked: not a failed read.
  const [actionError, setActionError] = useState("");
  const [success, setSuccess] = useState("");
  const [working, setWorking] = useState(false);
  const [dialog, setDialog] = useState<DialogKind | null>(null);
  const [target, setTarget] = useState("");
  const [progress, setProgress] = useState<MigrationProgress | null>(null);
  const [details, setDetails] = useState<{ id: string; label: string } | null>(null);
  const [items, setItems] = useState<CleanupItem[]>([]);
  const [skipped, setSkipped] = useState<CleanupSkipped[]>([]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [previewLoading, setPreviewLoading] = useState(false);
  const [shown, setShown] = useState(previewPageSize);
  const [previewRound, setPreviewRound] = useState(0);
  const alive = useRef(true);
  const readNumber = useRef(0);
  const running = useRef<Promise<StorageUsage> | null>(null);
  const dialogRef = useRef<DialogKind | null>(null);
  dialogRef.current = dialog;
  useUnsavedChanges(false, working);

  const readUsage = async () => {
    if (!inDesktopShell) return;
    const mine = ++readNumber.current;
    setLoading(true);
    setError("");
    // A read still running is shared, never started twice.
    if (!running.current) {
      const call = invokeCommand<StorageUsage>("storage_usage");
      running.current = call;
      call.finally(() => {
        if (running.current === call) running.current = null;
      }).catch(() => {});
    }
    try {
      const result = await running.current;
      if (alive.current && mine === readNumber.current) setUsage(result);
    } catch (failure) {
      if (alive.current && mine === readNumber.current) setError(errorText(failure));
    } finally {
      if (alive.current && mine === readNumber.current) setLoading(false);
    }
  };

  useEffect(() => {
    alive.current = true;
    void readUsage();
    if (!inDesktopShell) return () => void (alive.current = false);
    const subscription = listenEvent<MigrationProgress>("launcher:migration", (event) => {
      if (alive.current) setProgress(event.payload);
    });
    return () => {
      alive.current = false;
      subscription.then((unsubscribe) => unsubscribe()).catch(() => {});
    };
  }, []);

  // The preview of the open cleanup dialog, again for every refresh.
  useEffect(() => {
    if (dialog === null || dialog === "migrate") return;
    const kind = dialog;
    setItems([]);
    setSkipped([]);
    setSelected(new Set());
    setPreviewLoading(true);
    setShown(previewPageSize);
    setError("");
    invokeCommand<{ items: CleanupItem[]; skipped: CleanupSkipped[] }>("storage_cleanup_preview", { kind })
      .then((result) => {
        if (!alive.current || dialogRef.current !== kind) return;
        setItems(result.items);
        setSkipped(result.skipped);
        setSelected(new Set(result.items.map((i) => i.name)));
      })
      .catch((failure) => {
        if (alive.current && dialogRef.current === kind) setError(errorText(failure));
      })
      .finally(() => {
        if (alive.current && dialogRef.current === kind) setPreviewLoading(false);
      });
  }, [dialog, previewRound]);

  const closeDialog = () => {
    setDialog(null);
    setProgress(null);
    setError("");
  };

  const openCleanup = (kind: CleanupKind) => {
    setError("");
    setDialog(kind);
  };

  const runCommand = (action: () => Promise<unknown>) => {
    setActionError("");
    action().catch((failure) => {
      if (alive.current) setActionError(errorText(failure));
    });
  };

  const chooseTarget = () =>
    runCommand(async () => {
      const picked = await invokeCommand<string | null>("choose_storage_directory");
      if (!alive.current || !picked) return;
      setTarget(picked);
      setDialog("migrate");
    });

  const confirm = async () => {
    if (working || dialog === null) return;
    setWorking(true);
    setError("");
    setSuccess("");
    try {
      if (dialog === "migrate") {
        setProgress({ completed: 0, total: 0, message: "복사를 준비하고 있습니다." });
        // On success the back end starts the launcher again from the new place.
        await invokeCommand("migrate_storage", { target, confirmed: true });
      } else {
        const freed = await invokeCommand<number>("clean_storage", {
          kind: dialog,
          confirmed: true,
          selected: items.filter((i) => selected.has(i.name)),
        });
        if (!alive.current) return;
        setSuccess(`${formatStorageBytes(freed)}를 정리했습니다.`);
        setDialog(null);
        void readUsage();
      }
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setWorking(false);
    }
  };

  const cleanupDisabled = !inDesktopShell || blocked || working;
  const selectedItems = items.filter((i) => selected.has(i.name));
  const selectedBytes = selectedItems.reduce((sum, i) => sum + i.bytes, 0);
  const toggle = (name: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });

  const volume = usage?.volume;
  const volumeUsed = volume ? Math.max(0, volume.total - volume.available) : 0;

  return (
    <section className="storage-panel" aria-label="저장 공간 관리" aria-busy={loading}>
      <div className="storage-heading">
        <h2>저장 공간</h2>
        <button type="button" className="secondary" disabled={!inDesktopShell || loading || working} onClick={() => void readUsage()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} aria-hidden="true" />
          사용량 새로고침
        </button>
      </div>
      <p className="settings-help">월드·모드·설정을 보관하는 위치와 사용량을 관리하세요.</p>

      {dialog === null && error && (
        <div className="banner error" role="alert">
          <CircleAlert size={18} aria-hidden="true" />
          <span>
            {error}
            {usage && " 이전 분석 결과를 표시하고 있습니다."}
          </span>
          <button type="button" className="secondary" disabled={loading} onClick={() => void readUsage()}>
            사용량 다시 시도
          </button>
        </div>
      )}
      {dialog === null && actionError && (
        <p className="field-error storage-action-error" role="alert">
          {actionError}
        </p>
      )}
      {success && (
        <div className="banner success" role="status">
          <CircleCheck size={18} aria-hidden="true" />
          <span>{success}</span>
        </div>
      )}

      <div className="storage-block">
        <h3>게임 데이터 위치</h3>
        <PathBox path={dataDir || "데스크톱 앱에서 확인할 수 있습니다."} />
        <div className="storage-actions">
          <OpenFolderButton kind="root" label="폴더 열기" run={runCommand} />
          <button type="button" className="secondary" disabled={cleanupDisabled} onClick={chooseTarget}>
            <HardDrive size={16} aria-hidden="true" />
            저장 위치 변경
          </button>
        </div>
        {blocked && <p className="settings-help">게임·서버·다운로드가 끝나면 임시 파일 정리와 저장 위치 이전을 사용할 수 있습니다.</p>}
      </div>

      {loading && (
        <div className="storage-loading" role="status">
          <p>폴더 사용량을 계산하고 있습니다… 파일이 많으면 시간이 걸릴 수 있습니다.</p>
          <Bar label="저장 공간 분석 진행률" />
        </div>
      )}

      {usage && (
        <>
          <dl className="storage-figures">
            <div>
              <dt>Varuno 저장소 사용량</dt>
              <dd>{formatStorageBytes(usage.total)}</dd>
            </div>
            <div>
              <dt>현재 드라이브 여유 공간</dt>
              <dd>{formatStorageBytes(usage.free)}</dd>
            </div>
          </dl>
          {volume ? (
            <div className="storage-block storage-volume">
              <h3>현재 드라이브</h3>
              <dl className="storage-figures">
                <div>
                  <dt>전체 용량</dt>
                  <dd>{formatStorageBytes(volume.total)}</dd>
                </div>
                <div>
                  <dt>드라이브 사용량</dt>
                  <dd>{formatStorageBytes(volumeUsed)}</dd>
                </div>
                <div>
                  <dt>남은 용량</dt>
                  <dd>{formatStorageBytes(volume.available)}</dd>
                </div>
              </dl>
              <Bar label="드라이브 사용률" value={volumeUsed} max={volume.total > 0 ? volume.total : 1} />
              <p className="settings-help">드라이브 사용량은 다른 프로그램과 파일도 포함합니다. 위 런처 저장소 용량과 구분하세요.</p>
            </div>
          ) : (
            <p className="settings-help">드라이브 전체 용량 정보를 확인하지 못했습니다.</p>
          )}
          <div className="storage-block">
            <h3>분류별 사용량</h3>
            <p className="settings-help">
              파일의 논리 크기입니다. 1024단위 KiB·MiB·GiB를 사용합니다. 압축·하드링크의 실제 디스크 할당량과 다를 수 있습니다.
            </p>
            <ul className="storage-groups plain-list">
              {shownGroups(usage.groups).map((group) => (
                <li key={group.id}>
                  <span className="storage-group-label">{group.label}</span>
                  <span className="storage-group-size">{formatStorageBytes(group.bytes)}</span>
                  <Bar label={`${group.label} 사용량`} value={group.bytes} max={usage.total > 0 ? usage.total : 1} />
                  <span className="muted storage-group-note">{groupNotes[group.id] ?? "자동 정리 대상 아님"}</span>
                  <button type="button" className="text-button" onClick={() => setDetails({ id: group.id, label: group.label })}>
                    세부 사용량 · {group.label}
                  </button>
                </li>
              ))}
            </ul>
          </div>
          {usage.external.length > 0 && (
            <div className="storage-block">
              <h3>외부 통합·공유 환경</h3>
              <ul className="storage-external plain-list">
                {usage.external.map((e) => (
                  <li key={e.path}>
                    <PathBox path={e.path} />
                    <span>{formatStorageBytes(e.bytes)}</span>
                  </li>
                ))}
              </ul>
              <p className="settings-help">
                공식 .minecraft 등 외부 환경은 기존 위치를 유지합니다. 공유 연결의 데이터는 원본에서 한 번만 계산합니다.
              </p>
            </div>
          )}
          {usage.skipped > 0 && (
            <p className="settings-help">
              공유 연결 또는 읽을 수 없는 항목 {usage.skipped}개는 중복 집계 방지를 위해 제외했습니다.
            </p>
          )}
        </>
      )}

      <div className="storage-cleanups">
        {cleanupBlocks.map((block) => (
          <div className="storage-block" key={block.kind}>
            <h3 tabIndex={-1} data-setting={block.setting}>
              {block.heading}
            </h3>
            <p className="settings-help">{block.text}</p>
            <div className="storage-actions">
              {block.kind === "trash" && <OpenFolderButton kind="trash" label="보관 폴더" run={runCommand} />}
              <button
                type="button"
                className={block.kind === "trash" ? "danger" : "secondary"}
                disabled={cleanupDisabled}
                onClick={() => openCleanup(block.kind)}
              >
                {block.button}
              </button>
            </div>
          </div>
        ))}
      </div>

      {dialog !== null && (
        <ReviewDialog title={dialogTexts[dialog].title} onClose={closeDialog} busy={working}>
          <p>{dialogTexts[dialog].text}</p>
          {dialog === "migrate" ? (
            <>
              <PathBox path={target} />
              <p className="settings-help">
                기존 위치의 원본과 공식 .minecraft 등 외부 환경은 보존합니다. 새 위치는 기존 폴더와 겹치지 않아야 하며, 충분한
                여유 공간이 필요합니다.
              </p>
            </>
          ) : (
            <CleanupPreview
              items={items}
              skipped={skipped}
              selected={selected}
              selectedCount={selectedItems.length}
              selectedBytes={selectedBytes}
              loading={previewLoading}
              working={working}
              shown={shown}
              onToggle={toggle}
              onAll={() => setSelected(new Set(items.map((i) => i.name)))}
              onNone={() => setSelected(new Set())}
              onMore={() => setShown((n) => n + previewPageSize)}
              onRefresh={() => setPreviewRound((n) => n + 1)}
            />
          )}
          {error && (
            <p className="field-error" role="alert">
              {error}
            </p>
          )}
          {progress && (
            <div className="migration-progress progress-box" role="status">
              <p>{progress.message}</p>
              <Bar
                label="저장 위치 이전 진행률"
                value={progress.total > 0 ? progress.completed : undefined}
                max={progress.total > 0 ? progress.total : undefined}
              />
              {progress.total > 0 && (
                <p className="muted">
                  {percentOf(progress.completed, progress.total)}% · {formatStorageBytes(progress.completed)} /{" "}
                  {formatStorageBytes(progress.total)}
                </p>
              )}
            </div>
          )}
          <SurfaceActions>
            <button type="button" className="secondary" disabled={working} onClick={closeDialog}>
              취소
            </button>
            <button
              type="button"
              className={dialog === "trash" ? "danger" : "primary"}
              disabled={working || (dialog !== "migrate" && (previewLoading || selectedItems.length === 0))}
              onClick={() => void confirm()}
            >
              {working
                ? "처리 중…"
                : dialog === "migrate"
                  ? "복사·검증 후 런처 다시 열기"
                  : dialog === "trash"
                    ? "영구 삭제 확인"
                    : "정리 확인"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
      {details && <StorageDetailsDialog group={details} onClose={() => setDetails(null)} />}
    </section>
  );
}

function OpenFolderButton({ kind, label, run }: { kind: string; label: string; run: (action: () => Promise<unknown>) => void }) {
  return (
    <button
      type="button"
      className="secondary"
      disabled={!inDesktopShell}
      onClick={() => run(() => invokeCommand("open_storage_folder", { kind }))}
    >
      <FolderOpen size={16} aria-hidden="true" />
      {label}
    </button>
  );
}
