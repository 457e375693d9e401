// The world centre: one instance's worlds with search, order, pins, sizes on demand and the
// folder, and in every card the region map 브이맵 drawn from the saved-chunk stamps.
import { Copy, FolderOpen, Map as MapIcon, Pin, RefreshCw, Search } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { formatBytes } from "../foundation/format";
import type { Instance } from "../foundation/types";
import { InstanceSelect } from "./InstanceSelect";
import {
  cellAtFraction,
  cellColours,
  cellOfBlock,
  cellStart,
  coordinateRangeMessage,
  headingWords,
  localTimeText,
  moveCell,
  nearestEmptyCell,
  neighbourTarget,
  parseBlockCoordinate,
  parsePins,
  pinsKey,
  regionDimensionLabels,
  regionOrigin,
  regionSide,
  savedCount,
  visibleWorlds,
  worldModeText,
  type ArrowKey,
  type Heading,
  type RegionChart,
  type RegionDimension,
  type WorldEntry,
  type WorldList,
  type WorldOrder,
} from "./worlds";
import { ErrorLine } from "./ErrorLine";
import { ClearSearchButton } from "../foundation/controls";
import "./worlds.css";

export function WorldCenterView({ initialId, instances }: { initialId: string; instances: Instance[] }) {
  const [id, setId] = useState(initialId);
  const instance = instances.find((i) => i.id === id);
  return (
    <div className="tool-center">
      <InstanceSelect label="연결된 인스턴스" id={id} instances={instances} onChange={setId} />
      {instance && <WorldBrowser key={instance.id} instance={instance} />}
    </div>
  );
}

function readPins(id: string): Set<string> {
  try {
    return parsePins(window.localStorage.getItem(pinsKey(id)));
  } catch {
    return new Set();
  }
}

