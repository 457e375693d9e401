// A jump target of the settings search or the quick actions: it lands once the library is
// loaded and the view is drawn, bringing its element to the middle.
import { useEffect, useState } from "react";

/** Returns the setter of the element to land on; `ready` says the view it lies in is drawn. */
export function useJumpTarget(ready: boolean): (target: string | null) => void {
  const [jumpTarget, setJumpTarget] = useState<string | null>(null);
  useEffect(() => {
    if (jumpTarget === null || !ready) return;
    const frame = requestAnimationFrame(() => {
      setJumpTarget(null);
      if (document.querySelector("dialog[open]")) return;
      const content = document.getElementById("content");
      const element = content?.querySelector<HTMLElement>(`[data-jump="${CSS.escape(jumpTarget)}"]`);
      if (element) {
        element.scrollIntoView({ block: "center" });
        element.focus({ preventScroll: true });
      } else content?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [jumpTarget, ready]);
  return setJumpTarget;
}
