// The home view: the widget grid the user arranges, pins, hides and saves as named layouts,
// the widgets' contents and the launch card of the selected instance.
import {
  ArrowRight,
  Boxes,
  ChevronLeft,
  ChevronRight,
  Coffee,
  Download,
  FolderInput,
  Globe,
  GripVertical,
  LayoutGrid,
  Pin,
  Play,
  Plus,
  Server,
  Settings,
  Shirt,
  Gauge,
  EyeOff,
} from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { activeAccount } from "../accounts/skinHead";
import { IconButton } from "../foundation/controls";
import { formatDuration, loaderLabel } from "../foundation/format";
import { useUnsavedChanges } from "../foundation/guard";
import { isActiveJob } from "../foundation/types";
import {
  changeWidget,
  defaultLayout,
  displayOrder,
  moveTarget,
  moveWidget,
  readHomeLayout,
  storeHomeLayout,
  widgetLabel,
  type HomeLayout,
  type WidgetEntry,
  type WidgetWidth,
} from "./homeLayout";
import { InstanceCoverImage } from "./CoverImage";
import { InstanceLibrarySection } from "./InstanceLibrary";
import { CoverButton, ReturnCompassButton } from "./openers";
import { RecentScreenshotsWidget } from "./RecentScreenshots";
import {
  instanceBusy,
  instanceRecords,
  isRunning,
  memoryGiB,
  playEntries,
  playedInstances,
  playtimeOf,
  workActive,
} from "./library";
import type { LibraryActions } from "./useInstanceScreens";
import "./home.css";

/** A quick card that opens its screen. */
function QuickCard(props: { icon: ReactNode; title: string; small: string; onClick?: () => void; disabled?: boolean }) {
  return (
    <button type="button" className="quick-card" onClick={props.onClick} disabled={props.disabled}>
      <span className="quick-card-icon">{props.icon}</span>
      <span className="quick-card-text">
        <strong>{props.title}</strong>
        <small>{props.small}</small>
      </span>
      <ArrowRight size={18} aria-hidden="true" />
    </button>
  );
}

/** The library actions: import an official installation, and create. */
export function LibraryActionButtons({ actions, home = false }: { actions: LibraryActions; home?: boolean }) {
  return (
    <div className="library-actions">
      <button type="button" className="secondary" disabled={actions.busy} onClick={actions.openImport}>
        <FolderInput size={16} aria-hidden="true" /> 기존 Minecraft 가져오기
      </button>
      <button type="button" className={home ? "secondary" : "primary"} disabled={actions.busy} onClick={() => actions.openEditor("new")}>
        <Plus size={16} aria-hidden="true" /> 인스턴스 만들기
      </button>
    </div>
  );
}

