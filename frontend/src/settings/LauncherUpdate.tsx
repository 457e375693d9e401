// The launcher's self-update screens: the release check of the tab 정보, preparing a signed
// package and applying it; the start-up notice about the last update and the automatic check
// are the shell's (releaseNotices). The Linux build shows none of them.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import { formatBytes } from "../foundation/format";
import { useAlive, type ReleaseStatus } from "./releaseNotices";

export { noticePollMs, UpdateResultNotice, useAutomaticReleaseCheck, type ReleaseStatus } from "./releaseNotices";

export interface PackageStatus {
  phase?: "downloading" | "verifying" | "ready" | "cancelled" | "failed" | null;
  message?: string;
  done?: number;
  total?: number;
  version?: string;
  id?: string | null;
}

interface PackageReview {
  id: string;
  version: string;
  bytes: number;
  notes: string;
}

interface ApplyReview {
  package: string;
  attempt: string;
  current_version: string;
  version: string;
  backup_bytes: number;
  notes: string;
}

export const releaseStatusLabels: Record<ReleaseStatus["status"], string> = {
  available: "새 버전이 있습니다",
  up_to_date: "현재 공개된 최신 버전입니다",
  ahead: "현재 앱이 공개된 버전보다 새롭습니다",
  unavailable: "업데이트 정보를 확인할 수 없습니다",
};

export const packagePollMs = 500;

export function localTime(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString("ko-KR");
}

/** A review asked for by one button and confirmed behind a consent box; one request at a time. */
function useConsentReview<T>() {
  const [review, setReview] = useState<T | null>(null);
  const [consent, setConsent] = useState(false);
  const [reviewing, setReviewing] = useState(false);
  const [error, setError] = useState("");
  // Set before any call, so a second click in the same frame finds it.
  const inFlight = useRef(false);
  const alive = useAlive();
  const start = async (ask: () => Promise<T>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setError("");
    setReviewing(true);
    try {
      const answer = await ask();
      if (!alive.current) return;
      setReview(answer);
      setConsent(false);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      inFlight.current = false;
      if (alive.current) setReviewing(false);
    }
  };
  return { review, setReview, consent, setConsent, reviewing, error, setError, inFlight, alive, start };
}

export interface LauncherUpdateSectionProps {
  automatic: boolean;
  blocked: boolean;
  onAutomaticChange: (on: boolean) => void;
}

