// The account chip at the foot of the sidebar and its pop-up for switching accounts.
import { Check, ChevronUp, LogOut, Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { IconButton } from "../foundation/controls";
import type { Account } from "../foundation/types";
import { kindLabel, SkinHead } from "./skinHead";
import "./accounts.css";

export interface AccountHandlers {
  busy: boolean;
  onAdd: () => void;
  onSwitch: (account: Account) => void;
  onSignOut: (account: Account) => void;
  onRemove: (account: Account) => void;
}

/** The sign-out and removal buttons shared by the switcher and the settings list. */
export function AccountRowActions({ account, busy, onSignOut, onRemove }: { account: Account } & Pick<AccountHandlers, "busy" | "onSignOut" | "onRemove">) {
  return (
    <>
      <IconButton label={`${account.name} 로그아웃`} tooltip="로그아웃" disabled={busy || account.signed_out} onClick={() => onSignOut(account)}>
        <LogOut size={16} aria-hidden="true" />
      </IconButton>
      <IconButton label={`${account.name} 런처에서 삭제`} tooltip="런처에서 삭제" disabled={busy} onClick={() => onRemove(account)}>
        <Trash2 size={16} aria-hidden="true" />
      </IconButton>
    </>
  );
}

export interface AccountSwitcherProps extends AccountHandlers {
  accounts: Account[];
  current?: Account;
  onManage: () => void;
}

export function AccountSwitcher(props: AccountSwitcherProps) {
  const { accounts, current, busy } = props;
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const chip = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      setOpen(false);
      chip.current?.focus();
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const then = (run: () => void) => () => {
    setOpen(false);
    run();
  };

  return (
    <div className="account-area" ref={root}>
      {open && (
        <div className="account-popover" id="account-popover" role="region" aria-label="계정 전환">
          <div className="account-popover-head">
            <strong>내 계정</strong>
            <IconButton label="계정 추가" disabled={busy} onClick={then(props.onAdd)}>
              <Plus size={16} aria-hidden="true" />
            </IconButton>
          </div>
          {accounts.length === 0 && <p className="muted">+ 버튼으로 계정을 추가하세요.</p>}
          <ul className="account-popover-list">
            {accounts.map((account) => {
              const isCurrent = account.id === current?.id;
              return (
                <li key={account.id} className="account-popover-row">
                  <button
                    type="button"
                    className="account-switch"
                    aria-label={`${account.name} 계정으로 전환`}
                    aria-pressed={isCurrent}
                    disabled={busy || account.signed_out}
                    onClick={then(() => props.onSwitch(account))}
                  >
                    <SkinHead account={account} />
                    <span className="account-text">
                      <strong>{account.name}</strong>
                      <span>{kindLabel(account, true)}</span>
                    </span>
                    {isCurrent && <Check size={16} aria-hidden="true" />}
                  </button>
                  <AccountRowActions
                    account={account}
                    busy={busy}
                    onSignOut={(a) => then(() => props.onSignOut(a))()}
                    onRemove={(a) => then(() => props.onRemove(a))()}
                  />
                </li>
              );
            })}
          </ul>
          <button type="button" className="secondary account-manage" onClick={then(props.onManage)}>
            계정 관리
          </button>
        </div>
      )}
      <button
        type="button"
        className="account-chip"
        ref={chip}
        aria-label="계정 메뉴"
        aria-expanded={open}
        aria-controls="account-popover"
        onClick={() => setOpen((o) => !o)}
      >
        <span className="account-picture">
          <SkinHead account={current} />
        </span>
        <span className="account-text">
          <strong>{current ? current.name : "계정 선택"}</strong>
          {current && <span>{kindLabel(current)}</span>}
        </span>
        <ChevronUp size={16} aria-hidden="true" className="account-chevron" />
      </button>
    </div>
  );
}
