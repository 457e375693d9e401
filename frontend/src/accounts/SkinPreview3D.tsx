// The 3-D skin preview. This module and the 3-D library behind it form their own script chunk,
// fetched the first time a preview is shown.
import { useEffect, useRef, useState } from "react";
import { IdleAnimation, RunningAnimation, SkinViewer, WalkingAnimation } from "skinview3d";
import { errorText, invokeCommand } from "../foundation/bridge";
import { FileChoice } from "../foundation/controls";
import { pngDataPrefix } from "./skinHead";
import { orbitStep, zoomStep, type Vector } from "./skinPreviewMath";

export type ArmModel = "classic" | "slim";
type Motion = "still" | "idle" | "walk" | "run";

const baseWidth = 280;
const height = 300;
const bodyView = { target: [0, 0, 0] as Vector, camera: [20, 8, 65] as Vector };
const faceView = { target: [0, 10, 0] as Vector, camera: [8, 12, 22] as Vector };
export const capeLimit = 131_072;

const motions: { motion: Motion; label: string }[] = [
  { motion: "still", label: "정지" },
  { motion: "idle", label: "대기" },
  { motion: "walk", label: "걷기" },
  { motion: "run", label: "달리기" },
];

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("load"));
    image.src = url;
  });
}

function readDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("read"));
    reader.readAsDataURL(file);
  });
}

/** Checks a cape file; the answer is its data URL or the sentence that refuses it. */
export async function checkCape(file: File): Promise<{ url: string } | { error: string }> {
  if (file.size > capeLimit) return { error: "망토는 최대 128 KiB입니다." };
  let url: string;
  try {
    url = await readDataUrl(file);
  } catch {
    return { error: "망토 파일을 읽지 못했습니다." };
  }
  if (!url.startsWith(pngDataPrefix)) return { error: "올바른 PNG를 선택해 주세요." };
  try {
    const picture = await loadPicture(url);
    if (picture.naturalWidth !== 64 || picture.naturalHeight !== 32) return { error: "망토는 64×32 PNG를 선택해 주세요." };
  } catch {
    return { error: "망토 PNG를 읽을 수 없습니다." };
  }
  return { url };
}

