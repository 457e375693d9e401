// The view 설정: the tab list and one panel. The appearance and about tabs are here; the
// other tabs arrive with their screens and show their empty state meanwhile.
import { Clock, Coffee, HardDrive, Info, Palette, Play, Sparkles, UserRound, Wrench, type LucideIcon } from "lucide-react";
import { isLinuxBuild } from "../foundation/bridge";
import { EmptyState } from "../foundation/controls";
import { useGuardedNavigation } from "../foundation/guard";
import { useCenteredCurrentItem } from "../foundation/useCenteredCurrentItem";
import type { Preferences } from "../foundation/types";
import { AppearanceSettings } from "./AppearanceSettings";

export type SettingsTab = "화면과 테마" | "게임 실행" | "플레이 기록" | "계정" | "Java" | "저장 공간" | "로컬 AI" | "정보";

export const settingsTabs: readonly { tab: SettingsTab; icon: LucideIcon; label?: string }[] = [
  { tab: "화면과 테마", icon: Palette },
  { tab: "게임 실행", icon: Play },
  { tab: "플레이 기록", icon: Clock },
  { tab: "계정", icon: UserRound },
  { tab: "Java", icon: Coffee },
  { tab: "저장 공간", icon: HardDrive },
  { tab: "로컬 AI", icon: Sparkles, label: "브이 · 로컬 AI" },
  { tab: "정보", icon: Info },
];

export function tabLabel(tab: SettingsTab): string {
  return settingsTabs.find((t) => t.tab === tab)?.label ?? tab;
}

export interface SettingsViewProps {
  tab: SettingsTab;
  onTab: (tab: SettingsTab) => void;
  preferences: Preferences;
  savePreferences: (next: Preferences) => void;
  saveStatus: string;
  saveError: string;
}

export function SettingsView({ tab, onTab, preferences, savePreferences, saveStatus, saveError }: SettingsViewProps) {
  const go = useGuardedNavigation();
  const strip = useCenteredCurrentItem<HTMLElement>();
  const shown = settingsTabs.filter((t) => !(isLinuxBuild && t.tab === "로컬 AI"));
  return (
    <div className="settings-view">
      <nav className="settings-tabs" aria-label="설정 항목" ref={strip}>
        {shown.map(({ tab: t, icon: Icon, label }) => (
          <button
            key={t}
            type="button"
            aria-current={t === tab ? "page" : undefined}
            onClick={() => go(() => onTab(t))}
          >
            <Icon size={16} aria-hidden="true" />
            {label ?? t}
          </button>
        ))}
      </nav>
      <section className="settings-panel" key={tab} aria-label={tabLabel(tab)}>
        <div className="settings-panel-head">
          <h2>{tabLabel(tab)}</h2>
          <div className="settings-status">
            <span role="status">{saveStatus}</span>
            {saveError && <span role="alert" className="field-error">저장 실패 · {saveError}</span>}
          </div>
        </div>
        {tab === "화면과 테마" && <AppearanceSettings preferences={preferences} savePreferences={savePreferences} />}
        {tab === "정보" && <AboutPanel />}
        {tab !== "화면과 테마" && tab !== "정보" && (
          <EmptyState icon={<Wrench size={28} />} title={`${tabLabel(tab)} 설정은 아직 준비 중입니다`}>
            이 항목은 다음 업데이트에서 이곳에 표시됩니다.
          </EmptyState>
        )}
      </section>
    </div>
  );
}

function AboutPanel() {
  return (
    <div className="about-panel">
      <h2>Varuno</h2>
      <p>Minecraft Java Edition의 실행 환경을 한곳에서 관리합니다.</p>
      <dl className="about-list">
        <dt>버전</dt>
        <dd>0.3.0</dd>
      </dl>
      {isLinuxBuild && (
        <>
          <h3 id="launcher-update-title">Linux · x86-64</h3>
          <p>새 버전은 Linux용 파일로 직접 업데이트하세요. Windows 자동 업데이트와 로컬 AI 엔진은 이 빌드에 포함되지 않습니다.</p>
        </>
      )}
      <p className="muted">Mojang 또는 Microsoft의 공식 제품이 아닙니다. Minecraft는 해당 소유자의 상표입니다.</p>
    </div>
  );
}
