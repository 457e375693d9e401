// One change (RAM, Java runtime or a manual backup) applied to several instances, one after
// another, with each result reported.
import { useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ManagementSheet, SurfaceActions } from "../foundation/dialogs";
import { useUnsavedChanges } from "../foundation/guard";
import type { Instance } from "../foundation/types";
import {
  batchChange,
  blockedReason,
  chosenRows,
  javaChoiceLabel,
  reviewLine,
  sixtyFourBit,
  type BatchChange,
  type BatchKind,
  type JavaRuntime,
} from "./launchTools";
import { instanceLine } from "./instanceLine";
import { ErrorLine } from "./ErrorLine";

interface ResultRow {
  name: string;
  ok: boolean;
  detail: string;
}

type Step = "choose" | "review" | "results";
const titles: Record<Step, string> = { choose: "한꺼번에 관리", review: "변경 내용 확인", results: "처리 결과" };

export function InstanceBatchSheet({
  instances,
  isBusy,
  refresh,
  onClose,
}: {
  instances: Instance[];
  isBusy: (id: string) => boolean;
  refresh: () => Promise<unknown>;
  onClose: () => void;
}) {
  const [step, setStep] = useState<Step>("choose");
  const [kind, setKind] = useState<BatchKind>("");
  const [ramText, setRamText] = useState("");
  const [javaChoice, setJavaChoice] = useState<string | null>(null);
  const [runtimes, setRuntimes] = useState<JavaRuntime[] | null>(null);
  const [discovering, setDiscovering] = useState(false);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [error, setError] = useState("");
  const [review, setReview] = useState<{ rows: Instance[]; change: BatchChange } | null>(null);
  const [progress, setProgress] = useState("");
  const [results, setResults] = useState<ResultRow[]>([]);
  const [refreshFailed, setRefreshFailed] = useState(false);
  const applied = useRef(false);
  useUnsavedChanges(false, progress !== "");

  const allowed = (i: Instance) => blockedReason(i, kind, isBusy(i.id)) === null;
  const chosen = chosenRows(instances, ticked, allowed);
  const change = batchChange(kind, ramText, javaChoice);
  const found = runtimes ?? [];

  const discover = () => {
    setDiscovering(true);
    setJavaChoice(null);
    setError("");
    invokeCommand<JavaRuntime[]>("discover_java")
      .then((list) => setRuntimes(list.filter(sixtyFourBit)))
      .catch((failure) => setError(errorText(failure)))
      .finally(() => setDiscovering(false));
  };

  const apply = async () => {
    if (!review || applied.current) return;
    applied.current = true;
    const rows: ResultRow[] = [];
    for (const [index, instance] of review.rows.entries()) {
      setProgress(`${index + 1} / ${review.rows.length} · ${instance.name}`);
      try {
        if (review.change.kind === "backup") {
          await invokeCommand("create_backup", { id: instance.id, kind: "instance", description: "한꺼번에 관리 · 수동 백업" });
        } else {
          await invokeCommand("apply_instance_setting", {
            id: instance.id,
            revision: instance.updated_at,
            change: review.change,
            confirmed: true,
          });
        }
        rows.push({ name: instance.name, ok: true, detail: review.change.kind === "backup" ? "백업 완료" : "설정 변경 완료" });
      } catch (failure) {
        rows.push({ name: instance.name, ok: false, detail: errorText(failure) });
      }
    }
    setResults(rows);
    setStep("results");
    setProgress("");
    try {
      await refresh();
    } catch {
      setRefreshFailed(true);
    }
  };

  const okCount = results.filter((r) => r.ok).length;
  return (
    <ManagementSheet title={titles[step]} context="인스턴스 / 한꺼번에 관리" onClose={() => progress === "" && onClose()}>
      <div className="batch-sheet tool-center">
        {step === "choose" && (
          <>
            <div className="tool-controls">
              <label>
                <span className="field-label">작업</span>
                <select
                  aria-label="일괄 작업"
                  value={kind}
                  onChange={(e) => {
                    setKind(e.target.value as BatchKind);
                    setError("");
                  }}
                >
                  <option value="">작업 선택</option>
                  <option value="ram">RAM 변경</option>
                  <option value="java">Java 교체</option>
                  <option value="backup">수동 백업</option>
                </select>
              </label>
              {kind === "ram" && (
                <label>
                  <span className="field-label">RAM (MiB)</span>
                  <input inputMode="numeric" placeholder="512~65536" value={ramText} onChange={(e) => setRamText(e.target.value)} />
                </label>
              )}
              {kind === "java" && (
                <>
                  <label>
                    <span className="field-label">Java 실행 환경</span>
                    <select
                      value={javaChoice === null ? "-" : javaChoice === "" ? "auto" : `p:${javaChoice}`}
                      onChange={(e) => {
                        const v = e.target.value;
                        setJavaChoice(v === "-" ? null : v === "auto" ? "" : v.slice(2));
                      }}
                    >
                      <option value="-">Java 선택</option>
                      <option value="auto">자동 선택</option>
                      {found.map((runtime, index) => (
                        <option key={runtime.path} value={`p:${runtime.path}`}>
                          {javaChoiceLabel(runtime, index)}
                        </option>
                      ))}
                    </select>
                  </label>
                  <button type="button" className="secondary" disabled={discovering} onClick={discover}>
                    설치된 Java 찾기
                  </button>
                </>
              )}
            </div>
            {discovering && <p role="status">설치된 Java 검색 중…</p>}
            {kind === "java" && runtimes !== null && runtimes.length === 0 && <p className="muted">검색된 64비트 Java가 없습니다.</p>}
            {kind === "backup" && <p className="muted">게임과 다른 작업을 종료해 주세요. 분리 환경만 백업하며 기존 백업은 유지합니다.</p>}
            <ErrorLine text={error} />
            <ul className="batch-rows plain-list roomy">
              {instances.map((instance) => {
                const reason = blockedReason(instance, kind, isBusy(instance.id));
                return (
                  <li key={instance.id}>
                    <label className="check">
                      <input
                        type="checkbox"
                        disabled={reason !== null}
                        checked={ticked.has(instance.id) && reason === null}
                        onChange={(e) => {
                          const next = new Set(ticked);
                          if (e.target.checked) next.add(instance.id);
                          else next.delete(instance.id);
                          setTicked(next);
                        }}
                      />
                      <span className="batch-row-text">
                        <strong>{instance.name}</strong>
                        <span className="muted">{instanceLine(instance)}</span>
                      </span>
                      {reason && <span className="pill neutral">{reason}</span>}
                    </label>
                  </li>
                );
              })}
            </ul>
            <p aria-live="polite">
              전체 {instances.length} · 선택 {chosen.length}
            </p>
            <SurfaceActions>
              <button
                type="button"
                className="primary"
                disabled={chosen.length === 0 || change === null}
                onClick={() => {
                  if (!change) return;
                  setReview({ rows: chosen, change });
                  setStep("review");
                }}
              >
                선택 내용 검토
              </button>
            </SurfaceActions>
          </>
        )}
        {step === "review" && review && (
          <>
            <p>{review.rows.length}개를 하나씩 처리합니다. 실패한 항목은 건너뛰며, 완료한 작업은 유지됩니다.</p>
            <ul className="batch-review plain-list roomy">
              {review.rows.map((instance) => (
                <li key={instance.id}>
                  <strong>{instance.name}</strong>
                  <span>{reviewLine(instance, review.change, found)}</span>
                </li>
              ))}
            </ul>
            {review.change.kind === "ram" && <p className="muted">기존 RAM은 인스턴스별 복원 기록에 남깁니다.</p>}
            {review.change.kind === "java" && review.change.path !== "" && (
              <p className="muted">설치 버전 정보를 확인할 수 없거나 Java 버전이 다른 항목은 변경하지 않습니다.</p>
            )}
            {progress && <p role="status">{progress}</p>}
            <SurfaceActions>
              <button type="button" className="secondary" disabled={progress !== ""} onClick={() => setStep("choose")}>
                다시 선택
              </button>
              <button type="button" className="primary" disabled={progress !== ""} onClick={() => void apply()}>
                {review.change.kind === "backup" ? `${review.rows.length}개 백업 만들기` : `${review.rows.length}개 변경 적용`}
              </button>
            </SurfaceActions>
          </>
        )}
        {step === "results" && (
          <>
            <p>
              <strong>
                완료 {okCount} · 미적용 {results.length - okCount}
              </strong>
            </p>
            <ul className="batch-review plain-list roomy">
              {results.map((row, index) => (
                <li key={index}>
                  <strong>{row.name}</strong>
                  <span className={row.ok ? undefined : "field-error"}>{row.detail}</span>
                </li>
              ))}
            </ul>
            {refreshFailed && <p className="field-error">목록을 새로고침하지 못했습니다. 위 작업 결과를 확인해 주세요.</p>}
            <SurfaceActions>
              <button type="button" className="primary" onClick={onClose}>
                닫기
              </button>
            </SurfaceActions>
          </>
        )}
      </div>
    </ManagementSheet>
  );
}
