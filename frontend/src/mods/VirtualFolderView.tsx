// The installed mods grouped into virtual folders: search, a folder filter, moving mods by
// selection or drag and drop, folding, editing and deleting folders, and switching a folder's
// mods on or off after a confirmation. The rows are the sheet's own installed-mod rows.
import { FolderPlus, GripVertical } from "lucide-react";
import { memo, useCallback, useDeferredValue, useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { useUnsavedChanges } from "../foundation/guard";
import { rowsPerFrame, useGrowingLimit } from "./growingLimit";
import type { InstalledMod } from "./modPlans";
import {
  dotColor,
  draggedFiles,
  folderColors,
  folderGroups,
  folderNameLimit,
  matchesSearch,
  switchFiles,
  toggleSelected,
  type Folder,
  type FolderChange,
  type FolderGroup,
  type FolderLayout,
  sliced,
  slicesWithinBudget,
} from "./virtualFolders";
import "./modTools.css";
import { ClearSearchButton } from "../foundation/controls";

export interface VirtualFolderViewProps {
  instanceId: string;
  installed: InstalledMod[];
  shared: boolean;
  /** Reloads the sheet's installed list and waits for it. */
  reload: () => Promise<void>;
  /** The sheet's disabled rule holds. */
  blocked: boolean;
  row: (mod: InstalledMod, controls: ReactNode) => ReactNode;
}

interface Editing {
  id: string | null;
  name: string;
  color: string;
}

interface Confirming {
  group: FolderGroup;
  enable: boolean;
  files: string[];
}

export function VirtualFolderView({ instanceId, installed, shared, reload, blocked, row }: VirtualFolderViewProps) {
  const [layout, setLayout] = useState<FolderLayout | null>(null);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState("all");
  const [selected, setSelected] = useState<string[]>([]);
  const [moveTarget, setMoveTarget] = useState("");
  const [editing, setEditing] = useState<Editing | null>(null);
  const [confirming, setConfirming] = useState<Confirming | null>(null);
  const [error, setError] = useState("");
  const [status, setStatus] = useState("");
  const [changing, setChanging] = useState(false);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragged = useRef<string[]>([]);
  const generation = useRef(0);
  const formId = useId();
  useUnsavedChanges(false, changing);

  const disabled = layout === null || changing || blocked;
  // The list follows the search a little behind the field, so typing stays quick in a long list.
  const listedSearch = useDeferredValue(search);
  const searching = listedSearch.trim() !== "";

  const read = async () => {
    const mine = ++generation.current;
    try {
      const answer = await invokeCommand<FolderLayout>("mod_folders", { id: instanceId });
      if (mine === generation.current) setLayout(answer);
    } catch (failure) {
      if (mine === generation.current) setError(errorText(failure));
    }
  };

  useEffect(() => {
    const present = new Set(installed.map((m) => m.file_name));
    setSelected((all) => all.filter((f) => present.has(f)));
    void read();
    return () => {
      generation.current += 1;
    };
  }, [instanceId, installed]);

  /** Sends one change; true when it was stored. */
  const change = async (action: FolderChange): Promise<boolean> => {
    if (changing || blocked || layout === null) return false;
    generation.current += 1;
    setChanging(true);
    setError("");
    setStatus("");
    try {
      const answer = await invokeCommand<FolderLayout>("change_mod_folders", { id: instanceId, action });
      setLayout(answer);
      if (action.kind === "move") {
        setSelected([]);
        setStatus(`${action.files.length}개 모드의 분류를 변경했습니다.`);
      } else if (action.kind === "delete") {
        if (filter === action.id) setFilter("all");
        if (moveTarget === action.id) setMoveTarget("");
        setStatus("가상 폴더를 삭제했습니다. 모드는 미분류 목록에 남아 있습니다.");
      }
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    } finally {
      setChanging(false);
    }
  };

  const move = (files: string[], destination: string) => void change({ kind: "move", files, destination: destination || null });

  const switchFolder = async () => {
    if (!confirming || changing || blocked || shared) return;
    setChanging(true);
    setError("");
    setStatus("");
    try {
      await invokeCommand("toggle_mod_virtual_folder", {
        id: instanceId,
        folder: confirming.group.id,
        enable: confirming.enable,
        reviewed: confirming.files,
      });
      setConfirming(null);
      await reload();
      setStatus(`${confirming.files.length}개 모드의 활성 상태를 변경했습니다.`);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setChanging(false);
    }
  };

  const folders = useMemo(() => layout?.folders ?? [], [layout]);
  const groups = useMemo(() => folderGroups(layout, installed).filter((g) => filter === "all" || g.id === filter), [layout, installed, filter]);
  const matching = useMemo(
    () => groups.map((g) => (!g.collapsed || searching ? g.mods.filter((m) => matchesSearch(m, listedSearch)) : [])),
    [groups, listedSearch, searching],
  );
  const total = matching.reduce((sum, list) => sum + list.length, 0);
  const limit = useGrowingLimit(total, `${filter}\n${listedSearch}`);
  // Whole slices are added as the list grows, so the slices already drawn are left alone.
  const slices = useMemo(() => matching.map((list) => sliced(list, rowsPerFrame)), [matching]);
  const shownSlices = useMemo(() => slicesWithinBudget(slices, limit), [slices, limit]);
  const latestChange = useRef(change);
  latestChange.current = change;
  const errorLine = error && (
    <p role="alert" className="field-error">
      {error}
    </p>
  );

  const controlsOf = useCallback(
    (mod: InstalledMod): ReactNode =>
      folders.length === 0 ? null : (
        <div className="folder-row-controls">
          <label className="check-line">
            <input
              type="checkbox"
              aria-label={`${mod.title} 분류 선택`}
              checked={selected.includes(mod.file_name)}
              disabled={disabled}
              onChange={() => setSelected((all) => toggleSelected(all, mod.file_name))}
            />
            분류 선택
          </label>
          <span
            className="folder-grip"
            title="가상 폴더로 드래그"
            draggable={!disabled}
            onDragStart={(event) => {
              dragged.current = draggedFiles(selected, mod.file_name);
              event.dataTransfer.setData("text/plain", mod.file_name);
              event.dataTransfer.effectAllowed = "move";
            }}
            onDragEnd={() => {
              dragged.current = [];
              setDropTarget(null);
            }}
          >
            <GripVertical size={16} aria-hidden="true" />
          </span>
        </div>
      ),
    [folders, selected, disabled],
  );

  // The groups are drawn again only when what they show changes, not on every key typed.
  const groupList = useMemo(
    () => (
      <div className="folder-groups" aria-busy={listedSearch !== search || limit < total}>
        {groups.map((group, index) => {
          const real = group.id !== "";
          const open = !group.collapsed || searching;
          return (
            <section key={group.id || "unassigned"} className="folder-group" aria-label={group.name} data-group={group.id || "unassigned"} data-drop={dropTarget === group.id}>
              <div
                className="folder-head"
                onDragOver={(event) => {
                  if (disabled || dragged.current.length === 0) return;
                  event.preventDefault();
                  event.dataTransfer.dropEffect = "move";
                  setDropTarget(group.id);
                }}
                onDragLeave={() => setDropTarget(null)}
                onDrop={(event) => {
                  event.preventDefault();
                  const files = dragged.current;
                  dragged.current = [];
                  setDropTarget(null);
                  if (files.length > 0) void latestChange.current({ kind: "move", files, destination: group.id || null });
                }}
              >
                <span className="folder-dot" style={{ background: dotColor(group.color) }} aria-hidden="true" />
                <strong>{group.name}</strong>
                <span className="muted">{`${group.mods.length}개`}</span>
                {real && (
                  <div className="folder-actions">
                    <button
                      type="button"
                      className="secondary"
                      aria-label={`${group.name} ${group.collapsed ? "펼치기" : "접기"}`}
                      aria-expanded={open}
                      disabled={disabled || searching}
                      onClick={() => void latestChange.current({ kind: "fold", id: group.id, collapsed: !group.collapsed })}
                    >
                      {group.collapsed ? "펼치기" : "접기"}
                    </button>
                    <button
                      type="button"
                      className="secondary"
                      aria-label={`${group.name} 편집`}
                      disabled={disabled}
                      onClick={() => {
                        setError("");
                        setEditing({ id: group.id, name: group.name, color: group.color });
                      }}
                    >
                      편집
                    </button>
                    {[false, true].map((enable) => {
                      const files = switchFiles(group, enable);
                      return (
                        <button
                          key={String(enable)}
                          type="button"
                          className="secondary"
                          disabled={disabled || shared || files.length === 0}
                          onClick={() => setConfirming({ group, enable, files })}
                        >
                          {enable ? "폴더 모드 켜기" : "폴더 모드 끄기"}
                        </button>
                      );
                    })}
                  </div>
                )}
              </div>
              {open && (
                <ul className="installed-list">
                  {shownSlices[index].map((slice, k) => (
                    <RowSlice key={k} mods={slice} row={row} controlsOf={controlsOf} />
                  ))}
                </ul>
              )}
            </section>
          );
        })}
      </div>
    ),
    [groups, shownSlices, searching, disabled, shared, dropTarget, row, controlsOf, listedSearch !== search, limit < total],
  );

  return (
    <div className="virtual-folders">
      <div className="folder-top">
        <button
          type="button"
          className="secondary"
          disabled={disabled}
          onClick={() => {
            setError("");
            setEditing({ id: null, name: "", color: "green" });
          }}
        >
          <FolderPlus size={16} aria-hidden="true" /> 가상 폴더 만들기
        </button>
        <label>
          설치 모드 검색
          <input type="search" value={search} onChange={(event) => setSearch(event.target.value)} />
          <ClearSearchButton value={search} onClear={() => setSearch("")} />
        </label>
        <label>
          폴더 필터
          <select value={filter} onChange={(event) => setFilter(event.target.value)}>
            <option value="all">모든 폴더</option>
            <FolderOptions folders={folders} />
          </select>
        </label>
      </div>
      {selected.length > 0 && (
        <div className="folder-selection">
          <span>{`${selected.length}개 선택`}</span>
          <label>
            이동할 폴더
            <select value={moveTarget} onChange={(event) => setMoveTarget(event.target.value)}>
              <FolderOptions folders={folders} />
            </select>
          </label>
          <button type="button" className="secondary" disabled={disabled} onClick={() => move(selected, moveTarget)}>
            선택한 모드 이동
          </button>
          <button type="button" className="secondary" onClick={() => setSelected([])}>
            선택 해제
          </button>
        </div>
      )}
      {error && !editing && !confirming && (
        <p role="alert" className="field-error">
          {error}
          {layout === null && (
            <>
              {" "}
              <button
                type="button"
                className="secondary"
                onClick={() => {
                  setError("");
                  void read();
                }}
              >
                다시 불러오기
              </button>
            </>
          )}
        </p>
      )}
      {status && (
        <p role="status" className="notice-line">
          {status}
        </p>
      )}
      {groupList}
      {editing && (
        <ReviewDialog title={editing.id === null ? "가상 폴더 만들기" : "가상 폴더 편집"} onClose={() => setEditing(null)} busy={changing}>
          <form
            id={formId}
            className="folder-editor"
            role="group"
            tabIndex={-1}
            aria-label={editing.id === null ? "가상 폴더 만들기" : "가상 폴더 편집"}
            onSubmit={(event) => {
              event.preventDefault();
              if (editing.name.trim() === "") return;
              void change({ kind: "save", id: editing.id, name: editing.name, color: editing.color }).then((ok) => ok && setEditing(null));
            }}
          >
            <label>
              폴더 이름
              <input
                required
                maxLength={folderNameLimit}
                value={editing.name}
                onChange={(event) => setEditing({ ...editing, name: event.target.value })}
              />
            </label>
            <label>
              폴더 색상
              <select value={editing.color} onChange={(event) => setEditing({ ...editing, color: event.target.value })}>
                {folderColors.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
            {errorLine}
          </form>
          <SurfaceActions>
            {editing.id !== null && (
              <button
                type="button"
                className="danger"
                disabled={disabled}
                onClick={() => void change({ kind: "delete", id: editing.id! }).then((ok) => ok && setEditing(null))}
              >
                분류만 삭제
              </button>
            )}
            <button type="submit" form={formId} className="primary" disabled={disabled || editing.name.trim() === ""}>
              폴더 저장
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
      {confirming && (
        <ReviewDialog
          title={confirming.enable ? "폴더 모드 활성화 확인" : "폴더 모드 비활성화 확인"}
          onClose={() => setConfirming(null)}
          busy={changing}
        >
          <div className="folder-confirm" role="group" tabIndex={-1} aria-label={confirming.enable ? "폴더 모드 활성화 확인" : "폴더 모드 비활성화 확인"}>
            <p>{`${confirming.group.name} · ${confirming.files.length}개 파일`}</p>
            <ul className="folder-confirm-files">
              {confirming.files.map((f) => (
                <li key={f}>
                  <code>{f}</code>
                </li>
              ))}
            </ul>
            <p className="muted">모드의 활성 상태를 바꿉니다. 다른 모드에서 사용하는 의존성이 있는지 확인하세요.</p>
            {errorLine}
          </div>
          <SurfaceActions>
            <button type="button" className="primary" disabled={disabled} onClick={() => void switchFolder()}>
              상태 변경
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}

const RowSlice = memo(function RowSlice({
  mods,
  row,
  controlsOf,
}: {
  mods: InstalledMod[];
  row: VirtualFolderViewProps["row"];
  controlsOf: (mod: InstalledMod) => ReactNode;
}) {
  return <>{mods.map((mod) => row(mod, controlsOf(mod)))}</>;
});

/** 미분류, then every folder by name. */
function FolderOptions({ folders }: { folders: readonly Folder[] }) {
  return (
    <>
      <option value="">미분류</option>
      {folders.map((f) => (
        <option key={f.id} value={f.id}>
          {f.name}
        </option>
      ))}
    </>
  );
}