export function LaunchCard({ actions }: { actions: LibraryActions }) {
  const { snapshot, selected, busy } = actions;
  const account = activeAccount(snapshot.accounts, snapshot.active_account_id);
  const total = playtimeOf(snapshot).total_seconds ?? 0;
  if (!selected) {
    return (
      <section className="library-launch" aria-label="게임 실행">
        <img className="instance-picture large" src="/version-art/default.svg" alt="" />
        <div className="launch-identity">
          <h2>첫 플레이 준비</h2>
          <p className="muted">플레이할 Minecraft 버전과 로더를 선택하세요.</p>
          <button type="button" className="primary library-play" disabled={busy} onClick={() => actions.openEditor("new")}>
            <Plus size={18} aria-hidden="true" /> 첫 인스턴스 만들기
          </button>
        </div>
      </section>
    );
  }
  const running = isRunning(snapshot, selected.id);
  const busyInstance = instanceBusy(snapshot, selected.id) || actions.pendingId === selected.id;
  const text = running ? "추가 실행" : busyInstance ? "실행 준비 중…" : account ? "플레이" : "계정 선택 후 플레이";
  return (
    <section className="library-launch" aria-label="게임 실행">
      <InstanceCoverImage instance={selected} />
      <div className="launch-identity">
        <h2>{selected.name}</h2>
        <dl className="launch-facts">
          <div>
            <dt>버전</dt>
            <dd>{selected.version}</dd>
          </div>
          <div>
            <dt>로더</dt>
            <dd>{loaderLabel(selected.loader)}</dd>
          </div>
          <div>
            <dt>메모리</dt>
            <dd>{memoryGiB(selected.memory_mb)}</dd>
          </div>
        </dl>
        <div className="launch-main">
          <button
            type="button"
            className="primary library-play"
            aria-label={account ? "선택 인스턴스 플레이" : "계정 선택 후 플레이"}
            disabled={busy || workActive(snapshot.jobs, selected.id)}
            onClick={() => actions.launch(selected)}
          >
            <Play size={18} aria-hidden="true" fill="currentColor" />
            {text}
          </button>
          <IconButton label="선택 인스턴스 설정" disabled={instanceBusy(snapshot, selected.id)} onClick={() => actions.openEditor(selected.id)}>
            <Settings size={18} aria-hidden="true" />
          </IconButton>
        </div>
        <div className="launch-footer">
          <span>
            실행 계정 · <strong>{account?.name ?? "연결 필요"}</strong>
          </span>
          {account?.kind === "offline" && <span className="offline-warning">테스트 모드 · 온라인 인증 서버 및 서비스 이용 불가</span>}
          <CoverButton instance={selected} />
          <ReturnCompassButton instance={selected} />
          <button type="button" className="text-button" onClick={() => actions.navigateTo("플레이 기록")}>
            내 플레이 기록 · {formatDuration(total)}
          </button>
        </div>
      </div>
    </section>
  );
}

