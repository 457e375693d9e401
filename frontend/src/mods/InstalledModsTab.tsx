// The installed-mods tab: the list with icons, switches, version pins, update checks, the
// update policy and the removal request; every change it asks for is reviewed by the sheet.
import { Loader2, Lock, RefreshCw, Trash2, Unlock } from "lucide-react";
import { ProjectIcon } from "../catalog/ProjectIcon";
import { loaderLabel } from "../foundation/format";
import { listedKey } from "../foundation/modPlan";
import type { ReactNode } from "react";
import { OrphanCleanup } from "./OrphanCleanup";
import { VirtualFolderView } from "./VirtualFolderView";
import {
  channelWord,
  isOff,
  policyLabel,
  policyWords,
  updateSelection,
  type InstalledMod,
  type UpdatePolicy,
  type UpdateResult,
} from "./modPlans";

export interface InstalledTabState {
  instanceId: string;
  installed: InstalledMod[];
  icons: Record<string, string>;
  listLoading: boolean;
  listError: string;
  shared: boolean;
  updateResults: Record<string, UpdateResult>;
  deselected: Set<string>;
  policy: UpdatePolicy | null;
  policyError: string;
  checking: string;
  planning: string;
  jobActive: boolean;
  anyJobActive: boolean;
  applying: boolean;
  supported: boolean;
}

export interface InstalledTabActions {
  reload: () => void;
  /** Reloads the list and waits for it. */
  reloadList: () => Promise<void>;
  loadPolicy: () => void;
  savePolicy: (change: object) => void;
  checkAll: () => void;
  checkOne: (mod: InstalledMod) => void;
  reviewSelected: () => void;
  setDeselected: (files: Set<string>) => void;
  togglePin: (mod: InstalledMod) => void;
  askToggle: (mod: InstalledMod) => void;
  planUpdate: (mod: InstalledMod, versionId: string) => void;
  planRemove: (mod: InstalledMod) => void;
  planOrphan: (fileName: string, revision: string) => void;
}

export function InstalledModsTab({ state, actions }: { state: InstalledTabState; actions: InstalledTabActions }) {
  const { installed, listLoading, listError, jobActive, applying, checking, planning, policy } = state;
  const locked = jobActive || applying || planning !== "" || checking !== "" || listLoading || listError !== "";
  const { candidates, selected, reviewable } = updateSelection(state.updateResults, state.deselected);
  const loaded = !listLoading && listError === "";
  return (
    <div className="installed-mods">
      <div className="installed-help">
        <p className="muted">
          수동 설치 파일도 표시합니다. 업데이트 확인은 현재 게임 버전·로더와 선택한 정책에 맞는 배포를 찾으며, 파일을 자동 변경하지 않습니다.
        </p>
        <button type="button" className="secondary" disabled={jobActive || applying || listLoading} onClick={actions.reload}>
          {listLoading ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <RefreshCw size={16} aria-hidden="true" />}{" "}
          {listLoading ? "불러오는 중…" : listError ? "다시 불러오기" : "새로고침"}
        </button>
      </div>
      {listLoading && <p className="muted">설치된 모드를 불러오는 중…</p>}
      {listError && <p className="field-error">{`모드 목록을 확인하지 못했습니다. ${listError} 다시 불러오기를 눌러 주세요.`}</p>}
      {loaded && !jobActive && installed.length > 0 && (
        <OrphanCleanup id={state.instanceId} busy={planning !== "" || applying} onReview={actions.planOrphan} />
      )}
      {planning === "orphan" && <p className="muted">정리 대상 다시 확인 중…</p>}
      <details className="update-policy">
        <summary>업데이트 안정성 정책</summary>
        {state.policyError && (
          <p role="alert" className="field-error">
            {state.policyError}{" "}
            <button type="button" className="secondary" onClick={actions.loadPolicy}>
              정책 다시 읽기
            </button>
          </p>
        )}
        {policy && (
          <>
            <label>
              런처 전체 기본값
              <select value={policy.global} disabled={locked} onChange={(e) => actions.savePolicy({ scope: "global", value: e.target.value })}>
                <PolicyOptions />
              </select>
            </label>
            <label>
              이 인스턴스의 정책
              <select
                value={policy.instance ?? ""}
                disabled={locked}
                onChange={(e) => actions.savePolicy({ scope: "instance", value: e.target.value || null })}
              >
                <option value="">런처 기본값 사용</option>
                <PolicyOptions />
              </select>
            </label>
            <p className="muted">개별 모드의 정책을 먼저 적용합니다. 알림만 받기는 안정 배포를 확인하고 변경 작업을 막습니다.</p>
          </>
        )}
      </details>
      <div className="update-actions">
        <button type="button" className="secondary" disabled={locked} onClick={actions.checkAll}>
          {checking === "all" ? "전체 업데이트 확인 중…" : "전체 업데이트 확인"}
        </button>
        <button
          type="button"
          className="primary"
          disabled={locked || !reviewable}
          onClick={actions.reviewSelected}
        >
          {planning === "all" ? "공동 의존성 검토 중…" : "확인된 업데이트 함께 검토"}
        </button>
      </div>
      {candidates.length > 0 && (
        <div className="update-selection">
          <p>
            {`업데이트 선택 ${selected.length} / ${candidates.length}개 · 한 번에 최대 64개. 선택하지 않은 모드도 필수 의존성이면 최종 검토에 포함될 수 있습니다.`}
          </p>
          <button type="button" className="secondary" disabled={locked} onClick={() => actions.setDeselected(new Set())}>
            업데이트 모두 선택
          </button>
          <button type="button" className="secondary" disabled={locked} onClick={() => actions.setDeselected(new Set(candidates))}>
            업데이트 선택 해제
          </button>
        </div>
      )}
      <p className="muted">
        고정된 모드·꺼진 모드와 출처 없는 수동 모드는 건너뛰며, 실패한 항목은 개별 표시합니다. 함께 검토한 뒤 백업·적용에 동의해야 변경됩니다.
      </p>
      {listError === "" && installed.length > 0 && (
        <VirtualFolderView
          instanceId={state.instanceId}
          installed={installed}
          shared={state.shared}
          reload={actions.reloadList}
          blocked={locked}
          row={(mod, controls) => <InstalledRow key={listedKey(mod)} mod={mod} state={state} actions={actions} locked={locked} controls={controls} />}
        />
      )}
      {loaded && installed.length === 0 && <p className="muted">이 환경에 설치된 모드가 없습니다.</p>}
    </div>
  );
}

