// The 브이조합 tab: the finder arrives in a chunk of its own the first time the tab is shown.
import { Suspense } from "react";
import { lazyView } from "../foundation/lazyScreen";
import type { CommonVersionFinderProps } from "./Combinations";

const Finder = lazyView(() => import("./Combinations").then((m) => m.CommonVersionFinder));

export function CombinationsTab(props: CommonVersionFinderProps) {
  return (
    <Suspense
      fallback={
        <p role="status" className="muted">
          브이조합 준비 중…
        </p>
      }
    >
      <Finder {...props} />
    </Suspense>
  );
}
