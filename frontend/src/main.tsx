import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { applyAppearance, readStoredAppearance } from "./foundation/appearance";
import { dropMissingFonts } from "./foundation/fonts";
import { installFormChecks } from "./foundation/formChecks";
import { NavigationGuard } from "./foundation/guard";
import { startFirstSnapshot } from "./foundation/root";
import LauncherApp from "./shell/LauncherApp";
import "./styles.css";

// The library is asked for first: its answer is on the way while the frame is drawn.
startFirstSnapshot();

// The colours are known before anything is drawn.
applyAppearance(readStoredAppearance());

// The first layout looks up only the fonts there are.
dropMissingFonts();

// The page takes no dropped files: a file dropped on the window neither opens nor uploads.
for (const type of ["dragover", "drop"] as const) {
  document.addEventListener(type, (event) => event.preventDefault());
}

// The browser checks the forms; its messages are ours.
installFormChecks();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <NavigationGuard>
      <LauncherApp />
    </NavigationGuard>
  </StrictMode>,
);
