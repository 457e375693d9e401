import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { commandNames } from "./command-names";

// The shell serves dist/ from memory under its own scheme, so paths stay absolute
// and every bundle name carries its content hash.
export default defineConfig({
  plugins: [react(), commandNames(process.env.VARUNO_COMMAND_LIST)],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2021",
    // Nothing is inlined as a data: URL; every file reaches the page through the asset table.
    assetsInlineLimit: 0,
    // The 3-D skin preview is its own chunk, fetched only when a preview is first shown.
    chunkSizeWarningLimit: 600,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "command-names.test.ts"],
    setupFiles: ["src/test/setup.ts"],
  },
});
