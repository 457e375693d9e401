// The sheet "PC 최적화": the diagnosis of the PC and one instance's saved settings, the preview
// of a profile's changes, a RAM value applied with a restorable record, graphics options
// applied to options.txt behind a whole protective backup, and the running game's CPU and
// memory sampled while the switch is on.
import { Gauge } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, listenEvent } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import { formatBytes } from "../foundation/format";
import { useUnsavedChanges } from "../foundation/guard";
import {
  afterMemoryChange,
  coresLine,
  customProfile,
  customValid,
  expectedChanges,
  graphicsFormValues,
  graphicsOptionTable,
  hasRenderChange,
  localDateTime,
  localTime,
  modsLine,
  ramTarget,
  restorable,
  sampleLine,
  validGraphicsValue,
  type Diagnosis,
  type GameSample,
  type GraphicsPlan,
  type MemoryBackup,
  type OptimizationProgress,
  type SettingChange,
} from "./optimization";
import "./optimization.css";

const MiB = 1_048_576;

type Failure = { title: string; text: string } | null;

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
      ? `진단 시각 ${localTime(diagnosis.scanned_at)} · ${diagnosis.version} / ${diagnosis.loader}`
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
            <ul className="optimization-changes" aria-label="예상 변경사항">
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

function DiagnosisFacts({ diagnosis }: { diagnosis: Diagnosis }) {
  const hw = diagnosis.hardware;
  const mods = diagnosis.mods ?? [];
  return (
    <details className="optimization-facts" open>
      <summary>PC·게임 진단 결과</summary>
      <dl>
        <dt>CPU</dt>
        <dd>
          {hw.cpu}
          <small className="muted">{coresLine(hw)}</small>
        </dd>
        <dt>GPU</dt>
        <dd>
          {hw.gpus.length === 0 ? "확인 필요" : hw.gpus.map((g, i) => <div key={i}>{`GPU ${i + 1} · ${g}`}</div>)}
          <small className="muted">Minecraft가 실제로 사용하는 GPU는 실행 전 확인할 수 없습니다.</small>
        </dd>
        <dt>시스템 RAM</dt>
        <dd>{`${formatBytes(hw.total_mb * MiB)} 전체 / ${formatBytes(hw.available_mb * MiB)} 사용 가능`}</dd>
        <dt>게임 저장장치</dt>
        <dd>
          {hw.disk
            ? `${hw.disk.kind} · ${formatBytes(hw.disk.free_bytes)} 여유 / ${formatBytes(hw.disk.total_bytes)}`
            : "확인 필요"}
        </dd>
        <dt>운영체제</dt>
        <dd>{hw.os}</dd>
        <dt>Java</dt>
        <dd>
          {diagnosis.java ? `${diagnosis.java.version} / ${diagnosis.java.arch}` : "호환 실행 환경 확인 필요"}
          <small className="muted">
            {diagnosis.required_java !== null ? `요구 버전 Java ${diagnosis.required_java}. ` : ""}
            {diagnosis.java_note}
          </small>
        </dd>
        <dt>셰이더</dt>
        <dd>{diagnosis.shader}</dd>
        <dt>모드</dt>
        <dd>
          {modsLine(diagnosis.mods)}
          {mods.length > 0 && (
            <details>
              <summary>설치된 모드 목록</summary>
              <ul>
                {mods.map((m, i) => (
                  <li key={i}>{m.enabled ? m.name : `${m.name} (꺼짐)`}</li>
                ))}
              </ul>
            </details>
          )}
        </dd>
      </dl>
      <details className="optimization-jvm">
        <summary>현재 추가 JVM 옵션</summary>
        <p className="muted">
          권장: 호환되는 64비트 Java의 기본 JVM 옵션을 사용하고 추가 GC 튜닝은 실측 후 결정하세요. 최대 힙은 RAM 설정으로
          조절합니다. 중복·충돌 경고가 있으면 고급 실행 설정에서 먼저 검토하세요.
        </p>
        {diagnosis.jvm_args.length === 0 ? (
          <p>추가 옵션 없음 · Java 기본값 사용</p>
        ) : (
          <ul className="optimization-args">
            {diagnosis.jvm_args.map((a, i) => (
              <li key={i}>
                <code>{a}</code>
              </li>
            ))}
          </ul>
        )}
        <p className="muted small">검증되지 않은 JVM 옵션 묶음을 자동 추가하지 않습니다.</p>
      </details>
    </details>
  );
}

