// The one-line summary of an instance in the tool lists.
import { loaderLabel } from "../foundation/format";
import type { Instance } from "../foundation/types";

export const instanceLine = (i: Instance) =>
  `${String(i.version ?? "")} · ${loaderLabel(String(i.loader ?? ""))} · ${String(i.memory_mb ?? "")} MiB`;
