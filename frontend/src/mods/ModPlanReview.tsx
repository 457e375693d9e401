// The one review of every mod plan: what is added, replaced and removed and why, the download
// size, the warnings and the confirmation the back end asks for before the job starts.
import { Download, Trash2 } from "lucide-react";
import { formatBytes } from "../foundation/format";
import { SurfaceActions } from "../foundation/dialogs";
import { isDeferred, planKind, planTexts, type ModPlan } from "./modPlans";
import { PackSettingsFiles } from "../packs/PackSettingsFiles";

export interface ModPlanReviewProps {
  plan: ModPlan;
  gameRunning: boolean;
  accepted: boolean;
  sharedAccepted: boolean;
  onAccepted: (on: boolean) => void;
  onSharedAccepted: (on: boolean) => void;
  jobActive: boolean;
  applying: boolean;
  error: string;
  onApply: () => void;
  onCancel: () => void;
}

export const backupNote =
  "현재 월드·설정·모드를 먼저 백업합니다. 실패하면 기존 환경을 유지하며, 백업과 복원에서 이전 상태로 돌아갈 수 있습니다. 백업과 임시 복사본을 위한 여유 공간이 필요합니다.";

export function reviewTitle(plan: ModPlan): string {
  return planTexts[planKind(plan)].title;
}

export function ModPlanReview(props: ModPlanReviewProps) {
  const { plan, jobActive, applying } = props;
  const kind = planKind(plan);
  const texts = planTexts[kind];
  const deferred = isDeferred(plan, props.gameRunning);
  const fresh = plan.mods.filter((m) => !m.already_installed);
  const freshBytes = fresh.reduce((sum, m) => sum + (m.bytes ?? 0), 0);
  const replacements = plan.replacements ?? [];
  const dependencies = plan.dependency_ids ?? [];
  const locked = jobActive || applying;
  const applyText = applying
    ? "변경 준비 중…"
    : deferred && kind !== "repair" && kind !== "remove"
      ? "게임 종료 후 적용 예약"
      : texts.apply;
  const ready = props.accepted && (!plan.shared || props.sharedAccepted) && !locked;
  return (
    <div className="mod-plan-review" role="group" tabIndex={-1} aria-label={kind === "repair" ? "모드 설치 확인" : texts.title}>
      <h3>{texts.heading}</h3>
      {kind !== "remove" && (
        <p>
          {`변경 목록 ${plan.mods.length}개 · ${plan.action === "local" ? "추가할 파일" : "새로 받을 파일"} ${fresh.length}개 · ${formatBytes(freshBytes)}`}
        </p>
      )}
      {["update", "remove", "sync", "import", "compose", "repair"].includes(kind) && <p className="muted">{backupNote}</p>}
      {plan.cart && (
        <p className="muted">
          {`필수 의존성 ${dependencies.length}개 · 이미 설치된 파일 ${plan.mods.length - fresh.length}개 제외 · 추가 용량 ${formatBytes(freshBytes)} (캐시·임시 파일 별도)`}
        </p>
      )}
      {deferred && (
        <p className="muted">
          실행 중인 게임이 모두 정상 종료된 후 이 버전으로 적용합니다. 런처를 종료하거나 24시간이 지나면 예약이 만료됩니다. 모드나 설정이
          바뀌면 적용하지 않습니다.
        </p>
      )}
      <PackSettingsFiles files={plan.configuration} />
      <ul className="plan-list">
        {kind === "remove" &&
          replacements.map((r) => (
            <li key={`old:${r.file_name}`}>
              <span>
                <strong>{r.title}</strong> {r.version}
              </span>
              <small>{r.file_name}</small>
            </li>
          ))}
        {plan.mods.map((m) => {
          const old = replacements.find((r) => r.project_id && r.project_id === m.project_id && r.version);
          return (
            <li key={`new:${m.file_name}`}>
              <span>
                <strong>{m.title}</strong> {old ? `${old.version} → ` : ""}
                {m.version}
              </span>
              {plan.cart && (
                <small>{`${m.project_id && dependencies.includes(m.project_id) ? "필수 의존성" : "직접 선택"} · ${m.file_name}`}</small>
              )}
              {!plan.cart && (plan.action === "local" || kind === "update" || kind === "repair") && <small>{m.file_name}</small>}
              <small>{`${m.already_installed ? "이미 설치됨" : formatBytes(m.bytes ?? 0)} · 라이선스 ${m.license ?? ""}`}</small>
            </li>
          );
        })}
      </ul>
      {plan.warnings.map((w) => (
        <p key={w} className="muted">
          {w}
        </p>
      ))}
      <label className="check-line">
        <input type="checkbox" checked={props.accepted} disabled={locked} onChange={(event) => props.onAccepted(event.target.checked)} />
        {texts.check}
      </label>
      {plan.shared && (
        <label className="check-line">
          <input
            type="checkbox"
            checked={props.sharedAccepted}
            disabled={locked}
            onChange={(event) => props.onSharedAccepted(event.target.checked)}
          />
          공식 .minecraft 또는 다른 인스턴스가 공유하는 모드 폴더도 변경됨을 확인했습니다.
        </label>
      )}
      {props.error && (
        <p role="alert" className="field-error">
          {props.error}
        </p>
      )}
      <SurfaceActions>
        <button type="button" className="secondary" disabled={locked} onClick={props.onCancel}>
          취소
        </button>
        <button type="button" className={kind === "remove" ? "danger" : "primary"} disabled={!ready} onClick={props.onApply}>
          {kind === "remove" ? <Trash2 size={16} aria-hidden="true" /> : <Download size={16} aria-hidden="true" />} {applyText}
        </button>
      </SurfaceActions>
    </div>
  );
}
