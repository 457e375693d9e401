import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The shell serves dist/ from memory under its own scheme, so paths stay absolute
// and every bundle name carries its content hash.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2021",
    // Nothing is inlined as a data: URL; every file reaches the page through the asset table.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
