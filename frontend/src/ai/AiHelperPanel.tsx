// The settings section 로컬 AI: the scan of this PC, the run method and the model, the install
// after an explicit consent and its job, and one request at a time (finding mods, explaining
// errors) with an optional catalog search on a query the user confirms.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ModalDialog } from "../foundation/dialogs";
import { formatBytes, loaderLabel } from "../foundation/format";
import { isActiveJob, type Instance, type Job } from "../foundation/types";
import {
  aiJobWord,
  gpuWarningLine,
  latestAiJob,
  panelModelChoice,
  unreadableScanText,
  type AiAnswer,
  type AiFinding,
  type AiScan,
} from "./aiHelper";
import { scanEnvironment } from "./scan";
import "./ai.css";

const MiB = 1_048_576;
const searchLimit = 10;

type Mode = "search" | "diagnosis";

interface SearchHit {
  title: string;
  description: string;
}

export interface AiHelperPanelProps {
  instances: Instance[];
  jobs: Job[];
  initialInstanceId?: string;
  initialMode?: Mode;
  onMods: (instance: Instance, title: string) => void;
}

export function FindingList({ findings, prefix }: { findings: AiFinding[]; prefix: string }) {
  return (
    <>
      {findings.map((f) => (
        <details key={f.id + f.title} className="ai-finding">
          <summary>
            {prefix}
            {f.title}
          </summary>
          <p>{f.observed}</p>
          <p>가능한 원인: {f.possible_cause}</p>
          <ul>
            {f.steps.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ul>
        </details>
      ))}
    </>
  );
}

export function AiHelperPanel({ instances, jobs, initialInstanceId, initialMode = "search", onMods }: AiHelperPanelProps) {
  const [scan, setScan] = useState<AiScan | null>(null);
  const [scanError, setScanError] = useState("");
  const [scanning, setScanning] = useState(false);
  const [modelId, setModelId] = useState("");
  const [backend, setBackend] = useState("cpu");
  const [consentOpen, setConsentOpen] = useState(false);
  const [consent, setConsent] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState("");
  const [jobError, setJobError] = useState("");
  const [instanceId, setInstanceId] = useState(initialInstanceId ?? instances[0]?.id ?? "");
  const [mode, setMode] = useState<Mode>(initialMode);
  const [text, setText] = useState("");
  const [asking, setAsking] = useState(false);
  const [answer, setAnswer] = useState<AiAnswer | null>(null);
  const [askError, setAskError] = useState("");
  const [query, setQuery] = useState("");
  const [searching, setSearching] = useState(false);
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const alive = useRef(true);
  const generation = useRef(0);
  const modelRef = useRef(modelId);
  modelRef.current = modelId;

  const job = latestAiJob(jobs);
  const jobActive = job !== undefined && isActiveJob(job);
  const choice = scan?.choices.find((c) => c.model.id === modelId);
  const installed = choice?.installed ?? false;
  const allowed = choice?.allowed ?? false;
  const blocked = !allowed || scanning || jobActive || installing;
  const instance = instances.find((i) => i.id === instanceId);

  const runScan = () => {
    setScanning(true);
    void scanEnvironment(unreadableScanText).then(({ scan: read, error }) => {
      if (!alive.current) return;
      if (read !== undefined) setScan(read);
      setScanError(error);
      if (read) {
        setModelId(panelModelChoice(read, modelRef.current));
        setBackend(read.backend);
      }
      setScanning(false);
    });
  };

  useEffect(() => {
    alive.current = true;
    runScan();
    return () => {
      alive.current = false;
    };
  }, []);

  // A finished install changes what is on disk.
  const jobStatus = job?.status;
  const lastStatus = useRef(jobStatus);
  useEffect(() => {
    const before = lastStatus.current;
    lastStatus.current = jobStatus;
    if (before !== jobStatus && jobStatus && ["completed", "failed", "cancelled"].includes(jobStatus)) runScan();
  }, [jobStatus]);

  const dropAnswer = () => {
    generation.current++;
    setAnswer(null);
    setAskError("");
    setHits(null);
    setAsking(false);
  };

  const install = () => {
    setInstalling(true);
    setInstallError("");
    invokeCommand("ai_install", { modelId, consent: true })
      .then(() => {
        if (!alive.current) return;
        setConsentOpen(false);
        setConsent(false);
        runScan();
      })
      .catch((failure) => alive.current && setInstallError(errorText(failure)))
      .finally(() => alive.current && setInstalling(false));
  };

  const ask = () => {
    const mine = ++generation.current;
    setAsking(true);
    setAnswer(null);
    setAskError("");
    setHits(null);
    invokeCommand<AiAnswer>("ai_ask", { modelId, id: instanceId, mode, backend, text })
      .then((reply) => {
        if (!alive.current || mine !== generation.current) return;
        setAnswer(reply);
        setQuery(reply.query ?? "");
      })
      .catch((failure) => alive.current && mine === generation.current && setAskError(errorText(failure)))
      .finally(() => alive.current && mine === generation.current && setAsking(false));
  };

  const search = () => {
    setSearching(true);
    invokeCommand<{ hits: SearchHit[] }>("search_mods", { id: instanceId, query, sort: "relevance", offset: 0, category: "" })
      .then((result) => alive.current && setHits(result.hits))
      .catch((failure) => alive.current && setAskError(errorText(failure)))
      .finally(() => alive.current && setSearching(false));
  };

  const control = (action: string) =>
    job && invokeCommand("control_job", { id: job.id, action }).then(() => setJobError(""), (f) => setJobError(errorText(f)));

  const size = choice ? formatBytes(choice.model.bytes) : "";
  const required = choice ? formatBytes(choice.required_bytes) : "";
  const warnings = scan ? gpuWarningLine(scan, backend) : "";
  const requestBusy = asking || searching;

  return (
    <div className="ai-panel">
      <header className="ai-head">
        <h2>브이 · 로컬 AI</h2>
        <p>필요한 모드를 찾고 오류를 이해하는 선택형 도우미입니다. AI 답변은 틀릴 수 있으며 게임·파일·설정을 자동으로 변경하지 않습니다.</p>
        {installed && choice && (
          <p className="muted">
            {choice.model.parameters} 설치됨 · {backend === "gpu" ? "GPU 우선 · 실행 시 지원 장치 확인" : "CPU 직접 선택 · 응답이 매우 느릴 수 있습니다."}
          </p>
        )}
        {warnings && <p role="alert">{warnings}</p>}
        {installed && choice && choice.model.parameters !== "4B" && (
          <p className="muted">
            작은 모델은 한국어 이해·검색어 생성·오류 설명이 부정확해 기능이 제대로 작동하지 않을 수 있습니다. 제안을 수정하고 기존 진단 근거와 함께 확인하세요.
          </p>
        )}
      </header>

      {scanError && <p role="alert" className="field-error">{scanError}</p>}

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
        <button type="button" className="secondary" onClick={runScan} disabled={scanning || requestBusy || installing || jobActive}>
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
                setBackend(e.target.value);
                dropAnswer();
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
                setModelId(e.target.value);
                dropAnswer();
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

      <section className="ai-requests" aria-labelledby="ai-requests-title">
        <h3 id="ai-requests-title">2. 무엇을 도와드릴까요?</h3>
        <label className="field">
          <span className="field-label">대상 인스턴스</span>
          <select
            value={instanceId}
            disabled={requestBusy}
            onChange={(e) => {
              setInstanceId(e.target.value);
              dropAnswer();
            }}
          >
            <option value="" disabled>
              선택해 주세요
            </option>
            {instances.map((i) => (
              <option key={i.id} value={i.id}>
                {i.name} · {String(i.version ?? "")} · {loaderLabel(String(i.loader ?? ""))}
              </option>
            ))}
          </select>
        </label>
        <div className="segmented" role="tablist" aria-label="AI 도움 종류">
          {(["search", "diagnosis"] as const).map((m) => (
            <button
              key={m}
              type="button"
              role="tab"
              aria-selected={mode === m}
              className={mode === m ? "primary" : "secondary"}
              disabled={requestBusy}
              onClick={() => {
                setMode(m);
                dropAnswer();
              }}
            >
              {m === "search" ? "필요한 모드 찾기" : "오류 설명"}
            </button>
          ))}
        </div>
        <p className="muted">
          {mode === "search"
            ? "예: 지도를 보면서 길을 찾고 싶어요. AI가 만든 검색어를 확인한 뒤 Modrinth에 검색합니다. 질문 원문·로그는 카탈로그로 보내지 않습니다."
            : "선택 인스턴스의 최신 로그를 로컬 규칙으로 진단한 확인 사실·원인 후보·조치만 AI에 제공합니다. 원시 로그는 AI에 넣거나 외부로 보내지 않습니다."}
        </p>
        <label className="field ai-request-field">
          <span className="field-label">요청</span>
          <textarea
            value={text}
            maxLength={1000}
            rows={3}
            placeholder={mode === "search" ? "어떤 기능이 필요한가요?" : "어떤 오류가 났나요?"}
            disabled={blocked || requestBusy || !installed}
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        {(!installed || !allowed) && (
          <p className="muted">적합한 환경 확인과 모델 설치를 마치면 AI를 사용할 수 있습니다. 기본 모드 검색·규칙 진단은 AI 없이도 사용할 수 있습니다.</p>
        )}
        <div className="ai-actions">
          <button type="button" className="primary" disabled={!installed || blocked || !instance || !text.trim() || requestBusy} onClick={ask}>
            {asking ? "AI 생성 중…" : "AI에게 요청"}
          </button>
          {asking && (
            <button type="button" className="secondary" onClick={() => invokeCommand("ai_cancel").catch((f) => setAskError(errorText(f)))}>
              AI 생성 취소
            </button>
          )}
        </div>
        {asking && <p role="status">로컬 {backend === "gpu" ? "GPU" : "CPU"}에서 생성 중… 최대 2분이 걸릴 수 있습니다. 화면을 이동하면 이 답변은 보관하지 않습니다.</p>}
        {askError && <p role="alert" className="field-error">{askError}</p>}
        {answer && (
          <div className="ai-answer">
            <h4>AI 제안 · 확인 필요</h4>
            <p className="ai-text">{answer.text}</p>
            <FindingList findings={answer.findings} prefix="기존 진단 근거: " />
            {answer.query !== null && (
              <div className="ai-query">
                <label className="field">
                  <span className="field-label">외부 카탈로그로 보낼 검색어</span>
                  <input value={query} maxLength={100} onChange={(e) => setQuery(e.target.value)} />
                </label>
                <button type="button" className="secondary" disabled={!query.trim() || searching} onClick={search}>
                  {searching ? "조회 중…" : "이 검색어로 Modrinth 검색"}
                </button>
              </div>
            )}
            {hits && (
              <div className="ai-hits">
                <p>
                  {hits.length > 0
                    ? `공식 카탈로그 검색 결과 ${hits.length}개 · ${String(instance?.version ?? "")} / ${loaderLabel(String(instance?.loader ?? ""))}. 설치 가능 여부는 최종 검토에서 다시 확인합니다.`
                    : "결과가 없습니다. 검색어를 짧게 수정해 보세요."}
                </p>
                <ul className="plain-list">
                  {hits.slice(0, searchLimit).map((h) => (
                    <li key={h.title}>
                      <strong>{h.title}</strong> <span className="muted">{h.description}</span>
                      <button type="button" className="text-button" onClick={() => instance && onMods(instance, h.title)}>
                        모드 관리에서 찾아 검토
                      </button>
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
        )}
      </section>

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
    </div>
  );
}
