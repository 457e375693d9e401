// The backups of one instance or server: make one, restore one (after a protection copy of the
// current state), move one to the archive, the automatic snapshot policy and, for an instance,
// each backup's mods against the current ones.
import { Archive, ArchiveRestore, DatabaseBackup, FolderOpen, RefreshCw, RotateCcw } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText, inDesktopShell, invokeCommand, listenEvent } from "../foundation/bridge";
import { IconButton } from "../foundation/controls";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { ProgressBox } from "./ProgressBox";
import { useUnsavedChanges } from "../foundation/guard";
import { AutomaticBackupSection } from "./AutomaticBackupSection";
import { BackupModsComparison } from "./BackupModsComparison";
import { StatusBanners } from "../foundation/StatusBanners";
import {
  backupDate,
  backupDetails,
  backupLabel,
  filterBackups,
  type BackupKind,
  type BackupProgress,
  type BackupSummary,
  type BackupTypeFilter,
} from "./backups";
import "./backups.css";

export interface BackupPanelProps {
  kind: BackupKind;
  id: string;
  blocked: boolean;
  unsupported?: boolean;
  onRestored: () => void;
  onDataBusy?: (busy: boolean) => void;
}

type Confirmation = { action: "restore" | "remove"; entry: BackupSummary };

const confirmTexts = {
  restore: {
    title: "백업 복원 확인",
    question: "이 백업으로 되돌릴까요?",
    help: "현재 월드·모드·설정이 선택한 백업의 상태로 변경됩니다. 먼저 현재 환경을 자동 보호 백업에 저장합니다. 다른 인스턴스가 공유 중인 원본의 복원은 차단됩니다.",
    consent: "현재 환경 변경과 복원 전 자동 보호 백업을 확인했습니다.",
    button: "확인 후 복원",
    success: "복원을 완료했습니다. 이전 환경은 자동 보호 백업에 보관했습니다.",
  },
  remove: {
    title: "백업 보관 확인",
    question: "이 백업을 보관함으로 옮길까요?",
    help: "목록에서 제거되며, 데이터는 저장 공간의 보관함에 남습니다. 영구 삭제는 저장 공간에서 따로 확인합니다.",
    consent: "이 백업의 보관 이동을 확인했습니다.",
    button: "확인 후 보관 이동",
    success: "백업을 보관함으로 옮겼습니다.",
  },
} as const;

