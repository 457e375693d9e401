// The return compass: named points kept on this device per instance, and the way from a typed
// or pasted position to one of them. Nothing is read from the game and nothing runs in it.
import { Navigation, Target } from "lucide-react";
import { useRef, useState } from "react";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { Instance } from "../foundation/types";
import {
  compassKey,
  compassLimit,
  compassNameLimit,
  compassRoute,
  noConversionMessage,
  parseCompassStore,
  parsePosition,
  pointLabel,
  realmLabels,
  routeLines,
  serializeCompass,
  type CompassPoint,
  type Realm,
} from "./worlds";
import { ErrorLine } from "./ErrorLine";
import "./compass.css";

interface Store {
  raw: string | null;
  points: CompassPoint[] | null;
}

function readStore(id: string): Store {
  try {
    const raw = window.localStorage.getItem(compassKey(id));
    return { raw, points: parseCompassStore(raw) };
  } catch {
    return { raw: null, points: null };
  }
}

const unreadableMessage = "지점을 읽을 수 없어 기존 기록을 보호하기 위해 저장을 중단했습니다.";
const realmList = Object.keys(realmLabels) as Realm[];

export function ReturnCompassDialog({ instance, onClose }: { instance: Instance; onClose: () => void }) {
  const [store, setStore] = useState(() => readStore(instance.id));
  const known = useRef(store.raw);
  const points = store.points ?? [];
  const [destination, setDestination] = useState(0);
  const [positionText, setPositionText] = useState("");
  const [realm, setRealm] = useState<Realm>("overworld");
  const [name, setName] = useState("");
  const [pendingDelete, setPendingDelete] = useState(false);
  const [status, setStatus] = useState("");
  const [failure, setFailure] = useState("");

  const position = positionText.trim() === "" ? null : parsePosition(positionText, realm);
  const unreadable = positionText.trim() !== "" && position === null;
  const target = points[Math.min(destination, points.length - 1)];
  const route = position && target ? compassRoute(position, target) : null;
  const trimmed = name.trim();
  const taken = points.some((p) => p.name === trimmed);

  // Every write first checks that no other window changed the store since it was read.
  const write = (next: CompassPoint[]): boolean => {
    try {
      if (window.localStorage.getItem(compassKey(instance.id)) !== known.current) {
        setFailure("다른 창에서 지점이 바뀌었습니다. 나침반을 닫고 다시 열어 주세요.");
        return false;
      }
      const text = next.length === 0 ? null : serializeCompass(next);
      if (text === null) window.localStorage.removeItem(compassKey(instance.id));
      else window.localStorage.setItem(compassKey(instance.id), text);
      known.current = text;
      setStore({ raw: text, points: next });
      setFailure("");
      return true;
    } catch {
      setFailure("저장할 수 없습니다. 이 기기의 저장 공간을 확인하세요.");
      return false;
    }
  };

  const save = () => {
    if (!position || trimmed === "" || taken || points.length >= compassLimit || pendingDelete) return;
    const point: CompassPoint = { name: trimmed, x: position.x, y: position.y, z: position.z, realm: position.realm };
    if (!write([point, ...points])) return;
    setStatus("새 지점을 저장했습니다. 이제 다른 위치에서 길을 찾아보세요.");
    setName("");
    setPositionText("");
    setRealm(point.realm);
    setDestination(0);
  };
  const remove = () => {
    if (!target || !write(points.filter((p) => p !== target))) return;
    setPendingDelete(false);
    setStatus("지점을 삭제했습니다.");
    setDestination(0);
  };

  return (
    <ReviewDialog title="귀환 나침반" onClose={onClose}>
      <div className="compass" role="group" tabIndex={-1}>
        <p className="muted">{instance.name} · 이 기기에만 저장됩니다. 월드나 서버 이름을 지점에 함께 적어 두세요.</p>
        <ErrorLine text={store.points === null ? unreadableMessage : ""} />
        <ErrorLine text={failure} />
        {points.length > 0 && (
          <div className="compass-row">
            <label>
              <span className="field-label">목적지</span>
              <select
                value={Math.min(destination, points.length - 1)}
                onChange={(e) => {
                  setDestination(Number(e.target.value));
                  setPendingDelete(false);
                  setStatus("");
                }}
              >
                {points.map((p, index) => (
                  <option key={p.name} value={index}>
                    {pointLabel(p)}
                  </option>
                ))}
              </select>
            </label>
            {store.points !== null &&
              (pendingDelete ? (
                <span className="inline-confirm">
                  <button type="button" className="secondary" onClick={() => setPendingDelete(false)}>
                    취소
                  </button>
                  <button type="button" className="danger" onClick={remove}>
                    삭제 확인
                  </button>
                </span>
              ) : (
                <button type="button" className="secondary" onClick={() => setPendingDelete(true)}>
                  지점 삭제
                </button>
              ))}
          </div>
        )}
        <div className="compass-row">
          <label className="grow">
            <span className="field-label">현재 위치</span>
            <input
              value={positionText}
              placeholder="X Y Z 또는 F3+C 붙여넣기"
              aria-invalid={unreadable}
              onFocus={(e) => e.target.select()}
              onChange={(e) => {
                setPositionText(e.target.value);
                setPendingDelete(false);
                setStatus("");
              }}
            />
          </label>
          <label>
            <span className="field-label">현재 차원</span>
            <select value={position?.fromCommand ? position.realm : realm} disabled={position?.fromCommand} onChange={(e) => setRealm(e.target.value as Realm)}>
              {realmList.map((r) => (
                <option key={r} value={r}>
                  {realmLabels[r]}
                </option>
              ))}
            </select>
          </label>
        </div>
        <p className={unreadable ? "field-error" : "muted"}>
          {unreadable
            ? "위치를 읽지 못했습니다. 예: -120 64 315 또는 기본 차원의 위치 복사 결과를 넣으세요."
            : "Java에서 위치 복사 키를 짧게 눌러 붙여넣거나 좌표를 띄어 써 주세요. 직접 입력할 때는 차원도 선택하세요."}
        </p>
        {position && target && (
          <div className="compass-readout" role="status">
            {route ? (
              <>
                <div className="compass-dial" aria-hidden="true">
                  <span className="compass-north">북</span>
                  {route.distance > 0 ? (
                    <Navigation className="compass-arrow" size={34} style={{ transform: `rotate(${route.angle - 45}deg)` }} />
                  ) : (
                    <Target className="compass-arrow" size={34} />
                  )}
                </div>
                <div>
                  {routeLines(route, position).map((line) => (
                    <p key={line}>{line}</p>
                  ))}
                </div>
              </>
            ) : (
              <p className="field-error">{noConversionMessage}</p>
            )}
          </div>
        )}
        {store.points !== null && (
          <div className="compass-save">
            <span className="field-label">
              현재 위치를 지점으로 저장 · {points.length}/{compassLimit}
            </span>
            <div className="compass-row">
              <input
                className="grow"
                aria-label="지점 이름"
                value={name}
                maxLength={compassNameLimit}
                placeholder="예: 야생 1 · 절벽 아래 집"
                onChange={(e) => setName(e.target.value)}
              />
              <button
                type="button"
                className="primary"
                disabled={!position || trimmed === "" || taken || points.length >= compassLimit || pendingDelete}
                onClick={save}
              >
                지점 저장
              </button>
            </div>
            {taken && <p className="field-error">다른 지점 이름을 입력하세요.</p>}
            {points.length >= compassLimit && <p className="muted">새로 저장하려면 기존 지점을 하나 삭제하세요.</p>}
          </div>
        )}
        {status && <p role="status">{status}</p>}
        <p className="muted small">입력한 위치를 기준으로 계산합니다. 실시간 추적, 게임 명령 실행, 자동 이동은 하지 않습니다.</p>
      </div>
      <SurfaceActions>
        <button type="button" className="secondary" onClick={onClose}>
          닫기
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}
