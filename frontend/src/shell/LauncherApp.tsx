// The application root: the sidebar with the primary navigation, the top bar, the banners
// and the current view. Views are routes of an in-memory location (the page's address never
// changes), and every change of view goes through the unsaved-changes guard.
import { ChevronRight, LoaderCircle, PanelLeftClose, PanelLeftOpen, Play, Shield, Sparkles } from "lucide-react";
import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { Route, Router, Switch, useLocation } from "wouter";
import { memoryLocation } from "wouter/memory-location";
import { useAccountActions } from "../accounts/accountActions";
import { AccountSwitcher } from "../accounts/AccountSwitcher";
import { activeAccount } from "../accounts/skinHead";
import { Banners } from "./Banners";
import { errorText, inDesktopShell, invokeCommand, isLinuxBuild, pageWasReloaded } from "../foundation/bridge";
import { useGuardedNavigation } from "../foundation/guard";
import { lazyScreen, lazyView } from "../foundation/lazyScreen";
import { proposalRefusal, type AiProposal } from "../ai/aiHelper";
import { usePreferences, useRunAction, useSnapshotLoop } from "../foundation/root";
import { changesBlocked, isActiveJob } from "../foundation/types";
import { useAutomaticReleaseCheck } from "../settings/releaseNotices";
import type { PlaytimeSummary } from "../instances/launchTools";
import { tabLabel, type SettingsTab } from "../settings/settingsTabs";
import {
  isSidebarShortcut,
  recalledViewPath,
  rememberViewPath,
  useNavigationDisplay,
  viewForPath,
  views,
  type ViewWord,
} from "./navigation";
import { HomeLayoutEditor, LibraryActionButtons } from "../instances/HomeView";
import { InstanceLibrarySection } from "../instances/InstanceLibrary";
import { useInstanceScreens, type InstanceResult } from "../instances/useInstanceScreens";
import { latestJobOf } from "../instances/jobs";
import { isRunning, workActive, type InstanceRecord } from "../instances/library";
import { useSocialView } from "../friends/useSocialView";
import { QuickActionPalette, ScreenShareView, useScreenShareMode } from "./QuickActions";
import type { ServerRequest } from "./ServersView";

// 홈 and the library it shows come with the shell; every other view arrives in a chunk of its
// own the first time it is shown. (인스턴스 is the library section that 홈 already carries.)
const ServersView = lazyView(() => import("./ServersView").then((m) => m.ServersView));
const FriendsView = lazyView(() => import("./FriendsView").then((m) => m.FriendsView));
const DownloadsView = lazyView(() => import("../instances/DownloadsView").then((m) => m.DownloadsView));
const SettingsView = lazyView(() => import("../settings/SettingsView").then((m) => m.SettingsView));
const AiHelperPanel = lazyScreen(() => import("../ai/AiHelperPanel").then((m) => m.AiHelperPanel));
const AiChatPopup = lazyScreen(() => import("../ai/AiChatPopup").then((m) => m.AiChatPopup));

/** Reports once that the view around it has been drawn with everything its chunks hold. */
function ViewShown({ onShown }: { onShown: () => void }) {
  useEffect(() => onShown(), []);
  return null;
}

/** Words `navigateTo` accepts besides the views; the settings tabs among them open 설정 there. */
export type Destination = ViewWord | SettingsWord | "AI 도우미";
type SettingsWord = "계정" | "Java" | "플레이 기록" | "저장 공간" | "화면과 테마";
const settingsWords: readonly string[] = ["계정", "Java", "플레이 기록", "저장 공간", "화면과 테마"] satisfies SettingsWord[];
const isSettingsWord = (word: string): word is SettingsWord => settingsWords.includes(word);

export default function LauncherApp() {
  const [location] = useState(() => memoryLocation({ path: pageWasReloaded ? recalledViewPath() : "/" }));
  return (
    <Router hook={location.hook}>
      <LauncherShell />
    </Router>
  );
}

