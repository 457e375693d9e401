// The graphics options: a form, its preview, and options.txt written behind a protective backup.
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand, listenEvent } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import { formatBytes } from "../foundation/format";
import { useUnsavedChanges } from "../foundation/guard";
import {
  graphicsFormValues,
  graphicsOptionTable,
  validGraphicsValue,
  type Diagnosis,
  type GraphicsPlan,
  type OptimizationProgress,
  type SettingChange,
  type Failure,
} from "./optimization";

export function GraphicsAdjustPanel(props: {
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
        파일에 있는 기본 게임 설정만 조절합니다. 모드·셰이더의 별도 설정은 유지합니다. 1.8~1.21 정식 버전과 26.x 버전의 알려진 형식을
        지원하며 실제 성능은 게임에서 확인하세요.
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
      {values.length === 0 && (
        <p className="muted" id="graphics-unwritten">
          게임이 아직 그래픽 설정을 저장하지 않았습니다. 이 인스턴스로 한 번 플레이한 뒤 다시 확인해 주세요.
        </p>
      )}
      <div className="optimization-actions">
        <button
          type="button"
          className="primary"
          disabled={blocked || working || previewing || !valid || values.length === 0}
          aria-describedby={values.length === 0 ? "graphics-unwritten" : undefined}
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
          <ul className="optimization-changes plain-list">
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
