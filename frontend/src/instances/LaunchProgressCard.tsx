// The card at the top of the content that follows the selected instance's launch job through
// its five steps until the game runs or the job fails.
import { Check, CircleCheck, LoaderCircle, Pause, Play, TriangleAlert, X } from "lucide-react";
import { IconButton } from "../foundation/controls";
import { jobByteFigures, percentOf } from "../foundation/format";
import { isActiveJob, type Job } from "../foundation/types";
import { byteProgressPhase, isStoppedJob, jobMessage, launchDetail, launchHeading, launchStep, launchSteps, wantsAccount } from "./jobs";
import "./library.css";

export interface LaunchProgressCardProps {
  job: Job;
  instanceName: string;
  running: boolean;
  hasAccount: boolean;
  onControl: (action: "pause" | "resume" | "cancel") => void;
  onLog: () => void;
  onDiagnose: () => void;
  onRetry: () => void;
  onDismiss: () => void;
  onOpenAccounts: () => void;
}

export function LaunchProgressCard(props: LaunchProgressCardProps) {
  const { job, instanceName, running } = props;
  const active = isActiveJob(job);
  const failed = job.status === "failed";
  const accountButton = wantsAccount(job, props.hasAccount);
  const step = launchStep(job.phase);
  const bytes = byteProgressPhase(job.phase);
  const detail = launchDetail(job, running, accountButton);
  const gameShown = running || job.phase === "game_running";
  // The game ended normally: nothing turns or waits any more.
  const ended = !failed && !active && job.phase === "game_exited";
  const paused = job.status === "paused";
  const icon = failed ? (
    <TriangleAlert size={20} aria-hidden="true" />
  ) : ended ? (
    <CircleCheck size={20} aria-hidden="true" />
  ) : gameShown ? (
    <Play size={20} aria-hidden="true" />
  ) : paused ? (
    <Pause size={20} aria-hidden="true" />
  ) : (
    <LoaderCircle size={20} className="spin" aria-hidden="true" />
  );
  // An indeterminate bar moves: a paused one holds still at what it reached.
  const bar =
    bytes && job.total > 0
      ? { value: job.completed, max: job.total }
      : running || ended
        ? { value: 1, max: 1 }
        : paused
          ? { value: 0, max: 1 }
          : {};
  return (
    <section
      className={failed ? "launch-progress launch-failed" : "launch-progress"}
      aria-label="Minecraft 실행 진행"
      aria-busy={active}
    >
      <div className="launch-progress-head">
        <span className="launch-progress-icon">{icon}</span>
        <div className="launch-progress-title">
          <strong>{launchHeading(job, running)}</strong>
          <span className="muted">{instanceName}</span>
        </div>
        <div className="launch-progress-controls">
          {active && job.status !== "cancelling" && (
            <>
              <button
                type="button"
                className="secondary"
                disabled={job.phase === "loader_install" || job.phase === "mods_apply"}
                onClick={() => props.onControl(job.status === "paused" ? "resume" : "pause")}
              >
                {job.status === "paused" ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
                {job.status === "paused" ? "재개" : "일시정지"}
              </button>
              <IconButton label="실행 준비 취소" disabled={job.phase === "mods_apply"} onClick={() => props.onControl("cancel")}>
                <X size={18} aria-hidden="true" />
              </IconButton>
            </>
          )}
          {accountButton && (
            <button type="button" className="primary" onClick={props.onOpenAccounts}>
              계정 설정 열기
            </button>
          )}
          {failed && (
            <>
              <button type="button" className={accountButton ? "secondary" : "primary"} onClick={props.onDiagnose}>
                문제 진단
              </button>
              <button type="button" className="secondary" onClick={props.onRetry}>
                다시 시도
              </button>
            </>
          )}
          {(failed || running || job.phase === "game_exited") && (
            <button type="button" className="secondary" onClick={props.onLog}>
              실행 로그
            </button>
          )}
          {!active && !running && (
            <IconButton label="실행 결과 닫기" onClick={props.onDismiss}>
              <X size={18} aria-hidden="true" />
            </IconButton>
          )}
        </div>
      </div>
      <ol className="launch-steps" aria-label="실행 단계">
        {launchSteps.map((label, i) => {
          const n = i + 1;
          const state = n < step ? "done" : n === step ? "current" : "later";
          return (
            <li key={label} data-state={state} aria-current={state === "current" ? "step" : undefined}>
              <span className="launch-step-mark" aria-hidden="true">
                {state === "done" ? <Check size={14} /> : n}
              </span>
              {label}
            </li>
          );
        })}
      </ol>
      <p className="launch-progress-message" role={failed ? "alert" : "status"}>
        {jobMessage(job)}
      </p>
      {!isStoppedJob(job) && (
        <progress aria-label="게임 설치 및 실행 진행률" {...bar} />
      )}
      {/* A job paused before its bytes are known has no figures to show: its line says it is paused. */}
      {!ended && (detail !== null || job.total > 0) && (
        <p className="launch-progress-detail muted">
          {detail ?? (
            <>
              <strong>{percentOf(job.completed, job.total)}%</strong> · {jobByteFigures(job)}
            </>
          )}
        </p>
      )}
    </section>
  );
}
