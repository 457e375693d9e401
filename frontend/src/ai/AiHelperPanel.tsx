// The settings section 로컬 AI: the scan of this PC, the run method and the model, the install
// after an explicit consent and its job, and one request at a time (finding mods, explaining
// errors) with an optional catalog search on a query the user confirms. The panel keeps what
// both sections read (the scan, the model, the run method, the install job) and frames them.
import { useEffect, useRef, useState } from "react";
import { isActiveJob, type Instance, type Job } from "../foundation/types";
import { gpuWarningLine, latestAiJob, panelModelChoice, unreadableScanText, type AiScan } from "./aiHelper";
import { AiRequestSection, type Mode, type RequestBusy } from "./AiRequestSection";
import { AiSetupSection } from "./AiSetupSection";
import { scanEnvironment } from "./scan";
import "./ai.css";

export interface AiHelperPanelProps {
  instances: Instance[];
  jobs: Job[];
  initialInstanceId?: string;
  initialMode?: Mode;
  onMods: (instance: Instance, title: string) => void;
}

export function AiHelperPanel({ instances, jobs, initialInstanceId, initialMode = "search", onMods }: AiHelperPanelProps) {
  const [scan, setScan] = useState<AiScan | null>(null);
  const [scanError, setScanError] = useState("");
  const [scanning, setScanning] = useState(false);
  const [modelId, setModelId] = useState("");
  const [backend, setBackend] = useState("cpu");
  const [installing, setInstalling] = useState(false);
  const [busy, setBusy] = useState<RequestBusy>({ asking: false, searching: false });
  const alive = useRef(true);
  const modelRef = useRef(modelId);
  modelRef.current = modelId;

  const job = latestAiJob(jobs);
  const jobActive = job !== undefined && isActiveJob(job);
  const choice = scan?.choices.find((c) => c.model.id === modelId);
  const installed = choice?.installed ?? false;
  const allowed = choice?.allowed ?? false;
  const blocked = !allowed || scanning || jobActive || installing;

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

  const warnings = scan ? gpuWarningLine(scan, backend) : "";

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

      <AiSetupSection
        scan={scan}
        scanning={scanning}
        onRescan={runScan}
        choice={choice}
        installed={installed}
        allowed={allowed}
        blocked={blocked}
        modelId={modelId}
        onModel={setModelId}
        backend={backend}
        onBackend={setBackend}
        job={job}
        jobActive={jobActive}
        installing={installing}
        onInstalling={(value) => alive.current && setInstalling(value)}
        busy={busy}
      />

      <AiRequestSection
        instances={instances}
        initialInstanceId={initialInstanceId}
        initialMode={initialMode}
        onMods={onMods}
        modelId={modelId}
        backend={backend}
        installed={installed}
        allowed={allowed}
        blocked={blocked}
        onBusy={setBusy}
      />
    </div>
  );
}
