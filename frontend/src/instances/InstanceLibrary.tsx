// The instance library: cards with search, the favourites filter, the sort order and each
// card's actions, and the card's "더 보기" menu.
import { Anvil, Aperture, Box, Check, Ellipsis, Hammer, Layers, Play, Search, Settings, Star } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { ClearSearchButton, IconButton, EmptyState } from "../foundation/controls";
import { formatDuration, loaderLabel } from "../foundation/format";
import type { InstanceRecord } from "../foundation/types";
import { InstanceCoverImage } from "./CoverImage";
import { BatchManageButton } from "./openers";
import {
  environmentWord,
  filterInstances,
  instanceBusy,
  instanceRecords,
  libraryOrders,
  memoryGiB,
  orderInstances,
  playEntries,
  readLibraryOrder,
  recentText,
  searchTerms,
  stateWord,
  storeLibraryOrder,
  workActive,
  type LibraryOrder,
} from "./library";
import type { LibraryActions } from "./useInstanceScreens";
import "./library.css";

export function LoaderIcon({ loader, size = 14 }: { loader: string; size?: number }) {
  const Icon = { fabric: Layers, forge: Hammer, neoforge: Anvil, optifine: Aperture }[loader] ?? Box;
  return <Icon size={size} aria-hidden="true" />;
}

// A card is at least this wide and, with the gap, this tall: what a window of its size can show.
const cardWidthPx = 300;
const cardHeightPx = 140;
const minimumFirstCards = 4;

/**
 * How many of `total` cards are drawn: the first frame draws as many as the window can show,
 * and the count doubles a frame at a time after each one is painted, so a library of hundreds
 * shows its first view at once and is complete a few frames later.
 */
function useDrawnCount(total: number): number {
  // A window not laid out yet reads as zero wide; it still starts with a row.
  const [drawn, setDrawn] = useState(() =>
    Math.max(
      minimumFirstCards,
      Math.ceil(window.innerWidth / cardWidthPx) * Math.ceil(window.innerHeight / cardHeightPx),
    ),
  );
  useEffect(() => {
    if (drawn >= total) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setDrawn((n) => n * 2));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [drawn, total]);
  return Math.min(drawn, total);
}

function focusCard(list: HTMLElement | null, index: number) {
  const buttons = Array.from(list?.querySelectorAll<HTMLButtonElement>(".instance-select") ?? []);
  buttons[Math.max(0, Math.min(index, buttons.length - 1))]?.focus();
}

interface CardHandlers {
  actions: LibraryActions;
  onCardKey: (event: React.KeyboardEvent, index: number) => void;
}

interface LibraryCardProps {
  instance: InstanceRecord;
  index: number;
  selected: boolean;
  played: string;
  state: string;
  favorite: boolean;
  favoritesOnly: boolean;
  busy: boolean;
  working: boolean;
  busyInstance: boolean;
  latest: RefObject<CardHandlers>;
  favoriteToggle: RefObject<HTMLButtonElement>;
}

// Every poll brings new instance objects: a card draws again only when what it shows changed.
function sameCard(before: LibraryCardProps, after: LibraryCardProps): boolean {
  for (const key of Object.keys(after) as (keyof LibraryCardProps)[]) {
    if (before[key] === after[key]) continue;
    if (key !== "instance" || JSON.stringify(before.instance) !== JSON.stringify(after.instance)) return false;
  }
  return true;
}

const LibraryCard = memo(function LibraryCard(props: LibraryCardProps) {
  const { instance, index, selected, favorite, busy, busyInstance, latest } = props;
  const actions = () => latest.current!.actions;
  return (
    <li>
      <article className={selected ? "instance-card selected" : "instance-card"}>
        <button
          type="button"
          className="instance-select"
          aria-pressed={selected}
          onClick={() => actions().select(instance.id)}
          onKeyDown={(e) => latest.current!.onCardKey(e, index)}
        >
          <InstanceCoverImage instance={instance} small />
          <span className="instance-identity">
            <strong>{instance.name}</strong>
            <small>
              {instance.version} · <LoaderIcon loader={instance.loader} /> {loaderLabel(instance.loader)}
            </small>
          </span>
          {selected && <Check size={18} className="instance-check" aria-hidden="true" />}
        </button>
        <ul className="instance-meta">
          <li>{props.played}</li>
          <li>{memoryGiB(instance.memory_mb)} RAM</li>
          <li>{environmentWord(instance)}</li>
          <li className="instance-state">{props.state}</li>
        </ul>
        <div className="instance-actions">
          <button
            type="button"
            className="primary"
            disabled={busy || props.working}
            onClick={() => {
              actions().select(instance.id);
              actions().launch(instance);
            }}
          >
            <Play size={16} aria-hidden="true" fill="currentColor" />
            플레이
          </button>
          <IconButton
            label={`${instance.name} 즐겨찾기`}
            pressed={favorite}
            disabled={busy}
            onClick={async () => {
              const done = await actions().toggleFavorite(instance);
              if (done && props.favoritesOnly && favorite) props.favoriteToggle.current?.focus();
            }}
          >
            <Star size={18} aria-hidden="true" fill={favorite ? "currentColor" : "none"} />
          </IconButton>
          <IconButton label={`${instance.name} 설정`} disabled={busyInstance} onClick={() => actions().openEditor(instance.id)}>
            <Settings size={18} aria-hidden="true" />
          </IconButton>
          <InstanceMoreMenu
            name={instance.name}
            cloneDisabled={busy || busyInstance}
            deleteDisabled={busyInstance}
            onFolder={() => actions().openFolder(instance)}
            onClone={() => actions().clone(instance)}
            onDelete={() => actions().remove(instance)}
          />
        </div>
      </article>
    </li>
  );
}, sameCard);

