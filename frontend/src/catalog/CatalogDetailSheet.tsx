// The detail of one catalog project for one target instance: its releases registered for the
// target's game and loader, the authors' description and gallery, and the hand-over of the
// chosen release to the screen's install, plan or compare step.
import { ExternalLink, Star } from "lucide-react";
import { useEffect, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatBytes, loaderLabel } from "../foundation/format";
import type { InstanceRecord } from "../foundation/types";

export type CatalogKind = "mod" | "modpack" | "resourcepacks" | "shaderpacks";

export interface DetailVersion {
  id: string;
  number: string;
  channel: string;
  published: string;
  file_name?: string | null;
  bytes?: number | null;
  loaders: string[];
  game_versions: string[];
  changelog?: string | null;
  dependencies: string[];
}

export interface ProjectDetail {
  title: string;
  minecraft: string;
  loader?: string | null;
  license: string;
  body: string;
  gallery: { url: string; title?: string | null }[];
  versions: DetailVersion[];
}

const channelLabels: Record<string, string> = { release: "정식", beta: "베타", alpha: "알파" };

export function isResourceKind(kind: CatalogKind): boolean {
  return kind === "resourcepacks" || kind === "shaderpacks";
}

/** The release to start with: the one the link names, when exactly one fits, else the first stable. */
export function preselectRelease(versions: readonly DetailVersion[], hint?: string): string {
  const usable = versions.filter((v) => v.file_name);
  if (hint) {
    const matches = usable.filter((v) => v.id === hint || v.number === hint);
    return matches.length === 1 ? matches[0].id : "";
  }
  return usable.find((v) => v.channel === "release")?.id ?? "";
}

export function sharesEnvironment(instance: InstanceRecord): boolean {
  const environment = instance.environment;
  return !!environment && (environment.mode !== "isolated" || (environment.shares?.length ?? 0) > 0);
}

export interface CatalogDetailSheetProps {
  instance: InstanceRecord;
  instances?: InstanceRecord[];
  kind: CatalogKind;
  projectId: string;
  title: string;
  versionHint?: string;
  disabled?: boolean;
  planning?: boolean;
  planError?: string;
  onViewed?: (item: { project_id: string; title: string }) => void;
  favorite?: { saved: boolean; toggle: () => void };
  onReview: (versionId: string, target: InstanceRecord) => void;
  onClose: () => void;
}

