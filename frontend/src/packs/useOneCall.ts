// One command at a time per panel: a second request while one runs is ignored, and an answer
// is used only while the panel is shown (and, when asked, only while it is still current).
import { useRef, useState } from "react";
import { errorText } from "../foundation/bridge";
import { useAlive } from "../foundation/useAlive";

export function useOneCall<W extends string = "call">(onError: (text: string) => void) {
  const alive = useAlive();
  const busy = useRef(false);
  const [working, setWorking] = useState<W | "">("");
  const attempt = async <T,>(work: W, call: () => Promise<T>, done: (answer: T) => void, current: () => boolean = () => true) => {
    if (busy.current) return;
    busy.current = true;
    setWorking(work);
    try {
      const answer = await call();
      if (alive.current && current()) done(answer);
    } catch (failure) {
      if (alive.current && current()) onError(errorText(failure));
    } finally {
      busy.current = false;
      if (alive.current) setWorking("");
    }
  };
  return { working, attempt, alive };
}
