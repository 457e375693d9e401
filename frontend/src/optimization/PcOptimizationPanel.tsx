// The sheet "PC 최적화": the diagnosis of the PC and one instance's saved settings, the preview
// of a profile's changes, a RAM value applied with a restorable record, graphics options
// applied to options.txt behind a whole protective backup, and the running game's CPU and
// memory sampled while the switch is on.
import { Gauge } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import {
  afterMemoryChange,
  customProfile,
  customValid,
  expectedChanges,
  hasRenderChange,
  localTime,
  ramTarget,
  type Diagnosis,
  type MemoryBackup,
  type SettingChange,
  type Failure,
} from "./optimization";
import { DiagnosisFacts } from "./DiagnosisFacts";
import { GameMonitorPanel } from "./GameMonitorPanel";
import { GraphicsAdjustPanel } from "./GraphicsAdjustPanel";
import { MemoryChangePanel } from "./MemoryChangePanel";
import "./optimization.css";
import { loaderLabel } from "../foundation/format";

export interface PcOptimizationPanelProps {
  instanceId: string;
  /** A game, a server or a job is active: nothing may be changed. */
  blocked: boolean;
  /** A RAM change was saved: its record. */
  onMemoryChanged: (backup: MemoryBackup) => void;
  /** A change is being written: the root holds its busy flag meanwhile. */
  onDataBusy?: (busy: boolean) => void;
  /** Closes this sheet for the instance's backups. */
  onBackups?: () => void;
  /** Closes this sheet for the instance's mods manager at its performance category. */
  onMods?: () => void;
}

