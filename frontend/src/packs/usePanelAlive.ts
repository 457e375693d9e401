// Whether the panel is still shown: answers that arrive after it went away are dropped.
import { useEffect, useRef } from "react";

export function usePanelAlive() {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}
