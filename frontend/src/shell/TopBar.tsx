// The top bar: where the view stands (with the settings tab or the server shown), the quick
// actions, the screen-share switch, the helper's chat, and the games running.
import { ChevronRight, Play, Shield, Sparkles } from "lucide-react";
import { inDesktopShell, isLinuxBuild } from "../foundation/bridge";
import type { Destination, ViewWord } from "./navigation";
import { QuickActionPalette, type QuickActionPaletteProps } from "./QuickActions";

export interface TopBarProps {
  location: ViewWord;
  settingsPlace: string;
  serverPlace: string;
  instances: QuickActionPaletteProps["instances"];
  servers: QuickActionPaletteProps["servers"];
  runningCount: number;
  onHome: boolean;
  navigateTo: (word: Destination, jump?: string, server?: string) => void;
  onChoose: QuickActionPaletteProps["onChoose"];
  onShare: () => void;
}

export function TopBar(props: TopBarProps) {
  const { location, settingsPlace, serverPlace, instances, servers, runningCount, onHome, navigateTo, onChoose, onShare } = props;
  return (
    <header className="topbar">
      <div className="location">
        <strong>{location}</strong>
        {location === "설정" && (
          <>
            <ChevronRight size={16} aria-hidden="true" />
            <span>{settingsPlace}</span>
          </>
        )}
        {location === "서버" && serverPlace && (
          <>
            <ChevronRight size={16} aria-hidden="true" />
            <span>{serverPlace}</span>
          </>
        )}
      </div>
      <div className="topbar-actions">
        <QuickActionPalette
          instances={instances}
          servers={servers}
          onJump={(jump) => navigateTo(jump.view, jump.id)}
          onServer={(id) => navigateTo("서버", undefined, id)}
          onChoose={onChoose}
        />
        <button
          type="button"
          className="icon-button"
          aria-label="화면 공유 모드 켜기"
          title="화면 공유 모드 켜기 · 런처의 개인 정보를 숨깁니다"
          onClick={onShare}
        >
          <Shield size={18} aria-hidden="true" />
        </button>
        {!isLinuxBuild && (
          <button type="button" className="icon-button" aria-label="브이" title="브이 · 로컬 AI 도우미" onClick={() => navigateTo("AI 도우미")}>
            <Sparkles size={18} aria-hidden="true" />
          </button>
        )}
        {!inDesktopShell && <span className="preview-marker">웹 미리보기</span>}
        {runningCount > 0 && !onHome && (
          <button
            type="button"
            className="running-indicator"
            aria-label={`Minecraft 실행 중 ${runningCount}개 · 홈에서 확인`}
            title="Minecraft 실행 중 · 클릭하여 홈에서 확인"
            onClick={() => navigateTo("홈")}
          >
            <Play size={16} aria-hidden="true" />
            {runningCount > 1 && <span>{runningCount}</span>}
          </button>
        )}
      </div>
    </header>
  );
}