export function BackupPanel({ kind, id, blocked, unsupported = false, onRestored, onDataBusy }: BackupPanelProps) {
  const [entries, setEntries] = useState<BackupSummary[]>([]);
  const [loading, setLoading] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [progress, setProgress] = useState<BackupProgress | null>(null);
  const [description, setDescription] = useState("");
  const [search, setSearch] = useState("");
  const [type, setType] = useState<BackupTypeFilter>("all");
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [consent, setConsent] = useState(false);
  const [offlineConsent, setOfflineConsent] = useState(false);
  const alive = useRef(true);
  const runningNow = useRef(false);
  const latest = useRef({ onRestored, onDataBusy });
  latest.current = { onRestored, onDataBusy };
  useUnsavedChanges(false, running);

  const loadList = async () => {
    if (!inDesktopShell) return;
    setLoading(true);
    try {
      const list = await invokeCommand<BackupSummary[]>("list_backups", { kind, id });
      if (alive.current) setEntries(list);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setLoading(false);
    }
  };

  useEffect(() => {
    alive.current = true;
    void loadList();
    const subscription = listenEvent<BackupProgress>("launcher:backup", (event) => {
      if (alive.current && event.payload?.kind === kind && event.payload?.id === id) setProgress(event.payload);
    });
    return () => {
      alive.current = false;
      subscription.then((unsubscribe) => unsubscribe()).catch(() => {});
    };
  }, [kind, id]);

  const runBackupAction = async (command: () => Promise<unknown>, successText: string, restore: boolean) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    latest.current.onDataBusy?.(true);
    setError("");
    setSuccess("");
    setProgress(null);
    let restored = false;
    try {
      await command();
      if (!alive.current) return;
      setConfirmation(null);
      setDescription("");
      await loadList();
      if (alive.current) setSuccess(successText);
      restored = restore;
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      runningNow.current = false;
      if (alive.current) setRunning(false);
      latest.current.onDataBusy?.(false);
    }
    if (restored) latest.current.onRestored();
  };

  const create = () =>
    runBackupAction(
      () => invokeCommand("create_backup", { kind, id, description }),
      "백업을 만들고 파일 무결성을 확인했습니다.",
      false,
    );

  const confirm = () => {
    if (!confirmation) return;
    const backupId = confirmation.entry.id;
    if (confirmation.action === "restore") {
      void runBackupAction(
        () => invokeCommand("restore_backup", { kind, id, backupId, confirmed: consent, offlineAccepted: offlineConsent }),
        confirmTexts.restore.success,
        true,
      );
    } else {
      void runBackupAction(
        () => invokeCommand("remove_backup", { kind, id, backupId, confirmed: consent }),
        confirmTexts.remove.success,
        false,
      );
    }
  };

  const openConfirmation = (action: Confirmation["action"], entry: BackupSummary) => {
    setConsent(false);
    setOfflineConsent(false);
    setError("");
    setConfirmation({ action, entry });
  };

  const openFolder = async () => {
    try {
      await invokeCommand("open_backups_folder");
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
  };

  const shown = filterBackups(entries, search, type);
  const filtering = search.trim() !== "" || type !== "all";
  const needsOffline = confirmation?.action === "restore" && kind === "server" && confirmation.entry.offline_mode === true;
  const texts = confirmation ? confirmTexts[confirmation.action] : null;
  const createDisabled = !inDesktopShell || running || blocked || unsupported;

  return (
    <section className="backup-panel" aria-labelledby="backup-panel-heading">
      <div className="backup-heading">
        <div>
          <h2 id="backup-panel-heading">
            <DatabaseBackup size={20} aria-hidden="true" /> 백업과 복원
          </h2>
          <p className="muted">월드·모드·설정을 이 PC에 보관합니다. 복원 전 현재 환경도 자동 백업합니다.</p>
        </div>
        <button type="button" className="secondary" disabled={running || loading || !inDesktopShell} onClick={() => void loadList()}>
          <RefreshCw size={16} aria-hidden="true" /> 목록 새로고침
        </button>
      </div>
      {unsupported && (
        <div className="banner info" role="status">
          <span>
            통합·공유 환경은 원본 보호를 위해 이 기능으로 백업하거나 덮어쓰지 않습니다. 분리 환경에서 사용할 수 있습니다.
          </span>
        </div>
      )}
      {blocked && <p className="muted">게임·서버·다운로드가 모두 끝나면 백업과 복원을 사용할 수 있습니다.</p>}
      <StatusBanners error={error} success={success} />
      {running && <ProgressBox progress={progress} />}
      <AutomaticBackupSection
        kind={kind}
        id={id}
        blocked={running || blocked}
        unsupported={unsupported}
        onCompleted={() => void loadList()}
      />
      <form
        className="backup-create"
        onSubmit={(event) => {
          event.preventDefault();
          if (!createDisabled) void create();
        }}
      >
        <label className="field">
          <span className="field-label">백업 설명</span>
          <input
            type="text"
            value={description}
            maxLength={160}
            placeholder="예: 모드를 바꾸기 전"
            disabled={running || unsupported}
            onChange={(event) => setDescription(event.target.value)}
          />
        </label>
        <button type="submit" className="primary" disabled={createDisabled}>
          <Archive size={16} aria-hidden="true" /> 백업 만들기
        </button>
      </form>
      {entries.length > 0 && (
        <div className="backup-filters">
          <label className="field">
            <span className="field-label">백업 검색</span>
            <input type="text" value={search} placeholder="백업 설명으로 찾기" onChange={(event) => setSearch(event.target.value)} />
          </label>
          <label className="field">
            <span className="field-label">백업 유형</span>
            <select value={type} onChange={(event) => setType(event.target.value as BackupTypeFilter)}>
              <option value="all">전체 백업</option>
              <option value="automatic">자동 스냅샷</option>
              <option value="other">그 외 백업</option>
            </select>
          </label>
          <button
            type="button"
            className="secondary"
            disabled={search === "" && type === "all"}
            onClick={() => {
              setSearch("");
              setType("all");
            }}
          >
            필터 초기화
          </button>
        </div>
      )}
      {filtering && entries.length > 0 && (
        <p role="status" className="muted">
          {shown.length === 0
            ? "조건에 맞는 백업이 없습니다. 검색어나 유형을 바꿔 보세요."
            : `전체 ${entries.length}개 중 ${shown.length}개 표시`}
        </p>
      )}
      {loading ? (
        <p role="status" className="muted">
          백업 목록을 불러오는 중…
        </p>
      ) : entries.length === 0 ? (
        <p className="backup-empty muted">아직 만든 백업이 없습니다. 중요한 변경 전에 현재 환경을 보관하세요.</p>
      ) : (
        <ul className="backup-list plain-list roomy">
          {shown.map((entry) => (
            <li key={entry.id} className="backup-entry">
              <div className="backup-entry-text">
                <strong>{backupLabel(entry)}</strong>
                <span>{backupDate(entry)}</span>
                <span className="muted">{backupDetails(entry)}</span>
              </div>
              <div className="backup-entry-actions">
                <button
                  type="button"
                  className="secondary"
                  disabled={running || blocked || unsupported}
                  onClick={() => openConfirmation("restore", entry)}
                >
                  <RotateCcw size={16} aria-hidden="true" /> 복원
                </button>
                <IconButton
                  label={`${backupLabel(entry)} 보관 이동`}
                  disabled={running || blocked}
                  onClick={() => openConfirmation("remove", entry)}
                >
                  <ArchiveRestore size={16} aria-hidden="true" />
                </IconButton>
              </div>
              {kind === "instance" && !unsupported && (
                <BackupModsComparison instanceId={id} backupId={entry.id} disabled={!inDesktopShell || running || blocked} />
              )}
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="text-button backup-folder" disabled={!inDesktopShell || running} onClick={() => void openFolder()}>
        <FolderOpen size={16} aria-hidden="true" /> 백업 폴더 열기
      </button>
      {confirmation && texts && (
        <ReviewDialog title={texts.title} onClose={() => setConfirmation(null)} busy={running}>
          <ConfirmationBody
            question={texts.question}
            line={`${backupLabel(confirmation.entry)} · ${backupDate(confirmation.entry)}`}
            help={texts.help}
            error={error}
          >
            <label className="check-field">
              <input type="checkbox" checked={consent} disabled={running} onChange={(event) => setConsent(event.target.checked)} />
              {texts.consent}
            </label>
            {needsOffline && (
              <label className="check-field">
                <input
                  type="checkbox"
                  checked={offlineConsent}
                  disabled={running}
                  onChange={(event) => setOfflineConsent(event.target.checked)}
                />
                Microsoft 인증이 없는 오프라인 LAN 테스트 설정 복원에 동의합니다.
              </label>
            )}
          </ConfirmationBody>
          {running && <ProgressBox progress={progress} />}
          <SurfaceActions>
            <button type="button" className="secondary" disabled={running} onClick={() => setConfirmation(null)}>
              취소
            </button>
            <button
              type="button"
              className="primary"
              disabled={!consent || running || blocked || (needsOffline && !offlineConsent)}
              onClick={confirm}
            >
              {texts.button}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </section>
  );
}

interface ConfirmationBodyProps {
  question: string;
  line: string;
  help: string;
  error: string;
  children: ReactNode;
}

/** The confirmation's text and consent boxes; it comes into view with its first box focused. */
function ConfirmationBody({ question, line, help, error, children }: ConfirmationBodyProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      ref.current?.scrollIntoView?.({ block: "nearest" });
      ref.current?.querySelector<HTMLInputElement>('input[type="checkbox"]')?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <div className="backup-confirmation" ref={ref}>
      <p>
        <strong>{question}</strong>
      </p>
      <p>{line}</p>
      <p className="muted">{help}</p>
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {children}
    </div>
  );
}