export function InstanceLibrarySection({ actions }: { actions: LibraryActions }) {
  const { snapshot, busy, selected, favorites } = actions;
  const instances = instanceRecords(snapshot);
  const [order, setOrder] = useState<LibraryOrder>(readLibraryOrder);
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [search, setSearch] = useState("");
  const searchRef = useRef<HTMLInputElement>(null);
  const favoriteToggle = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // The cards call the newest actions through this, so an unchanged card need not draw again.
  const latest = useRef<CardHandlers>({ actions, onCardKey: () => {} });
  const entries = playEntries(snapshot);
  const terms = searchTerms(search);
  const rows = filterInstances(orderInstances(instances, entries, order), { terms, favoritesOnly, favorites });
  const filtering = terms.length > 0 || favoritesOnly;
  const drawn = useDrawnCount(rows.length);

  if (instances.length === 0) {
    return (
      <section className="instances-section">
        <h2>내 인스턴스</h2>
        <EmptyState icon={<Box size={28} />} title="아직 인스턴스가 없어요">
          인스턴스는 게임 버전과 설정을 모아 둔 공간입니다.
          <br />
          예를 들어 1.8.9 Forge와 1.21.1 Fabric을 따로 관리할 수 있어요.
        </EmptyState>
      </section>
    );
  }

  const onCardKey = (event: React.KeyboardEvent, index: number) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const target = { ArrowUp: index - 1, ArrowDown: index + 1, Home: 0, End: rows.length - 1 }[event.key];
    if (target === undefined) return;
    event.preventDefault();
    focusCard(list.current, target);
  };
  latest.current = { actions, onCardKey };

  return (
    <section className="instances-section">
      <div className="instances-head">
        <h2>
          내 인스턴스 <span className="count" aria-live="polite">{filtering ? `${rows.length} / ${instances.length}` : instances.length}</span>
        </h2>
        <div className="instance-filters" role="group" aria-label="인스턴스 필터">
          {instances.length > 1 && (
            <BatchManageButton
              instances={instances}
              disabled={busy}
              isBusy={(id) => instanceBusy(snapshot, id)}
              refresh={actions.refreshSnapshot}
            />
          )}
          {instances.length > 1 && (
            <select
              aria-label="인스턴스 정렬"
              value={order}
              onChange={(e) => {
                const next = e.target.value as LibraryOrder;
                setOrder(next);
                storeLibraryOrder(next);
              }}
            >
              {libraryOrders.map((o) => (
                <option key={o.word} value={o.word}>
                  {o.label}
                </option>
              ))}
            </select>
          )}
          <button
            ref={favoriteToggle}
            type="button"
            className="secondary favorites-toggle"
            aria-pressed={favoritesOnly}
            onClick={() => setFavoritesOnly(!favoritesOnly)}
          >
            <Star size={16} aria-hidden="true" fill={favoritesOnly ? "currentColor" : "none"} />
            즐겨찾기만
          </button>
          <label className="instance-search">
            <Search size={16} aria-hidden="true" />
            <input
              ref={searchRef}
              type="text"
              aria-label="인스턴스 검색"
              placeholder="이름, 버전, 로더 검색"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.nativeEvent.isComposing) return;
                if (e.key === "Escape" && search !== "") {
                  e.preventDefault();
                  e.stopPropagation();
                  setSearch("");
                } else if (e.key === "ArrowDown" && rows.length > 0) {
                  e.preventDefault();
                  focusCard(list.current, 0);
                }
              }}
            />
            <ClearSearchButton
              value={search}
              onClear={() => setSearch("")}
            />
          </label>
        </div>
      </div>
      {rows.length === 0 ? (
        <div className="library-empty">
          <p role="status">{terms.length > 0 ? "검색 조건에 맞는 인스턴스가 없습니다." : "즐겨찾기한 인스턴스가 없습니다."}</p>
          <button
            type="button"
            className="secondary"
            onClick={() => {
              setFavoritesOnly(false);
              setSearch("");
              searchRef.current?.focus();
            }}
          >
            전체 보기
          </button>
        </div>
      ) : (
        <ul className="library-instance-list" ref={list}>
          {rows.slice(0, drawn).map((instance, index) => {
            const entry = entries.get(instance.id);
            return (
              <LibraryCard
                key={instance.id}
                instance={instance}
                index={index}
                selected={selected?.id === instance.id}
                played={entry ? `플레이 ${formatDuration(entry.seconds)} · ${recentText(entry.date)}` : "플레이 기록 없음"}
                state={stateWord(snapshot, instance.id)}
                favorite={favorites.has(instance.id)}
                favoritesOnly={favoritesOnly}
                busy={busy}
                working={workActive(snapshot.jobs, instance.id)}
                busyInstance={instanceBusy(snapshot, instance.id)}
                latest={latest}
                favoriteToggle={favoriteToggle}
              />
            );
          })}
        </ul>
      )}
    </section>
  );
}

