// "기존 Minecraft 가져오기": one installation of the official launcher copied into a new,
// independent instance in three steps: choose it from a scan, review the back end's plan, then
// follow the copy job until it ends.
import { CircleAlert, FolderOpen, RefreshCw, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { EmptyState } from "../foundation/controls";
import { ManagementSheet, SurfaceActions } from "../foundation/dialogs";
import { useGuardedNavigation, useUnsavedChanges } from "../foundation/guard";
import type { AppSnapshot, Instance, Job } from "../foundation/types";
import {
  canImport,
  clipName,
  copyProgress,
  currentStep,
  importSteps,
  jobOutcome,
  missingInstanceMessage,
  nameLimit,
  reviewRows,
  type ImportPlan,
  type OfficialScan,
} from "./officialImport";
import "./officialImport.css";

const pollInterval = 500;
const checkingText = "설치 구성과 파일을 확인하는 중…";
const introText =
  "공식 런처에서 사용하던 버전과 설치 구성을 Varuno의 독립 인스턴스로 가져옵니다. 계정은 Varuno에서 선택한 계정을 사용합니다.";

function Warning({ text }: { text: string }) {
  return (
    <div className="banner warning" role="status">
      <TriangleAlert size={18} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

function ErrorBanner({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="banner error" role="alert">
      <CircleAlert size={18} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

export interface OfficialImportSheetProps {
  onClose: () => void;
  onImported: (instance: Instance) => void;
}

export function OfficialImportSheet({ onClose, onImported }: OfficialImportSheetProps) {
  const go = useGuardedNavigation();
  const [scan, setScan] = useState<OfficialScan | null>(null);
  const [choice, setChoice] = useState("");
  const [name, setName] = useState("");
  const [settings, setSettings] = useState(false);
  const [worlds, setWorlds] = useState(false);
  const [plan, setPlan] = useState<ImportPlan | null>(null);
  const [confirmed, setConfirmed] = useState(false);
  const [gameClosed, setGameClosed] = useState(false);
  const [jobId, setJobId] = useState("");
  const [job, setJob] = useState<Job | undefined>(undefined);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const [checkError, setCheckError] = useState("");
  const [cancelling, setCancelling] = useState(false);
  const [finished, setFinished] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const onImportedRef = useRef(onImported);
  onImportedRef.current = onImported;

  useUnsavedChanges(choice !== "" && jobId === "" && !finished, running || jobId !== "");

  const runScan = async (choose: boolean) => {
    setRunning(true);
    setError("");
    try {
      const found = await invokeCommand<OfficialScan | null>("scan_official_installations", { choose });
      if (found) {
        setScan(found);
        setChoice("");
        setName("");
        setPlan(null);
        setSettings(false);
        setWorlds(false);
      }
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };

  useEffect(() => {
    void runScan(false);
  }, []);

  const review = async () => {
    if (!scan) return;
    setRunning(true);
    setError("");
    try {
      const made = await invokeCommand<ImportPlan>("plan_official_import", {
        scanId: scan.id,
        candidate: choice,
        options: { name: name.trim(), settings, worlds },
      });
      setConfirmed(false);
      setGameClosed(false);
      setPlan(made);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };

  // The review's heading takes the focus, and the body starts at the top.
  useEffect(() => {
    if (!plan || jobId !== "") return;
    heading.current?.focus();
    body.current?.closest(".management-screen")?.scrollTo?.({ top: 0 });
    body.current?.scrollTo?.({ top: 0 });
  }, [plan, jobId]);

  const start = async () => {
    if (!plan) return;
    setRunning(true);
    setError("");
    try {
      const id = await invokeCommand<string>("import_official_installation", { id: plan.id, confirmed, gameClosed });
      setJob(undefined);
      setCheckError("");
      setJobId(id);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };

  // The job is read from the snapshot 500 ms after the previous check has ended.
  useEffect(() => {
    if (jobId === "" || !plan) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = async () => {
      try {
        const snapshot = await invokeCommand<AppSnapshot>("snapshot");
        if (stopped) return;
        setCheckError("");
        const found = snapshot.jobs.find((j) => j.id === jobId);
        setJob(found);
        const outcome = jobOutcome(found);
        if (outcome.kind === "completed") {
          const instance = snapshot.instances.find((i) => i.id === plan.instance.id);
          setJobId("");
          setCancelling(false);
          if (instance) {
            setFinished(true);
            onImportedRef.current(instance);
          } else setError(missingInstanceMessage);
          return;
        }
        if (outcome.kind === "ended") {
          setJobId("");
          setCancelling(false);
          setError(outcome.message);
          return;
        }
      } catch (failure) {
        if (stopped) return;
        setCheckError(`작업 상태 확인 실패: ${errorText(failure)}. 상태 확인을 계속합니다.`);
      }
      timer = setTimeout(() => void check(), pollInterval);
    };
    timer = setTimeout(() => void check(), pollInterval);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [jobId, plan]);

  const cancel = async () => {
    setCancelling(true);
    setError("");
    try {
      await invokeCommand("control_job", { id: jobId, action: "cancel" });
    } catch (failure) {
      setError(errorText(failure));
      setCancelling(false);
    }
  };

  const step = currentStep(plan, jobId);
  const chosen = scan?.entries.find((e) => e.id === choice);
  const progress = plan ? copyProgress(job, plan) : null;

  return (
    <ManagementSheet title="기존 Minecraft 가져오기" context="인스턴스" onClose={onClose}>
      <div className="official-import" ref={body}>
        <ol className="launch-steps" aria-label="가져오기 단계">
          {importSteps.map((label, index) => (
            <li
              key={label}
              data-state={index + 1 < step ? "done" : index + 1 === step ? "current" : "later"}
              aria-current={index + 1 === step ? "step" : undefined}
            >
              <span className="launch-step-mark">{index + 1}</span>
              {label}
            </li>
          ))}
        </ol>
        {running && <p role="status">{checkingText}</p>}
        <ErrorBanner text={error} />

        {step === 1 && (
          <>
            <p>{introText}</p>
            <div className="official-import-sources">
              <button type="button" className="secondary" disabled={running} onClick={() => void runScan(true)}>
                <FolderOpen size={16} aria-hidden="true" /> 다른 Minecraft 폴더
              </button>
              <button type="button" className="secondary" disabled={running} onClick={() => void runScan(false)}>
                <RefreshCw size={16} aria-hidden="true" /> 기본 폴더 다시 검색
              </button>
            </div>
            {scan && (
              <>
                <p className="muted official-import-path">검색 위치 · {scan.path}</p>
                {scan.warnings.map((warning) => (
                  <Warning key={warning} text={warning} />
                ))}
                {scan.entries.length === 0 ? (
                  <EmptyState icon={<FolderOpen size={28} />} title="가져올 설치 구성이 없습니다">
                    공식 런처에서 버전을 설치하거나, versions 폴더가 있는 다른 Minecraft 폴더를 선택하세요.
                  </EmptyState>
                ) : (
                  <div className="official-import-entries" role="radiogroup" aria-label="설치 구성 또는 로컬 버전">
                    {scan.entries.map((entry) => (
                      <label key={entry.id} className={entry.id === choice ? "official-import-entry chosen" : "official-import-entry"}>
                        <input
                          type="radio"
                          name="official-import-entry"
                          checked={entry.id === choice}
                          disabled={running || !!entry.issue}
                          onChange={() => {
                            setChoice(entry.id);
                            setName(clipName(entry.name));
                          }}
                        />
                        <span className="official-import-entry-text">
                          <strong>{entry.name}</strong>
                          <span className="muted">
                            {entry.kind} · {entry.version}
                          </span>
                          {entry.issue && <span className="field-error">{entry.issue}</span>}
                        </span>
                      </label>
                    ))}
                  </div>
                )}
              </>
            )}
            {chosen && (
              <div className="official-import-options">
                <label className="field">
                  <span className="field-label">새 인스턴스 이름</span>
                  <input type="text" value={name} maxLength={nameLimit} disabled={running} onChange={(e) => setName(clipName(e.target.value))} />
                </label>
                <label className="check-field">
                  <input type="checkbox" checked={settings} disabled={running} onChange={(e) => setSettings(e.target.checked)} />
                  모드·설정·리소스팩·셰이더·서버 목록도 복사
                </label>
                <label className="check-field">
                  <input type="checkbox" checked={worlds} disabled={running} onChange={(e) => setWorlds(e.target.checked)} />
                  싱글플레이 월드도 복사
                </label>
                <p className="muted">
                  선택한 항목은 복사본이 됩니다. 원본과 자동 동기화되지 않습니다. 월드를 복사할 때는 원래 게임을 종료해야 합니다.
                </p>
              </div>
            )}
            <SurfaceActions>
              <button type="button" className="secondary" disabled={running} onClick={() => go(onClose)}>
                닫기
              </button>
              <button type="button" className="primary" disabled={running || !chosen || name.trim() === ""} onClick={() => void review()}>
                가져올 내용 검토
              </button>
            </SurfaceActions>
          </>
        )}

        {step === 2 && plan && (
          <>
            <h3 ref={heading} tabIndex={-1} className="official-import-heading">
              {plan.instance.name}
            </h3>
            <dl className="official-import-review">
              {reviewRows(plan, settings).map(([label, value]) => (
                <div key={label}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
            {plan.warnings.map((warning) => (
              <Warning key={warning} text={warning} />
            ))}
            <label className="check-field">
              <input type="checkbox" checked={confirmed} disabled={running} onChange={(e) => setConfirmed(e.target.checked)} />
              원본 위치와 실행 코드·모드의 출처를 확인했으며 복사에 동의합니다.
            </label>
            {plan.worlds && (
              <label className="check-field">
                <input type="checkbox" checked={gameClosed} disabled={running} onChange={(e) => setGameClosed(e.target.checked)} />
                원래 게임을 정상 종료했습니다.
              </label>
            )}
            <SurfaceActions>
              <button
                type="button"
                className="secondary"
                disabled={running}
                onClick={() => {
                  setPlan(null);
                  setError("");
                }}
              >
                선택으로 돌아가기
              </button>
              <button
                type="button"
                className="primary"
                disabled={running || !canImport(plan, confirmed, gameClosed)}
                onClick={() => void start()}
              >
                {running ? "확인 중…" : "독립 인스턴스로 가져오기"}
              </button>
            </SurfaceActions>
          </>
        )}

        {step === 3 && plan && progress && (
          <>
            <h3 className="official-import-heading">{plan.instance.name}</h3>
            <p role="status">{progress.message}</p>
            <progress aria-label="가져오기 진행률" value={progress.percent} max={100} />
            <p className="muted">{progress.figures}</p>
            {checkError && <p className="field-error">{checkError}</p>}
            <p className="muted">이 화면을 닫는 것과 작업 취소는 다릅니다. 취소하면 복사 중인 새 인스턴스만 정리합니다.</p>
            <SurfaceActions>
              <button type="button" className="secondary danger" disabled={cancelling} onClick={() => void cancel()}>
                {cancelling ? "안전하게 정리 중…" : "가져오기 작업 취소"}
              </button>
            </SurfaceActions>
          </>
        )}
      </div>
    </ManagementSheet>
  );
}
