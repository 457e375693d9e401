// A catalog project's icon: only the catalog's own file host or a small inline PNG is drawn.
import { Package } from "lucide-react";
import { useEffect, useState } from "react";

const fileHost = "cdn.modrinth.com";
const inlinePrefix = "data:image/png;base64,";
const inlineLimit = 44_000;

export function iconAllowed(url: string | null | undefined): boolean {
  if (!url) return false;
  if (url.startsWith(inlinePrefix)) return url.length < inlineLimit;
  try {
    const parsed = new URL(url);
    return (
      parsed.protocol === "https:" &&
      parsed.hostname === fileHost &&
      (parsed.port === "" || parsed.port === "443") &&
      parsed.username === "" &&
      parsed.password === "" &&
      parsed.pathname.startsWith("/data/")
    );
  } catch {
    return false;
  }
}

export function ProjectIcon({ url, small = false }: { url?: string | null; small?: boolean }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [url]);
  return (
    <span className={small ? "mod-icon mod-icon-small" : "mod-icon"} aria-hidden="true">
      {iconAllowed(url) && !failed ? (
        <img src={url!} alt="" loading="lazy" decoding="async" onError={() => setFailed(true)} />
      ) : (
        <Package size={small ? 18 : 24} />
      )}
    </span>
  );
}
