// A selection of instances, each shown with its game environment; a chosen id that is no
// longer among them shows as unchosen.
import type { Instance } from "../foundation/types";
import { instanceEnvironment } from "./social";

export function InstanceChoice({ label, instances, value, onChange }: { label: string; instances: Instance[]; value: string; onChange: (id: string) => void }) {
  return (
    <label className="field">
      <span>{label}</span>
      <select value={instances.some((i) => i.id === value) ? value : ""} onChange={(e) => onChange(e.target.value)}>
        <option value="">인스턴스 선택</option>
        {instances.map((i) => (
          <option key={i.id} value={i.id}>
            {i.name} · {instanceEnvironment(i)}
          </option>
        ))}
      </select>
    </label>
  );
}
