// Launch presets of one instance (named sets of RAM, Java, JVM arguments and display size),
// and the per-PC window options of its game window.
import { MonitorCog } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { useUnsavedChanges } from "../foundation/guard";
import type { Instance } from "../foundation/types";
import { applyLines, duplicateName, presetDirty, presetOptionsOf, splitJvmText, type Preset } from "./launchTools";
import { ErrorLine } from "./ErrorLine";
import "./presets.css";

type Anchor = "center" | "left" | "right" | "bottom_left" | "bottom_right";

interface WindowOptions {
  monitor: string;
  anchor: Anchor;
  notify: boolean;
}

interface LaunchOptionsAnswer {
  options: WindowOptions;
  screens: { id: string; width: number; height: number; x: number; y: number }[];
  can_position: boolean;
  can_notify: boolean;
}

const anchorWords: [Anchor, string][] = [
  ["center", "가운데"],
  ["left", "왼쪽 위"],
  ["right", "오른쪽 위"],
  ["bottom_left", "왼쪽 아래"],
  ["bottom_right", "오른쪽 아래"],
];

/** The stored monitor survives only when it can be used; otherwise the default position shows. */
export function openedWindowOptions(answer: LaunchOptionsAnswer): { options: WindowOptions; monitorLost: boolean } {
  const stored = answer.options;
  const usable = answer.can_position && answer.screens.some((s) => s.id === stored.monitor);
  return {
    options: { ...stored, monitor: usable ? stored.monitor : "", notify: answer.can_notify && stored.notify },
    monitorLost: !usable && stored.monitor !== "",
  };
}

