// The tab 추천 구성: a set of catalog mods suggested for a play style, a PC level and a count;
// the chosen ones are planned together and handed to the sheet's review.
import { ClipboardCheck, Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { modCategories, type Hit } from "../catalog/catalogSearch";
import { ProjectIcon } from "../catalog/ProjectIcon";
import { errorText, invokeCommand } from "../foundation/bridge";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import type { InstanceRecord } from "../foundation/types";
import type { ModPlan } from "./modPlans";
import "./modTools.css";
import { loaderLabel } from "../foundation/format";

export const purposeChoices = [
  { value: "balanced", label: "가벼운 기본 구성" },
  { value: "adventure", label: "탐험과 모험" },
  { value: "building", label: "건축과 장식" },
  { value: "technology", label: "기술과 자동화" },
] as const;
export const performanceChoices = [
  { value: "low", label: "낮음 · 성능 개선 우선" },
  { value: "standard", label: "보통 · 균형 있게" },
  { value: "high", label: "높음 · 콘텐츠 확장 고려" },
] as const;
export const countChoices = [3, 6, 10, 16] as const;
export const preferredCategoryLimit = 3;
export const recommendCategories = modCategories.filter((c) => c.key !== "library" && c.key !== "cursed");

interface Recommendation {
  warnings: string[];
  items: { hit: Hit; reasons: string[] }[];
}

export interface RecommendedSetPanelProps {
  instance: InstanceRecord;
  supported: boolean;
  blocked: boolean;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
  onConfigure: () => void;
}

export function RecommendedSetPanel({ instance, supported, blocked, onPlanned, onConfigure }: RecommendedSetPanelProps) {
  const [purpose, setPurpose] = useState("balanced");
  const [performance, setPerformance] = useState("standard");
  const [count, setCount] = useState(6);
  const [categories, setCategories] = useState<string[]>([]);
  const [busy, setBusy] = useState<"" | "search" | "plan">("");
  const [result, setResult] = useState<Recommendation | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [error, setError] = useState("");
  const reviewButton = useRef<HTMLButtonElement>(null);
  // An answer after the tab was left is dropped.
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const changed = (apply: () => void) => {
    apply();
    setResult(null);
    setSelected([]);
  };

  const makeList = async () => {
    if (busy || blocked || !supported) return;
    setBusy("search");
    setError("");
    setResult(null);
    setSelected([]);
    try {
      const answer = await invokeCommand<Recommendation>("recommend_mods", {
        id: instance.id,
        request: { purpose, performance, count, categories },
      });
      if (shown.current) setResult(answer);
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      if (shown.current) setBusy("");
    }
  };

  const planSelection = async () => {
    if (selected.length === 0 || busy || blocked) return;
    setBusy("plan");
    try {
      const plan = await invokeCommand<ModPlan>("plan_recommended_mods", { id: instance.id, projects: selected });
      if (shown.current) onPlanned(plan, reviewButton.current);
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      if (shown.current) setBusy("");
    }
  };

  const items = result?.items ?? [];
  const allSelected = items.length > 0 && selected.length === items.length;
  const lockedForm = busy !== "" || blocked || !supported;
  return (
    <section className="recommended-set" aria-label="추천 모드 구성">
      <div className="recommended-head">
        <h3>내 플레이에 맞는 모드 구성</h3>
        <p className="muted">{`Minecraft ${instance.version} · ${loaderLabel(instance.loader)} ${instance.loader_version ?? ""} 환경에 맞는 Modrinth 모드를 제안합니다.`}</p>
        <button type="button" className="mod-link-button" disabled={busy !== ""} onClick={onConfigure}>
          게임·로더 버전 설정
        </button>
        {!supported && <p className="field-error">Fabric·Forge·NeoForge를 먼저 선택해 주세요.</p>}
      </div>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void makeList();
        }}
      >
        <fieldset className="recommended-form" role="group" aria-label="추천 조건" disabled={lockedForm}>
          <ChoiceSelect label="플레이 목적" value={purpose} choices={purposeChoices} onChange={(v) => changed(() => setPurpose(v))} />
          <ChoiceSelect label="PC 성능 수준" value={performance} choices={performanceChoices} onChange={(v) => changed(() => setPerformance(v))} />
          <ChoiceSelect
            label="추천 개수"
            value={String(count)}
            choices={countChoices.map((n) => ({ value: String(n), label: `${n}개` }))}
            onChange={(v) => changed(() => setCount(Number(v)))}
          />
          <details className="recommended-categories">
            <summary>{`선호 카테고리${categories.length > 0 ? ` · ${categories.length}개 선택` : " (선택 사항)"}`}</summary>
            <p className="muted">최대 3개. 선택하지 않으면 플레이 목적에 맞춥니다.</p>
            <div className="recommended-category-list">
              {recommendCategories.map((c) => {
                const on = categories.includes(c.key);
                return (
                  <label key={c.key} className="check-line">
                    <input
                      type="checkbox"
                      checked={on}
                      disabled={!on && categories.length >= preferredCategoryLimit}
                      onChange={() => changed(() => setCategories(on ? categories.filter((k) => k !== c.key) : [...categories, c.key]))}
                    />
                    {c.label}
                  </label>
                );
              })}
            </div>
          </details>
          <p className="muted">추천 개수에 필수 의존성은 포함되지 않습니다. 실제 성능은 모드 구성과 PC 환경에 따라 달라집니다.</p>
          <div>
            <button type="submit" className="primary">
              추천 목록 만들기
            </button>
          </div>
        </fieldset>
      </form>
      {busy && (
        <p role="status" className="muted">
          <Loader2 size={16} className="spin" aria-hidden="true" />{" "}
          {busy === "search" ? "조건에 맞는 모드를 찾는 중…" : "선택한 모드의 호환 버전과 필수 의존성을 확인하는 중…"}
        </p>
      )}
      {result && (
        <>
          <p className="muted">구성을 적용한 뒤 모드팩에서 .mrpack 파일로 내보낼 수 있습니다.</p>
          {result.warnings.map((w) => (
            <p key={w} className="muted">
              {w}
            </p>
          ))}
          {items.length > 0 ? (
            <>
              <div className="recommended-selection" role="group" aria-label="추천 모드 선택 작업">
                <span>{`${selected.length} / ${items.length}개 선택`}</span>
                <button
                  type="button"
                  className="secondary"
                  disabled={busy !== "" || blocked}
                  onClick={() => setSelected(allSelected ? [] : items.map((i) => i.hit.project_id))}
                >
                  {allSelected ? "선택 해제" : "전체 선택"}
                </button>
                <button
                  ref={reviewButton}
                  type="button"
                  className="primary"
                  disabled={selected.length === 0 || busy !== "" || blocked}
                  onClick={() => void planSelection()}
                >
                  <ClipboardCheck size={16} aria-hidden="true" /> {`선택한 ${selected.length}개 내용 확인`}
                </button>
              </div>
              <ul className="recommended-list">
                {items.map(({ hit, reasons }) => {
                  const on = selected.includes(hit.project_id);
                  return (
                    <li key={hit.project_id} className="mod-card">
                      <input
                        type="checkbox"
                        aria-label={`${hit.title} 선택`}
                        checked={on}
                        disabled={busy !== "" || blocked}
                        onChange={() => setSelected(on ? selected.filter((p) => p !== hit.project_id) : [...selected, hit.project_id])}
                      />
                      <ProjectIcon url={hit.icon_url} />
                      <div className="mod-card-text">
                        <strong>{hit.title}</strong>
                        <p>{hit.description}</p>
                        <p className="muted">{reasons.join(" · ")}</p>
                      </div>
                    </li>
                  );
                })}
              </ul>
            </>
          ) : (
            <p className="muted">추천할 모드가 없습니다. 이미 설치된 모드는 제외합니다. 조건을 바꿔 다시 찾아보세요.</p>
          )}
        </>
      )}
      {error && <OperationErrorDialog title="추천 구성을 준비할 수 없습니다" text={error} onClose={() => setError("")} />}
    </section>
  );
}

function ChoiceSelect(props: { label: string; value: string; choices: readonly { value: string; label: string }[]; onChange: (value: string) => void }) {
  return (
    <label>
      {props.label}
      <select value={props.value} onChange={(event) => props.onChange(event.target.value)}>
        {props.choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}