function PolicyOptions() {
  return (
    <>
      {policyWords.map((w) => (
        <option key={w.value} value={w.value}>
          {w.label}
        </option>
      ))}
    </>
  );
}

function pinTooltip(state: InstalledTabState, mod: InstalledMod): string {
  if (state.shared) return "공유·통합 환경은 원본 보호를 위해 버전 고정을 변경하지 않습니다.";
  if (state.anyJobActive) return "게임·서버·다운로드를 마친 뒤 고정 상태를 바꿀 수 있습니다.";
  if (mod.pinned) return "고정을 해제하면 업데이트를 다시 확인할 수 있습니다.";
  return "현재 버전을 유지하며 의존성·팩의 버전 교체도 차단합니다.";
}

function InstalledRow({
  mod,
  state,
  actions,
  locked,
  controls,
}: {
  mod: InstalledMod;
  state: InstalledTabState;
  actions: InstalledTabActions;
  locked: boolean;
  controls: ReactNode;
}) {
  const { checking, planning, policy, jobActive, applying } = state;
  const off = isOff(mod);
  const result = state.updateResults[mod.file_name];
  const info = result?.info;
  const icon = mod.project_id ? state.icons[mod.project_id] : state.icons[`file:${listedKey(mod)}`];
  const allowed = info?.install_allowed !== false;
  const instancePolicy = policy?.instance || policy?.global;
  return (
    <li className="installed-row" data-file={mod.file_name}>
      <div className="installed-main">
        <ProjectIcon url={icon} small />
        <div>
          <strong>{mod.title}</strong>
          <p className="muted">
            {`${mod.version} · ${mod.project_id ? "Modrinth" : "수동 설치"} · ${off ? "꺼짐" : "켜짐"}${mod.pinned ? " · 버전 고정" : ""}`}
          </p>
          <code>{mod.file_name}</code>
        </div>
      </div>
      {controls}
      {policy && mod.project_id ? (
        <label>
          개별 업데이트 정책
          <select
            aria-label={`${mod.title} 업데이트 정책`}
            value={policy.projects[mod.project_id] ?? ""}
            disabled={locked}
            onChange={(e) => actions.savePolicy({ scope: "project", project: mod.project_id, value: e.target.value || null })}
          >
            <option value="">{`기본값 사용 · ${policyLabel(instancePolicy)}`}</option>
            <PolicyOptions />
          </select>
        </label>
      ) : (
        !mod.project_id && <p className="muted">수동 파일은 제작자 안내에서 업데이트를 확인하세요.</p>
      )}
      {checking === mod.file_name && <p className="muted">공식 배포 정보와 설치 파일을 확인하는 중…</p>}
      {result?.note && <p className="muted">{result.note}</p>}
      {result?.error && (
        <p role="alert" className="field-error">
          {result.error}
        </p>
      )}
      {info && (
        <div className="update-info">
          <p>{info.available ? `업데이트 가능: ${info.current_version} → ${info.latest_version}` : "현재 버전보다 새로운 호환 배포가 없습니다."}</p>
          {info.available && info.channel && (
            <p className="muted">
              {`${channelWord(info.current_channel)} → ${channelWord(info.channel)} · ${info.game_version ?? ""} · ${loaderLabel(info.loader ?? "")} · ${info.file_name ?? ""}`}
            </p>
          )}
          {info.available && info.channel && info.channel !== "release" && (
            <p className="muted">시험 배포는 오류나 호환성 문제가 있을 수 있습니다. 적용 전 변경 사항과 백업을 확인하세요.</p>
          )}
          {info.available && !allowed && <p className="muted">알림만 받기 정책에 따라 설치가 잠겨 있습니다.</p>}
          {info.available && (
            <>
              {!result.error && allowed && (
                <label className="check-line">
                  <input
                    type="checkbox"
                    aria-label={`${mod.title} 일괄 업데이트 선택`}
                    checked={!state.deselected.has(mod.file_name)}
                    disabled={locked}
                    onChange={(e) => {
                      const next = new Set(state.deselected);
                      if (e.target.checked) next.delete(mod.file_name);
                      else next.add(mod.file_name);
                      actions.setDeselected(next);
                    }}
                  />
                  함께 업데이트할 항목으로 선택
                </label>
              )}
              <p className="muted">
                {`필수 의존성 변경: 추가·버전 변경 ${info.added_dependencies ?? 0}개 · 제거·버전 변경 ${info.removed_dependencies ?? 0}개`}
              </p>
              <details>
                <summary>변경사항 보기</summary>
                <pre className="log-output">{info.changelog ?? ""}</pre>
              </details>
              {(info.warnings ?? []).map((w) => (
                <p key={w} className="muted">
                  {w}
                </p>
              ))}
              {allowed && (
                <button type="button" className="secondary" disabled={locked} onClick={() => actions.planUpdate(mod, info.version_id)}>
                  {planning === mod.file_name ? (
                    <>
                      <Loader2 size={16} className="spin" aria-hidden="true" /> 의존성 확인 중…
                    </>
                  ) : (
                    "업데이트 내용 확인"
                  )}
                </button>
              )}
            </>
          )}
        </div>
      )}
      <div className="row-actions">
        {mod.project_id && mod.version_id && (
          <button
            type="button"
            className="secondary"
            aria-label={mod.pinned ? `${mod.title} 버전 고정 해제` : `${mod.title} 버전 고정`}
            title={pinTooltip(state, mod)}
            disabled={locked || state.shared || state.anyJobActive}
            onClick={() => actions.togglePin(mod)}
          >
            {mod.pinned ? <Unlock size={16} aria-hidden="true" /> : <Lock size={16} aria-hidden="true" />}{" "}
            {checking === `pin:${mod.file_name}` ? "저장 중…" : mod.pinned ? "고정 해제" : "버전 고정"}
          </button>
        )}
        {mod.project_id && (
          <button
            type="button"
            className="secondary"
            aria-label={`${mod.title} 업데이트 확인`}
            disabled={!!mod.pinned || !state.supported || off || locked}
            onClick={() => actions.checkOne(mod)}
          >
            <RefreshCw size={16} className={checking === mod.file_name ? "spin" : undefined} aria-hidden="true" />{" "}
            {checking === mod.file_name ? "확인 중…" : "업데이트 확인"}
          </button>
        )}
        <button
          type="button"
          className="secondary"
          aria-label={`${mod.title} ${off ? "켜기" : "끄기"}`}
          disabled={jobActive || applying || planning !== "" || state.listLoading || state.listError !== ""}
          onClick={() => actions.askToggle(mod)}
        >
          {off ? "켜기" : "끄기"}
        </button>
        <button type="button" className="danger" aria-label={`${mod.title} 제거 내용 확인`} disabled={locked} onClick={() => actions.planRemove(mod)}>
          {planning === `remove:${mod.file_name}` ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <Trash2 size={16} aria-hidden="true" />}{" "}
          {planning === `remove:${mod.file_name}` ? "확인 중…" : "제거"}
        </button>
      </div>
    </li>
  );
}
