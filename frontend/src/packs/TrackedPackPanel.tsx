// The catalog pack this instance is linked to: its baseline, the look for a newer release, the
// automatic check switch, unlinking, and the repair of files that went missing or changed.
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { ModPlan } from "../foundation/modPlan";
import { carriedOptional, checkedAtText, type PackLink, type PackSource, type TrackCheck } from "./packRecords";
import { PackRepairPanel } from "./PackRepairPanel";
import { useOneCall } from "./useOneCall";

export interface TrackedPackPanelProps {
  id: string;
  blocked: boolean;
  reloadKey: string;
  onSource: (source: PackSource, optional: string[]) => void;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
}

export function TrackedPackPanel({ id, blocked, reloadKey, onSource, onPlanned }: TrackedPackPanelProps) {
  const [link, setLink] = useState<PackLink | null>(null);
  const [loading, setLoading] = useState(true);
  const [result, setResult] = useState<TrackCheck | null>(null);
  const [error, setError] = useState("");
  const [unlinking, setUnlinking] = useState(false);
  const [unlinkTick, setUnlinkTick] = useState(false);
  const generation = useRef(0);
  const blockedNow = useRef(blocked);
  blockedNow.current = blocked;
  const { working, attempt, alive } = useOneCall(setError);
  const checking = working !== "";

  /** One operation at a time; its answer counts only for the generation it started in. */
  const operate = <T,>(run: () => Promise<T>, done: (answer: T) => void) => {
    const started = generation.current;
    return attempt("call", run, done, () => started === generation.current);
  };

  const check = () => {
    setResult(null);
    setError("");
    return operate(() => invokeCommand<TrackCheck>("check_tracked_pack", { id }), setResult);
  };

  useEffect(() => {
    const current = ++generation.current;
    setLoading(true);
    setResult(null);
    setError("");
    invokeCommand<PackLink | null>("tracked_pack", { id }).then(
      (answer) => {
        if (!alive.current || current !== generation.current) return;
        setLink(answer ?? null);
        setLoading(false);
        if (answer?.auto_check && !blockedNow.current) void check();
      },
      (failure) => {
        if (!alive.current || current !== generation.current) return;
        setLink(null);
        setLoading(false);
        setError(errorText(failure));
      },
    );
  }, [id, reloadKey]);

  const candidate = result?.candidate ?? null;
  return (
    <section className="tracked-pack" aria-label="tracked-pack panel">
      <h3>연결한 팩 업데이트</h3>
      {loading && <p className="muted">팩 연결 정보를 확인하는 중입니다…</p>}
      {!loading && !link && !error && (
        <p className="muted">
          카탈로그 팩을 보호 적용하면 출처와 버전을 이 인스턴스에 연결합니다. 이미 설치한 팩은 같은 카탈로그 버전을 비교한 뒤 일치 여부를 확인해 연결할 수 있습니다.
        </p>
      )}
      {link && (
        <>
          <p>
            <strong>{`${link.name} · 기준 버전 ${link.origin.number}`}</strong>
          </p>
          <label className="check-line">
            <input
              type="checkbox"
              checked={link.auto_check === true}
              disabled={checking || blocked}
              onChange={(event) => {
                const enabled = event.target.checked;
                setError("");
                void operate(() => invokeCommand<PackLink>("automatic_tracked_pack", { id, enabled }), setLink);
              }}
            />
            이 화면을 열 때 새 버전 자동 확인
          </label>
          <p className="muted">
            기본 꺼짐입니다. Modrinth에 팩·게임·로더 정보를 보내며 파일 해시·계정 정보는 보내지 않습니다. 조회만으로 다운로드하거나 설치하지 않습니다.
          </p>
          <div className="pack-actions">
            <button type="button" className="secondary" disabled={checking} onClick={() => void check()}>
              {checking ? "새 버전 확인 중…" : "팩 새 버전 확인"}
            </button>
            <button
              type="button"
              className="secondary"
              disabled={checking || blocked}
              onClick={() => {
                setUnlinkTick(false);
                setUnlinking(true);
              }}
            >
              팩 추적 해제
            </button>
          </div>
          {result && (
            <div className="pack-check">
              <p>
                {result.available && candidate
                  ? `새 정식 버전: ${link.origin.number} → ${candidate.number}`
                  : "연결한 기준보다 새로 게시된 호환 정식 버전이 없습니다."}
              </p>
              <p className="muted">
                {`기준과 달라졌거나 없는 파일 ${result.changed_files}개 · 확인 ${checkedAtText(result.checked_at)}. 개별 모드 변경은 팩을 자동으로 최신 상태로 만들지 않습니다.`}
              </p>
              {candidate && (
                <>
                  <details>
                    <summary>팩 변경사항</summary>
                    <pre className="log-output">{candidate.changelog || "등록된 변경사항이 없습니다."}</pre>
                  </details>
                  <div>
                    <button
                      type="button"
                      className="primary"
                      disabled={checking || blocked}
                      onClick={() => {
                        setError("");
                        void operate(
                          () => invokeCommand<PackSource>("inspect_catalog_pack", { id, projectId: link.origin.project_id, versionId: candidate.id }),
                          (source) => onSource(source, carriedOptional(source, link)),
                        );
                      }}
                    >
                      새 버전 비교 준비
                    </button>
                  </div>
                </>
              )}
            </div>
          )}
          <PackRepairPanel id={id} blocked={blocked || checking} onPlanned={onPlanned} />
        </>
      )}
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {unlinking && link && (
        <ReviewDialog title="팩 추적을 해제할까요?" busy={checking} onClose={() => setUnlinking(false)}>
          <div role="group" tabIndex={-1} aria-label="팩 추적 해제">
            <p>모드·설정·월드는 그대로 두고 팩 연결 기록만 보관합니다.</p>
            {error && (
              <p role="alert" className="field-error">
                {error}
              </p>
            )}
            <label className="check-line">
              <input type="checkbox" checked={unlinkTick} disabled={checking} onChange={(event) => setUnlinkTick(event.target.checked)} />
              팩 추적 해제를 확인했습니다.
            </label>
            <SurfaceActions>
              <button type="button" className="secondary" disabled={checking} onClick={() => setUnlinking(false)}>
                취소
              </button>
              <button
                type="button"
                className="primary"
                disabled={checking || blocked || !unlinkTick}
                onClick={() => {
                  setError("");
                  void operate(
                    () => invokeCommand("unlink_tracked_pack", { id, accepted: true }),
                    () => {
                      setLink(null);
                      setResult(null);
                      setUnlinking(false);
                    },
                  );
                }}
              >
                확인 후 추적 해제
              </button>
            </SurfaceActions>
          </div>
        </ReviewDialog>
      )}
    </section>
  );
}
