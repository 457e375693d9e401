// The environment scan both the helper panel and the chat popup run: its answer read, or the
// sentence of what failed. A failed call leaves the last scan in place, so it gives no scan.
import { errorText, invokeCommand } from "../foundation/bridge";
import { readScan, type AiScan } from "./aiHelper";

export interface ScanOutcome {
  /** The scan read; null when its answer could not be read; absent when the call failed. */
  scan?: AiScan | null;
  error: string;
}

export async function scanEnvironment(unreadable: string): Promise<ScanOutcome> {
  try {
    const scan = readScan(await invokeCommand("ai_scan"));
    return { scan, error: scan ? "" : unreadable };
  } catch (failure) {
    return { error: errorText(failure) };
  }
}
