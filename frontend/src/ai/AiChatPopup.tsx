// The floating chat 브이 · 로컬 AI 채팅 about the launcher, an instance or a server. Greetings,
// memory questions, memory drafts and fixed phrases are answered by the back end without a
// model, so the chat takes messages even where no model can be installed; every other message
// needs one, and the back end says why when there is none.
import { MessageCircle, RotateCcw, Settings, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { FindingList } from "./FindingList";
import { scanEnvironment } from "./scan";
import {
  chatMessageLimit,
  chatModelChoice,
  chatTargetKey,
  parseChatTargetKey,
  previousMessage,
  proposalLabel,
  unreadableChatScanText,
  type AiProposal,
  type AiScan,
  type ChatMessage,
  type ChatReply,
  type ChatTarget,
} from "./aiHelper";
import "./ai.css";

const exitMs = 180;
const messageLimit = 600;
const hitLimit = 5;
const suggestions = ["왜 오류가 났는지 알려줘", "메모리를 4GB로 바꿔줘", "서버 상태 알려줘", "백업 화면 열어줘"];

interface Named {
  id: string;
  name: string;
  [field: string]: unknown;
}

interface SearchHit {
  title: string;
  description: string;
}

export interface AiChatPopupProps {
  open: boolean;
  onClose: () => void;
  instances: Named[];
  servers: Named[];
  target: { id: string; server: boolean };
  onSettings: () => void;
  onAction: (proposal: AiProposal) => void;
  actionError: string;
}

function targetOf(key: string, instances: Named[], servers: Named[]): ChatTarget {
  const { id, server } = parseChatTargetKey(key);
  if (id === "") return { id: "", server: false, name: "런처" };
  const found = (server ? servers : instances).find((t) => t.id === id);
  return { id, server, name: found?.name ?? id };
}

export function AiChatPopup({ open, onClose, instances, servers, target, onSettings, onAction, actionError }: AiChatPopupProps) {
  const [shown, setShown] = useState(open);
  const [closing, setClosing] = useState(false);
  const [targetKey, setTargetKey] = useState(chatTargetKey(target));
  const [scan, setScan] = useState<AiScan | null>(null);
  const [scanning, setScanning] = useState(false);
  const [scanError, setScanError] = useState("");
  const [modelId, setModelId] = useState("");
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const [queries, setQueries] = useState<Record<number, string>>({});
  const [hits, setHits] = useState<Record<number, SearchHit[]>>({});
  const [searching, setSearching] = useState(false);
  const popup = useRef<HTMLElement>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const log = useRef<HTMLOListElement>(null);
  const opener = useRef<HTMLElement | null>(null);
  const alive = useRef(true);
  const modelRef = useRef(modelId);
  modelRef.current = modelId;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // Opening, or a new target while open: the scan runs again and the field takes the focus.
  useEffect(() => {
    if (!open) return;
    setShown(true);
    setClosing(false);
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setTargetKey(chatTargetKey(target));
    popup.current?.querySelector<HTMLButtonElement>("button")?.focus();
    setScanning(true);
    void scanEnvironment(unreadableChatScanText).then(({ scan: read, error }) => {
      if (!alive.current) return;
      if (read !== undefined) setScan(read);
      setScanError(error);
      if (read) setModelId(chatModelChoice(read, modelRef.current));
      setScanning(false);
      requestAnimationFrame(() => field.current?.focus());
    });
  }, [open, target.id, target.server]);

  // Closing fades out with full motion, then the popup goes; the focus returns to its opener.
  useEffect(() => {
    if (open || !shown) return;
    const full = document.documentElement.getAttribute("data-motion") === "full";
    setClosing(true);
    const timer = setTimeout(() => {
      setShown(false);
      setClosing(false);
      if (opener.current?.isConnected) opener.current.focus();
    }, full ? exitMs : 0);
    return () => clearTimeout(timer);
  }, [open]);

  // Inert while it fades out, so nothing in it takes a click or the focus.
  useEffect(() => {
    popup.current?.toggleAttribute("inert", closing);
  }, [closing, shown]);

  useEffect(() => {
    log.current?.lastElementChild?.scrollIntoView?.({ block: "end" });
  }, [messages.length]);

  const choice = scan?.choices.find((c) => c.model.id === modelId);
  const ready = choice !== undefined && choice.installed && choice.allowed && !scanning;
  const current = targetOf(targetKey, instances, servers);
  const full = messages.length >= chatMessageLimit;
  const canSend = !scanning && !sending && !full && draft.trim() !== "";

  const send = () => {
    if (!canSend) return;
    const text = draft;
    const to = current;
    const previous = previousMessage(messages, to);
    setMessages((m) => [...m, { role: "user", text, target: to }]);
    setDraft("");
    setSending(true);
    setError("");
    const request = {
      model_id: modelId || scan?.recommended || "",
      backend: scan?.backend ?? "gpu",
      id: to.id,
      server: to.server,
      text,
      previous,
    };
    invokeCommand<ChatReply>("ai_chat", { request })
      .then((reply) => alive.current && setMessages((m) => [...m, { role: "assistant", text: reply.text, target: to, reply }]))
      .catch((failure) => {
        if (!alive.current) return;
        const why = errorText(failure);
        setError(why);
        setMessages((m) => [...m, { role: "assistant", text: `요청을 완료하지 못했습니다. ${why}`, target: to }]);
      })
      .finally(() => alive.current && setSending(false));
  };

  const search = (index: number, message: ChatMessage, query: string) => {
    setSearching(true);
    invokeCommand<{ hits: SearchHit[] }>("search_mods", { id: message.target.id, query, sort: "relevance", offset: 0, category: "" })
      .then((result) => alive.current && setHits((h) => ({ ...h, [index]: result.hits })))
      .catch((failure) => alive.current && setError(errorText(failure)))
      .finally(() => alive.current && setSearching(false));
  };

  if (!shown) return null;
  return (
    <section
      ref={popup}
      className="ai-chat"
      data-closing={closing}
      role="dialog"
      aria-modal="false"
      aria-label="브이 · 로컬 AI 채팅"
      onKeyDown={(event) => {
        if (event.key !== "Escape" || document.querySelector("dialog[open]")) return;
        event.preventDefault();
        onClose();
      }}
    >
      <header className="ai-chat-head">
        <MessageCircle size={20} aria-hidden="true" />
        <div>
          <strong>브이</strong>
          <span className="muted">Varuno의 로컬 AI 도우미</span>
        </div>
        <button
          type="button"
          className="icon-button"
          title="대화 비우고 새로 시작"
          aria-label="새 대화"
          disabled={sending}
          onClick={() => {
            setMessages([]);
            setQueries({});
            setHits({});
            setError("");
          }}
        >
          <RotateCcw size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" aria-label="모델 설치·설정" title="모델 설치·설정" onClick={onSettings}>
          <Settings size={16} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" aria-label="AI 채팅 닫기" title="AI 채팅 닫기" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>

      <div className="ai-chat-context">
        <label className="field">
          <span className="field-label">도움받을 대상</span>
          <select value={targetKey} disabled={sending} onChange={(e) => setTargetKey(e.target.value)}>
            <option value="i:">런처 전체</option>
            {instances.map((i) => (
              <option key={`i:${i.id}`} value={`i:${i.id}`}>
                인스턴스 · {i.name}
              </option>
            ))}
            {servers.map((s) => (
              <option key={`s:${s.id}`} value={`s:${s.id}`}>
                서버 · {s.name}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span className="field-label">로컬 모델</span>
          <select value={modelId} disabled={sending} onChange={(e) => setModelId(e.target.value)}>
            <option value="" disabled>
              설치된 모델 없음
            </option>
            {scan?.choices
              .filter((c) => c.installed)
              .map((c) => (
                <option key={c.model.id} value={c.model.id} disabled={!c.allowed}>
                  {c.model.parameters}
                  {c.allowed ? "" : " · 환경 확인 필요"}
                </option>
              ))}
          </select>
        </label>
      </div>

      {!ready && (
        <div className="ai-chat-notice" data-compact={messages.length > 0} role="status">
          <p>
            {scanning
              ? "환경을 확인하고 있어요…"
              : scanError || "AI 모델 설치와 적합한 환경 확인이 필요합니다. 모델별 용량과 출처를 확인한 뒤 설치에 동의해 주세요."}
          </p>
          {!scanning && messages.length === 0 && <p className="muted">인사, 메모리 확인·변경 초안, 화면 열기는 모델 없이도 답합니다.</p>}
          <button type="button" className="secondary" onClick={onSettings}>
            모델 설치·설정 열기
          </button>
        </div>
      )}

      {messages.length === 0 ? (
        <div className="ai-chat-empty">
          <strong>어떤 일을 도와드릴까요?</strong>
          <p className="muted">오류 진단, 필요한 모드 찾기, 인스턴스 메모리 설정 초안, 서버 상태와 관리 화면을 도와드릴 수 있어요.</p>
          <div className="ai-suggestions">
            {suggestions.map((s) => (
              <button key={s} type="button" className="secondary" onClick={() => setDraft(s)}>
                {s}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <ol className="ai-chat-log" ref={log}>
          {messages.map((m, index) => (
            <li key={index} className={`ai-message ai-${m.role}`}>
              <span className="ai-author">{m.role === "user" ? "나" : `AI · ${m.target.name}`}</span>
              <p className="ai-text">{m.text}</p>
              {m.reply && <FindingList findings={m.reply.findings} prefix="진단 근거 · " />}
              {m.reply?.proposal && (
                <button type="button" className="primary" disabled={sending || searching} onClick={() => onAction(m.reply!.proposal!)}>
                  {proposalLabel(m.reply.proposal.tool)}
                </button>
              )}
              {m.reply?.query != null && (
                <div className="ai-query">
                  <label className="field">
                    <span className="field-label">외부 카탈로그로 보낼 검색어</span>
                    <input
                      value={queries[index] ?? m.reply.query}
                      maxLength={100}
                      onChange={(e) => setQueries((q) => ({ ...q, [index]: e.target.value }))}
                    />
                  </label>
                  <button
                    type="button"
                    className="secondary"
                    disabled={searching || !(queries[index] ?? m.reply.query).trim()}
                    onClick={() => search(index, m, queries[index] ?? m.reply!.query!)}
                  >
                    확인한 검색어로 Modrinth 조회
                  </button>
                  {hits[index] && (
                    <ul className="ai-hits plain-list">
                      {hits[index].slice(0, hitLimit).map((h) => (
                        <li key={h.title}>
                          <strong>{h.title}</strong> <span className="muted">{h.description}</span>
                          <button
                            type="button"
                            className="text-button"
                            onClick={() =>
                              onAction({ tool: "search_mods", id: m.target.id, server: false, revision: null, before_memory_mb: null, memory_mb: null, query: h.title })
                            }
                          >
                            모드 관리에서 검토
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </div>
              )}
            </li>
          ))}
          {sending && (
            <li className="ai-message ai-assistant" role="status">
              브이가 도구를 확인하고 있어요…
            </li>
          )}
        </ol>
      )}

      <footer className="ai-chat-foot">
        {(error || actionError) && <p role="alert" className="field-error">{error || actionError}</p>}
        {full && <p role="status">대화가 길어졌습니다. 새 대화 버튼으로 시작해 주세요.</p>}
        <p className="muted ai-chat-note">AI는 틀릴 수 있어요. 변경·설치는 검토 후 직접 실행합니다. 닫아도 생성은 계속되며 이 대화는 앱 종료 시 사라집니다.</p>
        <div className="ai-chat-compose">
          <textarea
            ref={field}
            aria-label="AI에게 보낼 메시지"
            rows={2}
            maxLength={messageLimit}
            placeholder="메모리를 4GB로 바꿔줘 / 서버 오류를 설명해줘"
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                send();
              }
            }}
          />
          {sending ? (
            <button type="button" className="secondary" onClick={() => invokeCommand("ai_cancel").catch((f) => setError(errorText(f)))}>
              AI 생성 취소
            </button>
          ) : (
            <button type="button" className="primary" disabled={!canSend} onClick={send}>
              보내기
            </button>
          )}
        </div>
      </footer>
    </section>
  );
}
