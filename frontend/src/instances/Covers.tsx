// The cover editor: a user picture per instance, cropped to 640 by 280 and kept on this device
// as a small JPEG with a tint colour, shown instead of the version art.
import { ImagePlus, Images, RotateCcw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { FileChoice } from "../foundation/controls";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { Instance } from "../foundation/types";
import {
  coverDataLimit,
  coverEvent,
  coverHeight,
  coverKey,
  coverSource,
  coverWidth,
  defaultCrop,
  maxPictureBytes,
  notPictureMessage,
  pictureSizeProblem,
  readImageSize,
  tintOf,
  type Crop,
  type ScreenshotList,
} from "./screenshots";
import { artOf, readCover } from "./CoverImage";
import { ErrorLine } from "./ErrorLine";
import "./covers.css";

const previewPrefix = "data:image/png;base64,";
const previewLimit = 34_000_000;
const unreadablePicture = "사진을 읽지 못했습니다.";
const tooLarge = "24 MiB 이하의 사진을 선택해 주세요.";
const qualities = [0.84, 0.68, 0.5, 0.36];

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Pictures are decoded from data URLs: the page's policy allows no blob: images.
function decodePicture(url: string): Promise<HTMLImageElement> {
  return new Promise<HTMLImageElement>((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(unreadablePicture));
    image.src = url;
  });
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(unreadablePicture)));
    reader.onerror = () => reject(new Error(unreadablePicture));
    reader.readAsDataURL(file);
  });
}

interface Rendered {
  data: string;
  tint: string;
}

function renderCover(canvas: HTMLCanvasElement, image: HTMLImageElement, crop: Crop): Rendered | string {
  const context = canvas.getContext("2d");
  if (!context) return "표지를 그릴 수 없습니다.";
  const { sx, sy, sw, sh } = coverSource(image.naturalWidth, image.naturalHeight, crop);
  context.fillStyle = "#152132";
  context.fillRect(0, 0, coverWidth, coverHeight);
  context.drawImage(image, sx, sy, sw, sh, 0, 0, coverWidth, coverHeight);
  const tint = tintOf(context.getImageData(0, 0, coverWidth, coverHeight).data);
  for (const quality of qualities) {
    const data = canvas.toDataURL("image/jpeg", quality);
    if (data.length <= coverDataLimit && data.startsWith("data:image/jpeg;base64,")) return { data, tint };
  }
  return "표지를 작은 사진으로 저장할 수 없습니다. 다른 사진을 선택해 주세요.";
}

