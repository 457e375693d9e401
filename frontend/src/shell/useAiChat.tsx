// The helper's chat popup: mounted from its first opening on, so its conversation outlives
// closing; a proposal opens its screen only while it still fits the records.
import { useState } from "react";
import { proposalRefusal, type AiProposal } from "../ai/aiHelper";
import { lazyScreen } from "../foundation/lazyScreen";
import type { AppSnapshot } from "../foundation/types";
import type { InstanceResult } from "../instances/useInstanceScreens";
import type { SettingsTab } from "../settings/settingsTabs";
import type { Destination } from "./navigation";

const AiChatPopup = lazyScreen(() => import("../ai/AiChatPopup").then((m) => m.AiChatPopup));

export interface ChatTarget {
  id: string;
  server: boolean;
}

export interface AiChatInput {
  snapshot: AppSnapshot;
  navigateTo: (word: Destination, jump?: string, server?: string) => void;
  /** Opens a settings tab through the guard. */
  showSettingsTab: (tab: SettingsTab) => void;
  /** Opens an instance's screen in 인스턴스 through the guard, with the notice if one is given. */
  showInstanceResult: (id: string, result: InstanceResult, query?: string, notice?: string) => void;
}

const proposalResults: Record<string, InstanceResult> = {
  configure_instance: "memory",
  open_backups: "backup",
  open_optimization: "optimization",
  search_mods: "mods",
};

export function useAiChat({ snapshot, navigateTo, showSettingsTab, showInstanceResult }: AiChatInput) {
  const [chat, setChat] = useState<ChatTarget & { open: boolean; mounted: boolean }>({
    open: false,
    mounted: false,
    id: "",
    server: false,
  });
  const [actionError, setActionError] = useState("");

  const open = (target: ChatTarget) => {
    setActionError("");
    setChat({ open: true, mounted: true, ...target });
  };
  const close = () => setChat((c) => ({ ...c, open: false }));
  const openSettings = () => {
    close();
    showSettingsTab("로컬 AI");
  };
  const runProposal = (proposal: AiProposal) => {
    const refusal = proposalRefusal(proposal, snapshot.instances, snapshot.servers);
    if (refusal) return setActionError(refusal);
    setActionError("");
    close();
    if (proposal.tool === "open_downloads") return navigateTo("다운로드");
    if (proposal.tool === "open_settings") return navigateTo("설정");
    if (proposal.tool === "open_server_settings") return navigateTo("서버", undefined, proposal.id);
    const notice =
      proposal.tool === "configure_instance" && proposal.memory_mb !== null
        ? `브이 초안: 메모리 ${proposal.memory_mb} MiB. 메모리 설정에서 확인하고 저장해 주세요.`
        : undefined;
    showInstanceResult(proposal.id, proposalResults[proposal.tool] ?? "settings", proposal.query ?? undefined, notice);
  };

  const popup = chat.mounted && (
    <AiChatPopup
      open={chat.open}
      onClose={close}
      instances={snapshot.instances}
      servers={snapshot.servers}
      target={{ id: chat.id, server: chat.server }}
      onSettings={openSettings}
      onAction={runProposal}
      actionError={actionError}
    />
  );
  return { open, popup };
}
