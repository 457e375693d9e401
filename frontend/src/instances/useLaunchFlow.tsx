// The launch of an instance from any screen: the check for games already running, the prompt
// for an account when none is chosen, and the install-and-launch request, with the dialogs the
// first two open.
import { useCallback, useRef, useState } from "react";
import { activeAccount } from "../accounts/skinHead";
import { errorText, invokeCommand } from "../foundation/bridge";
import type { Job } from "../foundation/types";
import type { InstanceScreensInput } from "./instanceScreens";
import { AccountPromptDialog, ConflictDialog } from "./LaunchPrompts";
import type { InstanceRecord } from "./library";

type ConflictPrompt = { instance: InstanceRecord; names: string[]; preset?: string };
type AccountPrompt = { instance: InstanceRecord; preset?: string };

export function useLaunchFlow(input: InstanceScreensInput, select: (id: string) => void, busy: boolean) {
  const { snapshot, runAction, error, setError, navigateTo, onAddAccount } = input;
  const [pendingId, setPendingId] = useState("");
  const [conflict, setConflict] = useState<ConflictPrompt | null>(null);
  const [accountPrompt, setAccountPrompt] = useState<AccountPrompt | null>(null);
  const account = activeAccount(snapshot.accounts, snapshot.active_account_id);
  const latest = useRef({ account });
  latest.current = { account };

  const launch = useCallback(
    async (instance: InstanceRecord, allowMultiple = false, accountChosen = false, preset?: string) => {
      if (!allowMultiple) {
        setPendingId(instance.id);
        let names: string[];
        try {
          names = await invokeCommand<string[]>("launch_conflicts", { id: instance.id });
        } catch (failure) {
          setError(errorText(failure));
          return;
        } finally {
          setPendingId("");
        }
        if (names.length > 0) {
          setConflict({ instance, names, preset });
          return;
        }
      }
      select(instance.id);
      navigateTo("홈");
      if (!accountChosen && !latest.current.account) {
        setAccountPrompt({ instance, preset });
        return;
      }
      setPendingId(instance.id);
      try {
        await runAction("실행 준비 중", () =>
          invokeCommand<Job>("install_instance", {
            id: instance.id,
            launch: true,
            allowMultiple,
            ...(preset !== undefined ? { preset } : {}),
          }),
        );
      } finally {
        setPendingId("");
      }
    },
    [navigateTo, runAction, select, setError],
  );

  const prompts = (
    <>
      {conflict && (
        <ConflictDialog
          names={conflict.names}
          onCancel={() => setConflict(null)}
          onConfirm={() => {
            const { instance, preset } = conflict;
            setConflict(null);
            void launch(instance, true, false, preset);
          }}
        />
      )}
      {accountPrompt && (
        <AccountPromptDialog
          accounts={snapshot.accounts}
          busy={busy}
          error={error}
          onCancel={() => setAccountPrompt(null)}
          onChoose={async (id) => {
            const { instance, preset } = accountPrompt;
            if (await runAction("계정 연결 중", () => invokeCommand("switch_account", { id }))) {
              setAccountPrompt(null);
              void launch(instance, false, true, preset);
            }
          }}
          onAdd={() => {
            setAccountPrompt(null);
            setError("");
            onAddAccount();
          }}
        />
      )}
    </>
  );

  const closePrompts = () => {
    setConflict(null);
    setAccountPrompt(null);
  };

  return {
    launch,
    pendingId,
    account,
    /** A conflict or account prompt waits for the player. */
    promptWaiting: conflict !== null || accountPrompt !== null,
    prompts,
    closePrompts,
  };
}
