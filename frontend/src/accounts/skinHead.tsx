// Account kind labels and the small skin heads beside account names. Each account's skin is
// read once per page life and shared by every head; a change made from this page reads it again.
import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import type { Account } from "../foundation/types";

export interface SkinPicture {
  data_url: string;
  height: number;
}

export interface ReviewedSkin {
  draft: string;
  skin: SkinPicture;
  filename: string;
}

export const pngDataPrefix = "data:image/png;base64,";
export const skinEvent = "varuno:skin";

export const skinHeadCache = new Map<string, Promise<SkinPicture | null>>();

export function notifySkinChanged(accountId: string) {
  skinHeadCache.delete(accountId);
  window.dispatchEvent(new CustomEvent(skinEvent, { detail: accountId }));
}

function cachedSkin(accountId: string): Promise<SkinPicture | null> {
  let entry = skinHeadCache.get(accountId);
  if (!entry) {
    entry = invokeCommand<SkinPicture | null>("account_skin", { id: accountId }).catch(() => null);
    skinHeadCache.set(accountId, entry);
  }
  return entry;
}

export function canUploadSkin(account: Account): boolean {
  return account.kind === "microsoft" && !account.signed_out;
}

export function kindLabel(account: Account, inSwitcher = false): string {
  if (account.signed_out) return inSwitcher ? "로그아웃됨 · 다시 로그인 필요" : "로그아웃됨";
  return account.kind === "microsoft" ? "Microsoft" : "오프라인 프로필";
}

export function activeAccount(accounts: Account[], activeId: string | null | undefined): Account | undefined {
  return accounts.find((a) => a.id === activeId && !a.signed_out);
}

// An 8 x 8 face: hair, skin, eyes and mouth in greens and browns.
const defaultFace = [
  "hhhhhhhh",
  "hhhhhhhh",
  "hssssssh",
  "ssssssss",
  "sewsswes",
  "ssssssss",
  "ssmmmmss",
  "ssssssss",
];
const faceColours: Record<string, string> = { h: "#4a3520", s: "#b98a5e", e: "#2f6b3a", w: "#e8e4d8", m: "#6b4028" };

// One path per colour, a rectangle per run of equal cells: the same pixels as a square per cell,
// drawn with a handful of nodes instead of sixty-four in every place a head is shown.
export const defaultFacePaths: { colour: string; d: string }[] = Object.entries(faceColours).map(([cell, colour]) => ({
  colour,
  d: defaultFace
    .flatMap((row, y) => Array.from(row.matchAll(new RegExp(`${cell}+`, "g")), (run) => `M${run.index} ${y}h${run[0].length}v1h-${run[0].length}z`))
    .join(""),
}));

function DefaultHead() {
  return (
    <svg
      className="skin-head"
      role="img"
      aria-label="Minecraft 머리 기본 이미지"
      viewBox="0 0 8 8"
      width={24}
      height={24}
      shapeRendering="crispEdges"
    >
      <title>스킨이 없거나 불러오지 못해 기본 머리를 표시합니다.</title>
      {defaultFacePaths.map(({ colour, d }) => (
        <path key={colour} d={d} fill={colour} />
      ))}
    </svg>
  );
}

export function SkinHead({ account }: { account?: Account }) {
  const [skin, setSkin] = useState<SkinPicture | null>(null);
  const [broken, setBroken] = useState(false);
  const [round, setRound] = useState(0);
  const id = account?.kind === "microsoft" ? account.id : undefined;
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    setSkin(null);
    setBroken(false);
    if (!id) return;
    cachedSkin(id).then((result) => {
      if (alive.current) setSkin(result);
    });
    return () => {
      alive.current = false;
    };
  }, [id, round]);

  useEffect(() => {
    if (!id) return;
    const onSkin = (event: Event) => {
      if ((event as CustomEvent<string>).detail === id) setRound((n) => n + 1);
    };
    window.addEventListener(skinEvent, onSkin);
    return () => window.removeEventListener(skinEvent, onSkin);
  }, [id]);

  if (!account || !skin || broken || !skin.data_url.startsWith(pngDataPrefix)) return <DefaultHead />;
  const layer = (dx: number) => (
    <image
      href={skin.data_url}
      x={dx}
      y={-8}
      width={64}
      height={skin.height}
      preserveAspectRatio="none"
      style={{ imageRendering: "pixelated" }}
      onError={() => setBroken(true)}
    />
  );
  return (
    <svg className="skin-head" role="img" aria-label={`${account.name} Minecraft 스킨 머리`} viewBox="0 0 8 8" width={24} height={24}>
      <title>공식 Minecraft 스킨</title>
      {layer(-8)}
      {layer(-40)}
    </svg>
  );
}
