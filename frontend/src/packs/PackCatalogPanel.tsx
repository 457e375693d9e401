// Finding a modpack in the catalog and preparing one of its releases for the comparison: the
// search runs only while the disclosure is open, the release is downloaded and checked by the
// back end and handed over as a pack source.
import { useState } from "react";
import { CatalogDetailSheet } from "../catalog/CatalogDetailSheet";
import { CatalogSearchControls } from "../catalog/CatalogSearchControls";
import { maxOffset, useCatalogSearch } from "../catalog/catalogSearch";
import { ContentLibraryPanel, useContentLibrary, type LibraryItem } from "../catalog/contentLibrary";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import type { InstanceRecord } from "../foundation/types";
import type { CatalogPackLink } from "./modpackTabProps";
import type { PackSource } from "./packRecords";
import { useAlive } from "../foundation/useAlive";

export const packPageStep = 20;

export interface PackCatalogPanelProps {
  instance: InstanceRecord;
  blocked: boolean;
  browseOnOpen?: boolean;
  initialLink?: CatalogPackLink | null;
  onBusy: (busy: boolean) => void;
  onSource: (source: PackSource) => void;
}

export function PackCatalogPanel(props: PackCatalogPanelProps) {
  const { instance, blocked, initialLink } = props;
  const id = instance.id;
  const [open, setOpen] = useState(() => !!props.browseOnOpen || !!initialLink);
  const [detail, setDetail] = useState<(LibraryItem & { hint?: string }) | null>(() =>
    initialLink ? { project_id: initialLink.project_id, title: initialLink.title, hint: initialLink.version_hint } : null,
  );
  const [preparing, setPreparing] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const alive = useAlive();
  const library = useContentLibrary("modpack");
  const catalog = useCatalogSearch({ command: "search_pack_catalog", scope: id, context: { id }, enabled: open && inDesktopShell });

  const prepare = async (projectId: string, versionId: string) => {
    if (preparing || blocked) return;
    setPreparing(true);
    props.onBusy(true);
    setError("");
    setNotice("");
    try {
      const source = await invokeCommand<PackSource>("inspect_catalog_pack", { id, projectId, versionId });
      if (!alive.current) return;
      props.onSource(source);
      setDetail(null);
      setNotice(`${source.name} ${source.pack_version} 선택됨. 아래에서 설치 상태를 비교하세요.`);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setPreparing(false);
      props.onBusy(false);
    }
  };

  const results = catalog.results;
  const offset = catalog.offset;
  const stuck = preparing || blocked || catalog.loading;
  return (
    <details className="pack-catalog" open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>Modrinth에서 모드팩 찾기 · 다른 버전 비교</summary>
      <p className="muted">
        현재 Minecraft·로더에 맞는 팩을 찾습니다. 16 MiB 이하 .mrpack의 모드와 config/·options.txt 텍스트 설정을 검토합니다. 리소스팩 참조·직접 포함
        JAR·다른 CDN은 아직 지원하지 않으므로 검색 결과가 곧 설치 가능을 뜻하지 않습니다.
      </p>
      <CatalogSearchControls catalog={catalog} label="모드팩 검색어" searchLabel="모드팩 검색" />
      <ContentLibraryPanel label="모드팩" library={library} onOpen={(item) => setDetail(item)} />
      {preparing && <p className="muted">모드팩 정보·다운로드 무결성을 확인하는 중입니다…</p>}
      {error && !detail && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {notice && (
        <p role="status" className="notice-line">
          {notice}
        </p>
      )}
      {results && (
        <>
          <p>{`검색 결과 ${results.total_hits}개`}</p>
          <ul className="pack-hits plain-list roomy">
            {results.hits.map((hit) => (
              <li key={hit.project_id} className="mod-card">
                <div className="mod-card-text">
                  <strong>{hit.title}</strong>
                  <p className="muted">{`${hit.author ?? ""} · ${hit.description ?? ""}`}</p>
                </div>
                <div className="mod-card-actions">
                  <button
                    type="button"
                    className="secondary"
                    disabled={preparing || blocked}
                    onClick={() => setDetail({ project_id: hit.project_id, title: hit.title })}
                  >
                    {`${hit.title} 버전 보기`}
                  </button>
                </div>
              </li>
            ))}
          </ul>
          <div className="paging">
            <button type="button" className="secondary" disabled={stuck || offset === 0} onClick={() => catalog.search(Math.max(0, offset - packPageStep))}>
              이전 모드팩
            </button>
            <button
              type="button"
              className="secondary"
              disabled={stuck || offset + packPageStep > maxOffset || offset + packPageStep >= results.total_hits}
              onClick={() => catalog.search(offset + packPageStep)}
            >
              다음 모드팩
            </button>
          </div>
        </>
      )}
      {detail && (
        <CatalogDetailSheet
          instance={instance}
          kind="modpack"
          projectId={detail.project_id}
          title={detail.title}
          versionHint={detail.hint}
          disabled={preparing || blocked}
          planning={preparing}
          planError={error || library.error}
          onViewed={library.remember}
          favorite={{ saved: library.favorites.some((f) => f.project_id === detail.project_id), toggle: () => library.toggle(detail) }}
          onReview={(versionId) => void prepare(detail.project_id, versionId)}
          onClose={() => {
            setDetail(null);
            setError("");
          }}
        />
      )}
    </details>
  );
}