export function PcOptimizationPanel({ instanceId, blocked, onMemoryChanged, onDataBusy, onBackups, onMods }: PcOptimizationPanelProps) {
  const [diagnosis, setDiagnosis] = useState<Diagnosis | null>(null);
  const [diagnosing, setDiagnosing] = useState(false);
  const [failure, setFailure] = useState<Failure>(null);
  const [profile, setProfile] = useState("balanced");
  const [ram, setRam] = useState("2048");
  const [distance, setDistance] = useState("12");
  const [notice, setNotice] = useState("");
  const diagnoseButton = useRef<HTMLButtonElement>(null);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  const diagnose = () => {
    if (diagnosing) return;
    setDiagnosis(null);
    setDiagnosing(true);
    invokeCommand<Diagnosis>("diagnose_optimization", { id: instanceId })
      .then((found) => {
        if (!alive.current) return;
        setDiagnosis(found);
        const balanced = found.profiles.find((p) => p.id === "balanced");
        setRam(String(balanced?.memory_mb ?? found.current_memory_mb));
      })
      .catch((e) => alive.current && setFailure({ title: "PC 진단을 완료하지 못했습니다", text: errorText(e) }))
      .finally(() => alive.current && setDiagnosing(false));
  };

  const status = diagnosing
    ? "하드웨어·설정·Java 실행 환경을 읽고 있습니다. GPU 조회는 최대 8초, 각 Java 실행 검사는 최대 10초가 걸릴 수 있습니다."
    : diagnosis
      ? `진단 시각 ${localTime(diagnosis.scanned_at)} · ${diagnosis.version} / ${loaderLabel(diagnosis.loader)}`
      : "진단 버튼을 누르면 CPU·GPU·메모리·저장장치와 이 게임의 설정만 읽습니다.";
  const changes = diagnosis ? expectedChanges(diagnosis, profile, ram, distance) : [];
  const target = diagnosis ? ramTarget(diagnosis, profile, ram, distance) : null;

  return (
    <div className="pc-optimization">
      <GameMonitorPanel instanceId={instanceId} />
      <div className="optimization-intro">
        <div>
          <h2>내 PC와 게임에 맞춰 조절하기</h2>
          <p className="muted">
            저장한 인스턴스 설정을 기준으로 진단합니다. PC 정보는 이 기기에서만 분석하며 운영체제 설정·게임 파일·모드를 자동
            변경하지 않습니다.
          </p>
        </div>
        <button ref={diagnoseButton} type="button" className="primary" disabled={!inDesktopShell || diagnosing} onClick={diagnose}>
          <Gauge size={16} aria-hidden="true" /> {diagnosing ? "PC·게임 환경 확인 중…" : diagnosis ? "다시 진단" : "PC·게임 진단"}
        </button>
      </div>
      {notice && (
        <div className="optimization-notice" role="status">
          <p>{notice}</p>
          <button type="button" className="text-button" disabled={!onBackups} onClick={onBackups}>
            보호 백업에서 복원
          </button>
        </div>
      )}
      <p className="muted optimization-status" role="status">
        {status}
      </p>
      {diagnosis && (
        <>
          <DiagnosisFacts diagnosis={diagnosis} />
          <section className="optimization-preview" aria-labelledby="optimization-preview-heading">
            <h3 id="optimization-preview-heading">변경 미리보기</h3>
            <p className="muted">규칙 기반 시작점입니다. 실제 FPS 증가나 성능 향상을 측정한 결과가 아닙니다.</p>
            <label className="field">
              <span className="field-label">최적화 프로필</span>
              <select value={profile} onChange={(e) => setProfile(e.target.value)}>
                {diagnosis.profiles.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
                <option value={customProfile}>사용자 지정</option>
              </select>
            </label>
            {profile === customProfile && (
              <div className="optimization-custom">
                <label className="field">
                  <span className="field-label">게임 RAM (MiB)</span>
                  <input
                    type="number"
                    min={512}
                    max={diagnosis.memory_limit_mb || 512}
                    step={256}
                    value={ram}
                    onChange={(e) => setRam(e.target.value)}
                  />
                </label>
                {hasRenderChange(diagnosis) && (
                  <label className="field">
                    <span className="field-label">렌더 거리 (청크)</span>
                    <input type="number" min={2} max={32} value={distance} onChange={(e) => setDistance(e.target.value)} />
                  </label>
                )}
                {!customValid(diagnosis, ram, distance) && (
                  <p className="field-error">RAM은 512 MiB부터 현재 한도까지, 렌더 거리는 2~32 정수로 입력하세요.</p>
                )}
              </div>
            )}
            <p className="muted">
              {diagnosis.memory_limit_mb
                ? `현재 여유를 고려한 RAM 한도: ${diagnosis.memory_limit_mb} MiB. 다른 앱과 운영체제가 사용할 메모리를 남깁니다.`
                : "현재 RAM 여유로는 안전한 할당량을 제안할 수 없습니다."}
            </p>
            <ul className="optimization-changes plain-list" aria-label="예상 변경사항">
              {changes.map((c) => (
                <ChangeLine key={c.key} change={c} />
              ))}
            </ul>
            <p className="muted small">
              프로필을 선택하면 예상 변경을 보여줍니다. 설정 저장은 아래 RAM 적용 내용 확인에서 따로 동의한 후 진행합니다.
            </p>
            <MemoryChangePanel
              diagnosis={diagnosis}
              target={target}
              blocked={blocked}
              onDataBusy={onDataBusy}
              onChanged={(backup) => {
                setDiagnosis((d) => (d ? afterMemoryChange(d, backup) : d));
                onMemoryChanged(backup);
              }}
            />
            <GraphicsAdjustPanel
              diagnosis={diagnosis}
              changes={changes}
              blocked={blocked}
              onDataBusy={onDataBusy}
              onBackups={onBackups}
              onApplied={() => {
                setDiagnosis(null);
                setNotice("그래픽 설정을 적용했습니다. 다음 게임 실행부터 확인하세요. 변경 전 환경은 백업과 복원에 보관했습니다.");
              }}
            />
            <div className="optimization-more">
              <button type="button" className="secondary" disabled={!onMods} onClick={onMods}>
                호환 성능 모드 찾아보기
              </button>
            </div>
          </section>
          <details className="optimization-warnings">
            <summary>추천 근거와 확인할 점</summary>
            <ul>
              {diagnosis.warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          </details>
        </>
      )}
      {failure && <OperationErrorDialog {...failure} onClose={() => setFailure(null)} />}
    </div>
  );
}

function ChangeLine({ change }: { change: SettingChange }) {
  const same = change.before === change.after;
  return (
    <li>
      <strong>{change.label}</strong>{" "}
      <span>
        {change.before ?? "설정 없음"} → {change.after}
        {same && " (유지)"}
      </span>
      <small className="muted">{change.reason}</small>
    </li>
  );
}
