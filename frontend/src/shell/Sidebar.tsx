// The sidebar: the brand, the menu's fold (Ctrl+B) and the primary navigation with its counts,
// and the account switcher at its foot.
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useEffect } from "react";
import { AccountSwitcher, type AccountHandlers } from "../accounts/AccountSwitcher";
import { activeAccount } from "../accounts/skinHead";
import type { Account } from "../foundation/types";
import { isSidebarShortcut, views, type ViewWord } from "./navigation";

export interface SidebarProps {
  expanded: boolean;
  onToggle: () => void;
  /** The view the navigation marks as current. */
  location: ViewWord;
  activeJobs: number;
  friendRequests: number;
  accounts: Account[];
  activeAccountId: string | null | undefined;
  accountHandlers: AccountHandlers;
  navigateTo: (word: ViewWord | "계정") => void;
}

export function Sidebar(props: SidebarProps) {
  const { expanded, onToggle, location, activeJobs, friendRequests, accounts, activeAccountId, accountHandlers, navigateTo } = props;
  const toggleName = expanded ? "메뉴 접기" : "메뉴 펼치기";

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSidebarShortcut(event)) return;
      event.preventDefault();
      onToggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onToggle]);

  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <a
          className="brand"
          href="#content"
          aria-label="Varuno 홈"
          onClick={(event) => {
            event.preventDefault();
            navigateTo("홈");
          }}
        >
          <img src="/brand-mark.svg" width={36} height={36} alt="" />
          <span className="brand-word">Varuno</span>
        </a>
        <button
          type="button"
          className="navigation-toggle"
          aria-controls="primary-navigation"
          aria-expanded={expanded}
          aria-label={toggleName}
          title={`${toggleName} · Ctrl+B`}
          aria-keyshortcuts="Control+b"
          onClick={onToggle}
        >
          {expanded ? <PanelLeftClose size={18} aria-hidden="true" /> : <PanelLeftOpen size={18} aria-hidden="true" />}
          <span className="toggle-text">메뉴 접기</span>
          <kbd className="key-hint">Ctrl + B</kbd>
        </button>
      </div>
      <nav className="primary-navigation" id="primary-navigation" aria-label="주 메뉴">
        {views.map(({ word, icon: Icon }) => {
          const current = word === location;
          const count = word === "다운로드" ? activeJobs : word === "친구" ? friendRequests : 0;
          return (
            <button
              key={word}
              type="button"
              className={current ? "nav-item active" : "nav-item"}
              aria-label={word}
              title={word}
              aria-current={current ? "page" : undefined}
              onClick={() => navigateTo(word)}
            >
              <Icon size={20} aria-hidden="true" />
              <span className="nav-label">{word}</span>
              {count > 0 && (
                <span className="nav-count" aria-hidden="true">
                  {count}
                </span>
              )}
            </button>
          );
        })}
      </nav>
      <AccountSwitcher
        accounts={accounts}
        current={activeAccount(accounts, activeAccountId)}
        onManage={() => navigateTo("계정")}
        {...accountHandlers}
      />
    </aside>
  );
}
