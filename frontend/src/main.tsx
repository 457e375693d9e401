// The page's entry: the shared style sheets first, the appearance and form checks set before
// the first render, then the launcher drawn once the first snapshot has settled or briefly waited for.
import "./firstRead";
// What every screen shares comes first; each area's rules follow with its components.
import "./foundation/tokens.css";
import "./foundation/controls.css";
import "./foundation/layout.css";
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { applyAppearance, readStoredAppearance } from "./foundation/appearance";
import { dropMissingFonts } from "./foundation/fonts";
import { installFormChecks } from "./foundation/formChecks";
import { NavigationGuard } from "./foundation/guard";
import { firstSnapshotSettled } from "./foundation/root";
import LauncherApp from "./shell/LauncherApp";

// How long the first render waits for the library's answer; drawing the loading state first
// and the library after it costs more than that.
const firstSnapshotWaitMs = 50;

// The colours are known before anything is drawn.
applyAppearance(readStoredAppearance());

// The first layout looks up only the fonts there are, and the page's own faces only if it draws their characters.
dropMissingFonts();

// The page takes no dropped files: a file dropped on the window neither opens nor uploads.
for (const type of ["dragover", "drop"] as const) {
  document.addEventListener(type, (event) => event.preventDefault());
}

// The browser checks the forms; its messages are ours.
installFormChecks();

// A library answered within a moment is drawn in the first frame, with no loading state before it.
// The first render is not left to the scheduler: its task would come after an empty frame is painted.
void firstSnapshotSettled(firstSnapshotWaitMs).then(() => {
  const root = createRoot(document.getElementById("root")!);
  flushSync(() =>
    root.render(
      <StrictMode>
        <NavigationGuard>
          <LauncherApp />
        </NavigationGuard>
      </StrictMode>,
    ),
  );
});