function widgetContent(id: string, actions: LibraryActions): ReactNode {
  const { snapshot, selected, busy } = actions;
  const instances = instanceRecords(snapshot);
  switch (id) {
    case "play":
      return <LaunchCard actions={actions} />;
    case "library":
      return (
        <QuickCard
          icon={<Boxes size={22} />}
          title="인스턴스 관리"
          small={`전체 ${instances.length}개 · 즐겨찾기 ${instances.filter((i) => actions.favorites.has(i.id)).length}개`}
          onClick={() => actions.navigateTo("인스턴스")}
        />
      );
    case "server": {
      const runningServers = Object.values(snapshot.server_states ?? {}).filter((s) => s === "running").length;
      return (
        <QuickCard
          icon={<Server size={22} />}
          title="서버 관리"
          small={`등록 ${snapshot.servers.length}개 · 실행 ${runningServers}개`}
          onClick={() => actions.navigateTo("서버")}
        />
      );
    }
    case "downloads": {
      const active = snapshot.jobs.filter(isActiveJob).length;
      return (
        <QuickCard
          icon={<Download size={22} />}
          title={active > 0 ? `${active}개 작업 진행 중` : "다운로드 관리"}
          small={active > 0 ? "진행 상황 보기" : "진행 중인 작업 없음"}
          onClick={() => actions.navigateTo("다운로드")}
        />
      );
    }
    case "instances":
      return <InstanceLibrarySection actions={actions} />;
    case "ai":
      return (
        <button type="button" className="ai-discovery" onClick={() => actions.navigateTo("Java")}>
          <Coffee size={22} aria-hidden="true" />
          <strong>Java 실행 환경</strong>
          <span>설치된 버전 찾기 · 경로 검사</span>
        </button>
      );
    case "favorites": {
      const favorites = instances.filter((i) => actions.favorites.has(i.id));
      return (
        <div className="home-panel">
          <div className="home-panel-head">
            <h3>즐겨찾기 인스턴스</h3>
            <button type="button" className="text-button" onClick={() => actions.navigateTo("인스턴스")}>
              인스턴스 관리
            </button>
          </div>
          {favorites.length === 0 ? (
            <p className="muted">인스턴스 목록의 별 버튼을 눌러 즐겨찾기를 추가하세요.</p>
          ) : (
            <ul className="home-rows plain-list">
              {favorites.map((i) => (
                <li key={i.id}>
                  <button type="button" className="text-button" aria-label={`${i.name} 선택`} aria-pressed={selected?.id === i.id} onClick={() => actions.select(i.id)}>
                    {i.name}
                  </button>
                  <button
                    type="button"
                    className="secondary"
                    aria-label={`${i.name} 플레이`}
                    disabled={busy || workActive(snapshot.jobs, i.id)}
                    onClick={() => {
                      actions.select(i.id);
                      actions.launch(i);
                    }}
                  >
                    <Play size={14} aria-hidden="true" /> 플레이
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      );
    }
    case "recent": {
      const entries = playEntries(snapshot);
      const recent = playedInstances(instances, entries).slice(0, 5);
      return (
        <div className="home-panel">
          <h3>최근 플레이한 인스턴스</h3>
          {recent.length === 0 ? (
            <p className="muted">플레이 기록이 쌓이면 여기에 표시됩니다.</p>
          ) : (
            <ul className="home-rows plain-list">
              {recent.map((i) => (
                <li key={i.id}>
                  <button type="button" className="text-button" onClick={() => actions.select(i.id)}>
                    {i.name} 선택
                  </button>
                  <span className="muted">{formatDuration(entries.get(i.id)?.seconds ?? 0)}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      );
    }
    case "playtime": {
      const p = playtimeOf(snapshot);
      return (
        <div className="home-panel">
          <h3>플레이 시간</h3>
          <p>
            {formatDuration(p.total_seconds ?? 0)} · {p.session_count ?? 0}회
          </p>
          <button type="button" className="secondary" onClick={() => actions.navigateTo("플레이 기록")}>
            플레이 기록 열기
          </button>
        </div>
      );
    }
    case "screenshots":
      return <RecentScreenshotsWidget instance={selected} onOpen={actions.openScreenshots} />;
    case "worlds":
      return (
        <QuickCard
          icon={<Globe size={22} />}
          title="월드 센터"
          small={selected?.name ?? "인스턴스 선택 필요"}
          disabled={!selected}
          onClick={() => selected && actions.openWorlds(selected.id)}
        />
      );
    case "skins":
      return <QuickCard icon={<Shirt size={22} />} title="스킨 관리" small="계정별 스킨과 3D 미리보기" onClick={() => actions.navigateTo("계정")} />;
    case "optimize":
      return (
        <QuickCard
          icon={<Gauge size={22} />}
          title="PC 최적화"
          small={selected?.name ?? "인스턴스 선택 필요"}
          disabled={!selected}
          onClick={() => selected && actions.openOptimization(selected.id)}
        />
      );
    default:
      return null;
  }
}

const widthChoices: readonly { value: WidgetWidth; label: string }[] = [
  { value: "third", label: "1/3" },
  { value: "half", label: "1/2" },
  { value: "full", label: "전체" },
];

export function HomeLayoutEditor({ actions }: { actions: LibraryActions }) {
  const [saved, setSaved] = useState<HomeLayout>(readHomeLayout);
  const [draft, setDraft] = useState<HomeLayout | null>(null);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const [presetChoice, setPresetChoice] = useState("");
  const [presetName, setPresetName] = useState("");
  const [drop, setDrop] = useState<{ id: string; side: "before" | "after" } | null>(null);
  const dragged = useRef<string | null>(null);
  const editButton = useRef<HTMLButtonElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const editing = draft !== null;
  useUnsavedChanges(editing && JSON.stringify(draft) !== JSON.stringify(saved));

  useEffect(() => {
    if (editing) cancelButton.current?.focus();
  }, [editing]);

  const shown = editing ? draft : saved;
  const order = displayOrder(shown.layout);
  const hidden = shown.layout.filter((w) => !w.visible);
  const setLayout = (layout: WidgetEntry[]) => draft && setDraft({ ...draft, layout });

  const endEditing = () => {
    setDraft(null);
    setPresetChoice("");
    setPresetName("");
    setError("");
    setDrop(null);
    requestAnimationFrame(() => editButton.current?.focus());
  };

  const save = () => {
    if (!draft) return;
    if (!storeHomeLayout(draft)) {
      setError("홈 배치를 이 기기에 저장할 수 없습니다. 배치를 확인하고 다시 시도해 주세요.");
      return;
    }
    setSaved(draft);
    endEditing();
    setStatus("홈 배치를 저장했습니다.");
  };

  const focusLater = (selector: string) =>
    requestAnimationFrame(() => grid.current?.parentElement?.querySelector<HTMLElement>(selector)?.focus());

  return (
    <section className="home-dashboard" aria-label="홈 위젯">
      <div className="home-toolbar">
        <h1>{editing ? "홈 화면 편집" : "게임 라이브러리"}</h1>
        {editing ? (
          <div className="home-toolbar-actions">
            <button ref={cancelButton} type="button" className="secondary" onClick={endEditing}>
              편집 취소
            </button>
            <button type="button" className="primary" onClick={save}>
              홈 배치 저장
            </button>
          </div>
        ) : (
          <div className="home-toolbar-actions">
            <button
              ref={editButton}
              type="button"
              className="secondary layout-edit"
              aria-label="홈 화면 편집"
              title="홈 화면 편집"
              onClick={() => {
                setStatus("");
                setDraft(structuredClone(saved));
              }}
            >
              <LayoutGrid size={16} aria-hidden="true" /> 홈 편집
            </button>
            <LibraryActionButtons actions={actions} home />
          </div>
        )}
      </div>
      {status && (
        <p role="status" className="home-status">
          {status}
        </p>
      )}
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {editing && (
        <section className="home-layout-settings" aria-label="홈 배치 관리">
          <p className="muted">카드의 손잡이를 끌거나 이동 버튼을 사용하세요. 상단에 고정한 카드는 다른 카드보다 먼저 표시됩니다.</p>
          <div className="home-layout-row">
            <select aria-label="레이아웃 프리셋" value={presetChoice} onChange={(e) => setPresetChoice(e.target.value)}>
              <option value="">저장한 배치 선택</option>
              {draft.presets.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="secondary"
              disabled={!presetChoice}
              onClick={() => {
                const preset = draft.presets.find((p) => p.id === presetChoice);
                if (preset) setLayout(structuredClone(preset.layout));
              }}
            >
              프리셋 불러오기
            </button>
            <button
              type="button"
              className="secondary"
              disabled={!presetChoice}
              onClick={() => {
                setDraft({ ...draft, presets: draft.presets.filter((p) => p.id !== presetChoice) });
                setPresetChoice("");
              }}
            >
              선택한 프리셋 삭제
            </button>
            <button type="button" className="secondary" onClick={() => setLayout(defaultLayout())}>
              기본 배치로 돌리기
            </button>
          </div>
          <form
            className="home-layout-row"
            onSubmit={(e) => {
              e.preventDefault();
              const name = presetName.trim();
              if (!name) return;
              const id = crypto.randomUUID();
              setDraft({ ...draft, presets: [...draft.presets, { id, name, layout: structuredClone(draft.layout) }] });
              setPresetChoice(id);
              setPresetName("");
            }}
          >
            <input type="text" aria-label="새 프리셋 이름" placeholder="새 프리셋 이름" maxLength={60} value={presetName} onChange={(e) => setPresetName(e.target.value)} />
            <button type="submit" className="secondary" disabled={presetName.trim() === ""}>
              현재 배치를 프리셋으로 추가
            </button>
          </form>
        </section>
      )}
      {order.length === 0 ? (
        <p className="muted home-empty">홈에 표시하는 위젯이 없습니다.</p>
      ) : (
        <div className="home-grid" ref={grid}>
          {order.map((w) => {
            const label = widgetLabel(w.id);
            const before = editing ? moveTarget(draft.layout, w.id, "before") : null;
            const after = editing ? moveTarget(draft.layout, w.id, "after") : null;
            return (
              <div
                key={w.id}
                className="home-widget"
                data-widget={w.id}
                data-width={w.width}
                data-tall={w.tall}
                data-drop={drop?.id === w.id ? drop.side : undefined}
                onDragOver={(e) => {
                  const from = dragged.current;
                  const source = draft?.layout.find((x) => x.id === from);
                  if (!editing || !from || from === w.id || !source || source.pinned !== w.pinned) return;
                  e.preventDefault();
                  const box = e.currentTarget.getBoundingClientRect();
                  setDrop({ id: w.id, side: e.clientY > box.top + box.height / 2 ? "after" : "before" });
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  if (draft && dragged.current && drop) setLayout(moveWidget(draft.layout, dragged.current, drop.id, drop.side));
                  setDrop(null);
                }}
              >
                {editing && (
                  <div className="widget-controls" role="group" aria-label={`${label} 배치`}>
                    <span
                      className="widget-grip"
                      draggable
                      title="끌어서 순서 변경"
                      onDragStart={(e) => {
                        dragged.current = w.id;
                        e.dataTransfer.setData("text/plain", w.id);
                        e.dataTransfer.effectAllowed = "move";
                      }}
                      onDragEnd={() => {
                        dragged.current = null;
                        setDrop(null);
                      }}
                    >
                      <GripVertical size={16} aria-hidden="true" />
                    </span>
                    <strong>{label}</strong>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={`${label} 앞으로 이동`}
                      title="앞으로"
                      aria-disabled={before === null}
                      onClick={() => setLayout(moveWidget(draft.layout, w.id, before, "before"))}
                    >
                      <ChevronLeft size={16} aria-hidden="true" />
                    </button>
                    <button
                      type="button"
                      className="icon-button"
                      aria-label={`${label} 뒤로 이동`}
                      title="뒤로"
                      aria-disabled={after === null}
                      onClick={() => setLayout(moveWidget(draft.layout, w.id, after, "after"))}
                    >
                      <ChevronRight size={16} aria-hidden="true" />
                    </button>
                    <IconButton label={`${label} 상단 고정`} tooltip="상단 고정" pressed={w.pinned} onClick={() => setLayout(changeWidget(draft.layout, w.id, { pinned: !w.pinned }))}>
                      <Pin size={16} aria-hidden="true" />
                    </IconButton>
                    <IconButton
                      label={`${label} 숨기기`}
                      tooltip="숨기기"
                      onClick={() => {
                        setLayout(changeWidget(draft.layout, w.id, { visible: false }));
                        focusLater(`[data-restore-widget="${w.id}"]`);
                      }}
                    >
                      <EyeOff size={16} aria-hidden="true" />
                    </IconButton>
                    <select aria-label="너비" value={w.width} onChange={(e) => setLayout(changeWidget(draft.layout, w.id, { width: e.target.value as WidgetWidth }))}>
                      {widthChoices.map((c) => (
                        <option key={c.value} value={c.value}>
                          {c.label}
                        </option>
                      ))}
                    </select>
                    <select aria-label="높이" value={w.tall ? "tall" : "auto"} onChange={(e) => setLayout(changeWidget(draft.layout, w.id, { tall: e.target.value === "tall" }))}>
                      <option value="auto">자동</option>
                      <option value="tall">넉넉하게</option>
                    </select>
                  </div>
                )}
                <div className="widget-content" {...(editing ? ({ inert: "" } as object) : {})}>
                  {widgetContent(w.id, actions)}
                </div>
              </div>
            );
          })}
        </div>
      )}
      {editing && hidden.length > 0 && (
        <section className="hidden-widgets" aria-label="숨긴 홈 위젯">
          <h2>숨긴 위젯</h2>
          <div className="hidden-widget-list">
            {hidden.map((w) => (
              <button
                key={w.id}
                type="button"
                className="secondary"
                data-restore-widget={w.id}
                onClick={() => {
                  setLayout(changeWidget(draft.layout, w.id, { visible: true }));
                  focusLater(`[data-widget="${w.id}"] select[aria-label="너비"]`);
                }}
              >
                {widgetLabel(w.id)} 표시
              </button>
            ))}
          </div>
        </section>
      )}
    </section>
  );
}
