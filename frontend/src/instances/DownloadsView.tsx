// The downloads view: the speed limit, the prefetch choice and the deferred mod updates
// above the list of every job with its controls.
import { ArrowUpToLine, Download, Gauge, Pause, Play, RotateCcw, X } from "lucide-react";
import { EmptyState } from "../foundation/controls";
import { invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { jobStatusLabel, type Job } from "../foundation/types";
import { diagnosisTargetOf, isStoppedJob, jobCounts, jobFigures, jobMessage, jobName, orderJobsForDisplay, queuePosition, reinstallCall, rowControls, speedLabel, speedOptions } from "./jobs";
import { instanceRecords } from "./library";
import type { LibraryActions } from "./useInstanceScreens";
import "./downloads.css";
import "./jobRows.css";

/** What the speed limit covers; the local AI helper's files only where the helper is offered. */
export function speedLimitHelp(linux = isLinuxBuild): string {
  const kinds = linux ? "게임·모드·리소스·Java" : "게임·모드·리소스·Java·로컬 AI";
  return `${kinds} 설치 파일의 합산 속도입니다. 런처 자체 업데이트와 외부 설치 프로그램은 제외됩니다.`;
}

function DownloadControls({ actions }: { actions: LibraryActions }) {
  const { snapshot, runAction, busy } = actions;
  const limit = snapshot.download_limit_mib ?? 0;
  const slot = snapshot.prefetch_slot;
  const instances = instanceRecords(snapshot);
  const candidates = slot
    ? instances.filter((i) => i.id !== slot.owner && !i.imported_version && !i.version.startsWith("custom-"))
    : [];
  const prefetch = (instanceId: string | null) =>
    void runAction("미리 받기 순서 변경 중", () => invokeCommand("prefetch_game", { parent: slot!.parent, instanceId }));
  const requested = slot?.requested ? instances.find((i) => i.id === slot.requested) : undefined;
  const deferred = snapshot.deferred_updates ?? [];
  return (
    <div className="download-controls">
      <label className="download-limit">
        <Gauge size={18} aria-hidden="true" />
        <span>다운로드 속도 제한</span>
        <select
          aria-label="다운로드 속도 제한"
          value={limit}
          disabled={busy}
          onChange={(e) => {
            const mib = Number(e.target.value);
            void runAction("속도 제한 저장 중", () => invokeCommand("set_download_limit", { mib }));
          }}
        >
          {speedOptions(limit).map((v) => (
            <option key={v} value={v}>
              {speedLabel(v)}
            </option>
          ))}
        </select>
      </label>
      <p className="muted">{speedLimitHelp()}</p>
      {slot && candidates.length > 0 && (
        <div className="download-block">
          <strong>모드보다 게임 파일 먼저 받기</strong>
          <p className="muted">
            현재 모드 파일을 검증한 후 다른 게임의 공식 파일을 먼저 받습니다. 게임은 자동 실행하지 않으며, 미리 받기가 끝나면 모드 작업을 이어갑니다.
          </p>
          {slot.requested ? (
            <p role="status">
              {requested?.name ?? slot.requested} · 현재 파일 검증 대기 중
              <button type="button" className="text-button" disabled={busy} onClick={() => prefetch(null)}>
                미리 받기 예약 취소
              </button>
            </p>
          ) : (
            <select aria-label="먼저 받을 게임 선택" value="" disabled={busy} onChange={(e) => prefetch(e.target.value)}>
              <option value="" disabled>
                먼저 받을 게임 선택
              </option>
              {candidates.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.name} · {i.version}
                </option>
              ))}
            </select>
          )}
        </div>
      )}
      {(snapshot.download_queue ?? []).length > 0 && (
        <p className="muted">대기 중인 게임 준비 작업을 맨 앞으로 옮길 수 있습니다. 진행 중인 작업은 끊지 않고, 일시정지한 대기 항목은 건너뜁니다.</p>
      )}
      {instances
        .filter((i) => snapshot.running.includes(i.id) && ["forge", "neoforge", "fabric"].includes(i.loader))
        .filter((i) => !deferred.some((d) => d.instance_id === i.id))
        .map((i) => (
          <div key={i.id} className="download-block">
            <strong>
              {i.name}
              <span className="pill">실행 중</span>
            </strong>
            <p className="muted">지금 확인한 모드 업데이트를 게임 종료 후에 적용하도록 예약할 수 있습니다.</p>
            <button type="button" className="text-button" disabled={busy} onClick={() => actions.openMods(i.id, "updates")}>
              모드 업데이트 검토
            </button>
          </div>
        ))}
      {deferred.map((d) => {
        const name = instances.find((i) => i.id === d.instance_id)?.name ?? "인스턴스";
        return (
          <div key={d.plan_id} className="download-block">
            <strong>
              {name} · 모드 {d.count}개
              <span className={d.error ? "pill failed" : "pill"}>{d.error ? "적용 보류" : "종료 후 적용"}</span>
            </strong>
            <p className="muted">
              {d.error ?? (d.games > 0 ? `게임 ${d.games}개가 정상 종료되면 보호 백업 후 적용합니다.` : "다른 게임·서버·작업이 끝날 때까지 기다립니다.")}
            </p>
            <button
              type="button"
              className="text-button"
              disabled={busy}
              onClick={() => void runAction("예약 정리 중", () => invokeCommand("cancel_deferred_update", { planId: d.plan_id }))}
            >
              {d.error ? "보류 내역 닫기" : "업데이트 예약 취소"}
            </button>
          </div>
        );
      })}
    </div>
  );
}

