// The rules of the mod cart: what may go in, how a bulk entry of pasted links is read one link
// after another, and the status line it leaves.
import { errorText } from "../foundation/bridge";

export const cartLimit = 16;
export const bulkLinkLimit = 16;
export const bulkTextLimit = 16 * 1025;

export interface CartRow {
  title: string;
  project_id: string;
  version_hint?: string | null;
  kind?: string;
}

export interface ResolvedLink {
  kind: string;
  project_id: string;
  title: string;
  version_hint?: string | null;
}

export const linkTokens = (text: string): string[] => text.trim().split(/\s+/).filter((t) => t !== "");

/** Whether a bulk entry of this text may start: some links, not too many, room in the cart. */
export function linksAddable(text: string, rows: readonly CartRow[]): boolean {
  const count = linkTokens(text).length;
  return count > 0 && count <= bulkLinkLimit && rows.length < cartLimit;
}

/** Whether a search result may be put into the cart. */
export function hitAddable(rows: readonly CartRow[], projectId: string): boolean {
  return rows.length < cartLimit && !rows.some((r) => r.project_id === projectId);
}

export interface BulkOutcome {
  rows: CartRow[];
  /** The links that failed, one per line, for the text field. */
  remaining: string;
  status: string;
}

/**
 * Reads the links one after another into a copy of the rows. `current` says whether the cart
 * block still waits for this entry; when it stops, null is answered and nothing changes.
 */
export async function addLinks(
  text: string,
  rows: readonly CartRow[],
  resolve: (raw: string) => Promise<ResolvedLink>,
  current: () => boolean,
): Promise<BulkOutcome | null> {
  const copy = [...rows];
  const failedTokens: string[] = [];
  const failures: string[] = [];
  let added = 0;
  let duplicates = 0;
  const tokens = linkTokens(text);
  for (const [index, token] of tokens.entries()) {
    if (!current()) return null;
    try {
      const link = await resolve(token);
      if (link.kind !== "mod") throw new Error("모드 링크만 담을 수 있습니다.");
      const hint = link.version_hint ?? null;
      const held = copy.find((r) => r.project_id === link.project_id);
      if (held) {
        if ((held.version_hint ?? null) !== hint) throw new Error(`${held.title}의 다른 버전이 담겨 있습니다. 먼저 기존 항목을 빼 주세요.`);
        duplicates += 1;
      } else if (copy.length >= cartLimit) {
        throw new Error("장바구니가 가득 찼습니다.");
      } else {
        copy.push({ title: link.title, project_id: link.project_id, version_hint: hint, kind: link.kind });
        added += 1;
      }
    } catch (failure) {
      failedTokens.push(token);
      failures.push(`${index + 1}번: ${errorText(failure)}`);
    }
  }
  if (!current()) return null;
  return {
    rows: copy,
    remaining: failedTokens.join("\n"),
    status: [`${added}개 추가 · 중복 ${duplicates}개 제외`, ...failures].join("\n"),
  };
}

/** The entries `plan_mod_cart` is sent, in cart order. */
export const cartEntries = (rows: readonly CartRow[]) => rows.map((r) => ({ project_id: r.project_id, version_hint: r.version_hint ?? null }));
