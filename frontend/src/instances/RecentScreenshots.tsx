// The home widget of an instance's newest screenshots, and the listing it shares with the
// screenshot centre.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import type { Instance } from "../foundation/types";
import type { ScreenshotList } from "./screenshots";
import { ErrorLine } from "./ErrorLine";
import "./tools.css";

interface Listing {
  list: ScreenshotList | null;
  error: string;
}

/** The current listing of an instance's screenshots (none while loading) and a refresh. */
export function useScreenshotList(instanceId: string | undefined) {
  const [tag, setTag] = useState(0);
  const [listing, setListing] = useState<Listing & { key: string }>({ list: null, error: "", key: "" });
  const key = `${instanceId ?? ""}#${tag}`;
  useEffect(() => {
    if (!instanceId) return;
    let current = true;
    invokeCommand<ScreenshotList>("list_screenshots", { id: instanceId })
      .then((list) => current && setListing({ list, error: "", key }))
      .catch((failure) => current && setListing({ list: null, error: errorText(failure), key }));
    return () => {
      current = false;
    };
  }, [instanceId, key]);
  const refresh = useCallback(() => setTag((t) => t + 1), []);
  // A listing of another instance or an earlier refresh is not shown.
  const shown: Listing = listing.key === key ? listing : { list: null, error: "" };
  return { ...shown, refresh };
}

export function ListingNotes({ listing }: { listing: Listing }) {
  if (listing.error) return <ErrorLine text={listing.error} />;
  if (!listing.list) return <p role="status">스크린샷 목록을 읽는 중…</p>;
  return (
    <>
      {listing.list.truncated && <p className="muted">폴더 항목이 10,000개를 넘어 확인한 파일만 표시합니다.</p>}
      {listing.list.skipped > 0 && <p className="muted">연결된 경로나 읽을 수 없는 항목 {listing.list.skipped}개를 건너뛰었습니다.</p>}
    </>
  );
}

export function RecentScreenshotsWidget({ instance, onOpen }: { instance?: Instance; onOpen: (instanceId: string, fileName?: string) => void }) {
  const listing = useScreenshotList(instance?.id);
  return (
    <section className="widget recent-shots">
      <h2>최근 스크린샷</h2>
      {!instance ? (
        <p className="muted">인스턴스를 선택하면 최근 사진을 표시합니다.</p>
      ) : (
        <>
          <div className="widget-head">
            <strong>{instance.name}</strong>
            <button type="button" className="secondary" onClick={() => onOpen(instance.id)}>
              스크린샷 센터
            </button>
            <button type="button" className="secondary" disabled={!listing.list} onClick={listing.refresh}>
              <RefreshCw size={16} aria-hidden="true" /> 목록 새로고침
            </button>
          </div>
          <ListingNotes listing={listing} />
          {listing.list && listing.list.items.length === 0 && <p className="empty-line">저장된 스크린샷이 없습니다.</p>}
          <ul className="recent-shot-list">
            {listing.list?.items.slice(0, 3).map((item) => (
              <li key={item.name}>
                <button type="button" className="link-button" onClick={() => onOpen(instance.id, item.name)}>
                  {item.name}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