export function JobRow({ job, actions }: { job: Job; actions: LibraryActions }) {
  const { snapshot, runAction, busy } = actions;
  const controls = rowControls(snapshot, job);
  const position = queuePosition(snapshot, job);
  const control = (label: string, action: string) =>
    void runAction(label, () => invokeCommand("control_job", { id: job.id, action }));
  const runtime = job.instance_id.startsWith("runtime:");
  const figures = jobFigures(job);
  return (
    <article className="job" data-status={job.status}>
      <div className="job-head">
        <strong>
          {position > 0 && `대기 ${position} · `}
          {jobName(snapshot, job)}
        </strong>
        <span className={job.status === "failed" ? "pill failed" : "pill"}>{jobStatusLabel(job.status)}</span>
      </div>
      <p className="job-message">{jobMessage(job)}</p>
      {!isStoppedJob(job) && <progress aria-label="설치 진행률" value={job.completed} max={job.total === 0 ? 1 : job.total} />}
      {figures && <p className="job-figures muted">{figures}</p>}
      <div className="job-actions">
        {controls.first && (
          <button type="button" className="text-button" disabled={busy} onClick={() => control("대기 순서 변경 중", "first")}>
            <ArrowUpToLine size={16} aria-hidden="true" /> 맨 앞으로
          </button>
        )}
        {controls.pause && (
          <button type="button" className="text-button" disabled={controls.pauseDisabled} onClick={() => control("작업 상태 변경 중", controls.pause!)}>
            {controls.pause === "resume" ? <Play size={16} aria-hidden="true" /> : <Pause size={16} aria-hidden="true" />}
            {controls.pause === "resume" ? "재개" : "일시정지"}
          </button>
        )}
        {controls.cancel && (
          <button type="button" className="text-button danger" disabled={controls.cancelDisabled} onClick={() => control("취소 요청 중", "cancel")}>
            <X size={16} aria-hidden="true" /> 취소
          </button>
        )}
        {controls.diagnose && runtime && (
          <button type="button" className="text-button" onClick={() => actions.navigateTo("Java")}>
            문제 진단
          </button>
        )}
        {controls.diagnose && !runtime && (
          <button
            type="button"
            className="text-button"
            onClick={() => {
              const target = diagnosisTargetOf(snapshot, job);
              if (target) actions.openDiagnosis(target);
            }}
          >
            문제 진단
          </button>
        )}
        {controls.reimport && (
          <button type="button" className="text-button" disabled={busy} onClick={actions.openImport}>
            다시 가져오기
          </button>
        )}
        {controls.manage && (
          <button
            type="button"
            className="text-button"
            disabled={busy}
            onClick={() => actions.openMods(job.instance_id.slice(job.instance_id.indexOf(":") + 1), controls.manage === "mods" ? "" : "resourcepacks")}
          >
            {controls.manage === "mods" ? "모드 관리 열기" : "리소스 관리 열기"}
          </button>
        )}
        {controls.reinstall && (
          <button
            type="button"
            className="text-button"
            onClick={() => {
              const call = reinstallCall(job);
              void runAction("다시 설치 중", () =>
                call.name === "install_java" ? invokeCommand("install_java", call.args) : invokeCommand("install_instance", call.args),
              );
            }}
          >
            <RotateCcw size={16} aria-hidden="true" /> 다시 설치
          </button>
        )}
        {controls.restart && (
          <button
            type="button"
            className="text-button"
            onClick={() => void runAction("서버 시작 중", () => invokeCommand("start_server", { id: job.instance_id.slice("server:".length) }))}
          >
            <Play size={16} aria-hidden="true" /> 서버 다시 시작
          </button>
        )}
      </div>
    </article>
  );
}

export function DownloadsView({ actions }: { actions: LibraryActions }) {
  const { snapshot } = actions;
  const counts = jobCounts(snapshot.jobs);
  const jobs = orderJobsForDisplay(snapshot);
  return (
    <section className="downloads-view panel">
      <h2>
        다운로드 작업{" "}
        <span className="count">
          {counts.going} 진행 중{counts.paused > 0 && ` · ${counts.paused} 일시정지`}
        </span>
      </h2>
      <p className="muted">
        검증된 기존 파일은 재사용합니다. 중단된 파일은 재시도 시 이어받고, 서버가 재개를 지원하지 않으면 처음부터 안전하게 받습니다.
      </p>
      <DownloadControls actions={actions} />
      {jobs.length === 0 ? (
        <EmptyState icon={<Download size={28} />} title="진행 중인 다운로드가 없어요">
          인스턴스 설정에서 게임 파일을 설치하거나
          <br />
          플레이 버튼으로 설치와 실행을 시작하세요.
        </EmptyState>
      ) : (
        <div className="job-list">
          {jobs.map((job) => (
            <JobRow key={job.id} job={job} actions={actions} />
          ))}
        </div>
      )}
    </section>
  );
}