export function LaunchWindowOptionsDialog({ id }: { id: string }) {
  const [answer, setAnswer] = useState<LaunchOptionsAnswer | null>(null);
  const [options, setOptions] = useState<WindowOptions | null>(null);
  const [monitorLost, setMonitorLost] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [dialogError, setDialogError] = useState("");
  const [saved, setSaved] = useState("");

  const open = () => {
    setBusy(true);
    setError("");
    setSaved("");
    invokeCommand<LaunchOptionsAnswer>("launch_options", { id })
      .then((result) => {
        const opened = openedWindowOptions(result);
        setAnswer(result);
        setOptions(opened.options);
        setMonitorLost(opened.monitorLost);
        setDialogError("");
      })
      .catch((failure) => setError(errorText(failure)))
      .finally(() => setBusy(false));
  };
  const close = () => {
    setAnswer(null);
    setOptions(null);
    setDialogError("");
  };
  const save = () => {
    if (!options) return;
    setBusy(true);
    invokeCommand("save_launch_options", { id, options })
      .then(() => {
        close();
        setSaved("다음 실행부터 적용합니다.");
      })
      .catch((failure) => setDialogError(errorText(failure)))
      .finally(() => setBusy(false));
  };

  return (
    <div className="launch-options">
      <button type="button" className="secondary" aria-haspopup="dialog" disabled={busy} onClick={open}>
        <MonitorCog size={16} aria-hidden="true" /> 게임 창 위치 및 준비 알림
      </button>
      {saved && <span role="status">{saved}</span>}
      <ErrorLine text={error} />
      {answer && options && (
        <ReviewDialog title="게임 창 위치 및 준비 알림" onClose={close} busy={busy}>
          <div className="tool-center" role="group" tabIndex={-1}>
            <p className="muted">이 PC에서 이 인스턴스를 실행할 때만 사용합니다. 실행 프리셋과 별도로 저장합니다.</p>
            {monitorLost && <p className="warning-line">저장한 모니터를 사용할 수 없어 기본 위치로 표시합니다. 저장 시 이 선택이 적용됩니다.</p>}
            {answer.can_position ? (
              <>
                <label className="tool-select">
                  <span className="field-label">모니터</span>
                  <select value={options.monitor} onChange={(e) => setOptions({ ...options, monitor: e.target.value })}>
                    <option value="">게임 기본 위치</option>
                    {answer.screens.map((s, index) => (
                      <option key={s.id} value={s.id}>
                        {index + 1} · 작업 영역 {s.width}×{s.height} ({s.x}, {s.y})
                      </option>
                    ))}
                  </select>
                </label>
                {options.monitor !== "" && (
                  <label className="tool-select">
                    <span className="field-label">창 위치</span>
                    <select value={options.anchor} onChange={(e) => setOptions({ ...options, anchor: e.target.value as Anchor })}>
                      {anchorWords.map(([value, word]) => (
                        <option key={value} value={value}>
                          {word}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                <p className="muted small">
                  Windows 창 모드에서만 한 번 이동합니다. 전체 화면이나 모니터 미연결, 창 식별 실패 시 게임의 기본 위치를 유지합니다.
                </p>
              </>
            ) : (
              <p className="muted">이 환경에서는 게임 창 위치를 운영체제가 결정합니다. 위치 지정은 Windows 창 모드에서만 지원합니다.</p>
            )}
            <label className="check">
              <input
                type="checkbox"
                checked={options.notify}
                disabled={!answer.can_notify}
                onChange={(e) => setOptions({ ...options, notify: e.target.checked })}
              />
              초기 로딩 완료 알림
            </label>
            <p className="muted small">
              1.20.1·1.21.1 모드 환경에서 ModernFix의 완료 신호가 있을 때만 런처에 한 번 표시하고 작업 표시줄 알림을 요청합니다. 메뉴 진입이나 월드 접속을
              보장하지 않습니다.
            </p>
            <ErrorLine text={dialogError} />
          </div>
          <SurfaceActions>
            <button type="button" className="primary" disabled={busy || (!answer.can_notify && !answer.can_position)} onClick={save}>
              실행 옵션 저장
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}

export interface LaunchPresetsPanelProps {
  instance: Instance;
  onPlay: (presetId: string) => void;
  onApplied: () => Promise<unknown>;
}

type Confirm = "remove" | "apply" | null;

export function LaunchPresetsPanel({ instance, onPlay, onApplied }: LaunchPresetsPanelProps) {
  const [presets, setPresets] = useState<Preset[] | null>(null);
  const [loadError, setLoadError] = useState("");
  const [edited, setEdited] = useState<Preset | null>(null);
  const [jvmText, setJvmText] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [confirmError, setConfirmError] = useState("");
  const [retry, setRetry] = useState(0);
  const acting = useRef(false);

  useEffect(() => {
    let current = true;
    setLoadError("");
    invokeCommand<Preset[]>("list_launch_presets", { id: instance.id })
      .then((list) => current && setPresets(list))
      .catch((failure) => current && setLoadError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [instance.id, retry]);

  const saved = edited && edited.id !== "" ? (presets ?? []).find((p) => p.id === edited.id) ?? null : null;
  const dirty = edited !== null && presetDirty(edited, saved, jvmText);
  useUnsavedChanges(dirty, busy);
  const ready = saved !== null && !dirty && !busy;

  const edit = (preset: Preset | null) => {
    setEdited(preset);
    setJvmText(preset ? preset.options.jvm_args.join("\n") : "");
    setError("");
  };
  // One preset action at a time; a second request meanwhile is ignored.
  const run = async (action: () => Promise<void>, onError: (text: string) => void = setError) => {
    if (acting.current) return;
    acting.current = true;
    setBusy(true);
    setMessage("");
    try {
      await action();
    } catch (failure) {
      onError(errorText(failure));
    } finally {
      acting.current = false;
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!edited || !dirty) return;
    const preset: Preset = { ...edited, name: edited.name, options: { ...edited.options, jvm_args: splitJvmText(jvmText) } };
    void run(async () => {
      const list = await invokeCommand<Preset[]>("save_launch_preset", { id: instance.id, preset });
      setPresets(list);
      edit((preset.id ? list.find((p) => p.id === preset.id) : list[list.length - 1]) ?? null);
      setMessage("실행 프리셋을 저장했습니다.");
    });
  };
  const confirmAction = () =>
    run(async () => {
      if (!saved) return;
      if (confirm === "remove") {
        const list = await invokeCommand<Preset[]>("remove_launch_preset", { id: instance.id, preset: saved.id });
        setPresets(list);
        edit(null);
        setConfirm(null);
        setMessage("실행 프리셋을 삭제했습니다.");
      } else {
        await invokeCommand("apply_launch_preset", { id: instance.id, preset: saved.id, updatedAt: instance.updated_at, accepted: true });
        await onApplied();
        setConfirm(null);
        setMessage("인스턴스 기본 설정에 적용했습니다.");
      }
    }, setConfirmError);

  const setOption = <K extends keyof Preset["options"]>(key: K, value: Preset["options"][K]) =>
    edited && setEdited({ ...edited, options: { ...edited.options, [key]: value } });

  return (
    <div className="presets tool-center">
      <p>이 인스턴스의 RAM, Java, JVM 인수와 화면 설정을 저장합니다.</p>
      {presets === null && !loadError && <p role="status">실행 프리셋을 읽는 중…</p>}
      {loadError && (
        <div>
          <ErrorLine text={loadError} />
          {presets === null && (
            <button type="button" className="secondary" onClick={() => setRetry((r) => r + 1)}>
              다시 시도
            </button>
          )}
        </div>
      )}
      {edited === null && <LaunchWindowOptionsDialog id={instance.id} />}
      {presets !== null && (
        <div className="tool-controls">
          <label>
            <span className="field-label">저장된 프리셋</span>
            <select
              value={saved?.id ?? ""}
              disabled={busy || dirty}
              onChange={(e) => edit(presets.find((p) => p.id === e.target.value) ?? null)}
            >
              <option value="">프리셋 선택</option>
              {presets.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className="secondary"
            disabled={busy || dirty}
            onClick={() => edit({ id: "", name: "", options: presetOptionsOf(instance) })}
          >
            현재 설정으로 새 프리셋
          </button>
        </div>
      )}
      {edited && (
        <form className="preset-form" onSubmit={submit}>
          <label>
            <span className="field-label">프리셋 이름</span>
            <input required maxLength={80} value={edited.name} onChange={(e) => setEdited({ ...edited, name: e.target.value })} />
          </label>
          <div className="preset-grid">
            <label>
              <span className="field-label">RAM (MiB)</span>
              <input
                type="number"
                required
                min={512}
                max={65536}
                value={edited.options.memory_mb}
                onChange={(e) => setOption("memory_mb", e.target.valueAsNumber)}
              />
            </label>
            <label>
              <span className="field-label">화면 너비</span>
              <input type="number" required min={640} max={7680} value={edited.options.width} onChange={(e) => setOption("width", e.target.valueAsNumber)} />
            </label>
            <label>
              <span className="field-label">화면 높이</span>
              <input type="number" required min={360} max={4320} value={edited.options.height} onChange={(e) => setOption("height", e.target.valueAsNumber)} />
            </label>
          </div>
          <label>
            <span className="field-label">Java 실행 파일 경로</span>
            <input placeholder="비워 두면 자동 선택" value={edited.options.java_path} onChange={(e) => setOption("java_path", e.target.value)} />
          </label>
          <label>
            <span className="field-label">JVM 인수 (한 줄에 하나)</span>
            <textarea rows={3} value={jvmText} onChange={(e) => setJvmText(e.target.value)} />
          </label>
          <label className="check">
            <input type="checkbox" checked={edited.options.fullscreen} onChange={(e) => setOption("fullscreen", e.target.checked)} />
            전체 화면
          </label>
          <div className="preset-actions">
            <button type="submit" className="primary" disabled={!dirty || busy}>
              프리셋 저장
            </button>
            {dirty && (
              <button type="button" className="secondary" disabled={busy} onClick={() => edit(saved)}>
                편집 취소
              </button>
            )}
            <button
              type="button"
              className="secondary"
              disabled={!ready}
              onClick={() => saved && edit({ id: "", name: duplicateName(saved.name), options: saved.options })}
            >
              복제
            </button>
            <button
              type="button"
              className="secondary"
              disabled={!ready}
              onClick={() =>
                void run(async () => {
                  const written = await invokeCommand<boolean>("export_launch_preset", { id: instance.id, preset: saved!.id });
                  if (written) setMessage("RAM과 화면 설정을 공유용 JSON에 저장했습니다.");
                })
              }
            >
              공유용 JSON 내보내기
            </button>
            <button type="button" className="secondary" disabled={!ready} onClick={() => (setConfirmError(""), setConfirm("apply"))}>
              기본 설정에 적용
            </button>
            <button type="button" className="secondary" disabled={!ready} onClick={() => saved && onPlay(saved.id)}>
              이번 실행에만 사용
            </button>
            <button type="button" className="danger" disabled={!ready} onClick={() => (setConfirmError(""), setConfirm("remove"))}>
              삭제
            </button>
          </div>
        </form>
      )}
      {message && <p role="status">{message}</p>}
      <ErrorLine text={error} />
      {confirm && saved && (
        <ReviewDialog title={confirm === "remove" ? "실행 프리셋을 삭제할까요?" : "기본 실행 설정 변경"} onClose={() => setConfirm(null)} busy={busy}>
          <div className="tool-center" role="group" tabIndex={-1}>
            <p>
              <strong>
                {instance.name} · {saved.name}
              </strong>
            </p>
            {confirm === "apply" && (
              <ul className="batch-review plain-list roomy">
                {applyLines(presetOptionsOf(instance), saved.options).map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            )}
            <ErrorLine text={confirmError} />
          </div>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={busy} onClick={() => setConfirm(null)}>
              취소
            </button>
            <button type="button" className={confirm === "remove" ? "danger" : "primary"} disabled={busy} onClick={() => void confirmAction()}>
              {confirm === "remove" ? "프리셋 삭제" : "확인 후 기본 설정 변경"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}
