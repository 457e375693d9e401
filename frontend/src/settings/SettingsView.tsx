// The view 설정: the settings search, the tab list and one panel, created anew for every tab.
import { AccountManagement } from "../accounts/AccountManagement";
import type { AccountHandlers } from "../accounts/AccountSwitcher";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { isLinuxBuild } from "../foundation/bridge";
import { useGuardedNavigation } from "../foundation/guard";
import { useCenteredCurrentItem } from "../foundation/useCenteredCurrentItem";
import type { Account, Preferences } from "../foundation/types";
import { PlayRecordPanel } from "../instances/PlayRecordPanel";
import type { PlaytimeSummary } from "../instances/launchTools";
import { AboutPanel } from "./AboutPanel";
import { AppearanceSettings } from "./AppearanceSettings";
import { LaunchSettings } from "./LaunchSettings";
import { SettingsSearch } from "./SettingsSearch";
import type { SettingsSearchEntry } from "./settingsSearch";
import { shownSettingsTabs, tabLabel, type SettingsTab } from "./settingsTabs";
import { StoragePanel } from "./StoragePanel";
import "./settings.css";

export type { SettingsTab } from "./settingsTabs";

// Tabs whose content brings its own level-2 heading.
const ownHeading = new Set<SettingsTab>(["게임 실행", "플레이 기록", "계정", "저장 공간", "로컬 AI", "정보"]);
const headingTargets = new Set(["storage", "accounts", "runtime", "playtime", "about"]);

export interface SettingsViewProps {
  tab: SettingsTab;
  onTab: (tab: SettingsTab) => void;
  preferences: Preferences;
  savePreferences: (next: Preferences) => void;
  saveStatus: string;
  saveError: string;
  dataDir: string;
  /** A game runs, a job is active or a server is busy. */
  storageBlocked: boolean;
  accounts: Account[];
  accountHandlers: AccountHandlers;
  /** The content of the tab "Java". */
  javaSection?: ReactNode;
  /** The content of the tab "로컬 AI". */
  aiSection?: ReactNode;
  playtime?: PlaytimeSummary | null;
}

/** The element a search result lands on inside the shown panel. */
export function searchTargetElement(panel: HTMLElement, id: string): HTMLElement | null {
  if (id === "updates") return panel.querySelector<HTMLElement>("#launcher-update-title");
  if (headingTargets.has(id)) return panel.querySelector<HTMLElement>("h2");
  return Array.from(panel.querySelectorAll<HTMLElement>("[data-setting]")).find((e) => e.dataset.setting === id) ?? null;
}

function focusInside(target: HTMLElement) {
  if (/^H[1-6]$/.test(target.tagName)) return target.focus({ preventScroll: true });
  const pressed = target.querySelector<HTMLElement>('button[aria-pressed="true"]');
  const first = target.matches("input, select, button")
    ? target
    : target.querySelector<HTMLElement>("input:not(:disabled), select:not(:disabled), button:not(:disabled)");
  (pressed ?? first)?.focus({ preventScroll: true });
}

export function SettingsView(props: SettingsViewProps) {
  const { tab, onTab, preferences, savePreferences, saveStatus, saveError } = props;
  const go = useGuardedNavigation();
  const strip = useCenteredCurrentItem<HTMLElement>();
  const panel = useRef<HTMLElement>(null);
  const [target, setTarget] = useState<SettingsSearchEntry | null>(null);

  // A remembered search result is marked, brought to the middle and focused once its tab shows.
  useEffect(() => {
    if (!target || target.tab !== tab || !panel.current) return;
    const element = searchTargetElement(panel.current, target.id);
    if (!element) return;
    const addedIndex = /^H[1-6]$/.test(element.tagName) && !element.hasAttribute("tabindex");
    if (addedIndex) element.tabIndex = -1;
    element.classList.add("settings-search-target");
    element.scrollIntoView?.({ block: "center" });
    focusInside(element);
    return () => {
      element.classList.remove("settings-search-target");
      if (addedIndex) element.removeAttribute("tabindex");
    };
  }, [target, tab]);

  const save = (next: Preferences) => void savePreferences(next);
  return (
    <div className="settings-view">
      <SettingsSearch
        preferences={preferences}
        onOpen={(entry) =>
          go(() => {
            onTab(entry.tab);
            setTarget(entry);
          })
        }
      />
      <nav className="settings-tabs" aria-label="설정 항목" ref={strip}>
        {shownSettingsTabs(isLinuxBuild).map(({ tab: t, icon: Icon, label }) => (
          <button
            key={t}
            type="button"
            aria-current={t === tab ? "page" : undefined}
            onClick={() =>
              go(() => {
                onTab(t);
                setTarget(null);
              })
            }
          >
            <Icon size={16} aria-hidden="true" />
            {label ?? t}
          </button>
        ))}
      </nav>
      <section className="settings-panel" key={tab} aria-label={tabLabel(tab)} ref={panel}>
        <div className="settings-panel-head">
          {!ownHeading.has(tab) && <h2>{tabLabel(tab)}</h2>}
          <div className="settings-status">
            <span role="status">{saveStatus}</span>
            {saveError && <span role="alert" className="field-error">저장 실패 · {saveError}</span>}
            {target && target.tab === tab && <span role="status">{target.title} 항목으로 이동했습니다.</span>}
          </div>
        </div>
        {tab === "화면과 테마" && <AppearanceSettings preferences={preferences} savePreferences={save} />}
        {tab === "게임 실행" && <LaunchSettings preferences={preferences} savePreferences={save} />}
        {tab === "계정" && <AccountManagement accounts={props.accounts} handlers={props.accountHandlers} />}
        {tab === "Java" && props.javaSection}
        {tab === "로컬 AI" && !isLinuxBuild && props.aiSection}
        {tab === "플레이 기록" && <PlayRecordPanel summary={props.playtime} />}
        {tab === "저장 공간" && <StoragePanel dataDir={props.dataDir} blocked={props.storageBlocked} />}
        {tab === "정보" && (
          <AboutPanel
            autoCheckUpdates={preferences.auto_check_updates}
            blocked={props.storageBlocked}
            onAutomaticChange={(on) => save({ ...preferences, auto_check_updates: on })}
          />
        )}
      </section>
    </div>
  );
}