interface MemoryReview {
  target: number;
  record?: MemoryBackup;
}

function MemoryChangePanel(props: {
  diagnosis: Diagnosis;
  target: number | null;
  blocked: boolean;
  onDataBusy?: (busy: boolean) => void;
  onChanged: (backup: MemoryBackup) => void;
}) {
  const { diagnosis, target, blocked } = props;
  const [working, setWorking] = useState(false);
  const [loading, setLoading] = useState(false);
  const [records, setRecords] = useState<MemoryBackup[] | null>(null);
  const [message, setMessage] = useState("");
  const [review, setReview] = useState<MemoryReview | null>(null);
  const [consent, setConsent] = useState(false);
  const [failure, setFailure] = useState<Failure>(null);
  useUnsavedChanges(false, working);

  const load = () => {
    if (loading) return Promise.resolve(false);
    setLoading(true);
    return invokeCommand<MemoryBackup[]>("optimization_memory_backups", { id: diagnosis.instance_id })
      .then((list) => {
        setRecords(list);
        return true;
      })
      .catch((e) => {
        setFailure({ title: "RAM 설정 작업을 완료하지 못했습니다", text: errorText(e) });
        return false;
      })
      .finally(() => setLoading(false));
  };

  const open = (next: MemoryReview) => {
    setConsent(false);
    setReview(next);
  };

  const apply = async () => {
    if (!review || working || blocked) return;
    setWorking(true);
    props.onDataBusy?.(true);
    const base = {
      id: diagnosis.instance_id,
      revision: diagnosis.instance_revision,
      scannedAt: diagnosis.scanned_at,
      confirmed: true,
    };
    try {
      const backup = review.record
        ? await invokeCommand<MemoryBackup>("restore_optimization_memory", { ...base, backupId: review.record.id })
        : await invokeCommand<MemoryBackup>("apply_optimization_memory", { ...base, memoryMb: review.target });
      props.onChanged(backup);
      setRecords((list) => [backup, ...(list ?? [])]);
      const saved = `RAM을 ${backup.after_mb} MiB로 저장했습니다. 다음 게임 실행부터 사용하며, 변경 전 ${backup.before_mb} MiB는 RAM 복원 기록에 보관했습니다.`;
      setMessage(saved);
      setReview(null);
      const reloaded = await invokeCommand<MemoryBackup[]>("optimization_memory_backups", { id: diagnosis.instance_id })
        .then((list) => {
          setRecords(list);
          return true;
        })
        .catch(() => false);
      if (!reloaded) setMessage(saved + " 전체 기록은 RAM 복원 기록 보기에서 다시 불러올 수 있습니다.");
    } catch (e) {
      setFailure({ title: "RAM 설정 작업을 완료하지 못했습니다", text: errorText(e) });
    } finally {
      setWorking(false);
      props.onDataBusy?.(false);
    }
  };

  return (
    <div className="memory-change">
      <p className="muted">
        이 작업은 RAM만 적용합니다. 그래픽은 아래에서 별도로 확인하고 적용하세요. Java·JVM·셰이더·운영체제 설정은 바뀌지 않습니다.
      </p>
      {blocked && <p className="field-error">게임·서버·설치 작업이 모두 끝나면 RAM을 변경할 수 있습니다.</p>}
      <div className="optimization-actions">
        <button
          type="button"
          className="primary"
          disabled={blocked || working || target === null || target === diagnosis.current_memory_mb}
          onClick={() => target !== null && open({ target })}
        >
          RAM 적용 내용 확인
        </button>
        <button type="button" className="secondary" disabled={working || loading} onClick={() => void load()}>
          RAM 복원 기록 보기
        </button>
      </div>
      {message && (
        <p className="optimization-result" role="status">
          {message}
        </p>
      )}
      {records !== null && (
        <div className="memory-records">
          <h4>RAM 복원 기록</h4>
          <p className="muted small">RAM 값만 복원합니다. 월드·모드·게임 설정 파일은 이 기록에 포함되지 않습니다.</p>
          <p className="muted small">
            현재와 같은 값이나 진단 RAM 한도를 넘는 복원값은 선택할 수 없습니다. 메모리 여유가 바뀌면 다시 진단하세요.
          </p>
          {records.length === 0 ? (
            <p>보관된 RAM 변경 기록이 없습니다.</p>
          ) : (
            <ul>
              {records.map((r) =>
                r.damaged !== undefined ? (
                  <li key={r.id} className="memory-record damaged">
                    <span>손상된 기록 · {r.damaged}</span>
                  </li>
                ) : (
                  <li key={r.id} className="memory-record">
                    <span>
                      {localDateTime(r.created_at)} · {r.before_mb} → {r.after_mb} MiB
                    </span>
                    <button
                      type="button"
                      className="secondary"
                      disabled={working || blocked || !restorable(diagnosis, r)}
                      onClick={() => open({ target: r.before_mb, record: r })}
                    >
                      {r.before_mb} MiB로 복원 확인
                    </button>
                  </li>
                ),
              )}
            </ul>
          )}
        </div>
      )}
      {review && (
        <ReviewDialog title={review.record ? "RAM 복원 확인" : "RAM 적용 확인"} onClose={() => setReview(null)} busy={working}>
          <p>
            <strong>
              {diagnosis.current_memory_mb} MiB → {review.target} MiB
            </strong>
          </p>
          <p>
            현재 RAM 값을 먼저 백업하고 새 값을 저장합니다. 이 화면의 RAM 복원 기록에서 되돌릴 수 있습니다. 복원할 때도 현재 값을
            백업합니다.
          </p>
          <p className="muted">
            게임 폴더 전체 백업이 아닙니다. 월드·모드·그래픽·Java·JVM·운영체제 설정은 변경하지 않으며 게임을 실행하지 않습니다.
          </p>
          <label className="check-field">
            <input type="checkbox" checked={consent} disabled={working} onChange={(e) => setConsent(e.target.checked)} />
            이전 RAM 설정 백업과 변경 내용을 확인했습니다.
          </label>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={working} onClick={() => setReview(null)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!consent || working || blocked} onClick={() => void apply()}>
              {working ? "RAM 설정 저장 중…" : review.record ? "현재 값 백업 후 RAM 복원" : "백업 후 RAM 적용"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
      {failure && <OperationErrorDialog {...failure} onClose={() => setFailure(null)} />}
    </div>
  );
}

function GraphicsAdjustPanel(props: {
  diagnosis: Diagnosis;
  changes: SettingChange[];
  blocked: boolean;
  onDataBusy?: (busy: boolean) => void;
  onBackups?: () => void;
  onApplied: () => void;
}) {
  const { diagnosis, changes, blocked } = props;
  const graphicsChanges = changes.filter((c) => graphicsOptionTable.some((o) => o.key === c.key));
  const rebuildKey = JSON.stringify([diagnosis.graphics_values, graphicsChanges.map((c) => [c.key, c.after])]);
  const [values, setValues] = useState<[string, string][]>(() => graphicsFormValues(diagnosis.graphics_values, changes));
  // Rebuilt in the same render that shows the new profile, so no click sees the old form.
  const [builtFor, setBuiltFor] = useState(rebuildKey);
  if (builtFor !== rebuildKey) {
    setBuiltFor(rebuildKey);
    setValues(graphicsFormValues(diagnosis.graphics_values, changes));
  }
  const [working, setWorking] = useState(false);
  const [previewing, setPreviewing] = useState(false);
  const [plan, setPlan] = useState<GraphicsPlan | null>(null);
  const [consent, setConsent] = useState(false);
  const [progress, setProgress] = useState<OptimizationProgress | null>(null);
  const [failure, setFailure] = useState<Failure>(null);
  const workingRef = useRef(false);
  useUnsavedChanges(false, working);

  useEffect(() => {
    const stop = listenEvent<OptimizationProgress>("launcher:optimization-progress", (e) => {
      if (workingRef.current) setProgress(e.payload);
    });
    return () => void stop.then((s) => s());
  }, []);

  const valid = values.every(([k, v]) => validGraphicsValue(k, v));

  const preview = () => {
    if (previewing) return;
    setPreviewing(true);
    setConsent(false);
    invokeCommand<GraphicsPlan>("preview_optimization_graphics", {
      id: diagnosis.instance_id,
      revision: diagnosis.instance_revision,
      values: Object.fromEntries(values),
    })
      .then(setPlan)
      .catch((e) => setFailure({ title: "그래픽 설정을 적용하지 못했습니다", text: errorText(e) }))
      .finally(() => setPreviewing(false));
  };

  const apply = async () => {
    if (!plan || working || blocked) return;
    setWorking(true);
    props.onDataBusy?.(true);
    workingRef.current = true;
    setProgress(null);
    try {
      await invokeCommand("apply_optimization_graphics", { planId: plan.id, confirmed: true });
      setPlan(null);
      props.onApplied();
    } catch (e) {
      setFailure({ title: "그래픽 설정을 적용하지 못했습니다", text: errorText(e) });
    } finally {
      workingRef.current = false;
      setWorking(false);
      props.onDataBusy?.(false);
    }
  };

  return (
    <div className="graphics-adjust">
      <h4>그래픽 설정 조절</h4>
      <p className="muted">
        파일에 있는 기본 게임 설정만 조절합니다. 모드·셰이더의 별도 설정은 유지합니다. 1.8~1.21 정식 버전의 알려진 형식을 지원하며
        실제 성능은 게임에서 확인하세요.
      </p>
      <div className="graphics-fields">
        {values.map(([key, value]) => {
          const option = graphicsOptionTable.find((o) => o.key === key)!;
          const set = (next: string) => setValues((list) => list.map(([k, v]) => [k, k === key ? next : v]));
          return (
            <label key={key} className="field">
              <span className="field-label">{option.label}</span>
              {option.choices ? (
                <select value={value} onChange={(e) => set(e.target.value)}>
                  {!option.choices.some(([v]) => v === value) && <option value={value}>{value}</option>}
                  {option.choices.map(([v, label]) => (
                    <option key={v} value={v}>
                      {label}
                    </option>
                  ))}
                </select>
              ) : (
                <input type="number" min={option.range![0]} max={option.range![1]} value={value} onChange={(e) => set(e.target.value)} />
              )}
            </label>
          );
        })}
      </div>
      {!valid && <p className="field-error">그래픽 설정 값을 표시된 범위 안에서 선택해 주세요.</p>}
      <div className="optimization-actions">
        <button
          type="button"
          className="primary"
          disabled={blocked || working || previewing || !valid || values.length === 0}
          onClick={preview}
        >
          그래픽 적용 내용 확인
        </button>
        <button type="button" className="text-button" disabled={working || !props.onBackups} onClick={props.onBackups}>
          보호 백업에서 복원
        </button>
      </div>
      {plan && (
        <ReviewDialog title="그래픽 적용 확인" onClose={() => setPlan(null)} busy={working}>
          <ul className="optimization-changes">
            {plan.changes.map((c) => (
              <li key={c.key}>
                <strong>{c.label}</strong> · {c.before} → {c.after}
              </li>
            ))}
          </ul>
          <p>
            현재 게임 환경 전체를 보호 백업하고 검증된 복사본에 그래픽 설정만 적용합니다. 월드 크기에 따라 시간과 추가 디스크 공간이
            필요합니다. 백업과 복원에서 변경 전 상태로 되돌릴 수 있습니다.
          </p>
          <p className="muted">
            복원은 백업에 포함된 월드·설정·모드 전체를 되돌립니다. 복원 전 현재 환경도 보호 백업합니다. 게임을 실행하거나 운영체제
            설정을 바꾸지 않습니다.
          </p>
          <label className="check-field">
            <input type="checkbox" checked={consent} disabled={working} onChange={(e) => setConsent(e.target.checked)} />
            전체 보호 백업과 그래픽 변경·복원 범위를 확인했습니다.
          </label>
          {working && (
            <p className="muted" role="status">
              {progress
                ? `${progress.message} · ${formatBytes(progress.completed)} / ${formatBytes(progress.total)}`
                : "보호 백업 준비 중…"}
            </p>
          )}
          <SurfaceActions>
            <button type="button" className="secondary" disabled={working} onClick={() => setPlan(null)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!consent || working || blocked} onClick={() => void apply()}>
              백업 후 그래픽 적용
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
      {failure && <OperationErrorDialog {...failure} onClose={() => setFailure(null)} />}
    </div>
  );
}

const sampleEvery = 2000;

function GameMonitorPanel({ instanceId }: { instanceId: string }) {
  const [token, setToken] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [samples, setSamples] = useState<GameSample[]>([]);
  const [error, setError] = useState("");
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  const switchOn = () => {
    if (starting) return;
    setError("");
    setStarting(true);
    invokeCommand<string>("start_game_monitoring", { id: instanceId })
      .then((next) => {
        if (!mounted.current) {
          void invokeCommand("stop_game_monitoring", { token: next }).catch(() => {});
          return;
        }
        setToken(next);
      })
      .catch((e) => mounted.current && setError(errorText(e)))
      .finally(() => mounted.current && setStarting(false));
  };

  useEffect(() => {
    if (token === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    const round = async () => {
      if (document.visibilityState !== "hidden") {
        try {
          const next = await invokeCommand<GameSample[]>("sample_game_monitoring", { token });
          if (live) setSamples(next);
        } catch (e) {
          if (!live) return;
          setError(errorText(e));
          setToken(null);
          setSamples([]);
          return;
        }
      }
      if (live) timer = setTimeout(() => void round(), sampleEvery);
    };
    void round();
    return () => {
      live = false;
      if (timer !== undefined) clearTimeout(timer);
      void invokeCommand("stop_game_monitoring", { token }).catch(() => {});
    };
  }, [token]);

  return (
    <details className="game-monitor">
      <summary>게임 성능 확인</summary>
      <p className="muted">
        켜면 이 런처가 시작한 선택 인스턴스의 게임 프로세스만 약 2초마다 확인합니다. 이 화면을 닫거나 끄면 중지하며 기록을 파일로
        저장하지 않습니다.
      </p>
      <label className="check-field">
        <input
          type="checkbox"
          role="switch"
          checked={token !== null}
          disabled={starting}
          onChange={(e) => {
            if (e.target.checked) switchOn();
            else {
              setError("");
              setToken(null);
              setSamples([]);
            }
          }}
        />
        게임 CPU·RAM·실행 시간 모니터링
      </label>
      <p className="muted small">
        FPS·프레임타임: 현재 측정 미지원. CPU는 전체 논리 프로세서 용량 기준이며 첫 표본에서는 계산을 기다립니다.
      </p>
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      {token !== null &&
        (samples.length === 0 ? (
          <p>이 인스턴스의 측정 가능한 게임 프로세스가 없습니다.</p>
        ) : (
          <ul className="monitor-samples">
            {samples.map((s, i) => (
              <li key={s.job_id}>
                <strong>게임 실행 {i + 1}</strong> <span>{sampleLine(s)}</span>
              </li>
            ))}
          </ul>
        ))}
    </details>
  );
}
