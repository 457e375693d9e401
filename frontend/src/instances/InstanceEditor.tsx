// The one form for instances: a new instance's environment step and settings step, and an
// existing instance's four sections with its tools.
import { ArrowLeft, Archive, Boxes, Camera, Download, FileText, Gauge, Globe, SlidersHorizontal, Stethoscope } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { inDesktopShell, isLinuxBuild } from "../foundation/bridge";
import { IconButton } from "../foundation/controls";
import { CustomVersionImport } from "../custom_versions/CustomVersionImport";
import { ManagementSheet, SurfaceActions } from "../foundation/dialogs";
import { useGuardedNavigation, useUnsavedChanges } from "../foundation/guard";
import type { Preferences } from "../foundation/types";
import { useCenteredCurrentItem } from "../foundation/useCenteredCurrentItem";
import {
  draftOf,
  draftProblem,
  environmentReady,
  instanceInput,
  isDirty,
  versionKindOf,
  type Draft,
  type VersionEntry,
  type VersionKind,
} from "./editor";
import { EnvironmentChooser, EnvironmentSummary } from "./EnvironmentChooser";
import { gibNumber, type InstanceRecord } from "./library";
import { LoaderChooser } from "./LoaderChooser";
import { VersionPicker } from "./VersionPicker";
import "./editor.css";

export type EditorSection = "기본" | "실행 환경" | "화면과 동작" | "데이터 환경";
type Section = EditorSection;
const sections: readonly Section[] = ["기본", "실행 환경", "화면과 동작", "데이터 환경"];

export interface InstanceEditorSheetProps {
  /** null: a new instance. */
  instance: InstanceRecord | null;
  field?: "memory" | "java";
  /** The section to show again after the world centre that the editor opened. */
  returnSection?: EditorSection;
  instances: InstanceRecord[];
  officialDir: string;
  gameDirectories: Record<string, string>;
  versions: VersionEntry[];
  versionsLoading: boolean;
  /** The official list's read has gone unanswered for a while. */
  versionsWaiting?: boolean;
  versionsError: string;
  onReloadVersions: () => void;
  busy: boolean;
  rootError: string;
  preferences: Preferences;
  onClose: () => void;
  onCreate: (input: ReturnType<typeof instanceInput>) => Promise<boolean>;
  onUpdate: (id: string, input: ReturnType<typeof instanceInput>, install: boolean) => Promise<boolean>;
  onLog: (id: string) => void;
  /** The tools of an existing instance; each closes the editor and opens its sheet. */
  onWorlds: (id: string, section: EditorSection) => void;
  onScreenshots: (id: string) => void;
  onPresets: (id: string) => void;
  onMods: (id: string) => void;
  /** The diagnosis sheet; closing it comes back here on this section. */
  onDiagnose: (id: string, section: EditorSection) => void;
  onOptimization: (id: string, section: EditorSection) => void;
  onBackups?: (id: string) => void;
}