export default function SkinPreview3D({ skin, model }: { skin: string; model: ArmModel }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<SkinViewer | null>(null);
  const [capeName, setCapeName] = useState("");
  const [failure, setFailure] = useState("");
  const [ready, setReady] = useState(false);
  const [face, setFace] = useState(false);
  const [motion, setMotion] = useState<Motion>("still");
  const [background, setBackground] = useState("#28342d");
  const [light, setLight] = useState(2);
  const [transparent, setTransparent] = useState(false);
  const [cape, setCape] = useState<string | null>(null);
  const [alert, setAlert] = useState("");
  const [onScreen, setOnScreen] = useState(true);
  const [pageVisible, setPageVisible] = useState(() => document.visibilityState !== "hidden");

  const draw = () => viewer.current?.render();

  useEffect(() => {
    const element = canvas.current!;
    let created: SkinViewer;
    try {
      created = new SkinViewer({ canvas: element, width: baseWidth, height, pixelRatio: 1, renderPaused: true });
    } catch {
      setFailure("이 환경에서는 WebGL 3D 미리보기를 사용할 수 없습니다. PNG 전개도를 확인해 주세요.");
      return;
    }
    viewer.current = created;
    created.controls.enablePan = false;
    created.controls.enableDamping = false;
    created.camera.position.set(...bodyView.camera);
    created.controls.addEventListener("change", () => created.render());
    const onLost = () => setFailure("그래픽 장치 연결이 끊겼습니다. 화면을 다시 열어 주세요.");
    element.addEventListener("webglcontextlost", onLost);
    const resize = new ResizeObserver(([entry]) => {
      const width = Math.min(640, Math.round(entry.contentRect.width));
      if (width < 100) return;
      created.setSize(width, height);
      created.render();
    });
    resize.observe(element);
    const seen = new IntersectionObserver(([entry]) => setOnScreen(entry.isIntersecting));
    seen.observe(element);
    const onVisibility = () => setPageVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      element.removeEventListener("webglcontextlost", onLost);
      document.removeEventListener("visibilitychange", onVisibility);
      resize.disconnect();
      seen.disconnect();
      created.dispose();
      viewer.current = null;
    };
  }, []);

  // A picture that arrives after the skin changed or the preview went away is dropped.
  useEffect(() => {
    if (!viewer.current) return;
    let current = true;
    setReady(false);
    loadPicture(skin).then(
      (picture) => {
        if (!current || !viewer.current) return;
        try {
          viewer.current.loadSkin(picture, { model: model === "slim" ? "slim" : "default" });
        } catch {
          setFailure("PNG를 3D 모델에 표시하지 못했습니다.");
          return;
        }
        draw();
        setReady(true);
      },
      () => current && setFailure("스킨 PNG를 읽지 못했습니다."),
    );
    return () => {
      current = false;
    };
  }, [skin, model]);

  useEffect(() => {
    const v = viewer.current;
    if (!v) return;
    v.globalLight.intensity = light;
    v.background = transparent ? null : background;
    if (cape) void v.loadCape(cape);
    else v.loadCape(null);
    v.animation = motion === "idle" ? new IdleAnimation() : motion === "walk" ? new WalkingAnimation() : motion === "run" ? new RunningAnimation() : null;
    v.renderPaused = !(motion !== "still" && onScreen && pageVisible);
    v.render();
  }, [light, transparent, background, cape, motion, onScreen, pageVisible]);

  const moveCamera = (next: (offset: Vector) => Vector) => {
    const v = viewer.current;
    if (!v) return;
    const target = v.controls.target;
    const position = v.camera.position;
    const offset = next([position.x - target.x, position.y - target.y, position.z - target.z]);
    position.set(target.x + offset[0], target.y + offset[1], target.z + offset[2]);
    v.camera.lookAt(target);
    v.render();
  };

  const toggleFace = () => {
    const v = viewer.current;
    const view = face ? bodyView : faceView;
    setFace(!face);
    if (!v) return;
    v.controls.target.set(...view.target);
    v.camera.position.set(...view.camera);
    v.camera.lookAt(v.controls.target);
    v.render();
  };

  const chooseCape = async (file: File) => {
    setAlert("");
    const checked = await checkCape(file);
    if ("error" in checked) setAlert(checked.error);
    else {
      setCape(checked.url);
      setCapeName(file.name);
    }
  };

  const save = async () => {
    setAlert("");
    const v = viewer.current;
    if (!v) return;
    v.render();
    try {
      await invokeCommand("save_skin_preview", { image: v.canvas.toDataURL("image/png") });
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  return (
    <section className="skin-preview" aria-label="3D 스킨 미리보기">
      <canvas ref={canvas} role="img" aria-label="Minecraft 플레이어 3D 모델" data-ready={ready} hidden={failure !== ""} />
      {failure ? (
        <p className="skin-preview-failure" role="status">
          {failure}
        </p>
      ) : (
        <div className="skin-preview-controls">
          <div className="surface-actions">
            <button type="button" className="secondary" onClick={() => moveCamera((o) => orbitStep(o, -1))}>
              왼쪽 회전
            </button>
            <button type="button" className="secondary" onClick={() => moveCamera((o) => orbitStep(o, 1))}>
              오른쪽 회전
            </button>
            <button type="button" className="secondary" onClick={() => moveCamera((o) => zoomStep(o, 0.8))}>
              확대
            </button>
            <button type="button" className="secondary" onClick={() => moveCamera((o) => zoomStep(o, 1.25))}>
              축소
            </button>
            <button type="button" className="secondary" onClick={toggleFace}>
              {face ? "전신 보기" : "얼굴 확대"}
            </button>
          </div>
          <div className="segmented" role="group" aria-label="움직임">
            {motions.map((m) => (
              <button key={m.motion} type="button" aria-pressed={motion === m.motion} onClick={() => setMotion(m.motion)}>
                {m.label}
              </button>
            ))}
          </div>
          <label className="field">
            <span>배경색</span>
            <input type="color" value={background} disabled={transparent} onChange={(e) => setBackground(e.target.value)} />
          </label>
          <label className="field">
            <span>조명 밝기</span>
            <input type="range" min={0.5} max={3} step={0.1} value={light} onChange={(e) => setLight(Number(e.target.value))} />
          </label>
          <button type="button" className="secondary" aria-pressed={transparent} onClick={() => setTransparent(!transparent)}>
            투명 배경
          </button>
          <div className="field">
            <span>망토 미리보기 PNG</span>
            <FileChoice label="망토 PNG 선택" accept="image/png" fileName={cape ? capeName : ""} onFile={(file) => void chooseCape(file)} />
          </div>
          {cape && (
            <button type="button" className="secondary" onClick={() => setCape(null)}>
              망토 미리보기 빼기
            </button>
          )}
          <button type="button" className="secondary" disabled={!ready} onClick={() => void save()}>
            미리보기 PNG 저장
          </button>
          {alert && (
            <p role="alert" className="field-error">
              {alert}
            </p>
          )}
        </div>
      )}
    </section>
  );
}
