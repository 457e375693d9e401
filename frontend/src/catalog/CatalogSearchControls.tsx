// The search form of every catalog screen: text, sort, category, refresh, the automatic-search
// switch, the applied conditions as removable chips and the status of the last request.
import { RefreshCw, Search } from "lucide-react";
import { sortOptions, type CatalogSearch, type Category } from "./catalogSearch";

export interface CatalogSearchControlsProps {
  catalog: CatalogSearch;
  label: string;
  categories?: readonly Category[];
  searchLabel?: string;
}

export function CatalogSearchControls({ catalog, label, categories, searchLabel = "검색" }: CatalogSearchControlsProps) {
  const { loading, error, results, cached } = catalog;
  const categoryLabel = (key: string) => categories?.find((c) => c.key === key)?.label ?? key;
  const anyApplied = catalog.appliedQuery !== "" || catalog.appliedCategory !== "";
  return (
    <div className="catalog-controls" ref={catalog.anchor}>
      <form
        className="mod-search"
        onSubmit={(event) => {
          event.preventDefault();
          catalog.search(0, true);
        }}
      >
        <input
          aria-label={label}
          placeholder={label}
          maxLength={120}
          value={catalog.query}
          onChange={(event) => catalog.update({ query: event.target.value })}
        />
        <label>
          정렬
          <select value={catalog.sort} onChange={(event) => catalog.update({ sort: event.target.value })}>
            {sortOptions.map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        {categories && (
          <label>
            카테고리
            <select value={catalog.category} onChange={(event) => catalog.update({ category: event.target.value })}>
              <option value="">전체 카테고리</option>
              {categories.map((c) => (
                <option key={c.key} value={c.key}>
                  {c.label}
                </option>
              ))}
            </select>
          </label>
        )}
        <button type="submit" className="primary" disabled={loading}>
          <Search size={16} aria-hidden="true" /> {searchLabel}
        </button>
        <button type="button" className="secondary" disabled={loading} onClick={() => catalog.browse(0, true)}>
          <RefreshCw size={16} aria-hidden="true" /> 새로고침
        </button>
      </form>
      <label className="check-line">
        <input type="checkbox" checked={catalog.automatic} onChange={(event) => catalog.update({ automatic: event.target.checked })} />
        입력 후 자동 검색
      </label>
      {!catalog.automatic && catalog.query !== catalog.appliedQuery && (
        <p className="muted">검색 버튼을 누르면 새 검색어가 적용됩니다.</p>
      )}
      <p className="muted">
        Modrinth 전체 검색 결과 정렬입니다. 인기순은 누적 다운로드 기준입니다. 개인화 추천·이름순은 제공하지 않습니다.
      </p>
      <div className="catalog-chips" role="toolbar" aria-label="적용 중인 검색 조건">
        <span className="chip">Modrinth</span>
        {catalog.appliedQuery !== "" && (
          <button type="button" className="chip" onClick={() => catalog.update({ query: "", category: catalog.category })}>
            검색어 제거: {catalog.appliedQuery}
          </button>
        )}
        {catalog.appliedCategory !== "" && (
          <button type="button" className="chip" onClick={() => catalog.update({ category: "" })}>
            카테고리 제거: {categoryLabel(catalog.appliedCategory)}
          </button>
        )}
        {anyApplied && (
          <button type="button" className="chip" onClick={catalog.reset}>
            필터 초기화
          </button>
        )}
      </div>
      <div className="catalog-status" role="status" aria-live="polite" aria-busy={loading}>
        {loading && (
          <>
            <p>Modrinth 콘텐츠를 불러오는 중입니다…</p>
            <div className="catalog-placeholders" aria-hidden="true">
              <span />
              <span />
              <span />
            </div>
          </>
        )}
        {error && (
          <p className="field-error">
            {"콘텐츠를 불러오지 못했습니다. " + error}{" "}
            <button type="button" className="secondary" onClick={() => catalog.browse(0, true)}>
              다시 시도
            </button>
          </p>
        )}
        {results && results.hits.length === 0 && <p>검색 결과가 없습니다. 검색어 또는 필터를 바꾸거나 초기화해 주세요.</p>}
        {results && cached && <p className="muted">최근 5분 이내 저장한 결과입니다. 새로고침으로 다시 확인할 수 있습니다.</p>}
      </div>
    </div>
  );
}