export function CatalogDetailSheet(props: CatalogDetailSheetProps) {
  const { kind, projectId, versionHint, planning = false } = props;
  const resource = isResourceKind(kind);
  const targets = resource
    ? props.instances?.some((i) => i.id === props.instance.id)
      ? props.instances
      : [props.instance, ...(props.instances ?? [])]
    : [props.instance];
  const [targetId, setTargetId] = useState(props.instance.id);
  const target = targets.find((i) => i.id === targetId) ?? props.instance;
  const [detail, setDetail] = useState<{ key: string; value: ProjectDetail } | null>(null);
  const [chosen, setChosen] = useState("");
  const [error, setError] = useState("");
  const [pageError, setPageError] = useState("");
  const [retry, setRetry] = useState(0);
  const detailKey = JSON.stringify([target.id, target.version, target.loader]);

  useEffect(() => {
    setDetail(null);
    setChosen("");
    setError("");
    const requestId = crypto.randomUUID();
    let waiting = true;
    const args = { id: target.id, kind, projectId, requestId };
    (resource ? invokeCommand<ProjectDetail>("resource_detail", args) : invokeCommand<ProjectDetail>("mod_catalog_detail", args)).then(
      (answer) => {
        if (!waiting) return;
        waiting = false;
        if (answer.minecraft !== target.version || (!resource && (answer.loader ?? "") !== target.loader)) {
          setError("선택한 인스턴스의 Minecraft 버전 또는 로더가 바뀌었습니다. 상세 정보를 다시 열어 주세요.");
          return;
        }
        setDetail({ key: detailKey, value: answer });
        props.onViewed?.({ project_id: projectId, title: answer.title });
        setChosen(preselectRelease(answer.versions, versionHint));
      },
      (failure) => {
        if (!waiting) return;
        waiting = false;
        setError(errorText(failure));
      },
    );
    return () => {
      if (!waiting) return;
      waiting = false;
      invokeCommand("cancel_catalog_search", { requestId }).catch(() => undefined);
    };
  }, [detailKey, kind, projectId, versionHint, retry]);

  const shown = detail?.key === detailKey ? detail.value : null;
  const versions = shown?.versions ?? [];
  const usable = versions.filter((v) => v.file_name);
  const release = versions.find((v) => v.id === chosen);
  const shared = resource && sharesEnvironment(target);
  const pointer =
    resource && targets.length > 1
      ? "위에서 다른 설치 대상을 선택하면 해당 목록을 다시 확인할 수 있습니다."
      : "Modrinth 공식 페이지에서 다른 환경용 배포본을 확인할 수 있습니다.";
  const shaderNote = kind === "shaderpacks" ? " 셰이더 로더가 설치되어 있는지는 별도로 확인해 주세요." : "";
  let releaseLine: string;
  if (versions.length === 0) {
    releaseLine =
      (resource
        ? `이 대상(Minecraft ${target.version})에서 확인된 배포본이 없습니다. `
        : `이 대상(Minecraft ${target.version} · ${loaderLabel(target.loader)})에서 확인된 배포본이 없습니다. `) + pointer;
  } else if (usable.length === 0) releaseLine = "배포본은 있지만 런처에서 사용할 수 있는 파일이 없습니다. " + pointer;
  else if (!release && !usable.some((v) => v.channel === "release"))
    releaseLine = "설치 가능한 정식판이 없습니다. 시험판을 사용하려면 목록에서 베타 또는 알파 배포본을 직접 선택하세요.";
  else releaseLine = "제작자가 이 환경용으로 등록한 배포본입니다. 실제 게임 내 동작은 확인하지 않았습니다.";
  const title = shown?.title ?? props.title;

  return (
    <ReviewDialog title={title} onClose={props.onClose} busy={planning}>
      <div className="catalog-detail" role="group" tabIndex={-1} aria-label={title}>
        {props.favorite && (
          <button
            type="button"
            className="secondary"
            aria-pressed={props.favorite.saved}
            aria-label={`${title} 즐겨찾기`}
            onClick={props.favorite.toggle}
          >
            <Star size={16} aria-hidden="true" fill={props.favorite.saved ? "currentColor" : "none"} />
            {props.favorite.saved ? "즐겨찾기 해제" : "즐겨찾기"}
          </button>
        )}
        {resource ? (
          <label>
            설치 대상 인스턴스
            <select
              value={target.id}
              disabled={planning || targets.length < 2}
              onChange={(event) => {
                setTargetId(event.target.value);
                setDetail(null);
                setChosen("");
                setError("");
              }}
            >
              {targets.map((i) => (
                <option key={i.id} value={i.id}>
                  {`${i.name} · Minecraft ${i.version}`}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <p className="muted">{`대상: ${target.name} · Minecraft ${target.version} · ${loaderLabel(target.loader)}`}</p>
        )}
        {shared && (
          <p className="field-error">이 환경은 통합 또는 공유 폴더를 사용합니다. 설치하려면 독립 인스턴스를 선택해 주세요.</p>
        )}
        {!shown && !error && <p className="muted">Modrinth에서 상세 정보와 배포본을 불러오는 중…</p>}
        {error && (
          <p role="alert" className="field-error">
            {error}{" "}
            <button type="button" className="secondary" onClick={() => setRetry((n) => n + 1)}>
              상세 다시 시도
            </button>
          </p>
        )}
        {shown && (
          <>
            {versionHint && !release && usable.length > 0 && (
              <p className="muted">링크에 지정된 배포본을 이 인스턴스에서 하나로 확인할 수 없습니다. 호환 목록에서 직접 선택하세요.</p>
            )}
            <label>
              {kind === "modpack" ? "비교할 팩 버전" : `설치 버전 · Minecraft ${target.version}`}
              <select value={chosen} disabled={planning || usable.length === 0} onChange={(event) => setChosen(event.target.value)}>
                <option value="">배포본 선택</option>
                {versions.map((v) => (
                  <option key={v.id} value={v.id} disabled={!v.file_name}>
                    {`${v.number} · ${channelLabels[v.channel] ?? v.channel} · ${v.published.slice(0, 10)}` +
                      (v.file_name ? "" : " · 지원 배포 파일 없음")}
                  </option>
                ))}
              </select>
            </label>
            <p className="muted">{releaseLine + shaderNote}</p>
            {release && <ReleaseFacts kind={kind} release={release} />}
            <p>라이선스: {shown.license || "제작자 등록 정보 없음"}</p>
            <h3>제작자 설명</h3>
            <p className="catalog-body">{shown.body || "제작자가 상세 설명을 등록하지 않았습니다."}</p>
            {shown.gallery.length > 0 && (
              <details>
                <summary>제작자 스크린샷 ({shown.gallery.length})</summary>
                {shown.gallery.map((image) => (
                  <figure key={image.url}>
                    <img src={image.url} alt={image.title || "제작자 제공 스크린샷"} loading="lazy" decoding="async" referrerPolicy="no-referrer" />
                    {image.title && <figcaption>{image.title}</figcaption>}
                  </figure>
                ))}
              </details>
            )}
          </>
        )}
        {(props.planError || pageError) && (
          <p role="alert" className="field-error">
            {props.planError || pageError}
          </p>
        )}
      </div>
      <SurfaceActions>
        <button
          type="button"
          className="secondary"
          onClick={() => {
            setPageError("");
            invokeCommand("open_resource_project", { kind, projectId }).catch((failure) => setPageError(errorText(failure)));
          }}
        >
          <ExternalLink size={16} aria-hidden="true" /> Modrinth 공식 페이지
        </button>
        <button
          type="button"
          className="primary"
          disabled={props.disabled || shared || !release?.file_name || planning}
          onClick={() => release && props.onReview(release.id, target)}
        >
          {planning ? "배포본 확인 중…" : kind === "modpack" ? "팩 다운로드·검증 후 비교 준비" : "선택한 버전 설치 검토"}
        </button>
      </SurfaceActions>
    </ReviewDialog>
  );
}

function ReleaseFacts({ kind, release }: { kind: CatalogKind; release: DetailVersion }) {
  const dependencyNote =
    kind === "modpack"
      ? "팩에 포함된 모드와 설정은 비교 준비에서 별도로 확인합니다."
      : isResourceKind(kind)
        ? "의존 파일은 자동으로 설치하지 않습니다."
        : "필수 의존성의 실제 파일은 설치 검토에서 확인합니다.";
  return (
    <div className="release-facts">
      <p>
        {release.file_name} · {formatBytes(release.bytes ?? 0)}
      </p>
      <p>지원 로더: {release.loaders.length > 0 ? release.loaders.map(loaderLabel).join(", ") : "제작자 등록 정보 없음"}</p>
      <p>지원 Minecraft: {release.game_versions.join(", ")}</p>
      {release.channel !== "release" && <p className="muted">정식 출시 전 배포본입니다.</p>}
      <details>
        <summary>{kind === "modpack" ? "버전 변경 내용" : "이 버전의 변경 기록"}</summary>
        <pre className="log-output">{release.changelog || "등록된 변경 기록이 없습니다."}</pre>
      </details>
      <details>
        <summary>등록된 의존성 ({release.dependencies.length})</summary>
        {kind === "modpack" ? (
          <p className="muted">{dependencyNote}</p>
        ) : release.dependencies.length > 0 ? (
          <>
            <p className="muted">{dependencyNote}</p>
            <ul>
              {release.dependencies.map((d) => (
                <li key={d}>{d}</li>
              ))}
            </ul>
          </>
        ) : (
          <p className="muted">등록된 의존성이 없습니다.</p>
        )}
      </details>
    </div>
  );
}
