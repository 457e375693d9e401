// The content management of one instance: the tab strip, the installed mods, the catalog mod
// search, the review of every plan and the mod job that applies it. The sheet holds the plan,
// the switch awaiting confirmation and the job; the tabs ask it for plans.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useCatalogSearch } from "../catalog/catalogSearch";
import { CatalogDetailSheet } from "../catalog/CatalogDetailSheet";
import { useContentLibrary, type LibraryItem } from "../catalog/contentLibrary";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import type { Job } from "../foundation/types";
import { useCenteredCurrentItem } from "../foundation/useCenteredCurrentItem";
import type { InstanceRecord } from "../foundation/types";
import { InstalledModsPane } from "./InstalledModsPane";
import { ModsContextBar } from "./ModsContextBar";
import { tabOutcome, type StartedJob } from "./sheetJobs";
import { ModJobBlock } from "./ModJobBlock";
import { installedTab, modTabs, searchTab, tabOfCategory } from "./modTabs";
import { ModReviewDialog } from "./ModReviewDialog";
import { useInstalledMods } from "./useInstalledMods";
import { useModUpdateChecks } from "./useModUpdateChecks";
import {
  isOff,
  jobIsActive,
  madeUpJob,
  modsJobOf,
  supportedLoaders,
  type InstalledMod,
  type ModPlan,
} from "./modPlans";
import { ModSearchTab } from "./ModSearchTab";
import { PerformanceModsPanel } from "./PerformanceModsPanel";
import { CombinationsTab } from "./CombinationsTab";
import { RecommendedSetPanel } from "./RecommendedSetPanel";
import { CatalogLinkDialog, linkKinds } from "./CatalogLinkDialog";
import { cartEntries, type CartRow, type ResolvedLink } from "./cartRules";
import { ModpackTab } from "../packs/ModpackTab";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";
import { ResourceManagerPanel } from "../resources/ResourceManagerPanel";
import "./mods.css";

export interface ModsManagerSheetProps {
  instance: InstanceRecord;
  instances: InstanceRecord[];
  jobs: Job[];
  gameRunning: boolean;
  initialCategory?: string;
  initialQuery?: string;
  /** A pasted catalog link the sheet was opened for. */
  initialLink?: ResolvedLink | null;
  /** Opens the manager of that instance on the link's tab. */
  onOpenLink?: (instanceId: string, link: ResolvedLink, category: string) => void;
  onConfigure: () => void;
}