export function WorldBrowser({ instance }: { instance: Instance }) {
  const [list, setList] = useState<WorldList | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [status, setStatus] = useState("");
  const [search, setSearch] = useState("");
  const [order, setOrder] = useState<WorldOrder>("recent");
  const [pins, setPins] = useState(() => readPins(instance.id));
  const [sizes, setSizes] = useState<Record<string, { bytes: number; partial: boolean }>>({});
  const [acting, setActing] = useState<string | null>(null);
  const generation = useRef(0);

  const reload = useCallback(() => {
    const mine = ++generation.current;
    setLoading(true);
    setSizes({});
    setError("");
    invokeCommand<WorldList>("list_worlds", { id: instance.id })
      .then((result) => mine === generation.current && setList(result))
      .catch((failure) => mine === generation.current && setError(errorText(failure)))
      .finally(() => mine === generation.current && setLoading(false));
  }, [instance.id]);
  useEffect(reload, [reload]);

  const togglePin = (world: WorldEntry) => {
    const next = new Set(pins);
    const pinned = !next.has(world.folder);
    if (pinned) next.add(world.folder);
    else next.delete(world.folder);
    setPins(next);
    try {
      window.localStorage.setItem(pinsKey(instance.id), JSON.stringify([...next]));
      setStatus(pinned ? `${world.name} 월드를 상단에 고정했습니다.` : `${world.name} 상단 고정을 해제했습니다.`);
    } catch {
      setStatus("목록에는 적용했지만 고정 상태를 저장하지 못했습니다.");
    }
  };

  const act = (key: string, run: () => Promise<void>) => {
    if (acting !== null) return;
    setActing(key);
    setError("");
    run()
      .catch((failure) => setError(errorText(failure)))
      .finally(() => setActing(null));
  };
  const measure = (world: WorldEntry) =>
    act(`size:${world.folder}`, async () => {
      const size = await invokeCommand<{ bytes: number; partial: boolean }>("world_size", { id: instance.id, folder: world.folder });
      setSizes((all) => ({ ...all, [world.folder]: size }));
    });
  const openFolder = (world: WorldEntry) =>
    act(`folder:${world.folder}`, () => invokeCommand<void>("open_world_folder", { id: instance.id, folder: world.folder }));

  const shown = list ? visibleWorlds(list.worlds, search, order, pins) : [];
  const version = String(instance.version ?? "");
  return (
    <div className="world-browser">
      <div className="tool-controls">
        <label className="search-field">
          <Search size={16} aria-hidden="true" />
          <input type="search" aria-label="월드 검색" placeholder="월드 검색" value={search} onChange={(e) => setSearch(e.target.value)} />
          <ClearSearchButton value={search} onClear={() => setSearch("")} />
        </label>
        <label>
          <span className="field-label">정렬</span>
          <select value={order} onChange={(e) => setOrder(e.target.value as WorldOrder)}>
            <option value="recent">최근 플레이순</option>
            <option value="name">이름순</option>
          </select>
        </label>
        <button type="button" className="secondary" onClick={reload} disabled={loading}>
          <RefreshCw size={16} aria-hidden="true" />
          새로고침
        </button>
      </div>
      {loading && <p role="status">월드 목록을 읽는 중…</p>}
      <ErrorLine text={error} />
      {status && (
        <p className="muted" role="status">
          {status}
        </p>
      )}
      {list?.truncated && <p className="muted">저장 폴더 항목이 1,024개를 초과해 일부만 확인했습니다.</p>}
      {list && list.skipped > 0 && <p className="muted">연결된 경로나 읽을 수 없는 항목 {list.skipped}개를 건너뛰었습니다.</p>}
      {list && shown.length === 0 && (
        <p className="empty-line">{search.trim() ? "검색 결과가 없습니다." : "이 인스턴스에 저장한 월드가 없습니다."}</p>
      )}
      <ul className="world-list">
        {shown.map((world) => {
          const size = sizes[world.folder];
          const pinned = pins.has(world.folder);
          return (
            <li key={world.folder} className="world-card">
              <div className="world-card-head">
                {world.icon ? (
                  <img className="world-icon" src={world.icon} alt="" loading="lazy" width={48} height={48} />
                ) : (
                  <span className="world-icon world-icon-empty" aria-hidden="true">
                    <MapIcon size={22} />
                  </span>
                )}
                <div className="world-title">
                  <h3>{world.name}</h3>
                  <p className="muted">{world.folder}</p>
                </div>
                <div className="world-actions">
                  <button
                    type="button"
                    className="secondary"
                    aria-pressed={pinned}
                    aria-label={`${world.name} 상단 고정`}
                    onClick={() => togglePin(world)}
                  >
                    <Pin size={16} aria-hidden="true" fill={pinned ? "currentColor" : "none"} /> 상단 고정
                  </button>
                  <button type="button" className="secondary" disabled={acting !== null} onClick={() => measure(world)}>
                    {acting === `size:${world.folder}` ? "확인 중…" : "용량 확인"}
                  </button>
                  <button type="button" className="secondary" disabled={acting !== null} onClick={() => openFolder(world)}>
                    <FolderOpen size={16} aria-hidden="true" /> 월드 폴더 열기
                  </button>
                </div>
              </div>
              <dl className="world-facts">
                <div>
                  <dt>Minecraft</dt>
                  <dd>{world.minecraft || "정보 없음"}</dd>
                </div>
                <div>
                  <dt>모드</dt>
                  <dd>{worldModeText(world)}</dd>
                </div>
                <div>
                  <dt>최근 플레이</dt>
                  <dd>{localTimeText(world.last_played)}</dd>
                </div>
                <div>
                  <dt>현재 폴더 생성</dt>
                  <dd>{localTimeText(world.created_ms)}</dd>
                </div>
                {size && (
                  <div>
                    <dt>용량</dt>
                    <dd>
                      {formatBytes(size.bytes)}
                      {size.partial && " · 일부 집계"}
                    </dd>
                  </div>
                )}
              </dl>
              {!world.metadata_readable && <p className="field-error">월드 정보를 읽지 못했습니다.</p>}
              {world.minecraft && version && world.minecraft !== version && (
                <p className="warning-line">
                  마지막 저장 버전 {world.minecraft}과 현재 인스턴스 {version}이 다릅니다. 게임에서 열기 전에 백업을 확인해 주세요.
                </p>
              )}
              <RegionMapPanel instanceId={instance.id} folder={world.folder} />
            </li>
          );
        })}
      </ul>
    </div>
  );
}

const dimensions = Object.keys(regionDimensionLabels) as RegionDimension[];
const arrowKeys: readonly string[] = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"];
const canvasSide = 320;
const pitch = canvasSide / regionSide;

