// The settings tab 게임 실행: what the launcher does when a game starts and ends, and the
// defaults of new instances. Every choice is saved at once.
import type { Preferences } from "../foundation/types";

const launchChoices = [
  { value: "keep", label: "그대로 표시" },
  { value: "minimize", label: "작업 표시줄로 최소화" },
] as const;

export const memoryChoices = [1024, 2048, 3072, 4096, 6144, 8192, 12288, 16384] as const;
export const resolutionChoices = ["854x480", "1280x720", "1600x900", "1920x1080", "2560x1440"] as const;

export interface LaunchSettingsProps {
  preferences: Preferences;
  savePreferences: (next: Preferences) => void;
}

export function LaunchSettings({ preferences: p, savePreferences }: LaunchSettingsProps) {
  const save = (change: Partial<Preferences>) => savePreferences({ ...p, ...change });
  const size = `${p.default_width}x${p.default_height}`;
  // A stored value the list lacks stays stored; the selection shows its first option meanwhile.
  const launch = launchChoices.some((c) => c.value === p.launch_behavior) ? p.launch_behavior : launchChoices[0].value;
  const memory = memoryChoices.includes(p.default_memory_mb as (typeof memoryChoices)[number])
    ? p.default_memory_mb
    : memoryChoices[0];
  const resolution = resolutionChoices.includes(size as (typeof resolutionChoices)[number]) ? size : resolutionChoices[0];
  return (
    <div className="launch-settings">
      <h2>게임 실행</h2>
      <label className="field" data-setting="launch">
        <span className="field-label">게임을 실행했을 때 런처</span>
        <select value={launch} onChange={(event) => save({ launch_behavior: event.target.value })}>
          {launchChoices.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      <label className="check-field" data-setting="restore">
        <input
          type="checkbox"
          checked={p.restore_on_exit}
          onChange={(event) => save({ restore_on_exit: event.target.checked })}
        />
        게임 종료 후 런처 다시 표시
      </label>

      <h3>새 인스턴스 기본값</h3>
      <label className="field" data-setting="memory">
        <span className="field-label">기본 메모리</span>
        <select value={memory} onChange={(event) => save({ default_memory_mb: Number(event.target.value) })}>
          {memoryChoices.map((mb) => (
            <option key={mb} value={mb}>
              {mb / 1024} GiB
            </option>
          ))}
        </select>
      </label>
      <label className="field" data-setting="resolution">
        <span className="field-label">기본 게임 창 크기</span>
        <select
          value={resolution}
          onChange={(event) => {
            const [width, height] = event.target.value.split("x").map(Number);
            save({ default_width: width, default_height: height });
          }}
        >
          {resolutionChoices.map((r) => (
            <option key={r} value={r}>
              {r}
            </option>
          ))}
        </select>
      </label>
      <p className="settings-help">
        인스턴스별로 메모리·화면·런처 동작을 따로 설정할 수 있습니다. 이미 만든 인스턴스는 변경하지 않습니다.
      </p>
    </div>
  );
}
