// The 팩 내보내기 sub-tab: the instance's catalog mods written as a .mrpack file after the user
// reviewed what goes in and what stays out.
import { Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import type { InstanceRecord } from "../foundation/types";
import { exportFormError, exportNameLimit, exportVersionLimit, type ExportPlan } from "./packRecords";
import { useOneCall } from "./useOneCall";
import { loaderLabel } from "../foundation/format";

export function PackExportPanel({ instance, blocked }: { instance: InstanceRecord; blocked: boolean }) {
  const [name, setName] = useState(instance.name.slice(0, exportNameLimit));
  const [version, setVersion] = useState("1.0.0");
  const [formError, setFormError] = useState("");
  const [plan, setPlan] = useState<ExportPlan | null>(null);
  const [accepted, setAccepted] = useState(false);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const submit = useRef<HTMLButtonElement>(null);
  const call = useOneCall(setError);
  const working = call.working !== "";

  const review = () => {
    const refusal = exportFormError(name, version);
    setFormError(refusal);
    if (refusal || blocked || plan) return;
    setNotice("");
    void call.attempt(
      "call",
      () => invokeCommand<ExportPlan>("plan_pack_export", { id: instance.id, name, packVersion: version }),
      (answer) => {
        setAccepted(false);
        setPlan(answer);
      },
    );
  };

  const save = () =>
    plan &&
    call.attempt(
      "call",
      () => invokeCommand<string | null>("save_pack_export", { planId: plan.id, accepted: true }),
      (path) => {
        if (path) {
          setNotice(`모드팩을 저장했습니다: ${path}`);
          setPlan(null);
          setAccepted(false);
        } else {
          setNotice("저장을 취소했습니다. 포함 항목은 그대로 유지됩니다.");
        }
      },
    );

  const close = () => {
    if (working) return;
    setPlan(null);
    setAccepted(false);
    requestAnimationFrame(() => submit.current?.focus());
  };

  const locked = working || plan !== null;
  const noticeLine = notice && (
    <p role="status" className="notice-line">
      {notice}
    </p>
  );
  return (
    <section className="pack-export" aria-label="모드팩 내보내기">
      <h3>내 모드 구성 내보내기</h3>
      <p className="muted">다른 런처에서도 읽을 수 있는 Modrinth 모드팩(.mrpack)으로 저장합니다. 포함할 모드를 먼저 확인하세요.</p>
      <form
        className="pack-export-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          review();
        }}
      >
        <label>
          모드팩 이름
          <input value={name} required maxLength={exportNameLimit} disabled={locked} onChange={(event) => setName(event.target.value)} />
        </label>
        <label>
          모드팩 버전
          <input value={version} required maxLength={exportVersionLimit} disabled={locked} onChange={(event) => setVersion(event.target.value)} />
        </label>
        <button ref={submit} type="submit" className="primary" disabled={working || blocked || plan !== null}>
          {working && !plan ? <Loader2 size={16} className="spin" aria-hidden="true" /> : null} {working && !plan ? "확인하는 중…" : "내보낼 내용 확인"}
        </button>
      </form>
      {formError && (
        <p role="alert" className="field-error">
          {formError}
        </p>
      )}
      {working && !plan && <p className="muted">공식 배포 정보와 파일을 확인합니다. 모드 수에 따라 시간이 걸릴 수 있습니다.</p>}
      {!plan && noticeLine}
      {plan && (
        <ReviewDialog title="모드팩 내보내기 확인" busy={working} onClose={close}>
          <div className="pack-export-review" role="group" tabIndex={-1} aria-label="모드팩 내보내기 확인">
            <h3>{`${plan.name} ${plan.pack_version}`}</h3>
            <p className="muted">{`Minecraft ${plan.minecraft} · ${loaderLabel(plan.loader)} ${plan.loader_version} · 모드 ${plan.files.length}개`}</p>
            <ul className="plan-list">
              {plan.files.map((file) => (
                <li key={file.file_name}>
                  <span>
                    <strong>{file.title}</strong> {file.version}
                  </span>
                  <small>{file.file_name}</small>
                </li>
              ))}
            </ul>
            {plan.omitted.length > 0 && (
              <>
                <h4>포함하지 않는 파일</h4>
                <ul className="pack-lines plain-list tight">
                  {plan.omitted.map((text) => (
                    <li key={text}>{text}</li>
                  ))}
                </ul>
              </>
            )}
            {plan.warnings.map((w) => (
              <p key={w} className="muted">
                {w}
              </p>
            ))}
            {noticeLine}
            <label className="check-line">
              <input type="checkbox" checked={accepted} disabled={working} onChange={(event) => setAccepted(event.target.checked)} />
              포함할 모드와 제외 항목을 확인했습니다.
            </label>
            <SurfaceActions>
              <button type="button" className="secondary" disabled={working} onClick={close}>
                취소
              </button>
              <button type="button" className="primary" disabled={working || blocked || !accepted} onClick={() => void save()}>
                모드팩 저장 위치 선택
              </button>
            </SurfaceActions>
          </div>
        </ReviewDialog>
      )}
      {error && <OperationErrorDialog title="모드팩을 내보낼 수 없습니다" text={error} onClose={() => setError("")} />}
    </section>
  );
}
