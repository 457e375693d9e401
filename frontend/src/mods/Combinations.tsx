// 브이조합: for two to eight catalog mods, the game versions and loaders on which every one has a
// proper release. The back end answers one mod's pairs at a time; the page intersects and ranks
// them. No mod file is downloaded and nothing changes.
import { Check, Plus } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { LibraryItem } from "../catalog/contentLibrary";
import { errorText, invokeCommand } from "../foundation/bridge";
import { loaderLabel } from "../foundation/format";
import {
  filterLoaders,
  firstRows,
  hasReport,
  maxChosen,
  maxLinkLength,
  mergeCandidates,
  minChosen,
  moreRows,
  rankPairs,
  rememberLink,
  toggleChoice,
  type ChosenMod,
  type ModPairs,
  type ReleasePair,
} from "./commonVersions";
import type { InstalledMod } from "./modPlans";
import "./combinations.css";
import { ClearSearchButton } from "../foundation/controls";

export interface CommonVersionFinderProps {
  instance: { id: string; version: string; loader: string };
  installed: readonly InstalledMod[];
  favorites: readonly LibraryItem[];
  recent: readonly LibraryItem[];
}

interface ResolvedLink {
  project_id: string;
  title: string;
  kind: string;
  version_hint?: string | null;
}

const releaseLinkRefusal = "모드 프로젝트 주소를 사용하세요. 특정 배포본 링크는 비교할 수 없습니다.";

export function CommonVersionFinder({ instance, installed, favorites, recent }: CommonVersionFinderProps) {
  const [linked, setLinked] = useState<ChosenMod[]>([]);
  const [selected, setSelected] = useState<ChosenMod[]>([]);
  const [results, setResults] = useState<ModPairs[]>([]);
  const [shown, setShown] = useState(firstRows);
  const [loaderFilter, setLoaderFilter] = useState("");
  const [progress, setProgress] = useState("");
  const [error, setError] = useState("");
  const [link, setLink] = useState("");
  const [nameFilter, setNameFilter] = useState("");
  const inFlight = useRef<string | null>(null);
  const generation = useRef(0);
  const busy = progress !== "";
  const full = selected.length >= maxChosen;

  /** Ends the current generation: answers still to come are dropped, a request in flight is cancelled. */
  const stop = () => {
    generation.current += 1;
    const requestId = inFlight.current;
    inFlight.current = null;
    if (requestId) invokeCommand("cancel_catalog_search", { requestId }).catch(() => undefined);
  };
  useEffect(() => stop, []);

  const startOver = () => {
    setShown(firstRows);
    setLoaderFilter("");
  };

  const choose = (mod: ChosenMod) => {
    if (busy) return;
    setError("");
    startOver();
    setSelected(toggleChoice(selected, mod));
  };

  const addLink = async (event: FormEvent) => {
    event.preventDefault();
    const raw = link.trim();
    if (busy || raw === "" || full) return;
    const mine = ++generation.current;
    setError("");
    setProgress("링크 확인 중…");
    try {
      const found = await invokeCommand<ResolvedLink>("resolve_modrinth_link", { raw });
      if (mine !== generation.current) return;
      if (found.kind !== "mod" || found.version_hint) throw new Error(releaseLinkRefusal);
      if (selected.some((m) => m.project_id === found.project_id)) throw new Error("이미 선택한 모드입니다.");
      const mod = { project_id: found.project_id, title: found.title };
      setLinked(rememberLink(linked, mod));
      setSelected([...selected, mod]);
      startOver();
      setNameFilter("");
      setLink("");
    } catch (failure) {
      if (mine === generation.current) setError(errorText(failure));
    } finally {
      if (mine === generation.current) setProgress("");
    }
  };

  const search = async () => {
    if (busy || selected.length < minChosen) return;
    const mine = ++generation.current;
    setError("");
    setResults([]);
    startOver();
    const collected: ModPairs[] = [];
    for (const [index, mod] of selected.entries()) {
      setProgress(`${mod.title} 확인 중 · ${index + 1} / ${selected.length}`);
      const requestId = crypto.randomUUID();
      inFlight.current = requestId;
      try {
        const pairs = await invokeCommand<ReleasePair[]>("mod_release_pairs", { id: instance.id, projectId: mod.project_id, requestId });
        if (mine !== generation.current) return;
        inFlight.current = null;
        collected.push({ ...mod, pairs });
      } catch (failure) {
        if (mine !== generation.current) return;
        inFlight.current = null;
        setProgress("");
        setError(`${mod.title} 조회 실패 · ${errorText(failure)}`);
        return;
      }
    }
    setResults(collected);
    setProgress("");
  };

  const candidates = mergeCandidates(linked, installed, favorites, recent);
  // The name filter applies only while its field is shown.
  const filter = candidates.length > maxChosen ? nameFilter.trim().toLowerCase() : "";
  const listed = filter ? candidates.filter((c) => c.title.toLowerCase().includes(filter)) : candidates;
  const report = hasReport(selected, results);
  const ranking = report ? rankPairs(results, selected, instance, loaderFilter) : null;

  return (
    <section className="combinations" aria-label="브이조합 공통 버전 찾기">
      <h3>공통 정식 버전 찾기</h3>
      <p className="muted">모드를 2~8개 고르면 모두 정식판이 나온 Minecraft 버전과 로더를 찾습니다. 설치 파일은 받지 않아요.</p>
      <div className="combinations-columns">
        <div className="combinations-choice">
          <div className="combinations-head">
            <strong>{`모드 선택 · ${selected.length} / ${maxChosen}`}</strong>
            {selected.length > 0 && (
              <button
                type="button"
                className="text-button"
                disabled={busy}
                onClick={() => {
                  setSelected([]);
                  setError("");
                  startOver();
                }}
              >
                선택 해제
              </button>
            )}
          </div>
          {candidates.length > maxChosen && (
            <label className="search-field">
              <input
                type="search"
                placeholder="모드 이름 검색"
                aria-label="비교할 모드 검색"
                value={nameFilter}
                onChange={(e) => setNameFilter(e.target.value)}
              />
              <ClearSearchButton value={nameFilter} onClear={() => setNameFilter("")} />
            </label>
          )}
          {listed.length === 0 ? (
            <p className="muted">{filter ? "일치하는 모드가 없습니다." : "Modrinth의 설치 모드, 즐겨찾기, 최근 본 모드가 여기에 표시됩니다."}</p>
          ) : (
            <ul className="combinations-candidates">
              {listed.map((c) => {
                const checked = selected.some((m) => m.project_id === c.project_id);
                return (
                  <li key={c.project_id}>
                    <label>
                      <input
                        type="checkbox"
                        aria-label={`${c.title} 비교`}
                        checked={checked}
                        disabled={busy || (full && !checked)}
                        onChange={() => choose(c)}
                      />
                      <span className="combinations-title">{c.title}</span>
                      <span className="muted">{c.source}</span>
                    </label>
                  </li>
                );
              })}
            </ul>
          )}
          <form className="combinations-link" onSubmit={(e) => void addLink(e)}>
            <input
              type="url"
              inputMode="url"
              aria-label="비교할 Modrinth 모드 주소"
              maxLength={maxLinkLength}
              placeholder="https://modrinth.com/mod/sodium"
              disabled={busy || full}
              value={link}
              onChange={(e) => setLink(e.target.value)}
            />
            <button type="submit" className="secondary" disabled={busy || full || link.trim() === ""}>
              <Plus size={16} aria-hidden="true" /> 추가
            </button>
          </form>
          <p className="muted">링크를 추가하거나 조회할 때만 Modrinth에 해당 프로젝트를 요청합니다. 로컬 JAR만 있는 모드는 제외됩니다.</p>
        </div>

        <div className="combinations-report">
          <div className="combinations-head">
            <strong>비교할 모드</strong>
            {busy ? (
              <button
                type="button"
                className="secondary"
                onClick={() => {
                  stop();
                  setProgress("");
                }}
              >
                중단
              </button>
            ) : (
              <button type="button" className="primary" disabled={selected.length < minChosen} onClick={() => void search()}>
                {report ? "다시 조회" : "공통 버전 찾기"}
              </button>
            )}
          </div>
          {selected.length > 0 && (
            <div className="combinations-chips">
              {selected.map((m) => (
                <button key={m.project_id} type="button" className="secondary" aria-label={`${m.title} 비교에서 빼기`} disabled={busy} onClick={() => choose(m)}>
                  {`${m.title} ×`}
                </button>
              ))}
            </div>
          )}
          {busy && <p role="status">{progress}</p>}
          {error && (
            <p role="alert" className="field-error">
              {error}
            </p>
          )}
          {ranking ? (
            <Report
              ranking={ranking}
              chosen={selected.length}
              shown={shown}
              loaderFilter={loaderFilter}
              onFilter={(loader) => {
                setLoaderFilter(loader);
                setShown(firstRows);
              }}
              onMore={() => setShown(shown + moreRows)}
            />
          ) : (
            !error &&
            !busy && (
              <p className="muted">{`지금 환경: ${instance.version} · ${loaderLabel(instance.loader)}. 현재 버전 외에 Fabric·Forge·NeoForge의 다른 조합도 함께 비교합니다.`}</p>
            )
          )}
        </div>
      </div>
    </section>
  );
}

