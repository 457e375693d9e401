// The text settings a pack carries, as the compare dialog, the import dialog and the plan
// review show them.
import { formatBytes } from "../foundation/format";
import { settingsLabel, type PackSettingsFile } from "./packRecords";

export function PackSettingsFiles({ files }: { files?: readonly PackSettingsFile[] | null }) {
  if (!files || files.length === 0) return null;
  return (
    <section className="pack-settings" aria-label="팩 설정 파일">
      <h4>{`설정 파일 ${files.length}개`}</h4>
      <p className="muted">
        config/의 텍스트 설정과 options.txt를 함께 적용합니다. 교체 전 현재 환경을 보호 백업합니다. options.txt는 게임 설정·키 배치를 바꿀 수
        있습니다. 팩에서 빠진 기존 설정은 삭제하지 않습니다.
      </p>
      <ul className="pack-lines plain-list tight">
        {files.map((file) => (
          <li key={file.path}>
            <strong>{settingsLabel(file.status)}</strong>
            {` · ${file.path} · ${formatBytes(file.bytes)}`}
          </li>
        ))}
      </ul>
    </section>
  );
}
