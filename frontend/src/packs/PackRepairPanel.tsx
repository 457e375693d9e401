// Missing or damaged files of the linked pack: an inspection against the link, the files to
// repair ticked by the user, and the repair plan handed to the review.
import { useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { formatBytes } from "../foundation/format";
import { useUnsavedChanges } from "../foundation/guard";
import type { ModPlan } from "../foundation/modPlan";
import { repairChoices, repairLabel, repairable, startTicked, type RepairFile } from "./packRecords";
import { useOneCall } from "./useOneCall";

export interface PackRepairPanelProps {
  id: string;
  blocked: boolean;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
}

export function PackRepairPanel({ id, blocked, onPlanned }: PackRepairPanelProps) {
  const [files, setFiles] = useState<RepairFile[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [error, setError] = useState("");
  const { working, attempt } = useOneCall<"inspect" | "plan">(setError);
  useUnsavedChanges(false, working === "inspect");

  const inspect = () => {
    if (working || blocked) return;
    setFiles(null);
    setTicked(new Set());
    setError("");
    return attempt(
      "inspect",
      () => invokeCommand<RepairFile[]>("inspect_pack_repair", { id }),
      (answer) => {
        setFiles(answer);
        setTicked(startTicked(answer));
      },
    );
  };

  const plan = () => {
    if (working || blocked || !files) return;
    const selected = repairChoices(files, ticked);
    if (selected.length === 0) return;
    const focus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setError("");
    return attempt(
      "plan",
      () => invokeCommand<ModPlan>("plan_pack_repair", { id, selected }),
      (answer) => onPlanned(answer, focus),
    );
  };

  const chosen = files?.filter((f) => repairable(f) && ticked.has(f.name)) ?? [];
  const toggle = (name: string, on: boolean) =>
    setTicked((old) => {
      const next = new Set(old);
      if (on) next.add(name);
      else next.delete(name);
      return next;
    });
  return (
    <section className="pack-repair" aria-label="pack-repair">
      <div>
        <button type="button" className="secondary" disabled={blocked || working !== ""} onClick={() => void inspect()}>
          누락·손상 파일 검사
        </button>
      </div>
      {working === "inspect" && <p className="muted">파일과 원래 팩의 배포 정보를 확인하는 중…</p>}
      {files && (
        <>
          <p>{`${files.length}개 검사 · 일치 ${files.filter((f) => f.status === "matched").length}개`}</p>
          <ul className="pack-lines plain-list tight">
            {files
              .filter((f) => f.status !== "matched")
              .map((f) =>
                repairable(f) ? (
                  <li key={f.name}>
                    <label className="check-line">
                      <input
                        type="checkbox"
                        checked={ticked.has(f.name)}
                        disabled={blocked || working !== ""}
                        onChange={(event) => toggle(f.name, event.target.checked)}
                      />
                      {`${f.name} · ${repairLabel(f.status)} · ${formatBytes(f.bytes)}`}
                    </label>
                  </li>
                ) : (
                  <li key={f.name}>{`${f.name} · ${repairLabel(f.status)}`}</li>
                ),
              )}
          </ul>
          <p className="muted">누락 파일만 기본 선택합니다. 내용이 달라진 파일은 직접 선택하며, 적용 전 원본을 보호 백업합니다.</p>
          {chosen.length > 0 && <p>{`복구 대상 ${chosen.length}개 · 파일 용량 ${formatBytes(chosen.reduce((sum, f) => sum + f.bytes, 0))}`}</p>}
          <div>
            <button type="button" className="primary" disabled={blocked || working !== "" || chosen.length === 0} onClick={() => void plan()}>
              선택 파일 복구 검토
            </button>
          </div>
        </>
      )}
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
    </section>
  );
}
