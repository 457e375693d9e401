// Number and label formatting shared by every screen.

const KiB = 1024;
const MiB = 1_048_576;
const GiB = 1_073_741_824;

export function formatBytes(n: number): string {
  if (n < KiB) return `${n} B`;
  if (n < MiB) return `${(n / KiB).toFixed(1)} KiB`;
  if (n < GiB) return `${(n / MiB).toFixed(1)} MiB`;
  return `${(n / GiB).toFixed(1)} GiB`;
}

/** A job's progress in the unit its total reads best in: "1.5 / 3.0 MiB", "12.0 / 48.0 KiB",
 * "155 / 155 B"; a small job in MiB would read as nothing done of nothing. */
export function formatProgressBytes(done: number, total: number): string {
  const [unit, size]: [string, number] = total >= MiB ? ["MiB", MiB] : total >= KiB ? ["KiB", KiB] : ["B", 1];
  const figure = (n: number) => (size === 1 ? String(n) : (n / size).toFixed(1));
  return `${figure(done)} / ${figure(total)} ${unit}`;
}

/** A measured transfer rate, in the unit it reads best in. */
export function formatRate(bytesPerSecond: number): string {
  return `${formatBytes(Math.round(bytesPerSecond))}/s`;
}

/** A job's byte figures after its percentage: progress and, where one was measured, the
 * average rate. */
export function jobByteFigures(job: { completed: number; total: number; bytes_per_second: number }): string {
  const progress = formatProgressBytes(job.completed, job.total);
  return job.bytes_per_second > 0 ? `${progress} · ${formatRate(job.bytes_per_second)} 평균` : progress;
}

export function percentOf(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((done / total) * 100)));
}

export function formatDuration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds - h * 3600) / 60);
  if (h > 0) return `${h.toLocaleString("en-US")}시간 ${m}분`;
  if (seconds < 60) return `${Math.floor(seconds)}초`;
  return `${m}분`;
}

const loaderLabels: Record<string, string> = {
  vanilla: "Vanilla",
  fabric: "Fabric",
  forge: "Forge",
  neoforge: "NeoForge",
  optifine: "OptiFine",
  quilt: "Quilt",
};

export function loaderLabel(id: string): string {
  return loaderLabels[id] ?? id;
}

const versionArt = new Set([
  "1.7", "1.8", "1.9", "1.10", "1.11", "1.12", "1.13", "1.14", "1.15", "1.16", "1.17", "1.18", "1.19",
  "1.20", "1.21", "26.1", "26.2", "26.3", "26.4",
]);

export function versionArtPath(versionId: string): string {
  const match = /^([1-9]\d*)\.(0|[1-9]\d*)(?:\.(?:0|[1-9]\d*))?$/.exec(versionId);
  const key = match ? `${match[1]}.${match[2]}` : "";
  return versionArt.has(key) ? `/version-art/${key}.svg` : "/version-art/default.svg";
}

/** The storage screens' size: two decimals for GiB, one for MiB and KiB. */
export function formatStorageBytes(n: number): string {
  if (n >= GiB) return `${(n / GiB).toFixed(2)} GiB`;
  if (n >= MiB) return `${(n / MiB).toFixed(1)} MiB`;
  if (n >= KiB) return `${(n / KiB).toFixed(1)} KiB`;
  return `${n} B`;
}
