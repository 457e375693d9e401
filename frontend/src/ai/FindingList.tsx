// The diagnosis findings an AI answer rests on, each folded under its title.
import type { AiFinding } from "./aiHelper";

export function FindingList({ findings, prefix }: { findings: AiFinding[]; prefix: string }) {
  return (
    <>
      {findings.map((f) => (
        <details key={f.id + f.title} className="ai-finding">
          <summary>
            {prefix}
            {f.title}
          </summary>
          <p>{f.observed}</p>
          <p>가능한 원인: {f.possible_cause}</p>
          <ul>
            {f.steps.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ul>
        </details>
      ))}
    </>
  );
}