export function LauncherUpdateSection({ automatic, blocked, onAutomaticChange }: LauncherUpdateSectionProps) {
  const [includePreview, setIncludePreview] = useState(false);
  const [status, setStatus] = useState<ReleaseStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [opening, setOpening] = useState(false);
  const [checkError, setCheckError] = useState("");
  const [openError, setOpenError] = useState("");
  const generation = useRef(0);

  useEffect(() => {
    if (!inDesktopShell) return;
    const mine = ++generation.current;
    invokeCommand<ReleaseStatus | null>("launcher_update_status", { includePreview })
      .then((answer) => {
        if (mine === generation.current) setStatus(answer);
      })
      .catch(() => {});
    return () => {
      generation.current++;
    };
  }, [includePreview]);

  const check = async () => {
    const mine = ++generation.current;
    setCheckError("");
    setOpenError("");
    setStatus(null);
    setChecking(true);
    try {
      const answer = await invokeCommand<ReleaseStatus>("check_launcher_update", { includePreview });
      if (mine === generation.current) setStatus(answer);
    } catch (failure) {
      if (mine === generation.current) setCheckError(errorText(failure));
    } finally {
      if (mine === generation.current) setChecking(false);
    }
  };

  const openRelease = async () => {
    setOpenError("");
    setOpening(true);
    try {
      await invokeCommand("open_launcher_release", { includePreview });
    } catch (failure) {
      setOpenError(errorText(failure));
    } finally {
      setOpening(false);
    }
  };

  const available = !checking && !checkError && status?.status === "available";
  return (
    <section className="launcher-update" aria-labelledby="launcher-update-title">
      <h3 id="launcher-update-title">런처 업데이트</h3>
      <div className="storage-actions">
        <button type="button" className="secondary" disabled={!inDesktopShell || checking || opening} onClick={() => void check()}>
          <RefreshCw size={16} className={checking ? "spin" : undefined} aria-hidden="true" />
          {checking ? "확인 중…" : "업데이트 확인"}
        </button>
      </div>
      <p className="settings-help">버튼을 누르면 GitHub에 공개 버전 정보를 요청합니다. 게임·계정 정보는 보내지 않습니다.</p>
      <label className="check-field">
        <input
          type="checkbox"
          checked={includePreview}
          disabled={checking || opening}
          onChange={(event) => {
            generation.current++;
            setStatus(null);
            setCheckError("");
            setOpenError("");
            setChecking(false);
            setIncludePreview(event.target.checked);
          }}
        />
        개발 미리보기도 확인
      </label>
      <p className="settings-help">
        미리보기로 게시된 버전은 정식 확인에서 제외됩니다. 포함하려면 위 항목을 켠 뒤 업데이트 확인을 누르세요. 자동 확인은 정식
        버전만 확인합니다.
      </p>
      <label className="check-field">
        <input
          type="checkbox"
          checked={automatic}
          disabled={!inDesktopShell}
          onChange={(event) => onAutomaticChange(event.target.checked)}
        />
        앱을 시작할 때 업데이트 자동 확인
      </label>
      <p className="settings-help">
        처음에는 꺼져 있습니다. 켜면 지금과 다음 실행 시 GitHub에서 새 버전 안내만 확인하며, 다운로드·설치는 시작하지 않습니다.
      </p>
      <div className="update-status" aria-live="polite" aria-busy={checking}>
        {checking ? (
          <p>새 버전 정보를 확인하고 있습니다…</p>
        ) : checkError ? null : status ? (
          <>
            <p>
              <strong>{releaseStatusLabels[status.status]}</strong>
              {status.preview && <span className="pill">개발 미리보기</span>}
            </p>
            {status.status === "unavailable" ? (
              <p className="muted">배포가 아직 공개되지 않았거나 접근할 수 없습니다. 현재 앱이 최신인지는 확인되지 않았습니다.</p>
            ) : (
              <p>
                공개 버전 {status.version}
                {status.published_at && ` · ${localTime(status.published_at)} 게시`}
              </p>
            )}
            <p className="settings-help">최근 확인: {localTime(status.checked_at)} · 업데이트 확인 버튼은 GitHub에 다시 요청합니다.</p>
          </>
        ) : (
          <p className="muted">{inDesktopShell ? "새 버전이 있는지 확인할 수 있습니다." : "데스크톱 앱에서 업데이트를 확인할 수 있습니다."}</p>
        )}
      </div>
      {checkError && (
        <p className="field-error" role="alert">
          {checkError} 최신 버전 여부는 확인되지 않았습니다.
        </p>
      )}
      {available && status && (
        <>
          {status.notes !== "" && (
            <details>
              <summary>새 버전 변경 내용</summary>
              <p className="release-notes">{status.notes}</p>
            </details>
          )}
          <div className="storage-actions">
            <button type="button" className="secondary" disabled={opening} onClick={() => void openRelease()}>
              {opening ? "안내 여는 중…" : "릴리스 안내 열기"}
            </button>
          </div>
          {openError && (
            <p className="field-error" role="alert">
              {openError}
            </p>
          )}
          <p className="settings-help">이 버튼은 외부 브라우저에서 릴리스 안내만 엽니다.</p>
        </>
      )}
      <UpdatePackagePanel
        available={available}
        blocked={blocked}
        version={status?.version ?? ""}
        includePreview={includePreview}
        previewRelease={status?.preview ?? false}
      />
    </section>
  );
}

export interface UpdatePackagePanelProps {
  available: boolean;
  blocked: boolean;
  version: string;
  includePreview: boolean;
  previewRelease: boolean;
}