export function ModsManagerSheet(props: ModsManagerSheetProps) {
  const { instance, jobs, gameRunning, initialCategory = "" } = props;
  const id = instance.id;
  const supported = supportedLoaders.includes(instance.loader);
  const [tab, setTab] = useState(() => tabOfCategory(initialCategory));
  const [planning, setPlanning] = useState("");
  const [plan, setPlan] = useState<ModPlan | null>(null);
  const [toggleTarget, setToggleTarget] = useState<InstalledMod | null>(null);
  const [applying, setApplying] = useState(false);
  const [accepted, setAccepted] = useState(false);
  const [sharedAccepted, setSharedAccepted] = useState(false);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [errorDialog, setErrorDialog] = useState("");
  const [pendingJob, setPendingJob] = useState<Job | null>(null);
  // The jobs started in this opening of the sheet; only their outcomes are shown, each in its tab.
  const [started, setStarted] = useState<StartedJob[]>([]);
  const startJob = (jobId: string, inTab: string) => setStarted((list) => [...list, { id: jobId, tab: inTab }]);
  const [detail, setDetail] = useState<LibraryItem | null>(null);
  const [detailPlanError, setDetailPlanError] = useState("");
  const [cart, setCart] = useState<CartRow[]>([]);
  const cartJobId = useRef("");
  const [linkOpen, setLinkOpen] = useState(false);
  const [initialLink, setInitialLink] = useState(props.initialLink?.kind === "mod" ? props.initialLink : null);
  useEffect(() => {
    if (initialLink) setDetail({ project_id: initialLink.project_id, title: initialLink.title });
  }, []);
  const planGeneration = useRef(0);
  const focusBack = useRef<HTMLElement | null>(null);
  const tabButtons = useRef(new Map<string, HTMLButtonElement>());
  const strip = useCenteredCurrentItem<HTMLElement>();

  const modsJob = modsJobOf(jobs, id, pendingJob);
  const jobActive = jobIsActive(modsJob);
  const anyJobActive = jobs.some((j) => jobIsActive(j));
  const blocked = jobActive || applying;
  const updates = useModUpdateChecks({ id, jobActive, applying, planning, setError, setNotice });
  const { setUpdateResults, setDeselected, setChecking, checkGeneration } = updates;
  // A new list makes the update checks and a switch awaiting confirmation moot.
  const list = useInstalledMods(id, () => {
    setToggleTarget(null);
    checkGeneration.current += 1;
    setChecking("");
    setUpdateResults({});
    setDeselected(new Set());
  });
  const { installed, listLoading, listError, shared, loadList } = list;

  const library = useContentLibrary("mod");
  const catalog = useCatalogSearch({
    command: "search_mods",
    scope: id,
    context: { id, version: instance.version, loader: instance.loader },
    enabled: supported && inDesktopShell && (tab === searchTab || (tab === "성능 모드" && initialCategory === "optimization")),
    initial: {
      ...(props.initialQuery ? { query: props.initialQuery } : {}),
      ...(initialCategory === "optimization" ? { category: "optimization" } : {}),
    },
  });

  useEffect(() => {
    void loadList();
    return () => {
      planGeneration.current += 1;
      list.forget();
      checkGeneration.current += 1;
    };
  }, [loadList]);

  // Every new error also opens the dialog; closing it leaves the inline line.
  useEffect(() => {
    if (error) setErrorDialog(error);
  }, [error]);

  // The job is followed through the snapshot, once per job and outcome.
  const seenOutcome = useRef(new Set<string>());
  useEffect(() => {
    if (pendingJob && jobs.some((j) => j.id === pendingJob.id)) setPendingJob(null);
  }, [jobs, pendingJob]);
  useEffect(() => {
    if (!modsJob) return;
    const mark = `${modsJob.id}:${modsJob.status}`;
    if (seenOutcome.current.has(mark)) return;
    if (modsJob.status === "completed") {
      seenOutcome.current.add(mark);
      if (modsJob.id === cartJobId.current) setCart([]);
      setPlan(null);
      void loadList();
    } else if (modsJob.status === "failed" && started.some((s) => s.id === modsJob.id)) {
      seenOutcome.current.add(mark);
      setErrorDialog(modsJob.message);
    }
  }, [modsJob?.id, modsJob?.status]);

  const focusInstalledTab = () => requestAnimationFrame(() => tabButtons.current.get(installedTab)?.focus());

  /** Asks the back end for a plan; the answer opens the review unless a newer request came. */
  const planRequest = async (marker: string, run: () => Promise<ModPlan | null>, failed: (text: string) => void) => {
    focusBack.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const generation = ++planGeneration.current;
    setPlanning(marker);
    setPlan(null);
    setToggleTarget(null);
    setAccepted(false);
    setSharedAccepted(false);
    setError("");
    try {
      const answer = await run();
      if (generation === planGeneration.current && answer) setPlan(answer);
    } catch (failure) {
      if (generation === planGeneration.current) failed(errorText(failure));
    } finally {
      if (generation === planGeneration.current) setPlanning("");
    }
  };

  const askToggle = (mod: InstalledMod) => {
    focusBack.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    checkGeneration.current += 1;
    setChecking("");
    setError("");
    setNotice("");
    setPlan(null);
    setSharedAccepted(false);
    setToggleTarget(mod);
  };

  const confirmToggle = async () => {
    if (!toggleTarget) return;
    const mod = toggleTarget;
    setApplying(true);
    setError("");
    try {
      await invokeCommand("toggle_mod", { id, fileName: mod.file_name, enabled: isOff(mod), sharedAccepted });
      setToggleTarget(null);
      setNotice(isOff(mod) ? `${mod.title} 모드를 켰습니다.` : `${mod.title} 모드를 껐습니다.`);
      await loadList();
      focusInstalledTab();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setApplying(false);
    }
  };

  const apply = async () => {
    if (!plan || applying) return;
    setApplying(true);
    setError("");
    try {
      if (gameRunning && plan.action === "update" && !plan.shared) {
        await invokeCommand("defer_mod_update", { planId: plan.id, accepted });
        setNotice("게임 정상 종료 후 적용을 예약했습니다. 다운로드에서 확인하거나 취소할 수 있습니다.");
      } else {
        const jobId = await invokeCommand<string>("install_mods", { planId: plan.id, accepted, sharedAccepted });
        if (plan.cart) cartJobId.current = jobId;
        setPendingJob(madeUpJob(jobId, id));
        // The sheet shows the installed mods next, and the job's outcome there.
        startJob(jobId, installedTab);
      }
      setPlan(null);
      setDetail(null);
      setTab(installedTab);
      focusInstalledTab();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setApplying(false);
    }
  };

  const closeReview = () => {
    if (applying) return;
    setPlan(null);
    setToggleTarget(null);
    setError("");
    const back = focusBack.current;
    requestAnimationFrame(() => {
      if (back && back.isConnected) back.focus();
      else tabButtons.current.get(installedTab)?.focus();
    });
  };

  const changeTab = (label: string) => {
    planGeneration.current += 1;
    setPlanning("");
    setPlan(null);
    setToggleTarget(null);
    setError("");
    setNotice("");
    setInitialLink(null);
    setTab(label);
  };

  const addLocal = () => {
    if (!supported) {
      setError("JAR을 추가하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 먼저 선택해 주세요.");
      return;
    }
    void planRequest("local", () => invokeCommand<ModPlan | null>("choose_local_mods", { id }), setError);
  };

  const planCatalog = (projectId: string, versionId?: string) => {
    if (jobActive || planning || applying) return;
    setDetailPlanError("");
    void planRequest(
      projectId,
      () => invokeCommand<ModPlan>("plan_mods", versionId ? { id, projectId, versionId } : { id, projectId }),
      versionId ? setDetailPlanError : setError,
    );
  };

  /** A plan a hosted tab made: reviewed like the sheet's own, focus going back to `focus`. */
  const onPlanned = (next: ModPlan, focus: HTMLElement | null) => {
    focusBack.current = focus;
    setAccepted(false);
    setSharedAccepted(false);
    setPlan(next);
  };

  const openDetail = (item: LibraryItem) => {
    setDetailPlanError("");
    setDetail(item);
  };

  // A running mod job holds every tab, so its progress shows in each; how it ended shows only
  // in the tab it was started for.
  const outcome = tabOutcome(jobs, started, tab);
  const modsOutcome = outcome?.instance_id === `mods:${id}` ? outcome : null;
  const jobBlock = <ModJobBlock job={jobActive ? modsJob : modsOutcome} active={jobActive} />;
  const jobFirst = tab === searchTab || tab === installedTab;

  // A pasted link of a pack kind opens its tab on that project.
  const linkOfKind = (kind: string) => {
    const link = props.initialLink;
    return link && link.kind === kind ? { project_id: link.project_id, title: link.title, version_hint: link.version_hint ?? undefined } : null;
  };

  let body: ReactNode;
  if (tab === installedTab) {
    body = (
      <InstalledModsPane
        instanceId={id}
        list={list}
        updates={updates}
        planning={planning}
        jobActive={jobActive}
        anyJobActive={anyJobActive}
        applying={applying}
        supported={supported}
        planRequest={planRequest}
        askToggle={askToggle}
        setError={setError}
        setNotice={setNotice}
      />
    );
  } else if (tab === searchTab) {
    body = (
      <ModSearchTab
        instance={instance}
        supported={supported}
        catalog={catalog}
        library={library}
        installed={!listLoading && !listError ? installed : null}
        planning={planning}
        blocked={blocked}
        onOpen={openDetail}
        onPlan={(projectId) => planCatalog(projectId)}
        onConfigure={props.onConfigure}
        cart={cart}
        onCart={setCart}
        onReviewCart={() =>
          void planRequest(
            "cart",
            async () => ({ ...(await invokeCommand<ModPlan>("plan_mod_cart", { id, entries: cartEntries(cart) })), cart: true }),
            setError,
          )
        }
      />
    );
  } else if (tab === "성능 모드") {
    body = <PerformanceModsPanel id={id} supported={supported} blocked={blocked} onPlanned={onPlanned} />;
  } else if (tab === "브이조합") {
    const list = !listLoading && !listError ? installed : [];
    body = <CombinationsTab key={id} instance={instance} installed={list} favorites={library.favorites} recent={library.recent} />;
  } else if (tab === "리소스팩" || tab === "셰이더") {
    const kind = tab === "리소스팩" ? "resourcepacks" : "shaderpacks";
    body = (
      <ResourceManagerPanel
        key={kind}
        instance={instance}
        instances={props.instances}
        kind={kind}
        jobs={jobs}
        browseOnOpen={initialCategory === kind}
        initialLink={linkOfKind(kind)}
        outcome={outcome}
        onStarted={(jobId) => startJob(jobId, tab)}
      />
    );
  } else if (tab === "추천 구성") {
    body = <RecommendedSetPanel instance={instance} supported={supported} blocked={blocked} onPlanned={onPlanned} onConfigure={props.onConfigure} />;
  } else if (tab === "모드팩") {
    body = (
      <ModpackTab
        instance={instance}
        blocked={blocked}
        jobs={jobs}
        browseOnOpen={initialCategory === "modpacks"}
        initialLink={linkOfKind("modpack")}
        onPlanned={onPlanned}
        onConfigure={props.onConfigure}
      />
    );
  }

  const reviewOpen = plan !== null || toggleTarget !== null;
  return (
    <div className="mods-manager">
      <ModsContextBar
        instance={instance}
        jobActive={jobActive}
        applying={applying}
        planning={planning}
        onAddLocal={addLocal}
        onError={setError}
        onPasteLink={() => setLinkOpen(true)}
      />
      <nav className="settings-tabs mods-tabs" aria-label="모드 관리 항목" ref={strip}>
        {modTabs.map((t) => (
          <button
            key={t.label}
            ref={(el) => {
              if (el) tabButtons.current.set(t.label, el);
              else tabButtons.current.delete(t.label);
            }}
            type="button"
            aria-current={t.label === tab ? "page" : undefined}
            disabled={applying}
            onClick={() => changeTab(t.label)}
          >
            {t.icon} {t.label === installedTab ? `${t.label} (${installed.length})` : t.label}
          </button>
        ))}
      </nav>
      <div className="mods-content">
        {planning === "local" && <p className="muted">선택한 JAR 파일을 확인하고 있습니다…</p>}
        {error && (
          <p role="alert" className="field-error">
            {error}
          </p>
        )}
        {notice && (
          <p role="status" className="notice-line">
            {notice}
          </p>
        )}
        <h2 className="mods-heading">{tab}</h2>
        {jobFirst && jobBlock}
        {body}
        {!jobFirst && jobBlock}
      </div>
      {reviewOpen && (
        <ModReviewDialog
          plan={plan}
          toggleTarget={toggleTarget}
          shared={shared}
          gameRunning={gameRunning}
          accepted={accepted}
          onAccepted={setAccepted}
          sharedAccepted={sharedAccepted}
          onSharedAccepted={setSharedAccepted}
          jobActive={jobActive}
          applying={applying}
          error={error}
          onCancel={closeReview}
          onConfirmToggle={() => void confirmToggle()}
          onApply={() => void apply()}
        />
      )}
      {detail && !reviewOpen && (
        <CatalogDetailSheet
          instance={instance}
          kind="mod"
          projectId={detail.project_id}
          title={detail.title}
          versionHint={initialLink?.project_id === detail.project_id ? (initialLink.version_hint ?? undefined) : undefined}
          disabled={blocked || planning !== ""}
          planning={planning !== "" || applying}
          planError={plan ? "" : detailPlanError || library.error}
          onViewed={library.remember}
          favorite={{
            saved: library.favorites.some((f) => f.project_id === detail.project_id),
            toggle: () => library.toggle(detail),
          }}
          onReview={(versionId) => planCatalog(detail.project_id, versionId)}
          onClose={() => setDetail(null)}
        />
      )}
      {linkOpen && (
        <CatalogLinkDialog
          instance={instance}
          instances={props.instances}
          onClose={() => setLinkOpen(false)}
          onOpenLink={(target, link) => props.onOpenLink?.(target, link, linkKinds[link.kind]?.category ?? "")}
        />
      )}
      {errorDialog && <OperationErrorDialog text={errorDialog} onClose={() => setErrorDialog("")} />}
    </div>
  );
}
