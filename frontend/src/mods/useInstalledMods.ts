// The instance's installed mods as the sheet's tabs read them: the list, its icons and whether
// the folder is shared. A newer load makes an older answer moot.
import { useCallback, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import type { InstalledMod } from "./modPlans";

export function useInstalledMods(id: string, onLoad: () => void) {
  const [installed, setInstalled] = useState<InstalledMod[]>([]);
  const [icons, setIcons] = useState<Record<string, string>>({});
  const [listLoading, setListLoading] = useState(true);
  const [listError, setListError] = useState("");
  const [shared, setShared] = useState(false);
  const generation = useRef(0);
  const onLoadRef = useRef(onLoad);
  onLoadRef.current = onLoad;

  const loadList = useCallback(async () => {
    const mine = ++generation.current;
    setListLoading(true);
    setListError("");
    onLoadRef.current();
    try {
      const [list, isShared] = await Promise.all([
        invokeCommand<InstalledMod[]>("installed_mods", { id }),
        invokeCommand<boolean>("mod_folder_shared", { id }),
      ]);
      if (mine !== generation.current) return;
      setInstalled(list);
      setShared(isShared === true);
      invokeCommand<Record<string, string>>("mod_icons", { id }).then(
        (answer) => mine === generation.current && setIcons(answer ?? {}),
        () => undefined,
      );
    } catch (failure) {
      if (mine === generation.current) setListError(errorText(failure));
    } finally {
      if (mine === generation.current) setListLoading(false);
    }
  }, [id]);

  /** Drops the answer of a load still on its way. */
  const forget = useCallback(() => {
    generation.current += 1;
  }, []);

  return { installed, icons, listLoading, listError, shared, loadList, forget };
}

export type InstalledMods = ReturnType<typeof useInstalledMods>;
