// The application root: the sidebar with the primary navigation, the top bar, the banners
// and the current view. Views are routes of an in-memory location (the page's address never
// changes), and every change of view goes through the unsaved-changes guard.
import { LoaderCircle } from "lucide-react";
import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { Route, Router, Switch, useLocation } from "wouter";
import { memoryLocation } from "wouter/memory-location";
import { useAccountActions } from "../accounts/accountActions";
import { activeAccount } from "../accounts/skinHead";
import { Banners } from "./Banners";
import { inDesktopShell, isLinuxBuild, pageWasReloaded } from "../foundation/bridge";
import { useGuardedNavigation } from "../foundation/guard";
import { lazyScreen, lazyView } from "../foundation/lazyScreen";
import { usePreferences, useRunAction, useSnapshotLoop } from "../foundation/root";
import { changesBlocked, isActiveJob } from "../foundation/types";
import { useAutomaticReleaseCheck, useStartupAcknowledgement } from "../settings/releaseNotices";
import type { PlaytimeSummary } from "../instances/launchTools";
import { tabLabel, type SettingsTab } from "../settings/settingsTabs";
import {
  isSettingsWord,
  recalledViewPath,
  rememberViewPath,
  useNavigationDisplay,
  viewForPath,
  views,
  type Destination,
  type ViewWord,
} from "./navigation";
import { HomeLayoutEditor, LibraryActionButtons } from "../instances/HomeView";
import { InstanceLibrarySection } from "../instances/InstanceLibrary";
import { useInstanceScreens, type InstanceResult } from "../instances/useInstanceScreens";
import { latestJobOf } from "../instances/jobs";
import { isRunning, workActive, type InstanceRecord } from "../instances/library";
import { useSocialView } from "../friends/useSocialView";
import { ScreenShareView, useScreenShareMode } from "./QuickActions";
import { useJumpTarget } from "./jumpTarget";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useAiChat } from "./useAiChat";
import type { ServerRequest } from "./ServersView";

// 홈 and the library it shows come with the shell; every other view arrives in a chunk of its
// own the first time it is shown. (인스턴스 is the library section that 홈 already carries.)
const ServersView = lazyView(() => import("./ServersView").then((m) => m.ServersView));
const FriendsView = lazyView(() => import("./FriendsView").then((m) => m.FriendsView));
const DownloadsView = lazyView(() => import("../instances/DownloadsView").then((m) => m.DownloadsView));
const SettingsView = lazyView(() => import("../settings/SettingsView").then((m) => m.SettingsView));
const AiHelperPanel = lazyScreen(() => import("../ai/AiHelperPanel").then((m) => m.AiHelperPanel));

/** Reports once that the view around it has been drawn with everything its chunks hold. */
function ViewShown({ onShown }: { onShown: () => void }) {
  useEffect(() => onShown(), []);
  return null;
}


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

  useStartupAcknowledgement(loaded, setError);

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
        chat.open({ id: server?.id ?? instance?.id ?? "", server: server !== undefined });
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

  const chat = useAiChat({
    snapshot,
    navigateTo,
    showSettingsTab: (tab) =>
      go(() => {
        closeSheets();
        navigate("/settings");
        setSettingsTab(tab);
      }),
    showInstanceResult: (id, result, query, shown) =>
      go(() => {
        closeSheets();
        navigate("/instances");
        if (shown) setNotice(shown);
        screens.openResult(id, result, query);
      }),
  });

  const setJumpTarget = useJumpTarget(!loading && shownView === view.word);

  const activeJobs = snapshot.jobs.filter(isActiveJob).length;
  const runningCount = snapshot.running.length;
  const storageBlocked = changesBlocked(snapshot);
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
      <Sidebar
        expanded={display.expanded}
        onToggle={display.toggle}
        location={location}
        activeJobs={activeJobs}
        friendRequests={social.pending}
        accounts={snapshot.accounts}
        activeAccountId={snapshot.active_account_id}
        accountHandlers={accountActions.handlers}
        navigateTo={navigateTo}
      />

      <div className="workspace">
        <TopBar
          location={location}
          settingsPlace={tabLabel(settingsTab)}
          serverPlace={serverPlace}
          instances={snapshot.instances}
          servers={snapshot.servers}
          runningCount={runningCount}
          onHome={view.word === "홈"}
          navigateTo={navigateTo}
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
          onShare={() =>
            go(() => {
              screens.closeAll();
              navigate("/");
              setError("");
              setNotice("");
              share.change(true);
            })
          }
        />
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
      {chat.popup}
      {accountActions.dialogs}
    </div>
  );
}
