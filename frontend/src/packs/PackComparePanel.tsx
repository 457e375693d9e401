// The 찾기·업데이트 sub-tab: the linked pack, the catalog, and the comparison of a chosen pack
// with the installed files, which leads to binding the pack as the tracking baseline or to a
// sync plan for the review.
import { FolderOpen, Loader2 } from "lucide-react";
import { useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatBytes, loaderLabel } from "../foundation/format";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import type { ModPlan } from "../foundation/modPlan";
import type { ModpackTabProps } from "./modpackTabProps";
import { PackCatalogPanel } from "./PackCatalogPanel";
import { comparisonLabel, comparisonVerdict, hasSelection, shownPath, trackedReloadKey, type PackComparison, type PackSource } from "./packRecords";
import { PackSettingsFiles } from "./PackSettingsFiles";
import { TrackedPackPanel } from "./TrackedPackPanel";
import { useOneCall } from "./useOneCall";

type Work = "choose" | "compare" | "sync" | "bind";

export function PackComparePanel(props: ModpackTabProps) {
  const { instance, blocked } = props;
  const id = instance.id;
  const [source, setSource] = useState<PackSource | null>(null);
  const [optional, setOptional] = useState<string[]>([]);
  const [comparison, setComparison] = useState<PackComparison | null>(null);
  const [bindTick, setBindTick] = useState(false);
  const [catalogBusy, setCatalogBusy] = useState(false);
  const [counter, setCounter] = useState(0);
  const [error, setError] = useState("");
  const chooseButton = useRef<HTMLButtonElement>(null);
  const compareButton = useRef<HTMLButtonElement>(null);
  const syncButton = useRef<HTMLButtonElement>(null);
  const { working, attempt: run } = useOneCall<Work>(setError);

  const takeSource = (next: PackSource, ticks: string[]) => {
    setSource(next);
    setOptional(ticks);
    setComparison(null);
    setBindTick(false);
  };

  const choose = () =>
    run(
      "choose",
      () => invokeCommand<PackSource | null>("choose_pack_import"),
      (picked) => picked && takeSource(picked, []),
    );

  const compare = () => {
    if (!source || !hasSelection(source, optional)) return;
    void run(
      "compare",
      () => invokeCommand<PackComparison>("compare_pack", { id, sourceId: source.id, optional }),
      (answer) => {
        setBindTick(false);
        setComparison(answer);
      },
    );
  };

  const closeComparison = () => {
    if (working) return;
    setComparison(null);
    setBindTick(false);
    requestAnimationFrame(() => compareButton.current?.focus());
  };

  const bind = () =>
    comparison &&
    run(
      "bind",
      () => invokeCommand("bind_tracked_pack", { id, comparisonId: comparison.id, accepted: true }),
      () => {
        setCounter((n) => n + 1);
        setComparison(null);
        setBindTick(false);
      },
    );

  const sync = () =>
    comparison &&
    run(
      "sync",
      () => invokeCommand<ModPlan>("plan_pack_sync", { id, comparisonId: comparison.id }),
      (plan) => {
        setComparison(null);
        setBindTick(false);
        props.onPlanned(plan, compareButton.current);
      },
    );

  const closeError = () => {
    setError("");
    requestAnimationFrame(() => (comparison ? syncButton.current : source ? compareButton.current : chooseButton.current)?.focus());
  };

  const toggleOptional = (path: string, on: boolean) => {
    setComparison(null);
    setBindTick(false);
    setOptional((old) => (on ? [...old.filter((p) => p !== path), path] : old.filter((p) => p !== path)));
  };

  const locked = working !== "" || blocked;
  const verdict = source && comparison ? comparisonVerdict(source, comparison) : null;
  return (
    <div className="pack-compare">
      <TrackedPackPanel
        id={id}
        blocked={blocked || working !== "" || catalogBusy}
        reloadKey={trackedReloadKey(counter, props.jobs, id)}
        onSource={takeSource}
        onPlanned={props.onPlanned}
      />
      <h3>모드팩과 내 설치 상태 비교</h3>
      <PackCatalogPanel
        instance={instance}
        blocked={blocked || working !== ""}
        browseOnOpen={props.browseOnOpen}
        initialLink={props.initialLink}
        onBusy={setCatalogBusy}
        onSource={(picked) => takeSource(picked, [])}
      />
      <p className="muted">
        서버에서 받은 설정 포함 .mrpack과 이 인스턴스의 실제 파일을 비교합니다. 파일 해시는 이 PC에서만 계산하며 모드·월드를 변경하거나 서버에 접속하지 않습니다.
      </p>
      <div className="pack-actions">
        <button ref={chooseButton} type="button" className="secondary" disabled={locked || catalogBusy} onClick={() => void choose()}>
          <FolderOpen size={16} aria-hidden="true" /> 비교할 모드팩 선택
        </button>
        {source && (
          <button
            ref={compareButton}
            type="button"
            className="primary"
            disabled={locked || catalogBusy || !hasSelection(source, optional)}
            onClick={compare}
          >
            설치 상태 비교
          </button>
        )}
      </div>
      {source && (
        <div className="pack-source">
          <strong>{`${source.name} ${source.pack_version}`}</strong>
          <p className="muted">{`${source.file_name} · 필수 ${source.required.length}개 / 선택 ${source.optional.length}개`}</p>
          {source.optional.length > 0 && (
            <details>
              <summary>선택 모드 고르기</summary>
              {source.optional.map((path) => (
                <label key={path} className="check-line">
                  <input
                    type="checkbox"
                    checked={optional.includes(path)}
                    disabled={working !== ""}
                    onChange={(event) => toggleOptional(path, event.target.checked)}
                  />
                  {shownPath(path)}
                </label>
              ))}
            </details>
          )}
        </div>
      )}
      {(working === "choose" || working === "compare") && (
        <p className="muted">
          <Loader2 size={16} className="spin" aria-hidden="true" /> 모드팩과 설치 파일을 확인하고 SHA-1·SHA-512를 계산하는 중입니다. 파일 수·크기에 따라
          시간이 걸릴 수 있습니다.
        </p>
      )}
      {source && comparison && verdict && (
        <ReviewDialog title="모드팩 차이 미리보기" busy={working !== ""} onClose={closeComparison}>
          <div className="pack-comparison" role="group" tabIndex={-1} aria-label="모드팩 차이 미리보기">
            <h3>{`${comparison.name} ${comparison.pack_version}`}</h3>
            <p className="muted">{`${instance.name} · Minecraft ${instance.version} / ${loaderLabel(instance.loader)}`}</p>
            <p>{`게임·로더 버전: ${comparison.environment_matches ? "일치" : "다름"}`}</p>
            <p>{`누락 ${verdict.missing}개 · 내용 다름 ${verdict.different}개 · 꺼짐 ${verdict.disabled}개`}</p>
            <p className="muted">{`참조 파일 예상 수신량 ${formatBytes(comparison.download_bytes)}`}</p>
            <p className="muted">
              다음 단계에서 공식 버전·의존성·충돌과 실제 변경 목록을 확인합니다. 관리된 기존 모드가 팩의 이전 버전으로 바뀔 수 있습니다. 같은 모드의 다른
              버전은 교체 목록에 표시하며, 관계없는 파일은 보존합니다.
            </p>
            {verdict.bindable && (
              <label className="check-line">
                <input type="checkbox" checked={bindTick} disabled={working !== ""} onChange={(event) => setBindTick(event.target.checked)} />
                일치하는 이 팩을 추적 기준으로 연결합니다.
              </label>
            )}
            <PackSettingsFiles files={comparison.configuration} />
            {verdict.handCheck && (
              <p className="field-error">꺼진 파일·이름이 다른 일치 파일은 설치된 모드에서 먼저 확인하세요. 자동으로 켜거나 이름을 바꾸지 않습니다.</p>
            )}
            {working !== "" && <p className="muted">공식 배포 정보·의존성·기존 충돌과 비교 후 파일 변경을 확인하고 있습니다.</p>}
            {comparison.warnings.map((w) => (
              <p key={w} className="muted">
                {w}
              </p>
            ))}
            <h4>{`선택한 모드팩 파일 ${comparison.items.length}개`}</h4>
            <ul className="pack-lines plain-list tight">
              {comparison.items.map((item) => (
                <li key={item.path}>
                  <strong>{comparisonLabel(item.status)}</strong>
                  {` · ${shownPath(item.path)}`}
                  <small>{`${item.local_file ? `내 파일: ${item.local_file}` : "설치 파일 없음"} · ${formatBytes(item.bytes)}`}</small>
                </li>
              ))}
            </ul>
            <h4>{`비교 대상 밖의 기존 파일 ${comparison.extra.length}개`}</h4>
            <p className="muted">
              필요 없는 파일이라고 단정할 수 없습니다. 비교 단계에서는 모두 보존됩니다. 같은 모드의 다른 버전은 다음 변경 목록에서 교체 여부를 확인하며,
              관계없는 추가 의존성·개인 편의 모드는 유지합니다.
            </p>
            {comparison.extra.length > 0 && (
              <ul className="pack-lines plain-list tight">
                {comparison.extra.map((file) => (
                  <li key={file.file_name}>{`${file.title} · ${file.file_name}${file.enabled ? "" : " (꺼짐)"}`}</li>
                ))}
              </ul>
            )}
            <SurfaceActions>
              <button type="button" className="secondary" disabled={working !== ""} onClick={closeComparison}>
                비교 닫기
              </button>
              {verdict.bindable && (
                <button type="button" className="primary" disabled={locked || !bindTick} onClick={() => void bind()}>
                  팩 추적 연결
                </button>
              )}
              {verdict.offersSync && (
                <button ref={syncButton} type="button" className="primary" disabled={locked || !verdict.syncAllowed} onClick={() => void sync()}>
                  팩 지정 버전 변경 확인
                </button>
              )}
            </SurfaceActions>
          </div>
        </ReviewDialog>
      )}
      {error && <OperationErrorDialog title="모드팩을 비교하지 못했습니다" text={error} onClose={closeError} />}
    </div>
  );
}