function LauncherShell() {
  const [path, navigate] = useLocation();
  const view = viewForPath(path);
  useEffect(() => rememberViewPath(view.path), [view.path]);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [reloaded, setReloaded] = useState(pageWasReloaded);
  const snapshotState = useSnapshotLoop(setError, setNotice);
  const { snapshot, loading, loaded, refreshSnapshot } = snapshotState;
  const { busyLabel, runAction, reportDataBusy } = useRunAction(refreshSnapshot, setError, setNotice);
  const social = useSocialView();
  const accountActions = useAccountActions({
    runAction,
    busyLabel,
    error,
    setError,
    authenticationReady: snapshot.authentication_ready,
  });
  const prefs = usePreferences(snapshotState);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("화면과 테마");
  const [jumpTarget, setJumpTarget] = useState<string | null>(null);
  // The helper's chat: mounted from its first opening on, so its conversation outlives closing.
  const [chat, setChat] = useState<{ open: boolean; mounted: boolean; id: string; server: boolean }>({
    open: false,
    mounted: false,
    id: "",
    server: false,
  });
  const [chatActionError, setChatActionError] = useState("");
  // What the servers view reports: its location text and the server it shows.
  const [serverPlace, setServerPlace] = useState("");
  const shownServerRef = useRef("");
  const onServerSelect = useCallback((id: string) => {
    shownServerRef.current = id;
  }, []);
  const [serverRequest, setServerRequest] = useState<ServerRequest | null>(null);
  // The view whose content is drawn: a lazily loaded view mounts after its chunk arrives.
  const [shownView, setShownView] = useState<ViewWord | null>(null);
  const display = useNavigationDisplay();
  const go = useGuardedNavigation();
  const acknowledged = useRef(false);
  const screens = useInstanceScreens({
    snapshot,
    refreshSnapshot,
    runAction,
    busyLabel,
    reportDataBusy,
    error,
    setError,
    setNotice,
    preferences: prefs.preferences,
    view: view.word,
    navigateTo: (word) => navigateRef.current(word),
    onAddAccount: accountActions.handlers.onAdd,
  });
  const release = useAutomaticReleaseCheck(
    prefs.preferences.auto_check_updates && snapshot.preferences.auto_check_updates,
    !loading && prefs.taken,
  );

  // The running launcher version is acknowledged once per page life.
  useEffect(() => {
    if (!loaded || isLinuxBuild || acknowledged.current) return;
    acknowledged.current = true;
    invokeCommand("ack_launcher_update_startup").catch((failure) => setError(errorText(failure)));
  }, [loaded]);

  const { sheetOpen, closeSheets } = screens;
  const navigateTo = useCallback(
    (word: Destination, jump?: string, server?: string) => {
      if (word === "AI 도우미") {
        if (isLinuxBuild) return;
        // In 서버 the shown server, elsewhere the selected instance, else the whole launcher.
        const servers = snapshotRef.current.servers;
        const server =
          view.word === "서버" ? (servers.find((s) => s.id === shownServerRef.current) ?? servers[0]) : undefined;
        const instance = selectedRef.current;
        setChatActionError("");
        setChat({
          open: true,
          mounted: true,
          id: server?.id ?? instance?.id ?? "",
          server: server !== undefined,
        });
        return;
      }
      const target: ViewWord = isSettingsWord(word) ? "설정" : word;
      // The view already shown: nothing to do, unless a sheet covers it.
      if (jump === undefined && server === undefined && target === view.word && target === word && !sheetOpen) return;
      go(() => {
        closeSheets();
        navigate(views.find((v) => v.word === target)!.path);
        if (isSettingsWord(word)) setSettingsTab(word);
        if (jump === "accent") setSettingsTab("화면과 테마");
        setError("");
        setNotice("");
        // A new request makes a new servers view, which opens that server's settings.
        if (server !== undefined) setServerRequest((r) => ({ id: server, nonce: (r?.nonce ?? 0) + 1 }));
        setJumpTarget(jump ?? null);
        if (jump === undefined) requestAnimationFrame(() => document.getElementById("content")?.focus());
      });
    },
    [go, navigate, view.word, sheetOpen, closeSheets],
  );

  const share = useScreenShareMode();
  const navigateRef = useRef(navigateTo);
  navigateRef.current = navigateTo;
  const snapshotRef = useRef(snapshot);
  snapshotRef.current = snapshot;
  const selectedRef = useRef(screens.selected);
  selectedRef.current = screens.selected;

  const closeChat = () => setChat((c) => ({ ...c, open: false }));
  const openAiSettings = () => {
    closeChat();
    go(() => {
      closeSheets();
      navigate("/settings");
      setSettingsTab("로컬 AI");
    });
  };
  // A proposal opens its screen only while it still fits the records.
  const runProposal = (proposal: AiProposal) => {
    const refusal = proposalRefusal(proposal, snapshot.instances, snapshot.servers);
    if (refusal) return setChatActionError(refusal);
    setChatActionError("");
    closeChat();
    if (proposal.tool === "open_downloads") return navigateTo("다운로드");
    if (proposal.tool === "open_settings") return navigateTo("설정");
    if (proposal.tool === "open_server_settings") return navigateTo("서버", undefined, proposal.id);
    go(() => {
      closeSheets();
      navigate("/instances");
      if (proposal.tool === "configure_instance" && proposal.memory_mb !== null)
        setNotice(`브이 초안: 메모리 ${proposal.memory_mb} MiB. 메모리 설정에서 확인하고 저장해 주세요.`);
      const opened: Record<string, InstanceResult> = {
        configure_instance: "memory",
        open_backups: "backup",
        open_optimization: "optimization",
        search_mods: "mods",
      };
      screens.openResult(proposal.id, opened[proposal.tool] ?? "settings", proposal.query ?? undefined);
    });
  };

  // A jump target lands once the library is loaded and the view is drawn: its element comes to
  // the middle.
  useEffect(() => {
    if (jumpTarget === null || loading || shownView !== view.word) return;
    const frame = requestAnimationFrame(() => {
      setJumpTarget(null);
      if (document.querySelector("dialog[open]")) return;
      const content = document.getElementById("content");
      const element = content?.querySelector<HTMLElement>(`[data-jump="${CSS.escape(jumpTarget)}"]`);
      if (element) {
        element.scrollIntoView({ block: "center" });
        element.focus({ preventScroll: true });
      } else content?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [jumpTarget, loading, shownView, view.word]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSidebarShortcut(event)) return;
      event.preventDefault();
      display.toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [display]);

  const activeJobs = snapshot.jobs.filter(isActiveJob).length;
  const runningCount = snapshot.running.length;
  const storageBlocked = changesBlocked(snapshot);
  const toggleName = display.expanded ? "메뉴 접기" : "메뉴 펼치기";
  // While a sheet covers the view, the top bar and the navigation say where it belongs.
  const location: ViewWord = sheetOpen ? screens.sheetView : view.word;

  if (share.on) {
    const selected = screens.selected;
    const latest = selected ? latestJobOf(snapshot.jobs, selected.id) : undefined;
    return (
      <ScreenShareView
        onExit={() => share.change(false)}
        onPlay={() => selected && screens.launch(selected)}
        ready={inDesktopShell && selected !== undefined && activeAccount(snapshot.accounts, snapshot.active_account_id) !== undefined && !loading}
        running={selected !== undefined && isRunning(snapshot, selected.id)}
        pending={
          loading ||
          busyLabel !== "" ||
          screens.actions.pendingId !== "" ||
          (selected !== undefined && workActive(snapshot.jobs, selected.id))
        }
        failed={error !== "" || latest?.status === "failed"}
        attention={screens.actions.promptWaiting}
        saveFailed={share.saveFailed}
        trayFailed={share.trayFailed}
      />
    );
  }

  return (
    <div className="shell" data-navigation={display.mode} data-menu-expanded={display.expanded}>
      <a className="skip-link" href="#content">
        본문으로 이동
      </a>
      <aside className="sidebar">
        <div className="sidebar-header">
          <a
            className="brand"
            href="#content"
            aria-label="Varuno 홈"
            onClick={(event) => {
              event.preventDefault();
              navigateTo("홈");
            }}
          >
            <img src="/brand-mark.svg" width={36} height={36} alt="" />
            <span className="brand-word">Varuno</span>
          </a>
          <button
            type="button"
            className="navigation-toggle"
            aria-controls="primary-navigation"
            aria-expanded={display.expanded}
            aria-label={toggleName}
            title={`${toggleName} · Ctrl+B`}
            aria-keyshortcuts="Control+b"
            onClick={display.toggle}
          >
            {display.expanded ? <PanelLeftClose size={18} aria-hidden="true" /> : <PanelLeftOpen size={18} aria-hidden="true" />}
            <span className="toggle-text">메뉴 접기</span>
            <kbd className="key-hint">Ctrl + B</kbd>
          </button>
        </div>
        <nav className="primary-navigation" id="primary-navigation" aria-label="주 메뉴">
          {views.map(({ word, icon: Icon }) => {
            const current = word === location;
            const count = word === "다운로드" ? activeJobs : word === "친구" ? social.pending : 0;
            return (
              <button
                key={word}
                type="button"
                className={current ? "nav-item active" : "nav-item"}
                aria-label={word}
                title={word}
                aria-current={current ? "page" : undefined}
                onClick={() => navigateTo(word)}
              >
                <Icon size={20} aria-hidden="true" />
                <span className="nav-label">{word}</span>
                {count > 0 && (
                  <span className="nav-count" aria-hidden="true">
                    {count}
                  </span>
                )}
              </button>
            );
          })}
        </nav>
        <AccountSwitcher
          accounts={snapshot.accounts}
          current={activeAccount(snapshot.accounts, snapshot.active_account_id)}
          onManage={() => navigateTo("계정")}
          {...accountActions.handlers}
        />
      </aside>

      <div className="workspace">
        <header className="topbar">
          <div className="location">
            <strong>{location}</strong>
            {location === "설정" && (
              <>
                <ChevronRight size={16} aria-hidden="true" />
                <span>{tabLabel(settingsTab)}</span>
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
              instances={snapshot.instances}
              servers={snapshot.servers}
              onJump={(jump) => navigateTo(jump.view, jump.id)}
              onServer={(id) => navigateTo("서버", undefined, id)}
              onChoose={(instance, action) => {
                // The compass opens over the current screen; every other result through the guard.
                if (action === "return") return screens.openCompass(instance.id);
                go(() => {
                  closeSheets();
                  navigate("/instances");
                  setError("");
                  setNotice("");
                  screens.openResult(instance.id, action as InstanceResult);
                });
              }}
            />
            <button
              type="button"
              className="icon-button"
              aria-label="화면 공유 모드 켜기"
              title="화면 공유 모드 켜기 · 런처의 개인 정보를 숨깁니다"
              onClick={() =>
                go(() => {
                  screens.closeAll();
                  navigate("/");
                  setError("");
                  setNotice("");
                  share.change(true);
                })
              }
            >
              <Shield size={18} aria-hidden="true" />
            </button>
            {!isLinuxBuild && (
              <button type="button" className="icon-button" aria-label="브이" title="브이 · 로컬 AI 도우미" onClick={() => navigateTo("AI 도우미")}>
                <Sparkles size={18} aria-hidden="true" />
              </button>
            )}
            {!inDesktopShell && <span className="preview-marker">웹 미리보기</span>}
            {runningCount > 0 && view.word !== "홈" && (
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
        <div id="management-host" />
        <main id="content" tabIndex={-1} data-loading={loading}>
          <Banners
            processRecoveryNotice={snapshot.process_recovery_notice}
            jobHistoryNotice={snapshot.job_history_notice}
            error={error}
            onDismissError={() => setError("")}
            notice={notice}
            busyLabel={busyLabel}
            reloaded={reloaded}
            onDismissReloaded={() => setReloaded(false)}
            releaseVersion={release.version}
            onDismissRelease={release.dismiss}
            onOpenRelease={() => {
              release.dismiss();
              go(() => {
                navigate("/settings");
                setSettingsTab("정보");
              });
            }}
          />
          {screens.progressCard}
          {view.text !== undefined && (
            <div className="page-title">
              <div>
                <h1>{view.word}</h1>
                <p>{view.text}</p>
              </div>
              <div id="page-primary-actions">
                {view.word === "인스턴스" && <LibraryActionButtons actions={screens.actions} />}
              </div>
            </div>
          )}
          {loading ? (
            <div className="empty loading-state" role="status">
              <LoaderCircle size={28} className="spin" aria-hidden="true" />
              <span> 라이브러리를 불러오는 중입니다.</span>
            </div>
          ) : (
            <div className="view" key={view.word} data-view={view.word}>
              <Suspense fallback={<div className="view-loading" aria-busy="true" />}>
                <Switch>
                  <Route path="/instances">
                    <InstanceLibrarySection actions={screens.actions} />
                  </Route>
                  <Route path="/servers">
                    <ServersView
                      key={serverRequest?.nonce ?? 0}
                      request={serverRequest}
                      onLocation={setServerPlace}
                      onSelect={onServerSelect}
                      snapshot={snapshot}
                      refreshSnapshot={refreshSnapshot}
                      rootBusy={busyLabel !== ""}
                      onDataBusy={reportDataBusy}
                      onDiagnose={(server) => screens.actions.openDiagnosis({ id: server.id, name: server.name, server: true })}
                    />
                  </Route>
                  <Route path="/friends">
                    <FriendsView
                      connection={social}
                      snapshot={snapshot}
                      onPlay={(instance) => screens.launch(instance as InstanceRecord)}
                    />
                  </Route>
                  <Route path="/downloads">
                    <DownloadsView actions={screens.actions} />
                  </Route>
                  <Route path="/settings">
                    <SettingsView
                      tab={settingsTab}
                      onTab={setSettingsTab}
                      preferences={prefs.preferences}
                      savePreferences={prefs.savePreferences}
                      saveStatus={prefs.saveStatus}
                      saveError={prefs.saveError}
                      dataDir={snapshot.data_dir}
                      storageBlocked={storageBlocked}
                      accounts={snapshot.accounts}
                      accountHandlers={accountActions.handlers}
                      javaSection={screens.javaSection}
                      aiSection={
                        <AiHelperPanel
                          instances={snapshot.instances}
                          jobs={snapshot.jobs}
                          initialInstanceId={screens.selected?.id}
                          onMods={(instance) => screens.openResult(instance.id, "settings")}
                        />
                      }
                      playtime={snapshot.playtime as PlaytimeSummary | undefined}
                    />
                  </Route>
                  <Route>
                    <HomeLayoutEditor actions={screens.actions} />
                  </Route>
                </Switch>
                <ViewShown onShown={() => setShownView(view.word)} />
              </Suspense>
            </div>
          )}
        </main>
        <div id="workspace-actions" />
      </div>
      {screens.sheets}
      {screens.dialogs}
      {chat.mounted && (
        <AiChatPopup
          open={chat.open}
          onClose={closeChat}
          instances={snapshot.instances}
          servers={snapshot.servers}
          target={{ id: chat.id, server: chat.server }}
          onSettings={openAiSettings}
          onAction={runProposal}
          actionError={chatActionError}
        />
      )}
      {accountActions.dialogs}
    </div>
  );
}
