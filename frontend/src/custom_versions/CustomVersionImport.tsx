// "사용자 지정 버전 JSON 가져오기" in the instance form: the picked version file is reviewed by the
// back end, shown for consent, and the imported version is handed to the form.
import { CircleAlert, FileJson } from "lucide-react";
import { useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { VersionEntry } from "../foundation/types";

interface CustomVersionReview {
  id: string;
  label: string;
  base: string;
  source_name: string;
  libraries: number;
}

export interface CustomVersionImportProps {
  /** The form is busy. */
  blocked: boolean;
  onImported: (version: VersionEntry) => void;
}

export function CustomVersionImport({ blocked, onImported }: CustomVersionImportProps) {
  const [choosing, setChoosing] = useState(false);
  const [chooseError, setChooseError] = useState("");
  const [review, setReview] = useState<CustomVersionReview | null>(null);
  const [confirmed, setConfirmed] = useState(false);
  const [importing, setImporting] = useState(false);
  const [importError, setImportError] = useState("");

  const choose = async () => {
    setChoosing(true);
    setChooseError("");
    try {
      const found = await invokeCommand<CustomVersionReview | null>("choose_custom_version");
      if (found) {
        setConfirmed(false);
        setImportError("");
        setReview(found);
      }
    } catch (failure) {
      setChooseError(errorText(failure));
    } finally {
      setChoosing(false);
    }
  };

  const accept = async () => {
    if (!review) return;
    setImporting(true);
    setImportError("");
    try {
      const version = await invokeCommand<VersionEntry>("import_custom_version", { id: review.id, confirmed });
      onImported(version);
      setReview(null);
    } catch (failure) {
      setImportError(errorText(failure));
    } finally {
      setImporting(false);
    }
  };

  return (
    <div className="custom-version-import">
      <button type="button" className="secondary" disabled={!inDesktopShell || blocked || choosing} onClick={() => void choose()}>
        <FileJson size={16} aria-hidden="true" /> {choosing ? "버전 확인 중…" : "사용자 지정 버전 JSON 가져오기"}
      </button>
      {chooseError && (
        <p className="field-error" role="alert">
          {chooseError}
        </p>
      )}
      {review && (
        <ReviewDialog title="사용자 지정 버전 가져오기" onClose={() => setReview(null)} busy={importing}>
          <div role="group" tabIndex={-1} aria-label="가져올 버전">
            <dl className="about-list">
              <dt>버전 이름</dt>
              <dd>{review.label}</dd>
              <dt>기본 Minecraft</dt>
              <dd>{review.base}</dd>
              <dt>선택한 파일</dt>
              <dd>{review.source_name}</dd>
              <dt>추가 라이브러리</dt>
              <dd>{review.libraries}개</dd>
            </dl>
          </div>
          <p>
            가져온 버전은 선택한 실행 구성과 외부 코드를 사용할 수 있습니다. 신뢰하는 파일인지 확인하세요. 게임 파일은 나중에
            설치·실행할 때 받습니다.
          </p>
          {importError && (
            <div className="banner error" role="alert">
              <CircleAlert size={18} aria-hidden="true" />
              <span>{importError}</span>
            </div>
          )}
          <label className="check-field">
            <input type="checkbox" checked={confirmed} disabled={importing} onChange={(e) => setConfirmed(e.target.checked)} />
            파일의 출처와 실행 구성을 확인했으며 가져오기에 동의합니다.
          </label>
          <SurfaceActions>
            <button type="button" className="secondary" disabled={importing} onClick={() => setReview(null)}>
              취소
            </button>
            <button type="button" className="primary" disabled={!confirmed || importing || blocked} onClick={() => void accept()}>
              {importing ? "가져오는 중…" : "가져오기"}
            </button>
          </SurfaceActions>
        </ReviewDialog>
      )}
    </div>
  );
}
