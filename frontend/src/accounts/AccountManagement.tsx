// The settings tab for accounts: the list with skin, sign-out and removal buttons, or the
// skin screen of one account while it is open.
import { useState } from "react";
import type { Account } from "../foundation/types";
import { AccountRowActions, type AccountHandlers } from "./AccountSwitcher";
import { lazyScreen } from "../foundation/lazyScreen";
import { canUploadSkin, kindLabel, SkinHead } from "./skinHead";

const SkinChangeSheet = lazyScreen(() => import("./SkinChangeSheet").then((m) => m.SkinChangeSheet));

export function AccountManagement({ accounts, handlers }: { accounts: Account[]; handlers: AccountHandlers }) {
  const [skinFor, setSkinFor] = useState<string | null>(null);
  const open = accounts.find((a) => a.id === skinFor);
  if (open) return <SkinChangeSheet account={open} onBack={() => setSkinFor(null)} />;
  const { busy } = handlers;
  return (
    <div className="account-management">
      <div className="section-heading">
        <h2>계정</h2>
        <button type="button" className="secondary" disabled={busy} onClick={handlers.onAdd}>
          계정 추가
        </button>
      </div>
      <p className="muted">탐색 아래 계정 메뉴에서 빠르게 전환할 수 있습니다. 런처에서 삭제해도 Microsoft 계정 자체는 삭제되지 않습니다.</p>
      {accounts.length === 0 ? (
        <p className="muted">추가한 계정이 없습니다.</p>
      ) : (
        <ul className="account-list">
          {accounts.map((account) => (
            <li key={account.id} className="account-row">
              <SkinHead account={account} />
              <span className="account-text">
                <strong>{account.name}</strong>
                <span>{kindLabel(account)}</span>
              </span>
              <button type="button" className="secondary" disabled={busy} onClick={() => setSkinFor(account.id)}>
                {canUploadSkin(account) ? "스킨 변경" : "스킨 미리보기"}
              </button>
              <AccountRowActions account={account} busy={busy} onSignOut={handlers.onSignOut} onRemove={handlers.onRemove} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
