// The screenshot centre: one instance's PNG screenshots with search, order, pages of 50, a
// preview with keyboard paging, a clipboard copy, a saved copy and the folder.
import { ChevronLeft, ChevronRight, Clipboard, FolderOpen, Images, RefreshCw, Save, Search } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { errorText, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { formatBytes } from "../foundation/format";
import { useGuardedNavigation, useUnsavedChanges } from "../foundation/guard";
import type { Instance } from "../foundation/types";
import { InstanceSelect } from "./InstanceSelect";
import { ListingNotes, useScreenshotList } from "./RecentScreenshots";
import { pageCount, pageOfIndex, shotPageSize, visibleShots, type ShotOrder } from "./screenshots";
import { ErrorLine } from "./ErrorLine";
import { ClearSearchButton } from "../foundation/controls";
import "./screenshots.css";

export function ScreenshotCenter({ initialId, initialFile, instances }: { initialId: string; initialFile?: string; instances: Instance[] }) {
  const [id, setId] = useState(initialId);
  const [file, setFile] = useState(initialFile);
  const go = useGuardedNavigation();
  return (
    <div className="tool-center">
      <InstanceSelect
        label="인스턴스"
        id={id}
        instances={instances}
        onChange={(next) =>
          go(() => {
            setId(next);
            setFile(undefined);
          })
        }
      />
      {instances.some((i) => i.id === id) && <ScreenshotBrowser key={id} instanceId={id} initialFile={file} />}
    </div>
  );
}

const shotTime = (ms: number | null) => (ms === null ? "날짜 정보 없음" : new Date(ms).toLocaleString("ko-KR"));
const copyFailure = "이미지를 복사할 수 없습니다. 클립보드 권한을 확인하거나 PNG 복사본을 저장하세요.";

async function copyPicture(image: HTMLImageElement) {
  if (typeof ClipboardItem === "undefined" || !navigator.clipboard?.write) throw new Error(copyFailure);
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(copyFailure);
  context.drawImage(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(copyFailure);
  await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
}

export function ScreenshotBrowser({ instanceId, initialFile }: { instanceId: string; initialFile?: string }) {
  const listing = useScreenshotList(instanceId);
  const [search, setSearch] = useState("");
  const [order, setOrder] = useState<ShotOrder>("newest");
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<string | undefined>(initialFile);
  const [retry, setRetry] = useState(0);
  const [preview, setPreview] = useState<{ name: string; url?: string; error?: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const [failure, setFailure] = useState("");
  const headingRef = useRef<HTMLHeadingElement>(null);
  const imageRef = useRef<HTMLImageElement>(null);
  const focusPending = useRef(false);
  const listId = useId();
  useUnsavedChanges(false, busy);

  const shown = listing.list ? visibleShots(listing.list.items, search, order) : [];
  const pages = pageCount(shown.length);
  const current = Math.min(page, pages);
  const position = selected === undefined ? -1 : shown.findIndex((s) => s.name === selected);

  useEffect(() => {
    if (selected === undefined) return;
    let live = true;
    invokeCommand<string>("preview_screenshot", { id: instanceId, name: selected })
      .then((url) => live && setPreview({ name: selected, url }))
      .catch((failure) => live && setPreview({ name: selected, error: errorText(failure) }));
    return () => {
      live = false;
    };
  }, [instanceId, selected, retry]);

  // The initial file lands on its page once the listing arrives.
  useEffect(() => {
    if (initialFile !== undefined && position >= 0) setPage(pageOfIndex(position));
    // Only once the listing holds it.
  }, [listing.list]);

  const shownPreview = preview && preview.name === selected ? preview : null;
  useEffect(() => {
    if (focusPending.current && shownPreview?.url) {
      focusPending.current = false;
      headingRef.current?.focus();
    }
  }, [shownPreview]);

  const choose = (name: string) => {
    const index = shown.findIndex((s) => s.name === name);
    setSelected(name);
    setPage(pageOfIndex(index));
    setMessage("");
    setFailure("");
    setPreview(null);
    focusPending.current = true;
  };
  const step = (delta: number) => {
    const next = shown[position + delta];
    if (next) choose(next.name);
  };
  const onPreviewKey = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      event.preventDefault();
      step(event.key === "ArrowLeft" ? -1 : 1);
    }
  };
  const act = (run: () => Promise<string | null>) => {
    if (busy) return;
    setBusy(true);
    setMessage("");
    setFailure("");
    run()
      .then((text) => text && setMessage(text))
      .catch((failure) => setFailure(errorText(failure)))
      .finally(() => setBusy(false));
  };
  const refresh = () => {
    setPage(1);
    setPreview(null);
    listing.refresh();
  };

  const pageItems = shown.slice((current - 1) * shotPageSize, current * shotPageSize);
  return (
    <div className="shot-browser">
      <div className="tool-controls">
        <label className="search-field">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            aria-label="파일 이름 검색"
            placeholder="파일 이름 검색"
            value={search}
            disabled={busy}
            onChange={(e) => {
              setSearch(e.target.value);
              setPage(1);
            }}
          />
          <ClearSearchButton
            value={busy ? "" : search}
            onClear={() => {
              setSearch("");
              setPage(1);
            }}
          />
        </label>
        <label>
          <span className="field-label">수정 날짜</span>
          <select
            value={order}
            disabled={busy}
            onChange={(e) => {
              setOrder(e.target.value as ShotOrder);
              setPage(1);
            }}
          >
            <option value="newest">최근순</option>
            <option value="oldest">오래된순</option>
          </select>
        </label>
        <button type="button" className="secondary" disabled={busy || !listing.list} onClick={refresh}>
          <RefreshCw size={16} aria-hidden="true" /> 목록 새로고침
        </button>
        <button type="button" className="secondary" disabled={busy} onClick={() => act(() => invokeCommand("open_screenshot_folder", { id: instanceId }).then(() => null))}>
          <FolderOpen size={16} aria-hidden="true" /> 스크린샷 폴더 열기
        </button>
      </div>
      {!isLinuxBuild && (
        <p className="muted small">Windows 트레이의 ‘최근 F2 사진 복사’는 게임 하나를 실행 중일 때 이번 실행에서 저장한 기본 이름의 사진만 복사합니다.</p>
      )}
      <ListingNotes listing={listing} />
      <div className="shot-layout">
        <div className="shot-list-column">
          {listing.list && shown.length === 0 && (
            <p className="empty-line">{search ? "검색 조건에 맞는 파일이 없습니다." : "저장된 스크린샷이 없습니다."}</p>
          )}
          {pageItems.length > 0 && (
            <ul className="shot-list" aria-label="스크린샷 파일 목록" id={listId}>
              {pageItems.map((item) => (
                <li key={item.name}>
                  <button type="button" aria-pressed={item.name === selected} disabled={busy} onClick={() => choose(item.name)}>
                    <strong>{item.name}</strong>
                    <span className="muted">
                      {shotTime(item.modified_ms)} · {formatBytes(item.bytes)}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          {pages > 1 && (
            <div className="pager">
              <button type="button" className="secondary" disabled={busy || current <= 1} onClick={() => setPage(current - 1)}>
                이전 페이지
              </button>
              <span>
                {current} / {pages}쪽
              </span>
              <button type="button" className="secondary" disabled={busy || current >= pages} onClick={() => setPage(current + 1)}>
                다음 페이지
              </button>
            </div>
          )}
        </div>
        {selected !== undefined && (
          <section className="shot-preview" aria-label="미리보기" tabIndex={0} onKeyDown={onPreviewKey}>
            <h3 ref={headingRef} tabIndex={-1}>
              {selected}
            </h3>
            {!shownPreview && <p role="status">PNG를 읽는 중…</p>}
            {shownPreview?.error && (
              <div>
                <ErrorLine text={shownPreview.error} />
                <button type="button" className="secondary" onClick={() => setRetry((r) => r + 1)}>
                  미리보기 다시 시도
                </button>
              </div>
            )}
            {shownPreview?.url && <img ref={imageRef} className="shot-image" src={shownPreview.url} alt={selected} />}
            <div className="pager">
              <button type="button" className="secondary" disabled={busy || position <= 0} onClick={() => step(-1)}>
                <ChevronLeft size={16} aria-hidden="true" /> 이전 사진
              </button>
              <span>
                {position + 1} / {shown.length}장
              </span>
              <button type="button" className="secondary" disabled={busy || position < 0 || position >= shown.length - 1} onClick={() => step(1)}>
                다음 사진 <ChevronRight size={16} aria-hidden="true" />
              </button>
            </div>
            {shown.length > 1 && <p className="muted small">미리보기 안에서 ← → 키로 사진을 넘길 수 있습니다.</p>}
            <div className="shot-actions">
              <button
                type="button"
                className="secondary"
                disabled={busy || !shownPreview?.url}
                onClick={() =>
                  act(async () => {
                    const image = imageRef.current;
                    if (!image || image.getAttribute("src") !== shownPreview?.url) throw new Error(copyFailure);
                    await copyPicture(image).catch(() => {
                      throw new Error(copyFailure);
                    });
                    return "사진을 복사했습니다. 채팅에 Ctrl+V로 붙여넣으세요.";
                  })
                }
              >
                <Clipboard size={16} aria-hidden="true" /> 이미지 복사
              </button>
              <button
                type="button"
                className="primary"
                disabled={busy || !shownPreview?.url}
                onClick={() =>
                  act(async () => {
                    const saved = await invokeCommand<boolean>("export_screenshot", { id: instanceId, name: selected });
                    return saved ? "스크린샷 복사본을 저장했습니다." : null;
                  })
                }
              >
                <Save size={16} aria-hidden="true" /> PNG 복사본 저장
              </button>
            </div>
            <p className="muted small">사진 속 채팅과 좌표는 그대로 복사됩니다. 보내기 전에 확인하세요.</p>
            {message && <p role="status">{message}</p>}
            <ErrorLine text={failure} />
          </section>
        )}
        {selected === undefined && shown.length > 0 && (
          <div className="shot-preview shot-preview-empty">
            <Images size={32} aria-hidden="true" />
          </div>
        )}
      </div>
    </div>
  );
}