export function InstanceEditorSheet(props: InstanceEditorSheetProps) {
  const { instance, preferences, versions, versionsLoading, busy } = props;
  const [start] = useState<Draft>(() => draftOf(instance, preferences));
  const [draft, setDraft] = useState<Draft>(start);
  const [step, setStep] = useState<"environment" | "settings">(instance ? "settings" : "environment");
  const [section, setSection] = useState<Section>(props.returnSection ?? (props.field === "java" ? "실행 환경" : "기본"));
  const [ready, setReady] = useState(environmentReady(start.environment, false));
  const [formError, setFormError] = useState("");
  const [kind, setKind] = useState<VersionKind>("release");
  const kindTouched = useRef(false);
  const [search, setSearch] = useState("");
  // Versions imported in this form, first in the list until the shared list has them too.
  const [imported, setImported] = useState<VersionEntry[]>([]);
  const shownVersions = imported.length === 0 ? versions : [...imported, ...versions.filter((v) => !imported.some((i) => i.id === v.id))];
  const go = useGuardedNavigation();
  const memoryField = useRef<HTMLInputElement>(null);
  const javaField = useRef<HTMLInputElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  const worldsTool = useRef<HTMLButtonElement>(null);
  const [optifineLabel, setOptifineLabel] = useState("");
  const strip = useCenteredCurrentItem<HTMLElement>();
  // Outside the shell nothing runs, so only a running action makes leaving wait.
  useUnsavedChanges(isDirty(draft, start), busy && inDesktopShell);

  const set = (change: Partial<Draft>) => setDraft((d) => ({ ...d, ...change }));

  // The kind of the draft's version, once the list is there and unless the user chose one.
  useEffect(() => {
    if (kindTouched.current || versions.length === 0) return;
    kindTouched.current = true;
    const current = versions.find((v) => v.id === draft.version);
    if (current) setKind(versionKindOf(current));
  }, [versions, draft.version]);

  useEffect(() => {
    if (!props.field) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        if (document.querySelector("dialog[open]")) return;
        (props.field === "memory" ? memoryField : javaField).current?.focus();
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [props.field]);

  useEffect(() => {
    // The sheet opens at its top: its heading, tools and tabs stay in view.
    if (step === "settings" && section === "기본" && !props.field && !props.returnSection) nameField.current?.focus({ preventScroll: true });
  }, [step, section, props.field, props.returnSection]);

  // Back from the world centre, the focus is where the user left.
  useEffect(() => {
    if (props.returnSection) worldsTool.current?.focus();
  }, [props.returnSection]);

  const title = instance ? "인스턴스 설정" : "새 인스턴스";
  const close = () => go(props.onClose);

  if (step === "environment") {
    return (
      <ManagementSheet title={title} context="인스턴스 / 만들기 / 환경 선택" onClose={props.onClose}>
        <EnvironmentChooser
          value={draft.environment}
          onChange={(environment) => set({ environment })}
          instances={props.instances}
          officialDir={props.officialDir}
          onReady={setReady}
        />
        <SurfaceActions>
          <button type="button" className="secondary" onClick={close}>
            취소
          </button>
          <button type="button" className="primary" disabled={!ready} onClick={() => setStep("settings")}>
            다음 · 버전과 실행 설정
          </button>
        </SurfaceActions>
      </ManagementSheet>
    );
  }

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const submitter = (event.nativeEvent as SubmitEvent).submitter as HTMLButtonElement | null;
    const install = submitter?.value === "install";
    const problem = draftProblem(draft);
    if (problem) {
      setSection("기본");
      setFormError(problem);
      return;
    }
    setFormError("");
    const input = instanceInput(draft);
    if (!instance) await props.onCreate(input);
    else await props.onUpdate(instance.id, input, install);
  };

  const customVersion = draft.version.startsWith("custom-");
  const importedChanged =
    instance?.imported_version &&
    (draft.version !== start.version || draft.loader !== start.loader || draft.loaderVersion !== start.loaderVersion);
  const automatic = !instance || draft.loader !== start.loader || draft.version !== start.version;
  const error = formError || props.rootError;

  return (
    <ManagementSheet title={title} context={`인스턴스 / ${instance?.name ?? "만들기"} / ${section}`} onClose={props.onClose}>
      <form className="instance-editor" id="instance-editor-form" onSubmit={submit}>
        {!instance && (
          <button type="button" className="text-button back-to-environment" onClick={() => setStep("environment")}>
            <ArrowLeft size={16} aria-hidden="true" /> 환경 선택으로 돌아가기
          </button>
        )}
        {instance && (
          <div className="editor-tools" role="group" aria-label="게임 관리 도구">
            <button type="button" className="secondary" disabled={busy} onClick={() => props.onOptimization(instance.id, section)}>
              <Gauge size={16} aria-hidden="true" /> PC 최적화
            </button>
            <button ref={worldsTool} type="button" className="secondary" disabled={busy} onClick={() => props.onWorlds(instance.id, section)}>
              <Globe size={16} aria-hidden="true" /> 월드 센터
            </button>
            <button type="button" className="secondary" disabled={busy} onClick={() => props.onScreenshots(instance.id)}>
              <Camera size={16} aria-hidden="true" /> 스크린샷 센터
            </button>
            <button type="button" className="secondary" disabled={busy} onClick={() => props.onPresets(instance.id)}>
              <SlidersHorizontal size={16} aria-hidden="true" /> 실행 프리셋
            </button>
            <button type="button" className="secondary" disabled={busy} onClick={() => props.onMods(instance.id)}>
              <Boxes size={16} aria-hidden="true" /> 모드 관리
            </button>
            <button type="button" className="secondary" disabled={busy} onClick={() => props.onBackups?.(instance.id)}>
              <Archive size={16} aria-hidden="true" /> 백업과 복원
            </button>
          </div>
        )}
        <nav className="settings-tabs editor-sections" aria-label="인스턴스 설정 항목" ref={strip}>
          {sections.map((s) => (
            <button key={s} type="button" aria-current={s === section ? "page" : undefined} onClick={() => setSection(s)}>
              {s}
            </button>
          ))}
        </nav>
        {instance?.imported_version && (
          <div className="banner info" role="status">
            <span>
              {importedChanged
                ? "저장하면 가져온 실행 구성 대신 새 버전·로더를 설치합니다. 복사한 모드·설정·월드는 유지됩니다."
                : "기존 런처에서 가져온 실행 구성을 사용합니다. RAM·화면·이름 변경은 이 구성을 유지합니다."}
            </span>
          </div>
        )}

        {section === "기본" && (
          <div className="editor-section">
            <label className="field">
              <span className="field-label">이름</span>
              <input
                ref={nameField}
                type="text"
                name="name"
                required
                maxLength={80}
                placeholder="나의 첫 번째 월드"
                value={draft.name}
                onChange={(e) => set({ name: e.target.value })}
              />
            </label>
            <VersionPicker
              draft={draft}
              versions={shownVersions}
              loading={versionsLoading}
              waiting={props.versionsWaiting === true}
              error={props.versionsError}
              kind={kind}
              onKind={(k) => {
                kindTouched.current = true;
                setKind(k);
                setSearch("");
              }}
              search={search}
              onSearch={setSearch}
              onReload={props.onReloadVersions}
              onVersion={(version) => set({ version, loaderVersion: "" })}
            />
            <label className="field">
              <span className="field-label">메모리 (MiB)</span>
              <input
                ref={memoryField}
                type="number"
                name="memory"
                required
                min={512}
                max={65536}
                step={256}
                value={draft.memory}
                onChange={(e) => set({ memory: Number(e.target.value) })}
              />
            </label>
            <small className="muted memory-figure">
              {draft.memory} MiB = {gibNumber(draft.memory)} GiB
            </small>
            <CustomVersionImport
              blocked={busy}
              onImported={(version) => {
                setImported((list) => [version, ...list.filter((v) => v.id !== version.id)]);
                set({ version: version.id, loader: "vanilla", loaderVersion: "" });
                kindTouched.current = true;
                setKind("custom");
                setSearch("");
              }}
            />
            {customVersion ? (
              <p className="muted">가져온 버전의 실행 구성을 사용합니다.</p>
            ) : (
              <LoaderChooser
                gameVersion={draft.version}
                loader={draft.loader}
                loaderVersion={draft.loaderVersion}
                onLoader={(loader) => {
                  set({ loader, loaderVersion: "" });
                  setOptifineLabel("");
                }}
                onLoaderVersion={(loaderVersion) => set({ loaderVersion })}
                optifineLabel={optifineLabel}
                onOptifine={(chosen) => {
                  set({ loaderVersion: chosen.id });
                  setOptifineLabel(chosen.label);
                }}
                automatic={automatic}
              />
            )}
            <p className="muted">게임은 사이드바 아래 계정 메뉴에서 선택한 런처 기본 계정으로 실행됩니다.</p>
            <label className="field">
              <span className="field-label">메모</span>
              <textarea
                rows={3}
                maxLength={2000}
                placeholder="이 인스턴스의 용도나 친구에게 필요한 내용을 적어 두세요."
                value={draft.display.notes}
                onChange={(e) => set({ display: { ...draft.display, notes: e.target.value } })}
              />
            </label>
          </div>
        )}

        {section === "실행 환경" && (
          <div className="editor-section">
            <h3>Java와 JVM</h3>
            <p className="muted">
              Java 경로를 비워 두면 게임에 필요한 버전을 자동으로 선택합니다.{" "}
              {isLinuxBuild ? "필요한 Java는 시스템 패키지 관리자로 설치해 주세요." : "자동 설치 여부는 런처 설정에서 정할 수 있습니다."}
            </p>
            <details open={props.field === "java" || undefined}>
              <summary>고급 실행 설정</summary>
              <label className="field">
                <span className="field-label">Java 경로</span>
                <input
                  ref={javaField}
                  type="text"
                  name="java"
                  placeholder="비워두면 필요한 주 버전을 자동 탐색"
                  value={draft.javaPath}
                  onChange={(e) => set({ javaPath: e.target.value })}
                />
              </label>
              <label className="field">
                <span className="field-label">추가 JVM 옵션</span>
                <textarea rows={3} placeholder="한 줄에 하나씩 입력" value={draft.jvmText} onChange={(e) => set({ jvmText: e.target.value })} />
              </label>
              <small className="muted">RAM은 메모리 항목에서 설정합니다. 에이전트·클래스 경로 변경은 허용하지 않습니다.</small>
            </details>
          </div>
        )}

        {section === "화면과 동작" && (
          <div className="editor-section">
            <label className="check-field">
              <input
                type="checkbox"
                checked={draft.display.fullscreen}
                onChange={(e) => set({ display: { ...draft.display, fullscreen: e.target.checked } })}
              />
              전체 화면으로 시작
            </label>
            <div className="field-row">
              <label className="field">
                <span className="field-label">게임 창 너비</span>
                <input
                  type="number"
                  min={640}
                  max={7680}
                  required
                  value={draft.display.width}
                  onChange={(e) => set({ display: { ...draft.display, width: Number(e.target.value) } })}
                />
              </label>
              <label className="field">
                <span className="field-label">게임 창 높이</span>
                <input
                  type="number"
                  min={360}
                  max={4320}
                  required
                  value={draft.display.height}
                  onChange={(e) => set({ display: { ...draft.display, height: Number(e.target.value) } })}
                />
              </label>
            </div>
            <label className="field">
              <span className="field-label">게임 실행 시 런처 동작</span>
              <select
                value={isLinuxBuild && draft.display.launch_behavior === "hide" ? "minimize" : (draft.display.launch_behavior ?? "")}
                onChange={(e) => set({ display: { ...draft.display, launch_behavior: e.target.value === "" ? null : e.target.value } })}
              >
                <option value="">런처 기본 설정 사용</option>
                <option value="keep">그대로 표시</option>
                <option value="minimize">최소화</option>
                {!isLinuxBuild && <option value="hide">알림 영역으로 숨기기</option>}
              </select>
            </label>
          </div>
        )}

        {section === "데이터 환경" && (
          <EnvironmentSummary
            value={draft.environment}
            folder={
              instance
                ? (props.gameDirectories[instance.id] ?? "")
                : draft.environment.mode === "integrated"
                  ? props.officialDir
                  : draft.environment.mode === "shared" && draft.environment.source_instance_id
                    ? (props.gameDirectories[draft.environment.source_instance_id] ?? "")
                    : ""
            }
            instances={props.instances}
          />
        )}

      </form>
      <SurfaceActions>
        {/* In the footer, so the reason stays in view beside the button that was refused. */}
        {error && (
          <p role="alert" className="field-error editor-error">
            {error}
          </p>
        )}
        {instance && (
          <>
            <button type="submit" form="instance-editor-form" className="secondary" value="install" disabled={busy}>
              <Download size={16} aria-hidden="true" /> 저장 후 설치
            </button>
            <IconButton label="최근 실행 문제 진단" onClick={() => props.onDiagnose(instance.id, section)}>
              <Stethoscope size={18} aria-hidden="true" />
            </IconButton>
            <IconButton label="최근 실행 로그 보기" onClick={() => props.onLog(instance.id)}>
              <FileText size={18} aria-hidden="true" />
            </IconButton>
          </>
        )}
        <button type="button" className="secondary" onClick={close}>
          취소
        </button>
        <button type="submit" form="instance-editor-form" className="primary" value="save" disabled={busy || !inDesktopShell}>
          저장
        </button>
      </SurfaceActions>
    </ManagementSheet>
  );
}
