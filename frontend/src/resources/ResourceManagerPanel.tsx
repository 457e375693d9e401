// One instance's resource packs or shaders: the ZIPs of its folder switched on and off, catalog
// content found and reviewed before it is added as a job, local ZIPs, the archive, and for
// resource packs the saved pack orders. One change runs at a time; while one runs, while the
// add job runs or in a shared environment nothing else may change.
import { Loader2, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { CatalogDetailSheet, sharesEnvironment } from "../catalog/CatalogDetailSheet";
import { useCatalogSearch } from "../catalog/catalogSearch";
import type { LibraryItem } from "../catalog/contentLibrary";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatBytes, percentOf } from "../foundation/format";
import type { Job } from "../foundation/types";
import type { InstanceRecord } from "../foundation/types";
import { PackOrderPresets } from "./PackOrderPresets";
import {
  jobBusy,
  keptRemembered,
  kindLabel,
  resourceJobOf,
  sectionLabels,
  shownNotice,
  useResourceLibrary,
  type ArchivedResource,
  type InstalledResource,
  type PanelNotice,
  type ResourceKind,
  type ResourcePlan,
  type Section,
} from "./resourceRules";
import { ArchiveSection, CatalogSection, InstalledSection, LibrarySection, SuccessBanner } from "./ResourceSections";
import "./resources.css";

export interface ResourceLink {
  project_id: string;
  title: string;
  version_hint?: string | null;
}

export interface ResourceManagerPanelProps {
  instance: InstanceRecord;
  instances: InstanceRecord[];
  kind: ResourceKind;
  jobs: Job[];
  browseOnOpen?: boolean;
  initialLink?: ResourceLink | null;
  /** How the add job this tab started last ended, once it has. */
  outcome?: Job | null;
  onStarted?: (jobId: string) => void;
}

interface Review {
  plan: ResourcePlan;
  target: InstanceRecord;
}

interface Move {
  restore: boolean;
  name: string;
  key?: string;
}

const helpTexts: Record<ResourceKind, string> = {
  shaderpacks: "셰이더를 사용하려면 호환되는 Iris 또는 OptiFine이 필요합니다. 게임 안에서 사용할 셰이더를 선택하세요.",
  resourcepacks: "파일을 추가한 뒤 게임의 리소스팩 설정에서 사용할 팩과 적용 순서를 선택하세요.",
};

