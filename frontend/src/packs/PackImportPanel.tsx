// The 파일 가져오기 sub-tab: a local .mrpack file chosen, its contents reviewed with the optional
// files to take, and the import plan handed to the review.
import { FolderOpen, Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import type { InstanceRecord } from "../foundation/types";
import type { ModPlan } from "../foundation/modPlan";
import { hasSelection, packDependencyLine, shownPath, type PackSource } from "./packRecords";
import { PackSettingsFiles } from "./PackSettingsFiles";
import { useOneCall } from "./useOneCall";
import { loaderLabel } from "../foundation/format";

export interface PackImportPanelProps {
  instance: InstanceRecord;
  blocked: boolean;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
  onConfigure: () => void;
}

export function PackImportPanel({ instance, blocked, onPlanned, onConfigure }: PackImportPanelProps) {
  const [source, setSource] = useState<PackSource | null>(null);
  const [optional, setOptional] = useState<string[]>([]);
  const [error, setError] = useState("");
  const chooseButton = useRef<HTMLButtonElement>(null);
  const call = useOneCall(setError);
  const working = call.working !== "";

  const choose = () =>
    call.attempt(
      "call",
      () => invokeCommand<PackSource | null>("choose_pack_import"),
      (picked) => {
        setSource(picked ?? null);
        setOptional([]);
      },
    );

  const plan = () =>
    source &&
    call.attempt(
      "call",
      () => invokeCommand<ModPlan>("plan_pack_import", { id: instance.id, sourceId: source.id, optional }),
      (answer) => {
        setSource(null);
        setOptional([]);
        onPlanned(answer, chooseButton.current);
      },
    );

  const close = () => {
    if (working) return;
    setSource(null);
    setOptional([]);
    requestAnimationFrame(() => chooseButton.current?.focus());
  };

  return (
    <section className="pack-import" aria-label="pack-import-panel">
      <h3>모드팩 가져오기</h3>
      <p className="muted">
        설정 포함 .mrpack 파일을 선택하세요. Minecraft·로더 버전이 같은 분리 환경에 모드와 허용한 텍스트 설정을 보호 적용합니다. 리소스팩 참조·직접 포함 JAR·
        Modrinth 이외의 배포 파일은 아직 지원하지 않습니다.
      </p>
      <div>
        <button ref={chooseButton} type="button" className="primary" disabled={blocked || working} onClick={() => void choose()}>
          {working && !source ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <FolderOpen size={16} aria-hidden="true" />}{" "}
          {working && !source ? "모드팩 확인 중…" : "모드팩 파일 선택"}
        </button>
      </div>
      {source && (
        <ReviewDialog title="가져올 모드팩 확인" busy={working} onClose={close}>
          <div className="pack-import-review" role="group" tabIndex={-1} aria-label="가져올 모드팩 확인">
            <h3>{`${source.name} ${source.pack_version}`}</h3>
            <p className="muted">{source.file_name}</p>
            <PackSettingsFiles files={source.configuration} />
            <p>{packDependencyLine(source.dependencies)}</p>
            <p>
              {`현재 환경: Minecraft ${instance.version} · ${loaderLabel(instance.loader)} ${instance.loader_version || "버전 미선택"}`}{" "}
              <button
                type="button"
                className="text-button"
                disabled={working}
                onClick={() => {
                  close();
                  onConfigure();
                }}
              >
                인스턴스 버전 설정
              </button>
            </p>
            <h4>{`필수 모드 ${source.required.length}개`}</h4>
            <ul className="pack-lines plain-list tight">
              {source.required.map((path) => (
                <li key={path}>{shownPath(path)}</li>
              ))}
            </ul>
            {source.optional.length > 0 && (
              <>
                <h4>선택 모드</h4>
                <p className="muted">필요한 항목만 선택하세요. 다른 모드에 필수인 파일은 최종 목록에 포함될 수 있습니다.</p>
                {source.optional.map((path) => (
                  <label key={path} className="check-line">
                    <input
                      type="checkbox"
                      checked={optional.includes(path)}
                      disabled={working}
                      onChange={(event) =>
                        setOptional((old) => (event.target.checked ? [...old.filter((p) => p !== path), path] : old.filter((p) => p !== path)))
                      }
                    />
                    {shownPath(path)}
                  </label>
                ))}
              </>
            )}
            {source.skipped.length > 0 && <p className="muted">{`클라이언트에서 지원하지 않아 제외: ${source.skipped.map(shownPath).join(", ")}`}</p>}
            {working && <p className="muted">공식 배포 정보와 필수 의존성을 확인하는 중입니다. 모드 수에 따라 시간이 걸릴 수 있습니다.</p>}
            <SurfaceActions>
              <button type="button" className="secondary" disabled={working} onClick={close}>
                취소
              </button>
              <button type="button" className="primary" disabled={working || blocked || !hasSelection(source, optional)} onClick={() => void plan()}>
                변경 내용 확인
              </button>
            </SurfaceActions>
          </div>
        </ReviewDialog>
      )}
      {error && <OperationErrorDialog title="모드팩을 가져올 수 없습니다" text={error} onClose={() => setError("")} />}
    </section>
  );
}
