// The tab 모드 찾기: the catalog mod search for the instance with result cards, paging, the
// mod library and the hand-over of a project to the sheet's plan request.
import { Download, Loader2 } from "lucide-react";
import { CatalogSearchControls } from "../catalog/CatalogSearchControls";
import { modCategories, pagingOf, type CatalogSearch } from "../catalog/catalogSearch";
import { ContentLibraryPanel, type ContentLibrary, type LibraryItem } from "../catalog/contentLibrary";
import { ProjectIcon } from "../catalog/ProjectIcon";
import { EmptyState } from "../foundation/controls";
import type { InstanceRecord } from "../foundation/types";
import { isOff, type InstalledMod } from "./modPlans";
import { Boxes } from "lucide-react";
import { useState } from "react";
import { ModCart } from "./ModCart";
import { hitAddable, type CartRow } from "./cartRules";
import { loaderLabel } from "../foundation/format";

export const modSearchStep = 20;

export interface ModSearchTabProps {
  instance: InstanceRecord;
  supported: boolean;
  catalog: CatalogSearch;
  library: ContentLibrary;
  installed: InstalledMod[] | null;
  planning: string;
  blocked: boolean;
  onOpen: (item: LibraryItem) => void;
  onPlan: (projectId: string) => void;
  onConfigure: () => void;
  cart: CartRow[];
  onCart: (rows: CartRow[]) => void;
  onReviewCart: () => void;
}

export function ModSearchTab(props: ModSearchTabProps) {
  const { instance, catalog, planning, blocked, cart } = props;
  const [reading, setReading] = useState(false);
  if (!props.supported) {
    return (
      <EmptyState
        icon={<Boxes size={28} />}
        title="모드 로더를 먼저 선택하세요"
        action={
          <button type="button" className="primary" onClick={props.onConfigure}>
            인스턴스 로더 설정
          </button>
        }
      >
        Fabric·Forge·NeoForge 환경에 맞는 모드를 찾고 설치할 수 있습니다.
      </EmptyState>
    );
  }
  const results = catalog.results;
  const paging = pagingOf(catalog, modSearchStep);
  return (
    <div className="mod-search-tab">
      <CatalogSearchControls catalog={catalog} label="모드 검색" categories={modCategories} />
      <ModCart
        rows={cart}
        onRows={props.onCart}
        disabled={planning !== "" || blocked}
        reading={reading}
        onReading={setReading}
        onReview={() => {
          if (planning === "" && !blocked && !reading) props.onReviewCart();
        }}
      />
      {planning === "cart" && <p className="muted">필수 의존성과 중복 파일 확인 중…</p>}
      <ContentLibraryPanel label="모드" library={props.library} onOpen={props.onOpen} />
      <p className="muted">
        설치 대상: <strong>{instance.name}</strong>
        {` · Minecraft ${instance.version} · ${loaderLabel(instance.loader)}. 제작자 등록 호환 정보이며 실제 플레이 검증은 별도입니다. 필수 의존성은 설치 확인 단계에서 함께 표시합니다.`}
      </p>
      {results && (
        <>
          <p>{`${results.total_hits.toLocaleString("ko-KR")}개 결과 · Modrinth`}</p>
          {results.hits.length === 0 ? (
            <p className="muted">일치하는 모드가 없습니다. 다른 키워드로 검색해 보세요.</p>
          ) : (
            <ul className="mod-cards">
              {results.hits.map((hit) => {
                const have = props.installed?.find((m) => m.project_id === hit.project_id);
                return (
                  <li key={hit.project_id} className="mod-card">
                    <ProjectIcon url={hit.icon_url} />
                    <div className="mod-card-text">
                      <strong>{hit.title}</strong>
                      <p className="muted">{`${hit.author ?? ""} · 다운로드 ${(hit.downloads ?? 0).toLocaleString("ko-KR")}회`}</p>
                      <p>{hit.description}</p>
                      {have && <p className="muted">{`설치 목록 · ${have.version} · ${isOff(have) ? "비활성화" : "활성화"}`}</p>}
                    </div>
                    <div className="mod-card-actions">
                      <button
                        type="button"
                        className="secondary"
                        aria-label={`${hit.title} 상세 보기`}
                        disabled={planning !== ""}
                        onClick={() => props.onOpen({ project_id: hit.project_id, title: hit.title })}
                      >
                        상세 보기
                      </button>
                      <button
                        type="button"
                        className="secondary"
                        aria-label={`${hit.title} 장바구니 담기`}
                        disabled={planning !== "" || reading || blocked || !hitAddable(cart, hit.project_id)}
                        onClick={() => props.onCart([...cart, { title: hit.title, project_id: hit.project_id }])}
                      >
                        {cart.some((r) => r.project_id === hit.project_id) ? "담김" : "+ 담기"}
                      </button>
                      <button
                        type="button"
                        className="primary"
                        disabled={planning !== "" || blocked}
                        onClick={() => props.onPlan(hit.project_id)}
                      >
                        {planning === hit.project_id ? (
                          <>
                            <Loader2 size={16} className="spin" aria-hidden="true" /> 의존성 확인 중…
                          </>
                        ) : (
                          <>
                            <Download size={16} aria-hidden="true" /> 설치 내용 확인
                          </>
                        )}
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
          <div className="paging">
            <button type="button" className="secondary" disabled={paging.previousDisabled} onClick={() => catalog.search(paging.previous)}>
              이전
            </button>
            <span>{`${Math.floor(catalog.offset / modSearchStep) + 1} 페이지`}</span>
            <button type="button" className="secondary" disabled={paging.nextDisabled} onClick={() => catalog.search(paging.next)}>
              다음
            </button>
          </div>
        </>
      )}
    </div>
  );
}