export function ResourceManagerPanel(props: ResourceManagerPanelProps) {
  const { instance, kind, jobs } = props;
  const id = instance.id;
  const label = kindLabel(kind);
  const [section, setSection] = useState<Section>(props.browseOnOpen ? "Modrinth에서 찾기" : "설치 목록");
  const [reload, setReload] = useState(0);
  const [installed, setInstalled] = useState<InstalledResource[]>([]);
  const [archives, setArchives] = useState<ArchivedResource[]>([]);
  const [listLoading, setListLoading] = useState(true);
  const [listFailed, setListFailed] = useState(false);
  const [busy, setBusy] = useState("");
  const [error, setError] = useState("");
  const [notice, setPanelNotice] = useState<PanelNotice>({ text: "" });
  const setNotice = (text: string, jobId?: string) => setPanelNotice({ text, jobId });
  const [remembered, setRemembered] = useState<string | null>(null);
  const [review, setReview] = useState<Review | null>(null);
  const [reviewed, setReviewed] = useState(false);
  const [move, setMove] = useState<Move | null>(null);
  const [moveChecked, setMoveChecked] = useState(false);
  const [detail, setDetail] = useState<(LibraryItem & { hint?: string }) | null>(() =>
    props.initialLink ? { ...props.initialLink, hint: props.initialLink.version_hint ?? undefined } : null,
  );
  const running = useRef(false);
  const listGeneration = useRef(0);
  const library = useResourceLibrary(kind);

  const job = resourceJobOf(jobs, id);
  const jobIsBusy = jobBusy(job, remembered);
  const listed = remembered === null;
  const shared = sharesEnvironment(instance);
  const blocked = busy !== "" || jobIsBusy || shared;

  useEffect(() => {
    const kept = keptRemembered(job, remembered);
    if (kept !== remembered) setRemembered(kept);
  }, [job?.id, remembered]);

  // The start's notice gives way to the job's outcome once it ends.
  const outcome = props.outcome ?? null;
  useEffect(() => {
    if (outcome) setNotice("");
  }, [outcome?.id, outcome?.status]);

  const catalog = useCatalogSearch({
    command: "search_resources",
    scope: `${id}.${kind}`,
    context: { id, kind, version: instance.version, loader: instance.loader },
    enabled: inDesktopShell && section === "Modrinth에서 찾기",
  });

  // The lists follow the add job: it starts, runs and ends, and they are read again.
  useEffect(() => {
    const generation = ++listGeneration.current;
    setListLoading(true);
    setListFailed(false);
    Promise.all([
      invokeCommand<InstalledResource[]>("resource_inventory", { id, kind }),
      invokeCommand<ArchivedResource[]>("resource_archives", { id, kind }),
    ]).then(
      ([files, archived]) => {
        if (generation !== listGeneration.current) return;
        setInstalled(files);
        setArchives(archived);
        setListLoading(false);
      },
      (failure) => {
        if (generation !== listGeneration.current) return;
        setError(errorText(failure));
        setListFailed(true);
        setListLoading(false);
      },
    );
    return () => {
      listGeneration.current += 1;
    };
  }, [id, kind, reload, job?.id, job?.status]);

  /** Runs one change; a second one while it runs is ignored. */
  const operate = async (marker: string, work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(marker);
    setError("");
    setNotice("");
    try {
      await work();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      running.current = false;
      setBusy("");
    }
  };

  const openReview = (plan: ResourcePlan, target: InstanceRecord) => {
    setReview({ plan, target });
    setReviewed(false);
  };

  const plan = (projectId: string, target: InstanceRecord, versionId?: string) =>
    operate("plan", async () => {
      const answer = await invokeCommand<ResourcePlan>("plan_resource", {
        id: target.id,
        kind,
        projectId,
        ...(versionId ? { versionId } : {}),
        minecraft: target.version,
      });
      openReview(answer, target);
    });

  const addLocal = () =>
    operate("choose", async () => {
      const answer = await invokeCommand<ResourcePlan | null>("choose_resource", { id, kind });
      if (answer) openReview(answer, instance);
    });

  const install = (current: Review) =>
    operate("install", async () => {
      const jobId = await invokeCommand<string>("install_resource", { planId: current.plan.id, accepted: true });
      if (current.target.id === id) setRemembered(jobId);
      props.onStarted?.(jobId);
      setDetail(null);
      setReview(null);
      setNotice(`${current.target.name}에 리소스 추가 작업을 시작했습니다. 다운로드 화면에서 진행 상태를 확인할 수 있습니다.`, jobId);
    });

  const toggle = (item: InstalledResource) =>
    operate("toggle", async () => {
      await invokeCommand("toggle_resource", { id, kind, name: item.file_name });
      setReload((n) => n + 1);
    });

  const confirmMove = (current: Move) =>
    operate("move", async () => {
      if (current.restore) await invokeCommand("restore_resource", { id, kind, name: current.name, key: current.key, accepted: true });
      else await invokeCommand("archive_resource", { id, kind, name: current.name, accepted: true });
      setMove(null);
      setReload((n) => n + 1);
      setNotice("파일 이동을 마쳤습니다.");
    });

  const cancelJob = () => {
    const jobId = listed ? job?.id : remembered;
    if (jobId) void operate("cancel", () => invokeCommand("control_job", { id: jobId, action: "cancel" }).then(() => undefined));
  };

  const openMove = (next: Move) => {
    setMove(next);
    setMoveChecked(false);
  };

  const openDetail = (item: LibraryItem) => setDetail({ project_id: item.project_id, title: item.title });

  let body: ReactNode;
  if (section === "설치 목록") {
    body = (
      <InstalledSection
        label={label}
        installed={installed}
        loading={listLoading}
        failed={listFailed}
        blocked={blocked}
        orderButton={kind === "resourcepacks" ? <PackOrderPresets instance={instance} disabled={blocked || listLoading} blocked={blocked} /> : undefined}
        onAdd={() => void addLocal()}
        onReload={() => setReload((n) => n + 1)}
        onToggle={(item) => void toggle(item)}
        onArchive={(item) => openMove({ restore: false, name: item.file_name })}
      />
    );
  } else if (section === "Modrinth에서 찾기") {
    body = (
      <CatalogSection
        kind={kind}
        label={label}
        instance={instance}
        catalog={catalog}
        library={library}
        blocked={blocked}
        onOpen={openDetail}
        onPlan={(projectId) => void plan(projectId, instance)}
      />
    );
  } else if (section === "보관함") {
    body = (
      <ArchiveSection
        archives={archives}
        loading={listLoading}
        blocked={blocked}
        onRestore={(archived) => openMove({ restore: true, name: archived.item.file_name, key: archived.id })}
      />
    );
  } else {
    body = (
      <LibrarySection
        which={section === "즐겨찾기" ? "favorites" : "recent"}
        label={label}
        instance={instance}
        library={library}
        blocked={blocked}
        onOpen={openDetail}
        onPlan={(projectId) => void plan(projectId, instance)}
      />
    );
  }

  return (
    <div className="resource-manager">
      <p className="muted">{`${helpTexts[kind]} ZIP은 압축을 풀거나 실행하지 않습니다.`}</p>
      {shared && (
        <div className="banner warning" role="status">
          <TriangleAlert size={18} aria-hidden="true" />
          <span>통합·공유 환경은 목록만 확인할 수 있습니다. 변경하려면 분리 환경을 사용해 주세요.</span>
        </div>
      )}
      <nav className="settings-tabs mods-tabs pack-sections" aria-label={`${label} 작업`}>
        {sectionLabels.map((s) => (
          <button key={s} type="button" aria-current={s === section ? "page" : undefined} onClick={() => setSection(s)}>
            {s}
          </button>
        ))}
      </nav>
      {library.error && (
        <p role="alert" className="field-error">
          {library.error}
        </p>
      )}
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      <SuccessBanner text={shownNotice(notice, jobs, outcome)} />
      {outcome && !jobIsBusy && <JobOutcome job={outcome} label={label} />}
      {jobIsBusy && (
        <div className="resource-job" role="status">
          <p>
            <Loader2 size={16} className="spin" aria-hidden="true" />{" "}
            {listed && job ? `${job.message} ${percentOf(job.completed, job.total)}%` : "리소스 다운로드를 시작하는 중입니다…"}
          </p>
          <progress
            aria-label={`${label} 추가 진행률`}
            max={listed && job && job.total > 0 ? job.total : undefined}
            value={listed && job && job.total > 0 ? job.completed : undefined}
          />
          <p className="muted">다른 화면으로 이동해도 작업은 계속됩니다. 다운로드 메뉴에서도 진행 상황을 확인할 수 있습니다.</p>
          <button
            type="button"
            className="secondary"
            disabled={listed && !!job && (job.phase === "resources_apply" || job.status === "cancelling")}
            onClick={cancelJob}
          >
            다운로드 취소
          </button>
        </div>
      )}
      {body}
      {detail && (
        <CatalogDetailSheet
          instance={instance}
          instances={props.instances}
          kind={kind}
          projectId={detail.project_id}
          title={detail.title}
          versionHint={detail.hint}
          disabled={busy !== "" || jobIsBusy}
          planning={busy !== ""}
          planError={review ? "" : error}
          onViewed={library.remember}
          onReview={(versionId, target) => void plan(detail.project_id, target, versionId)}
          onClose={() => {
            setDetail(null);
            setError("");
          }}
        />
      )}
      {review && (
        <ReviewDialog title={`${label} 추가 확인`} onClose={() => setReview(null)} busy={busy !== ""}>
          <div className="resource-review" role="group" tabIndex={-1} aria-label={`${label} 추가 확인`}>
            <p className="muted">{`설치 대상: ${review.target.name} · Minecraft ${review.target.version}`}</p>
            <h3>{review.plan.title}</h3>
            <p>{`${review.plan.version} · ${review.plan.file_name} · ${formatBytes(review.plan.bytes)}`}</p>
            <p className="muted">기존 파일은 덮어쓰지 않습니다. 게임·서버·다운로드 작업이 끝난 뒤 추가할 수 있습니다.</p>
            {review.plan.required_dependencies > 0 && (
              <p className="muted">{`제작자가 필수로 등록한 의존성이 ${review.plan.required_dependencies}개 있습니다. 의존 파일은 자동 설치하지 않습니다.`}</p>
            )}
            {review.plan.sha256 && (
              <details>
                <summary>파일 SHA-256</summary>
                <code className="resource-digest">{review.plan.sha256}</code>
              </details>
            )}
            {error && (
              <p role="alert" className="field-error">
                {error}
              </p>
            )}
            <label className="check-line">
              <input type="checkbox" checked={reviewed} onChange={(event) => setReviewed(event.target.checked)} />
              추가할 파일과 적용 범위를 확인했습니다.
            </label>
          </div>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={busy !== ""} onClick={() => setReview(null)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!reviewed || busy !== "" || jobIsBusy} onClick={() => void install(review)}>
              확인 후 추가
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
      {move && (
        <ReviewDialog title={move.restore ? "보관한 파일을 복원할까요?" : "파일을 보관 이동할까요?"} onClose={() => setMove(null)} busy={busy !== ""}>
          <div className="resource-review" role="group" tabIndex={-1} aria-label="파일 이동 확인">
            <h3>{move.name}</h3>
            <p className="muted">원본 바이트를 보존하며 이동합니다. 보관함에서 복원할 수 있습니다.</p>
            {error && (
              <p role="alert" className="field-error">
                {error}
              </p>
            )}
            <label className="check-line">
              <input type="checkbox" checked={moveChecked} onChange={(event) => setMoveChecked(event.target.checked)} />
              파일 이동을 확인했습니다.
            </label>
          </div>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={busy !== ""} onClick={() => setMove(null)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!moveChecked || blocked} onClick={() => void confirmMove(move)}>
              {move.restore ? "확인 후 복원" : "확인 후 보관 이동"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}

/** How the tab's add job ended: the failure's own sentence, or a short line. */
function JobOutcome({ job, label }: { job: Job; label: string }) {
  if (job.status === "failed")
    return (
      <p role="alert" className="field-error">
        {`${label} 추가 실패 · ${job.message}`}
      </p>
    );
  if (job.status === "completed") return <SuccessBanner text={`${label} 추가를 마쳤습니다.`} />;
  return (
    <p role="status" className="muted">
      {`${label} 추가를 취소했습니다.`}
    </p>
  );
}