export function CoverEditorDialog({ instance, onClose }: { instance: Instance; onClose: () => void }) {
  const [stored] = useState(() => readCover(instance.id));
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [crop, setCrop] = useState<Crop>(defaultCrop);
  const [rendered, setRendered] = useState<Rendered | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState("");
  const [shots, setShots] = useState<ScreenshotList | null>(null);
  const [shot, setShot] = useState("");
  const canvasRef = useRef<HTMLCanvasElement>(null);

  // Each change draws on the next frame; a frame still waiting is dropped.
  useEffect(() => {
    if (!picture) return;
    const frame = requestAnimationFrame(() => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      const result = renderCover(canvas, picture, crop);
      if (typeof result === "string") {
        setRendered(null);
        setError(result);
      } else setRendered(result);
    });
    return () => cancelAnimationFrame(frame);
  }, [picture, crop]);

  const take = async (read: () => Promise<{ bytes: Uint8Array; url: string }>) => {
    setReading(true);
    setError("");
    try {
      const { bytes, url } = await read();
      if (bytes.length > maxPictureBytes) throw new Error(tooLarge);
      const size = readImageSize(bytes);
      if (!size) throw new Error(notPictureMessage);
      const problem = pictureSizeProblem(size);
      if (problem) throw new Error(problem);
      const image = await decodePicture(url);
      setCrop(defaultCrop);
      setRendered(null);
      setPicture(image);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setReading(false);
    }
  };
  const fromScreenshot = (name: string) =>
    take(async () => {
      const url = await invokeCommand<string>("preview_screenshot", { id: instance.id, name });
      if (typeof url !== "string" || !url.startsWith(previewPrefix) || url.length > previewLimit) throw new Error(unreadablePicture);
      return { bytes: decodeBase64(url.slice(previewPrefix.length)), url };
    });
  const listShots = () => {
    setError("");
    invokeCommand<ScreenshotList>("list_screenshots", { id: instance.id })
      .then(setShots)
      .catch((failure) => setError(errorText(failure)));
  };

  const finish = (write: () => void) => {
    try {
      write();
    } catch {
      setError("저장 공간을 확인해 주세요. 기존 표지는 바뀌지 않았습니다.");
      return;
    }
    window.dispatchEvent(new CustomEvent(coverEvent, { detail: instance.id }));
    onClose();
  };

  const slider = (label: string, key: keyof Crop, min: number, max: number) => (
    <label className="cover-slider">
      <span className="field-label">{label}</span>
      <input
        type="range"
        min={min}
        max={max}
        value={crop[key]}
        disabled={!picture || reading}
        onChange={(e) => setCrop((c) => ({ ...c, [key]: Number(e.target.value) }))}
      />
      <span className="cover-value">{crop[key]}%</span>
    </label>
  );

  return (
    <ReviewDialog title="내 표지" onClose={onClose} busy={reading}>
      <div className="cover-editor" role="group" tabIndex={-1}>
        <p>
          <strong>{instance.name}</strong>
        </p>
        {picture ? (
          <canvas ref={canvasRef} className="cover-canvas" width={coverWidth} height={coverHeight} role="img" aria-label="표지 자르기 미리보기" />
        ) : (
          <img className="cover-canvas" src={stored?.data ?? artOf(instance)} alt="" />
        )}
        <div className="cover-sources">
          <FileChoice
            label="내 사진 선택"
            icon={<ImagePlus size={16} aria-hidden="true" />}
            accept="image/png,image/jpeg"
            disabled={reading}
            onFile={(file) => {
              if (file.size > maxPictureBytes) {
                setError(tooLarge);
                return;
              }
              take(async () => ({ bytes: new Uint8Array(await file.arrayBuffer()), url: await readAsDataUrl(file) }));
            }}
          />
          {inDesktopShell && (
            <button type="button" className="secondary" disabled={reading} onClick={listShots}>
              <Images size={16} aria-hidden="true" /> 최근 스크린샷
            </button>
          )}
        </div>
        {shots && shots.items.length === 0 && <p className="muted">아직 스크린샷이 없습니다.</p>}
        {shots && shots.items.length > 0 && (
          <label>
            <span className="field-label">최근 사진 {Math.min(30, shots.items.length)}장 중 선택</span>
            <select
              aria-label="최근 스크린샷 선택"
              value={shot}
              disabled={reading}
              onChange={(e) => {
                setShot(e.target.value);
                if (e.target.value) fromScreenshot(e.target.value);
              }}
            >
              <option value="">최근 스크린샷 선택</option>
              {shots.items.slice(0, 30).map((item) => (
                <option key={item.name} value={item.name}>
                  {item.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {reading && <p role="status">사진 확인 중…</p>}
        {picture && (
          <div className="cover-sliders">
            {slider("확대", "zoom", 100, 300)}
            {slider("가로 위치", "x", 0, 100)}
            {slider("세로 위치", "y", 0, 100)}
          </div>
        )}
        <ErrorLine text={error} />
        <p className="muted small">PNG·JPEG, 최대 24 MiB. 원본 대신 640×280 표지와 테두리 색만 이 기기에 저장합니다. 창 크기에 따라 가장자리가 잘릴 수 있습니다.</p>
      </div>
      <SurfaceActions>
        {stored && (
          <button type="button" className="secondary" disabled={reading} onClick={() => finish(() => window.localStorage.removeItem(coverKey(instance.id)))}>
            <RotateCcw size={16} aria-hidden="true" /> 기본 표지로 복원
          </button>
        )}
        {rendered && <span className="cover-tint" style={{ background: rendered.tint }} title={rendered.tint} aria-label={`테두리 색 ${rendered.tint}`} />}
        <button
          type="button"
          className="primary"
          disabled={reading || !rendered}
          onClick={() => rendered && finish(() => window.localStorage.setItem(coverKey(instance.id), JSON.stringify(rendered)))}
        >
          표지 저장
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}