export function UpdatePackagePanel({ available, blocked, version, includePreview, previewRelease }: UpdatePackagePanelProps) {
  const [pkg, setPkg] = useState<PackageStatus | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const generation = useRef(0);
  const reviewButton = useRef<HTMLButtonElement>(null);
  const { review, setReview, consent, setConsent, reviewing, error, setError, inFlight, alive, start } =
    useConsentReview<PackageReview>();

  useEffect(() => {
    if (!inDesktopShell) return;
    const mine = generation.current;
    invokeCommand<PackageStatus | null>("launcher_package_status")
      .then((answer) => {
        if (alive.current && mine === generation.current) setPkg(answer);
      })
      .catch((failure) => {
        if (alive.current && mine === generation.current) setError(errorText(failure));
      });
  }, [alive]);

  const working = downloading || pkg?.phase === "downloading" || pkg?.phase === "verifying";

  useEffect(() => {
    if (!working) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    const poll = () => {
      timer = setTimeout(() => {
        invokeCommand<PackageStatus | null>("launcher_package_status")
          .then((answer) => {
            if (!stopped) setPkg(answer);
          })
          .catch(() => {})
          .finally(() => {
            if (!stopped) poll();
          });
      }, packagePollMs);
    };
    poll();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [working]);

  const startReview = () =>
    start(() => invokeCommand<PackageReview>("preview_launcher_package", { version, includePreview }));

  const closeReview = () => {
    setReview(null);
    requestAnimationFrame(() => reviewButton.current?.focus());
  };

  const download = async () => {
    if (inFlight.current || !review) return;
    inFlight.current = true;
    generation.current++;
    setError("");
    setCancelling(false);
    setDownloading(true);
    try {
      const answer = await invokeCommand<PackageStatus>("download_launcher_package", { id: review.id, confirmed: consent });
      if (!alive.current) return;
      setPkg(answer);
      closeReview();
    } catch (failure) {
      const after = await invokeCommand<PackageStatus | null>("launcher_package_status").catch(() => null);
      if (!alive.current) return;
      setPkg(after);
      if (after?.phase === "cancelled") closeReview();
      else setError(errorText(failure));
    } finally {
      inFlight.current = false;
      if (alive.current) {
        setDownloading(false);
        setCancelling(false);
      }
    }
  };

  const cancel = async () => {
    setCancelling(true);
    try {
      await invokeCommand("cancel_launcher_package");
    } catch (failure) {
      if (!alive.current) return;
      setError(errorText(failure));
      setCancelling(false);
    }
  };

  const phase = pkg?.phase ?? null;
  if (!available && !working && phase !== "ready" && phase !== "cancelled" && phase !== "failed" && !error) return null;

  const progress = working && (
    <div className="update-progress progress-box" role="status">
      <p>{cancelling ? "다운로드를 취소하고 있습니다…" : pkg?.message || "업데이트 파일을 준비하고 있습니다…"}</p>
      <progress
        className="meter"
        aria-label="업데이트 파일 다운로드"
        value={pkg?.done ?? 0}
        max={pkg?.total || review?.bytes || 1}
      />
      <p className="muted">
        {formatBytes(pkg?.done ?? 0)} / {formatBytes(pkg?.total || review?.bytes || 0)}
      </p>
      <button type="button" className="secondary" disabled={cancelling} onClick={() => void cancel()}>
        {cancelling ? "취소 중…" : "다운로드 취소"}
      </button>
    </div>
  );

  return (
    <section className="update-package" aria-label="업데이트 파일 준비">
      {available && (
        <button
          ref={reviewButton}
          type="button"
          className="primary"
          disabled={working || reviewing}
          onClick={() => void startReview()}
        >
          {reviewing ? "서명된 내용 확인 중…" : "업데이트 준비 내용 확인"}
        </button>
      )}
      {!review && progress}
      {!working && phase === "ready" && (
        <>
          <p role="status">{pkg?.version} 업데이트 파일의 서명과 해시를 확인했습니다. 아직 적용하지 않았습니다.</p>
          {pkg?.id && <UpdateApplyPanel id={pkg.id} blocked={blocked} />}
        </>
      )}
      {!working && phase === "cancelled" && <p role="status">{pkg?.message}</p>}
      {!review && error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      {!working && !error && phase === "failed" && (
        <p className="field-error" role="alert">
          {pkg?.message}
        </p>
      )}
      {review && (
        <ReviewDialog title="런처 업데이트 준비" onClose={closeReview} busy={working || reviewing}>
          <div role="group" tabIndex={-1} aria-label="서명으로 확인한 업데이트 내용">
            <p>
              <strong>Varuno {review.version}</strong> · {formatBytes(review.bytes)}
            </p>
            {previewRelease && (
              <p className="settings-help">개발 미리보기입니다. 기능과 설치·게임 호환성이 충분히 검증되지 않았을 수 있습니다.</p>
            )}
            <p className="settings-help">Varuno 업데이트 서명으로 출처와 버전을 확인했습니다. 변경 내용을 확인한 뒤 파일을 받을 수 있습니다.</p>
            <p className="release-notes">{review.notes || "별도 변경 내용이 없습니다."}</p>
            <p className="settings-help">지금은 파일을 받아 검사합니다. 현재 앱 교체는 별도로 동의해야 합니다.</p>
          </div>
          {progress}
          {error && (
            <p className="field-error" role="alert">
              {error}
            </p>
          )}
          <label className="check-field">
            <input
              type="checkbox"
              checked={consent}
              disabled={working || reviewing}
              onChange={(event) => setConsent(event.target.checked)}
            />
            확인한 업데이트 파일을 내려받고 검증하는 데 동의합니다
          </label>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={working || reviewing} onClick={closeReview}>
              닫기
            </button>
            <button type="button" className="secondary" disabled={working || reviewing} onClick={() => void startReview()}>
              내용 다시 확인
            </button>
            <button type="button" className="primary" disabled={!consent || working || reviewing} onClick={() => void download()}>
              {working ? "파일 준비 중…" : "파일 받기 및 검증"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </section>
  );
}

export function UpdateApplyPanel({ id, blocked }: { id: string; blocked: boolean }) {
  const [applying, setApplying] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const { review, setReview, consent, setConsent, reviewing, error, setError, inFlight, alive, start } =
    useConsentReview<ApplyReview>();

  const startReview = () => start(() => invokeCommand<ApplyReview>("preview_launcher_apply", { id }));

  const apply = async () => {
    if (inFlight.current || !review) return;
    inFlight.current = true;
    setError("");
    setApplying(true);
    try {
      await invokeCommand("apply_launcher_update", { package: review.package, attempt: review.attempt, confirmed: consent });
      // The back end closes the launcher to replace it; the panel stays applying until then.
    } catch (failure) {
      inFlight.current = false;
      if (!alive.current) return;
      setApplying(false);
      setError(errorText(failure));
    }
  };

  const close = () => {
    setReview(null);
    setConsent(false);
    setError("");
    requestAnimationFrame(() => button.current?.focus());
  };

  return (
    <div className="update-apply">
      <button
        ref={button}
        type="button"
        className="primary"
        disabled={blocked || reviewing || applying}
        onClick={() => void startReview()}
      >
        {reviewing && !review ? "보호 복사본 확인 중…" : "업데이트 적용 내용 확인"}
      </button>
      {blocked && <p className="settings-help">게임·서버·설치 작업이 모두 끝나면 업데이트를 적용할 수 있습니다.</p>}
      {!review && error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      {review && (
        <ReviewDialog title="Varuno 업데이트 적용" onClose={close} busy={reviewing || applying}>
          <div role="group" tabIndex={-1} aria-label="업데이트 적용과 복구 내용">
            <p>
              <strong>
                {review.current_version} → {review.version}
              </strong>
            </p>
            <p>
              실행 파일과 설정·인스턴스 목록의 보호 복사본을 확인했습니다. 보호 용량 {formatBytes(review.backup_bytes)}
            </p>
            <p>
              Varuno만 정상 종료한 뒤 새 버전으로 다시 엽니다. 새 앱의 화면과 설정을 불러오지 못하면 이전 실행 파일과 설정을
              복구합니다.
            </p>
            <p className="settings-help">Windows를 재시작하지 않습니다. 월드와 모드 파일은 그대로 유지됩니다.</p>
            {review.notes && <p className="release-notes">{review.notes}</p>}
          </div>
          {blocked && <p className="settings-help">실행·설치 작업이 끝난 뒤 다시 적용해 주세요.</p>}
          {error && (
            <p className="field-error" role="alert">
              {error}
            </p>
          )}
          {applying && <p role="status">Varuno를 닫고 업데이트를 적용하고 있습니다…</p>}
          <label className="check-field">
            <input
              type="checkbox"
              checked={consent}
              disabled={reviewing || blocked || applying}
              onChange={(event) => setConsent(event.target.checked)}
            />
            보호 복사본을 확인했고 Varuno를 닫아 업데이트하는 데 동의합니다
          </label>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={applying} onClick={close}>
              닫기
            </button>
            <button type="button" className="secondary" disabled={reviewing || blocked || applying} onClick={() => void startReview()}>
              내용 다시 확인
            </button>
            <button
              type="button"
              className="primary"
              disabled={!consent || blocked || reviewing || applying}
              onClick={() => void apply()}
            >
              {reviewing || applying ? "적용 준비 중…" : "Varuno 닫고 업데이트"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}
