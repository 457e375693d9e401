// An instance's cover as the library and the launch card show it: the user's picture kept on
// this device, else the version art.
import { useEffect, useState } from "react";
import { versionArtPath } from "../foundation/format";
import type { Instance } from "../foundation/types";
import { coverEvent, coverKey, parseCover, type StoredCover } from "./screenshots";
import "./tools.css";

export function readCover(id: string): StoredCover | null {
  try {
    return parseCover(window.localStorage.getItem(coverKey(id)));
  } catch {
    return null;
  }
}

export const artOf = (instance: Instance) => versionArtPath(String(instance.version ?? ""));

export function InstanceCoverImage({ instance, small = false }: { instance: Instance; small?: boolean }) {
  const [cover, setCover] = useState(() => readCover(instance.id));
  const [broken, setBroken] = useState(false);
  useEffect(() => {
    setCover(readCover(instance.id));
    const onCover = (event: Event) => {
      if ((event as CustomEvent<string>).detail !== instance.id) return;
      setBroken(false);
      setCover(readCover(instance.id));
    };
    window.addEventListener(coverEvent, onCover);
    return () => window.removeEventListener(coverEvent, onCover);
  }, [instance.id]);
  const shown = cover && !broken ? cover : null;
  const border = shown ? (small ? { border: `2px solid ${shown.tint}` } : { borderBottom: `3px solid ${shown.tint}` }) : undefined;
  return (
    <img
      className={small ? "library-thumbnail" : "library-version-art"}
      src={shown ? shown.data : artOf(instance)}
      alt=""
      width={small ? 64 : undefined}
      height={small ? 38 : undefined}
      loading={small ? "lazy" : undefined}
      style={border}
      data-cover={shown ? "custom" : "version"}
      onError={() => shown && setBroken(true)}
    />
  );
}
