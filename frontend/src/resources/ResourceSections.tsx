// The sections of the resource screen: the installed ZIPs, the catalog search with its browse
// shortcuts, the favourites and recently viewed, and the archive. They show and ask; the panel
// runs every change.
import { Archive, CircleCheck, Download, FilePlus, RefreshCw, RotateCcw, Star } from "lucide-react";
import type { ReactNode } from "react";
import { CatalogSearchControls } from "../catalog/CatalogSearchControls";
import { pagingOf, resourcePackCategories, shaderCategories, type CatalogSearch, type Hit } from "../catalog/catalogSearch";
import type { LibraryItem } from "../catalog/contentLibrary";
import { ProjectIcon } from "../catalog/ProjectIcon";
import { formatBytes } from "../foundation/format";
import type { InstanceRecord } from "../foundation/types";
import {
  shortcutsOf,
  shownShortcuts,
  type ArchivedResource,
  type InstalledResource,
  type ResourceKind,
  type ResourceLibrary,
} from "./resourceRules";

export const resourceSearchStep = 12;

/** The notice of a finished change; nothing when there is none. */
export function SuccessBanner({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="banner success" role="status">
      <CircleCheck size={18} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

export interface InstalledSectionProps {
  label: string;
  installed: InstalledResource[];
  loading: boolean;
  failed: boolean;
  blocked: boolean;
  /** The order presets' button, for resource packs only. */
  orderButton?: ReactNode;
  onAdd: () => void;
  onReload: () => void;
  onToggle: (item: InstalledResource) => void;
  onArchive: (item: InstalledResource) => void;
}

export function InstalledSection(props: InstalledSectionProps) {
  const { label, installed, loading, blocked } = props;
  return (
    <div className="resource-section">
      <div className="resource-toolbar">
        {props.orderButton}
        <button type="button" className="secondary" disabled={blocked} onClick={props.onAdd}>
          <FilePlus size={16} aria-hidden="true" /> ZIP 파일 추가
        </button>
        <button type="button" className="secondary" disabled={loading} onClick={props.onReload}>
          <RefreshCw size={16} aria-hidden="true" /> 목록 새로고침
        </button>
      </div>
      {loading && <p className="muted">목록을 확인하는 중입니다…</p>}
      {!loading && !props.failed && installed.length === 0 && (
        <p className="muted">{`추가한 ${label}이 없습니다. ZIP 파일을 추가하거나 Modrinth에서 찾아보세요.`}</p>
      )}
      {installed.length > 0 && (
        <ul className="resource-cards plain-list roomy">
          {installed.map((item) => (
            <li key={item.file_name} className="resource-card" data-file={item.file_name}>
              <div className="resource-card-text">
                <strong>{item.file_name}</strong>
                <span className="muted">{`${formatBytes(item.bytes)} · ${item.enabled ? "사용 가능" : "비활성 파일"}`}</span>
              </div>
              <div className="resource-card-actions">
                <button
                  type="button"
                  className="secondary"
                  aria-label={`${item.file_name} ${item.enabled ? "비활성화" : "활성화"}`}
                  disabled={blocked}
                  onClick={() => props.onToggle(item)}
                >
                  {item.enabled ? "비활성화" : "활성화"}
                </button>
                <button
                  type="button"
                  className="secondary"
                  aria-label={`${item.file_name} 보관 이동`}
                  disabled={blocked}
                  onClick={() => props.onArchive(item)}
                >
                  <Archive size={16} aria-hidden="true" /> 보관 이동
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

interface ProjectActionsProps {
  item: LibraryItem;
  library: ResourceLibrary;
  blocked: boolean;
  onOpen: (item: LibraryItem) => void;
  onPlan: (projectId: string) => void;
}

/** The favourite toggle, the detail and the review of one catalog project. */
function ProjectActions({ item, library, blocked, onOpen, onPlan }: ProjectActionsProps) {
  const saved = library.isFavorite(item.project_id);
  return (
    <div className="resource-card-actions">
      <button type="button" className="secondary" aria-pressed={saved} aria-label={`${item.title} 즐겨찾기`} onClick={() => library.toggle(item)}>
        <Star size={16} aria-hidden="true" fill={saved ? "currentColor" : "none"} />
        {saved ? "즐겨찾기 해제" : "즐겨찾기"}
      </button>
      <button type="button" className="secondary" aria-label={`${item.title} 상세 보기`} onClick={() => onOpen(item)}>
        상세 보기
      </button>
      <button type="button" className="primary" aria-label={`${item.title} 설치 내용 확인`} disabled={blocked} onClick={() => onPlan(item.project_id)}>
        <Download size={16} aria-hidden="true" /> 설치 내용 확인
      </button>
    </div>
  );
}

export interface CatalogSectionProps {
  kind: ResourceKind;
  label: string;
  instance: InstanceRecord;
  catalog: CatalogSearch;
  library: ResourceLibrary;
  blocked: boolean;
  onOpen: (item: LibraryItem) => void;
  onPlan: (projectId: string) => void;
}

function hitLine(hit: Hit): string {
  const downloads = typeof hit.downloads === "number" ? hit.downloads.toLocaleString("ko-KR") : "정보 없음";
  const date = hit.date_modified ? hit.date_modified.slice(0, 10) : "정보 없음";
  return `${hit.author || "제작자 정보 없음"} · 다운로드 ${downloads} · 업데이트 ${date}`;
}

function versionsLine(hit: Hit): string {
  const versions = hit.versions ?? [];
  return `제작자 등록 버전: ${versions.length > 0 ? versions.slice(-5).join(", ") : "정보 없음"} · 실제 게임 호환 미검증`;
}

export function CatalogSection(props: CatalogSectionProps) {
  const { kind, label, instance, catalog, library } = props;
  const results = catalog.results;
  const paging = pagingOf(catalog, resourceSearchStep);
  const hidden = library.discovery.hidden;
  return (
    <div className="resource-section">
      {catalog.appliedQuery === "" && (
        <>
          <div className="resource-toolbar" role="toolbar" aria-label="검색 없이 둘러보기">
            <span className="muted">검색 없이 둘러보기</span>
            {shownShortcuts(kind, hidden).map((s) => (
              <button
                key={s.id}
                type="button"
                className="chip"
                aria-pressed={catalog.appliedSort === s.sort && catalog.appliedCategory === s.category}
                onClick={() => catalog.update({ query: "", sort: s.sort, category: s.category })}
              >
                {s.label}
              </button>
            ))}
          </div>
          <details className="resource-browse-settings">
            <summary>둘러보기 설정</summary>
            {shortcutsOf(kind).map((s) => (
              <label key={s.id} className="check-line">
                <input
                  type="checkbox"
                  checked={!hidden.includes(s.id)}
                  onChange={(event) =>
                    library.setDiscovery({
                      ...library.discovery,
                      hidden: event.target.checked ? hidden.filter((h) => h !== s.id) : [...hidden, s.id],
                    })
                  }
                />
                {s.label}
              </label>
            ))}
          </details>
        </>
      )}
      <CatalogSearchControls catalog={catalog} label={`${label} 검색`} categories={kind === "shaderpacks" ? shaderCategories : resourcePackCategories} />
      <p className="muted">
        {`설치 대상: ${instance.name} · Minecraft ${instance.version} 지원을 제작자가 등록한 콘텐츠입니다. 설치 검토에서 배포본을 다시 확인합니다. 낮은 부하는 제작자 분류이며 실제 FPS 측정이 아닙니다.`}
      </p>
      {results && results.hits.length > 0 && (
        <ul className="resource-cards plain-list roomy">
          {results.hits.map((hit) => (
            <li key={hit.project_id} className="resource-card resource-hit">
              <ProjectIcon url={hit.icon_url} />
              <div className="resource-card-text">
                <strong>{hit.title}</strong>
                {hit.description && <p>{hit.description}</p>}
                <p className="muted">{hitLine(hit)}</p>
                <p className="muted">{versionsLine(hit)}</p>
              </div>
              <ProjectActions
                item={{ project_id: hit.project_id, title: hit.title }}
                library={library}
                blocked={props.blocked}
                onOpen={props.onOpen}
                onPlan={props.onPlan}
              />
            </li>
          ))}
        </ul>
      )}
      {results && (
        <div className="paging">
          <button type="button" className="secondary" disabled={paging.previousDisabled} onClick={() => catalog.browse(paging.previous)}>
            이전 결과
          </button>
          <span>{`${catalog.offset + results.hits.length} / ${results.total_hits}`}</span>
          <button type="button" className="secondary" disabled={paging.nextDisabled} onClick={() => catalog.browse(paging.next)}>
            다음 결과
          </button>
        </div>
      )}
    </div>
  );
}

export interface LibrarySectionProps {
  which: "favorites" | "recent";
  label: string;
  instance: InstanceRecord;
  library: ResourceLibrary;
  blocked: boolean;
  onOpen: (item: LibraryItem) => void;
  onPlan: (projectId: string) => void;
}

export function LibrarySection(props: LibrarySectionProps) {
  const { which, label, library } = props;
  const list = which === "favorites" ? library.favorites : library.recent;
  return (
    <div className="resource-section">
      {which === "favorites" ? (
        <p className="muted">{`이 PC에 저장한 ${label}입니다. 설치 검토에서 현재 인스턴스의 Minecraft ${props.instance.version} 지원과 배포 파일을 확인합니다.`}</p>
      ) : (
        <div className="resource-toolbar">
          <p className="muted">열어 본 상세 페이지를 종류별로 이 PC에 최대 30개까지 기록합니다.</p>
          <label className="check-line">
            <input
              type="checkbox"
              checked={library.discovery.record}
              onChange={(event) => library.setDiscovery({ ...library.discovery, record: event.target.checked })}
            />
            최근 본 기록 저장
          </label>
          <button type="button" className="secondary" disabled={library.recent.length === 0} onClick={library.clear}>
            최근 본 기록 지우기
          </button>
        </div>
      )}
      {list.length === 0 ? (
        <p className="muted">
          {which === "favorites"
            ? `${label} 즐겨찾기가 비어 있습니다. Modrinth 검색 결과에서 즐겨찾기에 추가할 수 있습니다.`
            : "최근 본 항목이 없습니다."}
        </p>
      ) : (
        <ul className="resource-cards plain-list roomy">
          {list.map((item) => (
            <li key={item.project_id} className="resource-card">
              <div className="resource-card-text">
                <strong>{item.title}</strong>
              </div>
              <ProjectActions item={item} library={library} blocked={props.blocked} onOpen={props.onOpen} onPlan={props.onPlan} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export interface ArchiveSectionProps {
  archives: ArchivedResource[];
  loading: boolean;
  blocked: boolean;
  onRestore: (archived: ArchivedResource) => void;
}

export function ArchiveSection({ archives, loading, blocked, onRestore }: ArchiveSectionProps) {
  return (
    <div className="resource-section">
      <p className="muted">보관 이동한 파일은 삭제하지 않습니다. 같은 이름이 있거나 파일이 손상되면 복원하지 않습니다.</p>
      {loading && <p className="muted">목록을 확인하는 중입니다…</p>}
      {!loading && archives.length === 0 && <p className="muted">보관한 파일이 없습니다.</p>}
      {archives.length > 0 && (
        <ul className="resource-cards plain-list roomy">
          {archives.map((archived) => (
            <li key={archived.id} className="resource-card" data-file={archived.item.file_name}>
              <div className="resource-card-text">
                <strong>{archived.item.file_name}</strong>
                <span className="muted">{formatBytes(archived.item.bytes)}</span>
              </div>
              <div className="resource-card-actions">
                <button
                  type="button"
                  className="secondary"
                  aria-label={`${archived.item.file_name} 복원`}
                  disabled={blocked}
                  onClick={() => onRestore(archived)}
                >
                  <RotateCcw size={16} aria-hidden="true" /> 복원
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
