// Saving the editor's draft: a new instance, or an existing one with or without installing it after.
import { invokeCommand } from "../foundation/bridge";
import type { RunAction } from "../foundation/root";
import type { Job } from "../foundation/types";
import type { instanceInput } from "./editor";
import type { InstanceRecord } from "./library";

type InstanceInput = ReturnType<typeof instanceInput>;

/** The made instance comes back even when a later step of the action failed. */
export async function saveNewInstance(runAction: RunAction, input: InstanceInput): Promise<{ done: boolean; made: InstanceRecord | null }> {
  let made: InstanceRecord | null = null;
  const done = await runAction(
    "인스턴스 저장 중",
    async () => {
      made = await invokeCommand<InstanceRecord>("create_instance", { input });
    },
    "인스턴스를 저장했습니다.",
  );
  return { done, made };
}

/** Shown on the downloads view the install moves to; the caller sets it after the move clears the line. */
export const installStartedNotice = "다운로드 작업을 시작했습니다.";

export function saveInstance(runAction: RunAction, id: string, input: InstanceInput, install: boolean): Promise<boolean> {
  return install
    ? runAction("설정 저장 및 설치 준비 중", async () => {
        await invokeCommand("update_instance", { id, input });
        await invokeCommand<Job>("install_instance", { id, launch: false });
      })
    : runAction("인스턴스 저장 중", () => invokeCommand("update_instance", { id, input }), "인스턴스를 저장했습니다.");
}
