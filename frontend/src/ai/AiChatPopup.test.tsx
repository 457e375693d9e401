// The chat popup inside the shell: a message answered by the back end without a model, the
// previous message of the same target, the failure as the assistant's line and the 60-message cap.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { AiChatPopup } from "./AiChatPopup";
import type { AiScan } from "./aiHelper";

const scan: AiScan = {
  choices: [{ model: { id: "qwen-05", parameters: "0.5B", bytes: 1 }, installed: false, allowed: false, reason: "안 됨", required_bytes: 2 }],
  gpus: [],
  gpu_note: "",
  backend: "cpu",
  recommended: "qwen-05",
  total_mb: 16384,
  available_mb: 9000,
  cores: 8,
  free_bytes: 1,
  path: "/data/local-ai",
};

const settle = () => act(async () => {});
const field = () => screen.getByLabelText("AI에게 보낼 메시지") as HTMLTextAreaElement;
const sendButton = () => screen.getByRole("button", { name: "보내기" }) as HTMLButtonElement;

function renderPopup() {
  render(
    <AiChatPopup
      open
      onClose={() => {}}
      instances={[{ id: "i1", name: "생존" }]}
      servers={[]}
      target={{ id: "i1", server: false }}
      onSettings={() => {}}
      onAction={() => {}}
      actionError=""
    />,
  );
}

async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.keyDown(field(), { key: "Enter" });
  await settle();
}

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("ai_scan", () => scan);
  fakeShell.handlers.set("ai_chat", (args) => {
    const request = (args as { request: { text: string } }).request;
    if (request.text === "모드") throw "Windows x64·AVX2 CPU가 필요합니다.";
    return { text: `답: ${request.text}`, findings: [], proposal: null, query: null };
  });
});

describe("AiChatPopup", () => {
  it("sends without an installed model and keeps the previous message of the target", async () => {
    renderPopup();
    await settle();
    expect(screen.getByText(/AI 모델 설치와 적합한 환경 확인이 필요합니다/)).toBeTruthy();
    await type("안녕");
    expect(screen.getByText("답: 안녕")).toBeTruthy();
    expect(screen.getAllByText("AI · 생존")).toHaveLength(1);
    await type("모드");
    expect(screen.getByText("요청을 완료하지 못했습니다. Windows x64·AVX2 CPU가 필요합니다.")).toBeTruthy();
    const chats = fakeShell.calls.filter((c) => c.name === "ai_chat").map((c) => c.args.request as Record<string, unknown>);
    expect(chats[0]).toEqual({ model_id: "qwen-05", backend: "cpu", id: "i1", server: false, text: "안녕", previous: null });
    expect(chats[1].previous).toBe("안녕");
  });

  it("stops at 60 messages until a new conversation", async () => {
    renderPopup();
    await settle();
    for (let i = 0; i < 30; i++) await type(`m${i}`);
    expect(screen.getByText("대화가 길어졌습니다. 새 대화 버튼으로 시작해 주세요.")).toBeTruthy();
    fireEvent.change(field(), { target: { value: "더" } });
    expect(sendButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "새 대화" }));
    expect(sendButton().disabled).toBe(false);
    expect(screen.getByText("어떤 일을 도와드릴까요?")).toBeTruthy();
  });
});
