// The helper's set-up: this PC's scan, the run method and the model, the install after an
// explicit consent, and the install job with its pause and cancel.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ModalDialog } from "../foundation/dialogs";
import { formatBytes } from "../foundation/format";
import type { Job } from "../foundation/types";
import { aiJobWord, type AiChoice, type AiScan } from "./aiHelper";
import type { RequestBusy } from "./AiRequestSection";

const MiB = 1_048_576;

export interface AiSetupSectionProps {
  scan: AiScan | null;
  scanning: boolean;
  onRescan: () => void;
  choice: AiChoice | undefined;
  installed: boolean;
  allowed: boolean;
  blocked: boolean;
  modelId: string;
  onModel: (id: string) => void;
  backend: string;
  onBackend: (backend: string) => void;
  job: Job | undefined;
  jobActive: boolean;
  installing: boolean;
  onInstalling: (installing: boolean) => void;
  busy: RequestBusy;
}

export function AiSetupSection(props: AiSetupSectionProps) {
  const { scan, scanning, onRescan, choice, installed, allowed, blocked, modelId, onModel, backend, onBackend } = props;
  const { job, jobActive, installing, onInstalling, busy } = props;
  const { asking } = busy;
  const requestBusy = busy.asking || busy.searching;
  const [consentOpen, setConsentOpen] = useState(false);
  const [consent, setConsent] = useState(false);
  const [installError, setInstallError] = useState("");
  const [jobError, setJobError] = useState("");
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const install = () => {
    onInstalling(true);
    setInstallError("");
    invokeCommand("ai_install", { modelId, consent: true })
      .then(() => {
        if (!alive.current) return;
        setConsentOpen(false);
        setConsent(false);
        onRescan();
      })
      .catch((failure) => alive.current && setInstallError(errorText(failure)))
      .finally(() => onInstalling(false));
  };

  const control = (action: string) =>
    job && invokeCommand("control_job", { id: job.id, action }).then(() => setJobError(""), (f) => setJobError(errorText(f)));

  const size = choice ? formatBytes(choice.model.bytes) : "";
  const required = choice ? formatBytes(choice.required_bytes) : "";

  return (
    <>
      <details className="ai-setup" open={!installed || !allowed}>
        <summary>환경·모델 설치 관리</summary>
        <h3>1. 내 PC에 맞는 준비</h3>
        {scan && (
          <>
            <p>
              RAM {formatBytes(scan.total_mb * MiB)} · 현재 여유 {formatBytes(scan.available_mb * MiB)} · CPU {scan.cores}스레드 · 디스크 여유 {formatBytes(scan.free_bytes)}
            </p>
            <p className="muted ai-path">저장 위치: {scan.path}</p>
            <h4>GPU</h4>
            {scan.gpus.length === 0 && <p className="muted">GPU를 찾지 못했습니다. CPU 방식은 응답이 매우 느릴 수 있습니다.</p>}
            {scan.gpu_note && <p role="alert">{scan.gpu_note}</p>}
            {scan.gpus.map((g) => (
              <p key={g.name}>
                {g.name} · 전용 메모리 {formatBytes(g.dedicated_mb * MiB)}
                {g.warning && <span className="ai-warning"> {g.name}: {g.warning}</span>}
              </p>
            ))}
          </>
        )}
        <button type="button" className="secondary" onClick={onRescan} disabled={scanning || requestBusy || installing || jobActive}>
          <RefreshCw size={16} aria-hidden="true" />
          {scanning ? "환경 확인 중…" : "환경 다시 스캔"}
        </button>
        <div className="ai-selects">
          <label className="field">
            <span className="field-label">실행 방식</span>
            <select
              value={backend}
              disabled={asking || jobActive}
              onChange={(e) => {
                onBackend(e.target.value);
              }}
            >
              <option value="gpu">GPU 우선 · Vulkan</option>
              <option value="cpu">CPU · 직접 선택</option>
            </select>
          </label>
          <label className="field">
            <span className="field-label">모델 크기</span>
            <select
              value={modelId}
              disabled={asking || installing || jobActive}
              onChange={(e) => {
                onModel(e.target.value);
              }}
            >
              {scan?.choices.map((c) => (
                <option key={c.model.id} value={c.model.id}>
                  {c.model.parameters} · {formatBytes(c.model.bytes)}
                  {c.model.id === scan.recommended ? " · 이 PC 추천" : ""}
                  {c.installed ? " · 설치됨" : ""}
                </option>
              ))}
            </select>
          </label>
        </div>
        <p className="muted">
          GPU 사용 시 실제 지원 장치를 확인하고 레이어를 GPU에 올립니다. 지원/메모리 부족으로 실패하면 이유를 표시하며 자동으로 CPU로 바꾸지 않습니다. 모델 크기 추천은 RAM·CPU·전용 GPU 메모리 기준의 추정이며 속도 보장은 아닙니다.
        </p>
        <p className="muted">
          특히 0.5B 같은 작은 모델은 한국어 이해·검색어 생성·오류 설명이 부정확해 기능이 제대로 작동하지 않을 수 있습니다. 큰 모델도 오류가 있으므로 기존 진단 근거와 함께 확인하세요.
        </p>
        {choice && (
          <>
            <p>
              모델 {size} + GPU 실행기 약 38 MB. 다운로드·압축 해제·예비 공간을 포함해 최소 {required} 여유 공간이 필요합니다.
            </p>
            {!allowed && <p role="alert" className="field-error">{choice.reason}</p>}
            <button
              type="button"
              className="primary"
              disabled={blocked || requestBusy}
              onClick={() => {
                setConsent(false);
                setInstallError("");
                setConsentOpen(true);
              }}
            >
              {installed ? "다시 설치 검토" : "AI 다운로드 검토"}
            </button>
          </>
        )}
        {job && (
          <div className="ai-job" role="group" aria-label="AI 설치">
            <p>
              <strong>AI 설치: {aiJobWord(job.status)}</strong> {job.message}
            </p>
            {jobActive && (
              <>
                <progress className="meter" aria-label="AI 설치 진행" value={job.completed} max={job.total || 1} />
                <div className="ai-actions">
                  <button type="button" className="secondary" onClick={() => control(job.status === "paused" ? "resume" : "pause")}>
                    {job.status === "paused" ? "다운로드 재개" : "다운로드 일시정지"}
                  </button>
                  <button type="button" className="secondary" onClick={() => control("cancel")}>
                    다운로드 취소
                  </button>
                </div>
                <p className="muted">화면을 닫거나 이동해도 다운로드는 계속됩니다. 취소는 이 버튼이나 다운로드 화면에서 선택하세요.</p>
              </>
            )}
            {jobError && <p role="alert" className="field-error">{jobError}</p>}
          </div>
        )}
      </details>
      {consentOpen && choice && (
        <ModalDialog title="로컬 AI 다운로드 동의" onClose={() => !installing && setConsentOpen(false)}>
          <p>
            대용량 파일을 다운로드합니다. 모델 {choice.model.parameters} {size} + GPU 실행기 약 38 MB, 설치 중 최소 여유 {required}가 필요합니다.
          </p>
          <p className="muted">
            출처: 공식 Qwen / Hugging Face(모델, Apache-2.0), ggml-org llama.cpp / GitHub(실행기, MIT). 다운로드 시 해당 서버에 접속하며 SHA-256과 고정 버전을 검사합니다. 별도 계정·API 키·유료 서비스가 필요하지 않습니다.
          </p>
          <p className="muted">
            AI는 로컬에서 실행됩니다. 작은 모델은 기능이 제대로 작동하지 않을 수 있고, GPU/드라이버에 따라 설치 후에도 실행이 실패할 수 있습니다. 다른 모델 추가는 다시 동의받습니다.
          </p>
          <label className="check-field">
            <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} disabled={installing} />
            용량·출처·정확도 제한을 확인했고 이 모델 다운로드에 동의합니다.
          </label>
          {installError && <p role="alert" className="field-error">{installError}</p>}
          <div className="surface-actions">
            <button type="button" className="secondary" disabled={installing} onClick={() => setConsentOpen(false)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!consent || installing} onClick={install}>
              동의하고 다운로드
            </button>
          </div>
        </ModalDialog>
      )}
    </>
  );
}
