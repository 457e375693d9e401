// The resource-pack order dialog: the game's current order, named orders saved on this machine,
// and one of them written into the game's options.txt after a look at what it turns on.
import { Layers } from "lucide-react";
import { useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { InstanceRecord } from "../foundation/types";
import { SuccessBanner } from "./ResourceSections";
import {
  readPresets,
  sameOrder,
  saveCheck,
  shownOrder,
  storePresets,
  withoutPreset,
  withPreset,
  nameLimit,
  type PackPreset,
  type PackSelection,
} from "./packOrder";

export interface PackOrderPresetsProps {
  instance: InstanceRecord;
  /** The button may not open the dialog (the panel is blocked or its lists load). */
  disabled: boolean;
  /** A change of the panel runs or is not allowed: applying waits. */
  blocked: boolean;
}

export function PackOrderPresets({ instance, disabled, blocked }: PackOrderPresetsProps) {
  const [open, setOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [selection, setSelection] = useState<PackSelection | null>(null);
  const [presets, setPresets] = useState<PackPreset[]>([]);
  const [chosen, setChosen] = useState("");
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [name, setName] = useState("");
  const generation = useRef(0);

  const load = async (shownNotice = "") => {
    const current = ++generation.current;
    setOpen(true);
    setLoading(true);
    setSelection(null);
    setChosen("");
    setError("");
    setConfirmDelete(false);
    setName("");
    setNotice(shownNotice);
    try {
      setPresets(readPresets(instance.id, instance.version));
    } catch (failure) {
      setError((failure as Error).message);
      setLoading(false);
      return;
    }
    try {
      const answer = await invokeCommand<PackSelection>("resource_pack_selection", { id: instance.id });
      if (current === generation.current) setSelection(answer);
    } catch (failure) {
      if (current === generation.current) setError(errorText(failure));
    } finally {
      if (current === generation.current) setLoading(false);
    }
  };

  const close = () => {
    generation.current += 1;
    setOpen(false);
  };

  const keep = (next: PackPreset[], shownNotice: string) => {
    try {
      storePresets(instance.id, instance.version, next);
    } catch (failure) {
      setError((failure as Error).message);
      return;
    }
    setPresets(next);
    setChosen("");
    setConfirmDelete(false);
    setName("");
    setNotice(shownNotice);
    setError("");
  };

  const preset = chosen === "" ? null : presets[Number(chosen)] ?? null;
  const unchanged = preset !== null && selection !== null && sameOrder(preset.order, selection.order);

  const apply = async () => {
    if (!preset || !selection || loading || blocked) return;
    const current = ++generation.current;
    setLoading(true);
    setNotice("");
    setError("");
    try {
      await invokeCommand("apply_resource_pack_selection", {
        id: instance.id,
        revision: selection.revision,
        order: preset.order,
        confirmed: true,
      });
      if (current === generation.current) await load(`${preset.name} 적용 완료 · 다음 실행부터 반영됩니다.`);
    } catch (failure) {
      if (current !== generation.current) return;
      setError(errorText(failure));
      setLoading(false);
      setSelection(null);
    }
  };

  const save = saveCheck(presets, name);
  return (
    <>
      <button type="button" className="secondary" disabled={disabled} onClick={() => void load()}>
        <Layers size={16} aria-hidden="true" /> 순서 프리셋
      </button>
      {open && (
        <ReviewDialog title="리소스팩 순서 프리셋" onClose={close} busy={loading}>
          <div className="pack-order" role="group" tabIndex={-1} aria-label="리소스팩 순서 프리셋">
            <p>
              <strong>{`${instance.name} · ${instance.version}`}</strong>
            </p>
            <p className="muted">
              게임에서 사용할 팩과 순서를 정한 뒤 종료하고 저장하세요. 이 기기에서만 보관합니다. 목록은 우선순위가 높은 팩부터
              표시합니다.
            </p>
            <SuccessBanner text={notice} />
            {error && (
              <p role="alert" className="field-error">
                {error}
              </p>
            )}
            {loading && <p className="muted">설정 확인 중…</p>}
            {selection && !loading && (
              <>
                <h3>현재 켜진 팩</h3>
                <OrderList order={selection.order} />
                <div className="pack-order-save">
                  <label>
                    프리셋 이름
                    <input value={name} maxLength={nameLimit} placeholder="예: 건축, PvP" onChange={(event) => setName(event.target.value)} />
                  </label>
                  <button type="button" className="secondary" disabled={!save.allowed} onClick={() => keep(withPreset(presets, name, selection.order), "현재 조합을 저장했습니다.")}>
                    현재 조합 저장
                  </button>
                </div>
                {save.reason && <p className="muted">{save.reason}</p>}
                {presets.length > 0 && (
                  <label>
                    저장한 조합
                    <select
                      value={chosen}
                      onChange={(event) => {
                        setChosen(event.target.value);
                        setConfirmDelete(false);
                        setNotice("");
                      }}
                    >
                      <option value="">미리 볼 프리셋 선택</option>
                      {presets.map((p, i) => (
                        <option key={`${i}:${p.name}`} value={String(i)}>
                          {p.name}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {preset && (
                  <>
                    <h3>적용 후 켜질 팩</h3>
                    <OrderList order={preset.order} />
                    <p className="muted">
                      {unchanged
                        ? "현재 설정과 같습니다."
                        : "목록에 없는 ZIP은 게임 내 선택에서 빠집니다. ZIP·월드는 변경하지 않고 options.txt만 수정합니다. 이전 옵션은 options.txt.varuno-packs.bak 한 개로 보관합니다."}
                    </p>
                  </>
                )}
              </>
            )}
          </div>
          <SurfaceActions>
            {!selection && !loading && (
              <button type="button" className="secondary" onClick={() => void load()}>
                다시 확인
              </button>
            )}
            {preset && selection && !loading && (
              <>
                {confirmDelete ? (
                  <>
                    <button type="button" className="secondary" onClick={() => setConfirmDelete(false)}>
                      취소
                    </button>
                    <button type="button" className="secondary" onClick={() => keep(withoutPreset(presets, Number(chosen)), "프리셋을 삭제했습니다.")}>
                      프리셋 삭제 확인
                    </button>
                  </>
                ) : (
                  <button type="button" className="secondary" onClick={() => setConfirmDelete(true)}>
                    프리셋 삭제
                  </button>
                )}
                <button type="button" className="primary" disabled={unchanged || blocked} onClick={() => void apply()}>
                  이 순서로 적용
                </button>
              </>
            )}
          </SurfaceActions>
        </ReviewDialog>
      )}
    </>
  );
}

function OrderList({ order }: { order: readonly string[] }) {
  if (order.length === 0) return <p className="muted">기본 리소스만 사용</p>;
  return (
    <ol className="pack-order-list">
      {shownOrder(order).map((entry, i) => (
        <li key={`${i}:${entry}`}>{entry}</li>
      ))}
    </ol>
  );
}
