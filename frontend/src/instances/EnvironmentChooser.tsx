// Where a new instance keeps its data (its own folder, the official folder, another instance's) and its summary.
import { FolderTree, HardDrive, Users } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { defaultEnvironment, environmentReady, sharedFolderLabels } from "./editor";
import { environmentModeLabels, type Environment, type InstanceRecord } from "./library";
import { loaderLabel } from "../foundation/format";

export interface EnvironmentChooserProps {
  value: Environment;
  onChange: (value: Environment) => void;
  instances: InstanceRecord[];
  officialDir: string;
  onReady: (ready: boolean) => void;
}

const modeCards: readonly { mode: string; icon: ReactNode; text: string }[] = [
  { mode: "isolated", icon: <HardDrive size={22} aria-hidden="true" />, text: "이 인스턴스만의 폴더에 월드와 모드를 보관합니다." },
  { mode: "integrated", icon: <FolderTree size={22} aria-hidden="true" />, text: "기존 공식 런처의 .minecraft 폴더를 함께 사용합니다." },
  { mode: "shared", icon: <Users size={22} aria-hidden="true" />, text: "이미 만든 인스턴스의 게임 폴더 전체를 함께 사용합니다." },
];

function SourceOptions({ instances }: { instances: InstanceRecord[] }) {
  return (
    <>
      <option value="">원본 인스턴스를 선택하세요</option>
      {instances.map((i) => (
        <option key={i.id} value={i.id}>
          {i.name} · {i.version} · {loaderLabel(i.loader)}
        </option>
      ))}
    </>
  );
}

export function EnvironmentChooser({ value, onChange, instances, officialDir, onReady }: EnvironmentChooserProps) {
  const [partial, setPartial] = useState(value.mode === "isolated" && value.shares.length > 0);
  const [partialSource, setPartialSource] = useState(value.shares[0]?.source_instance_id ?? "");
  const none = instances.length === 0;
  useEffect(() => {
    onReady(environmentReady(value, partial));
  }, [value, partial, onReady]);

  const consent = value.mode !== "isolated" || partial;
  return (
    <section className="environment-chooser" aria-label="게임 데이터 환경 선택">
      <p>월드·모드·설정을 어디에 보관할지 먼저 선택하세요.</p>
      <div className="environment-modes" role="radiogroup" aria-label="environment-mode">
        {modeCards.map((card) => (
          <label key={card.mode} className={value.mode === card.mode ? "environment-card chosen" : "environment-card"}>
            <input
              type="radio"
              name="environment-mode"
              checked={value.mode === card.mode}
              disabled={card.mode === "shared" && none}
              onChange={() => {
                setPartial(false);
                setPartialSource("");
                onChange({ ...defaultEnvironment(), mode: card.mode });
              }}
            />
            {card.icon}
            <strong>{environmentModeLabels[card.mode]}</strong>
            <span className="muted">{card.text}</span>
          </label>
        ))}
      </div>
      {value.mode === "integrated" && (
        <div className="environment-detail">
          <h3>함께 사용할 공식 Minecraft 폴더</h3>
          <code className="path-box">{officialDir || "%APPDATA%\\.minecraft"}</code>
          <p className="muted">공식 런처와 월드·모드·게임 설정을 같이 사용합니다. 기존 데이터는 그 위치에 남아 있습니다.</p>
        </div>
      )}
      {value.mode === "shared" && (
        <label className="field environment-detail">
          <span className="field-label">전체 환경을 공유할 원본 인스턴스</span>
          <select
            value={value.source_instance_id ?? ""}
            onChange={(e) => onChange({ ...value, source_instance_id: e.target.value || null, acknowledged: false })}
          >
            <SourceOptions instances={instances} />
          </select>
        </label>
      )}
      {value.mode === "isolated" && (
        <div className="environment-detail">
          <label className="check-field">
            <input
              type="checkbox"
              checked={partial}
              disabled={none}
              onChange={(e) => {
                setPartial(e.target.checked);
                setPartialSource("");
                onChange({ ...value, shares: [], acknowledged: false });
              }}
            />
            다른 인스턴스와 일부 폴더 공유
          </label>
          {none && <p className="muted">공유할 인스턴스를 먼저 만들어 주세요.</p>}
          {partial && (
            <>
              <label className="field">
                <span className="field-label">폴더를 공유할 원본 인스턴스</span>
                <select
                  value={partialSource}
                  onChange={(e) => {
                    const source = e.target.value;
                    setPartialSource(source);
                    onChange({ ...value, shares: value.shares.map((s) => ({ ...s, source_instance_id: source })), acknowledged: false });
                  }}
                >
                  <SourceOptions instances={instances} />
                </select>
              </label>
              <fieldset className="shared-folders">
                <legend>함께 사용할 폴더</legend>
                {sharedFolderLabels.map(({ folder, label }) => (
                  <label key={folder} className="check-field">
                    <input
                      type="checkbox"
                      disabled={partialSource === ""}
                      checked={value.shares.some((s) => s.folder === folder)}
                      onChange={(e) =>
                        onChange({
                          ...value,
                          shares: e.target.checked
                            ? [...value.shares, { folder, source_instance_id: partialSource }]
                            : value.shares.filter((s) => s.folder !== folder),
                          acknowledged: false,
                        })
                      }
                    />
                    {label}
                  </label>
                ))}
              </fieldset>
              <p className="muted">폴더별 공유는 원본 폴더로 연결합니다. 모드·모드 설정은 Minecraft 버전과 로더의 호환성을 확인하세요.</p>
            </>
          )}
        </div>
      )}
      {consent && (
        <div className="environment-consent">
          <p>함께 쓰는 데이터의 변경은 다른 게임에도 적용됩니다. 같은 월드를 동시에 열지 마세요. 이 인스턴스를 삭제해도 공유 원본 데이터는 보존됩니다.</p>
          <label className="check-field">
            <input type="checkbox" checked={value.acknowledged} onChange={(e) => onChange({ ...value, acknowledged: e.target.checked })} />
            통합·공유 환경의 데이터 사용 방식을 이해했습니다.
          </label>
        </div>
      )}
    </section>
  );
}

export function EnvironmentSummary({ value, folder, instances }: { value: Environment; folder: string; instances: InstanceRecord[] }) {
  const nameOf = (id: string) => instances.find((i) => i.id === id)?.name;
  return (
    <section className="environment-summary">
      <h3>{environmentModeLabels[value.mode] ?? environmentModeLabels.isolated}</h3>
      <code className="path-box">{folder || "인스턴스를 만들면 게임 폴더가 준비됩니다."}</code>
      {value.source_instance_id && <p>공유 원본: {nameOf(value.source_instance_id) ?? value.source_instance_id}</p>}
      {value.shares.length > 0 && (
        <ul>
          {value.shares.map((s) => (
            <li key={s.folder}>
              {sharedFolderLabels.find((f) => f.folder === s.folder)?.label ?? s.folder} · {nameOf(s.source_instance_id) ?? "공유 원본"}
            </li>
          ))}
        </ul>
      )}
      <p className="muted">
        환경과 공유 연결은 생성할 때 선택합니다. 다른 환경이 필요하면 새 인스턴스를 만들어 기존 데이터를 보존할 수 있습니다.
      </p>
    </section>
  );
}
