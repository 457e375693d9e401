// The fixed banners, the error and notice banners and the busy line above every view.
import { CircleAlert, CircleCheck, Info, LoaderCircle, TriangleAlert, X } from "lucide-react";
import { UpdateResultNotice } from "../settings/releaseNotices";
import { inDesktopShell, isLinuxBuild } from "../foundation/bridge";
import { IconButton } from "../foundation/controls";

export const previewText = "화면 미리보기입니다. 인스턴스 저장과 게임 실행은 데스크톱 앱에서 사용할 수 있습니다.";
export const reloadedText = "화면이 예기치 않게 멈춰 다시 불러왔습니다. 진행 중인 작업과 게임은 그대로 이어집니다.";
const microsoftLoginLabel = "Microsoft 로그인 중";

export function noticeIsWarning(text: string): boolean {
  return text.startsWith("메모리 주의:");
}

function InfoBanner({ className, text }: { className: string; text: string }) {
  return (
    <div className={`banner info ${className}`} role="status">
      <Info size={18} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

export interface BannersProps {
  processRecoveryNotice?: string | null;
  jobHistoryNotice?: string | null;
  error: string;
  onDismissError: () => void;
  notice: string;
  busyLabel: string;
  /** The version the automatic release check found, while it is to be shown. */
  releaseVersion?: string | null;
  onOpenRelease?: () => void;
  onDismissRelease?: () => void;
  /** The shell loaded this page again after its web process died. */
  reloaded?: boolean;
  onDismissReloaded?: () => void;
}

export function Banners(props: BannersProps) {
  const { processRecoveryNotice, jobHistoryNotice, error, onDismissError, notice, busyLabel, releaseVersion } = props;
  const warning = noticeIsWarning(notice);
  return (
    <div className="banners">
      {!isLinuxBuild && <UpdateResultNotice />}
      {releaseVersion && (
        <div className="banner info launcher-update-banner" role="status">
          <Info size={18} aria-hidden="true" />
          <span>Varuno {releaseVersion} 새 버전 안내가 있습니다.</span>
          <button type="button" className="secondary" onClick={props.onOpenRelease}>
            업데이트 정보 보기
          </button>
          <IconButton label="업데이트 안내 닫기" onClick={props.onDismissRelease}>
            <X size={16} aria-hidden="true" />
          </IconButton>
        </div>
      )}
      {props.reloaded && (
        <div className="banner info page-reloaded-notice" role="status">
          <Info size={18} aria-hidden="true" />
          <span>{reloadedText}</span>
          <IconButton label="다시 불러옴 안내 닫기" onClick={props.onDismissReloaded}>
            <X size={16} aria-hidden="true" />
          </IconButton>
        </div>
      )}
      {processRecoveryNotice && <InfoBanner className="process-recovery-notice" text={processRecoveryNotice} />}
      {jobHistoryNotice && <InfoBanner className="job-history-notice" text={jobHistoryNotice} />}
      {!inDesktopShell && <InfoBanner className="preview-banner" text={previewText} />}
      {error && (
        <div className="banner error error-banner" role="alert">
          <CircleAlert size={18} aria-hidden="true" />
          <span>{error}</span>
          <IconButton label="오류 닫기" onClick={onDismissError}>
            <X size={16} aria-hidden="true" />
          </IconButton>
        </div>
      )}
      {notice && (
        <div className={`banner notice-banner ${warning ? "warning" : "success"}`} role="status">
          {warning ? <TriangleAlert size={18} aria-hidden="true" /> : <CircleCheck size={18} aria-hidden="true" />}
          <span>{notice}</span>
        </div>
      )}
      {busyLabel && (
        <div className="banner busy" role="status">
          <LoaderCircle size={18} className="spin" aria-hidden="true" />
          <span>
            {busyLabel}
            {busyLabel === microsoftLoginLabel && " · 시스템 브라우저에서 로그인해 주세요. 최대 5분 기다립니다."}
          </span>
        </div>
      )}
    </div>
  );
}