export interface InstanceMoreMenuProps {
  name: string;
  cloneDisabled: boolean;
  deleteDisabled: boolean;
  onFolder: () => void;
  onClone: () => void;
  onDelete: () => void;
}

const gap = 5;
const margin = 8;

export function InstanceMoreMenu({ name, cloneDisabled, deleteDisabled, onFolder, onClone, onDelete }: InstanceMoreMenuProps) {
  const [open, setOpen] = useState<null | "first" | "last">(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  const items = () => Array.from(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? []);
  const close = (refocus: boolean) => {
    setOpen(null);
    if (refocus) button.current?.focus();
  };

  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const b = button.current?.getBoundingClientRect();
      const m = menu.current;
      if (!b || !m) return;
      if (b.bottom < 0 || b.top > window.innerHeight) return close(false);
      const height = m.offsetHeight;
      const width = m.offsetWidth;
      let top = b.bottom + gap + height <= window.innerHeight - margin ? b.bottom + gap : b.top - gap - height;
      top = Math.max(margin, Math.min(top, window.innerHeight - height - margin));
      const left = Math.max(margin, Math.min(b.right - width, window.innerWidth - width - margin));
      m.style.top = `${top}px`;
      m.style.left = `${left}px`;
    };
    place();
    const list = items();
    (open === "last" ? list[list.length - 1] : list[0])?.focus();
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: Event) => {
      const target = event.target as Node | null;
      if (target && (button.current?.contains(target) || menu.current?.contains(target))) return;
      close(false);
    };
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("focusin", outside, true);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("focusin", outside, true);
    };
  }, [open]);

  const choose = (run: () => void) => {
    close(true);
    run();
  };

  const onMenuKey = (event: React.KeyboardEvent) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    if (event.key === "Escape" || event.key === "Tab") {
      event.preventDefault();
      event.stopPropagation();
      return close(true);
    }
    if (event.key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % list.length;
    else if (event.key === "ArrowUp") next = at < 0 ? list.length - 1 : (at - 1 + list.length) % list.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = list.length - 1;
    if (next === null) return;
    event.preventDefault();
    list[next]?.focus();
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className="secondary instance-more"
        aria-label={`${name} 더 보기`}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        onClick={() => (open ? close(false) : setOpen("first"))}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setOpen(e.key === "ArrowDown" ? "first" : "last");
          }
        }}
      >
        <Ellipsis size={16} aria-hidden="true" />
        더 보기
      </button>
      {open &&
        createPortal(
          <div className="instance-menu" role="menu" aria-label={`${name} 작업`} ref={menu} onKeyDown={onMenuKey}>
            <span className="instance-menu-name" aria-hidden="true">
              {name}
            </span>
            <button type="button" role="menuitem" onClick={() => choose(onFolder)}>
              폴더 열기
            </button>
            <button type="button" role="menuitem" disabled={cloneDisabled} onClick={() => choose(onClone)}>
              인스턴스 복제
            </button>
            <hr />
            <button type="button" role="menuitem" className="danger" disabled={deleteDisabled} onClick={() => choose(onDelete)}>
              삭제…
            </button>
          </div>,
          document.body,
        )}
    </>
  );
}