interface ReportProps {
  ranking: ReturnType<typeof rankPairs>;
  chosen: number;
  shown: number;
  loaderFilter: string;
  onFilter: (loader: string) => void;
  onMore: () => void;
}

function Report({ ranking, chosen, shown, loaderFilter, onFilter, onMore }: ReportProps) {
  const { rows, complete } = ranking;
  return (
    <div className="combinations-result">
      <div className="combinations-head">
        <strong role="status">{complete > 0 ? `모두 갖춘 조합 ${complete}개` : "모두 갖춘 조합 없음"}</strong>
        <label className="combinations-filter">
          <span>비교 로더</span>
          <select value={loaderFilter} onChange={(e) => onFilter(e.target.value)}>
            <option value="">전체 로더</option>
            {filterLoaders.map((l) => (
              <option key={l} value={l}>
                {loaderLabel(l)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {rows.length === 0 ? (
        <p className="muted">조건에 맞는 정식 JAR을 찾지 못했습니다.</p>
      ) : (
        <ol className="combinations-rows">
          {rows.slice(0, shown).map((row, index) => (
            <li key={row.key} className={index === 0 ? "best" : undefined}>
              <div className="combinations-row-main">
                <span>
                  {`${row.game} · ${loaderLabel(row.loader)}`}
                  {row.current && <span className="pill">현재 환경</span>}
                </span>
                <span className="combinations-count">
                  {row.missing.length === 0 && <Check size={16} aria-hidden="true" />}
                  {`${chosen - row.missing.length} / ${chosen}`}
                </span>
              </div>
              {row.missing.length > 0 && <p className="muted">{`정식판 미확인: ${row.missing.join(", ")}`}</p>}
            </li>
          ))}
        </ol>
      )}
      {rows.length > shown && (
        <button type="button" className="text-button" onClick={onMore}>
          {`조합 더 보기 (${rows.length - shown}개 남음)`}
        </button>
      )}
      <p className="muted">모드를 빼면 바로 다시 계산합니다. 제작자가 등록한 정식 JAR 기준으로, 모드 간 충돌·필수 의존성·로더 세부 버전은 별도 확인이 필요합니다.</p>
    </div>
  );
}