function drawChart(canvas: HTMLCanvasElement | null, chart: RegionChart, selected: number) {
  const context = canvas?.getContext("2d");
  if (!context) return;
  context.clearRect(0, 0, canvasSide, canvasSide);
  cellColours(chart.stamps).forEach((colour, index) => {
    if (colour === null) return;
    context.fillStyle = colour;
    context.fillRect((index % regionSide) * pitch, Math.floor(index / regionSide) * pitch, pitch - 1, pitch - 1);
  });
  const x = (selected % regionSide) * pitch;
  const y = Math.floor(selected / regionSide) * pitch;
  context.fillStyle = "#ffb648";
  context.fillRect(x, y, pitch, pitch);
  context.lineWidth = 1.5;
  context.strokeStyle = "#142335";
  context.strokeRect(x, y, pitch, pitch);
  context.lineWidth = 1;
  context.strokeStyle = "#ffffff";
  context.strokeRect(x - 1, y - 1, pitch + 2, pitch + 2);
}

export function RegionMapPanel({ instanceId, folder }: { instanceId: string; folder: string }) {
  const [open, setOpen] = useState(false);
  const [dimension, setDimension] = useState<RegionDimension>("overworld");
  const [xText, setXText] = useState("0");
  const [zText, setZText] = useState("0");
  const [chart, setChart] = useState<RegionChart | null>(null);
  const [selected, setSelected] = useState(0);
  const [querying, setQuerying] = useState(false);
  const [error, setError] = useState("");
  const [copied, setCopied] = useState("");
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const running = useRef(false);

  const query = (xValue: string, zValue: string, dim: RegionDimension) => {
    if (running.current) return;
    const x = parseBlockCoordinate(xValue);
    const z = parseBlockCoordinate(zValue);
    setChart(null);
    setCopied("");
    if (x === null || z === null) {
      setError(coordinateRangeMessage);
      return;
    }
    setError("");
    running.current = true;
    setQuerying(true);
    invokeCommand<(number | null)[]>("world_region_map", { id: instanceId, folder, dimension: dim, at: [x, z] })
      .then((stamps) => {
        const originX = regionOrigin(x);
        const originZ = regionOrigin(z);
        setChart({ originX, originZ, dimension: dim, stamps });
        setSelected(cellOfBlock(x, z, originX, originZ));
      })
      .catch((failure) => setError(errorText(failure)))
      .finally(() => {
        running.current = false;
        setQuerying(false);
      });
  };

  useEffect(() => {
    if (chart && chart.stamps.length > 0) drawChart(canvasRef.current, chart, selected);
  }, [chart, selected]);

  const select = (index: number) => {
    if (!chart) return;
    setSelected(index);
    const [sx, sz] = cellStart(chart, index);
    setXText(String(sx + 8));
    setZText(String(sz + 8));
    setCopied("");
  };
  const onGridClick = (event: MouseEvent<HTMLCanvasElement>) => {
    if (event.detail === 0) return; // a keyboard activation carries no pointer position
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    select(cellAtFraction((event.clientX - box.left) / box.width, (event.clientY - box.top) / box.height));
  };
  const onGridKey = (event: KeyboardEvent<HTMLCanvasElement>) => {
    if (!arrowKeys.includes(event.key)) return;
    event.preventDefault();
    select(moveCell(selected, event.key as ArrowKey));
  };
  const goTo = (target: [number, number]) => {
    setXText(String(target[0]));
    setZText(String(target[1]));
    query(String(target[0]), String(target[1]), dimension);
  };
  const copyCentre = (text: string) => {
    const write = navigator.clipboard?.writeText?.bind(navigator.clipboard);
    (write ? write(text) : Promise.reject(new Error("clipboard")))
      .then(() => setCopied(`복사했습니다: ${text}`))
      .catch(() => setCopied(`직접 복사하세요: ${text}`));
  };

  const hasEntries = chart !== null && chart.stamps.length > 0;
  const start = chart ? cellStart(chart, selected) : null;
  const stamp = hasEntries ? chart.stamps[selected] : null;
  const dimensionLabel = regionDimensionLabels[chart?.dimension ?? dimension];
  const emptyCell = hasEntries && stamp !== null ? nearestEmptyCell(chart, selected) : null;

  return (
    <section className="vmap">
      <button
        type="button"
        className="vmap-toggle"
        aria-expanded={open}
        onClick={() => {
          const next = !open;
          setOpen(next);
          if (next) query(xText, zText, dimension);
        }}
      >
        <MapIcon size={16} aria-hidden="true" />
        <strong>브이맵</strong>
        <span className="muted">월드 저장 지도</span>
        <span className="vmap-toggle-word">{open ? "접기" : "열기"}</span>
      </button>
      {open && (
        <div className="vmap-body">
          <div className="vmap-search">
            <label>
              <span className="field-label">차원</span>
              <select
                value={dimension}
                disabled={querying}
                onChange={(e) => {
                  const dim = e.target.value as RegionDimension;
                  setDimension(dim);
                  query(xText, zText, dim);
                }}
              >
                {dimensions.map((d) => (
                  <option key={d} value={d}>
                    {regionDimensionLabels[d]}
                  </option>
                ))}
              </select>
            </label>
            {(
              [
                ["블록 X", xText, setXText],
                ["블록 Z", zText, setZText],
              ] as const
            ).map(([label, value, set]) => (
              <label key={label}>
                <span className="field-label">{label}</span>
                <input
                  inputMode="numeric"
                  maxLength={12}
                  value={value}
                  disabled={querying}
                  onChange={(e) => set(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && !e.nativeEvent.isComposing) query(xText, zText, dimension);
                  }}
                />
              </label>
            ))}
            <button type="button" className="secondary" disabled={querying} onClick={() => query(xText, zText, dimension)}>
              조회
            </button>
          </div>
          {querying && <p role="status">지역 헤더를 읽는 중…</p>}
          <ErrorLine text={error} />
          {chart && chart.stamps.length === 0 && <p className="empty-line">해당 위치의 지역 파일이 없습니다.</p>}
          {hasEntries && start && (
            <div className="vmap-details">
              <div className="vmap-view">
                <canvas
                  ref={canvasRef}
                  className="vmap-grid"
                  width={canvasSide}
                  height={canvasSide}
                  tabIndex={0}
                  role="img"
                  aria-label={`${dimensionLabel} 지역 지도 · X ${chart.originX} · Z ${chart.originZ}`}
                  onClick={onGridClick}
                  onKeyDown={onGridKey}
                />
                <div className="vmap-nav">
                  {(["north", "west", "east", "south"] as Heading[]).map((heading) => {
                    const target = neighbourTarget(start, heading);
                    return (
                      <button
                        key={heading}
                        type="button"
                        className={`secondary vmap-${heading}`}
                        disabled={querying || target === null}
                        onClick={() => target && goTo(target)}
                      >
                        {headingWords[heading]}
                      </button>
                    );
                  })}
                </div>
              </div>
              <div className="vmap-readout">
                <p>
                  <strong>
                    {dimensionLabel} · 저장 {savedCount(chart.stamps).toLocaleString("en-US")} / 1,024청크
                  </strong>
                </p>
                <p className="muted">북쪽 ↑ · 한 칸은 16 × 16블록입니다. 클릭하거나 방향키로 선택하세요.</p>
                <ul className="vmap-key">
                  <li>
                    <span className="vmap-swatch saved" aria-hidden="true" />
                    저장 기록
                  </li>
                  <li>
                    <span className="vmap-swatch recent" aria-hidden="true" />
                    최근 저장¹
                  </li>
                  <li>
                    <span className="vmap-swatch none" aria-hidden="true" />
                    기록 없음
                  </li>
                </ul>
                <div className="vmap-selection" aria-live="polite">
                  <strong>{stamp !== null ? "저장 기록 있음" : "저장 기록 없음"}</strong>
                  <span>
                    X {start[0]} ~ {start[0] + 15} · Z {start[1]} ~ {start[1] + 15}
                  </span>
                  {stamp !== null && <span>{stamp === 0 ? "저장 시각 미상" : new Date(stamp * 1000).toLocaleString("ko-KR")}</span>}
                </div>
                <div className="vmap-tools">
                  {emptyCell !== null && (
                    <button type="button" className="secondary" onClick={() => select(emptyCell)}>
                      가장 가까운 빈 칸 찾기
                    </button>
                  )}
                  <button type="button" className="secondary" onClick={() => copyCentre(`${dimensionLabel} · X ${start[0] + 8} Z ${start[1] + 8}`)}>
                    <Copy size={16} aria-hidden="true" /> 청크 중심 좌표 복사
                  </button>
                </div>
                {copied && <p role="status">{copied}</p>}
                <p className="muted small">
                  ¹ 이 지도에서 마지막으로 저장된 시각을 기준으로 직전 24시간을 표시합니다. 빈 칸은 이 지역 파일에 기록이 없다는 뜻이며, 새 지형을 보장하지 않습니다.
                </p>
              </div>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
