// The account actions of the application root: add (with its dialog), switch, sign out and
// remove (with its confirmation). Each runs through the one-action-at-a-time rule.
import { useState } from "react";
import { inDesktopShell, invokeCommand } from "../foundation/bridge";
import { RemovalDialog } from "../foundation/RemovalDialog";
import type { RunAction } from "../foundation/root";
import type { Account } from "../foundation/types";
import { lazyScreen } from "../foundation/lazyScreen";
import type { AccountHandlers } from "./AccountSwitcher";

const AddAccountDialog = lazyScreen(() => import("./AddAccountDialog").then((m) => m.AddAccountDialog));

export interface AccountActionsInput {
  runAction: RunAction;
  busyLabel: string;
  error: string;
  setError: (text: string) => void;
  authenticationReady: boolean;
}

export function useAccountActions({ runAction, busyLabel, error, setError, authenticationReady }: AccountActionsInput) {
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<Account | null>(null);
  const busy = busyLabel !== "" || !inDesktopShell;

  const addThenSwitch = async (label: string, create: () => Promise<Account>, notice: string) => {
    const done = await runAction(
      label,
      async () => {
        const account = await create();
        await invokeCommand("switch_account", { id: account.id });
      },
      notice,
    );
    if (done) setAdding(false);
  };

  const handlers: AccountHandlers = {
    busy,
    onAdd: () => {
      setError("");
      setAdding(true);
    },
    onSwitch: (account) => void runAction("계정 전환 중", () => invokeCommand("switch_account", { id: account.id })),
    onSignOut: (account) =>
      void runAction("로그아웃 중", () => invokeCommand("logout_account", { id: account.id }), "로그아웃했습니다. 프로필은 런처에 보관됩니다."),
    onRemove: (account) => setRemoving(account),
  };

  const dialogs = (
    <>
      {adding && (
        <AddAccountDialog
          ready={authenticationReady}
          busy={busy}
          error={error}
          onClose={() => setAdding(false)}
          onMicrosoft={() => void addThenSwitch("Microsoft 로그인 중", () => invokeCommand<Account>("microsoft_login"), "계정을 추가했습니다.")}
          onOffline={(name) =>
            void addThenSwitch(
              "오프라인 프로필 추가 중",
              () => invokeCommand<Account>("create_offline_account", { name, accepted: true }),
              "오프라인 프로필을 추가했습니다.",
            )
          }
        />
      )}
      {removing && (
        <RemovalDialog
          title="계정을 제거할까요?"
          name={removing.name}
          text="의 로그인 정보를 제거합니다. 연결된 인스턴스에서는 다른 계정을 선택해야 합니다."
          busy={busy}
          onCancel={() => setRemoving(null)}
          onConfirm={async () => {
            const id = removing.id;
            if (await runAction("제거 중", () => invokeCommand("remove_account", { id }), "제거했습니다.")) setRemoving(null);
          }}
        />
      )}
    </>
  );
  return { handlers, dialogs };
}
