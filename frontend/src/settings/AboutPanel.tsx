// The settings tab 정보: version, licence documents and, per build, the update section or the
// Linux note.
import { FileText } from "lucide-react";
import { useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { LauncherUpdateSection } from "./LauncherUpdate";

export const licenseName = "Varuno 사용 허가서";

const licenseButtons = [
  { kind: "project", label: "라이선스 문서 열기" },
  { kind: "third-party", label: "서드파티 고지 열기" },
  { kind: "legacy", label: "종전 MIT 고지 열기" },
] as const;

export function LicenseNoticeSection() {
  const [opening, setOpening] = useState(false);
  const [failure, setFailure] = useState("");
  // Set before the call, so a second click in the same frame finds it.
  const inFlight = useRef(false);
  const open = async (kind: string) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setOpening(true);
    setFailure("");
    try {
      await invokeCommand("open_license_notice", { kind });
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      inFlight.current = false;
      setOpening(false);
    }
  };
  return (
    <section className="license-notices" aria-label="라이선스 고지">
      <p className="settings-help">
        Varuno는 {licenseName}에 따라 누구나 무상으로 사용·복제·수정·배포할 수 있으며, 배포할 때에는 허가서 전문과 권리자
        표시를 함께 제공해야 합니다. 포함된 구성 요소는 각자의 라이선스를 따릅니다.
      </p>
      <div className="storage-actions">
        {licenseButtons.map(({ kind, label }) => (
          <button
            key={kind}
            type="button"
            className="secondary"
            disabled={opening || !inDesktopShell}
            onClick={() => void open(kind)}
          >
            <FileText size={16} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <p className="settings-help">
        앱에 포함된 원문을 로컬 텍스트 파일로 열며 인터넷 연결이 필요하지 않습니다. 기존 사용자 파일은 덮어쓰지 않습니다.
      </p>
      {failure && (
        <p className="field-error" role="alert">
          {failure} 문서 열기 버튼으로 다시 시도할 수 있습니다.
        </p>
      )}
    </section>
  );
}

export interface AboutPanelProps {
  autoCheckUpdates: boolean;
  blocked: boolean;
  onAutomaticChange: (on: boolean) => void;
}

export function AboutPanel({ autoCheckUpdates, blocked, onAutomaticChange }: AboutPanelProps) {
  return (
    <div className="about-panel">
      <h2>Varuno</h2>
      <p>Minecraft Java Edition의 실행 환경을 한곳에서 관리합니다.</p>
      <dl className="about-list">
        <dt>버전</dt>
        <dd>0.3.0</dd>
        <dt>라이선스</dt>
        <dd>{licenseName}</dd>
      </dl>
      <LicenseNoticeSection />
      {isLinuxBuild ? (
        <section className="linux-note">
          <h3 id="launcher-update-title">Linux · x86-64</h3>
          <p>새 버전은 Linux용 파일로 직접 업데이트하세요. Windows 자동 업데이트와 로컬 AI 엔진은 이 빌드에 포함되지 않습니다.</p>
        </section>
      ) : (
        <LauncherUpdateSection automatic={autoCheckUpdates} blocked={blocked} onAutomaticChange={onAutomaticChange} />
      )}
      <p className="muted">Mojang 또는 Microsoft의 공식 제품이 아닙니다. Minecraft는 해당 소유자의 상표입니다.</p>
    </div>
  );
}
