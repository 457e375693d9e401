// The helper's requests: the instance and the kind of help, the request and its answer, and
// the catalog search on the query the user confirms. One request at a time.
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { loaderLabel } from "../foundation/format";
import type { Instance } from "../foundation/types";
import type { AiAnswer } from "./aiHelper";
import { FindingList } from "./FindingList";

const searchLimit = 10;

export type Mode = "search" | "diagnosis";

/** A request or its catalog search in flight, which the set-up waits for. */
export interface RequestBusy {
  asking: boolean;
  searching: boolean;
}

interface SearchHit {
  title: string;
  description: string;
}

export interface AiRequestSectionProps {
  instances: Instance[];
  initialInstanceId?: string;
  initialMode: Mode;
  onMods: (instance: Instance, title: string) => void;
  modelId: string;
  backend: string;
  installed: boolean;
  allowed: boolean;
  blocked: boolean;
  onBusy: (busy: RequestBusy) => void;
}

export function AiRequestSection(props: AiRequestSectionProps) {
  const { instances, initialInstanceId, initialMode, onMods, modelId, backend, installed, allowed, blocked, onBusy } = props;
  const [instanceId, setInstanceId] = useState(initialInstanceId ?? instances[0]?.id ?? "");
  const [mode, setMode] = useState<Mode>(initialMode);
  const [text, setText] = useState("");
  const [asking, setAsking] = useState(false);
  const [answer, setAnswer] = useState<AiAnswer | null>(null);
  const [askError, setAskError] = useState("");
  const [query, setQuery] = useState("");
  const [searching, setSearching] = useState(false);
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const alive = useRef(true);
  const generation = useRef(0);
  const instance = instances.find((i) => i.id === instanceId);
  const requestBusy = asking || searching;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(() => onBusy({ asking, searching }), [asking, searching]);

  const dropAnswer = () => {
    generation.current++;
    setAnswer(null);
    setAskError("");
    setHits(null);
    setAsking(false);
  };

  // Another model or run method makes the answer stale.
  const chosen = useRef({ modelId, backend });
  useEffect(() => {
    if (chosen.current.modelId === modelId && chosen.current.backend === backend) return;
    chosen.current = { modelId, backend };
    dropAnswer();
  }, [modelId, backend]);

  const ask = () => {
    const mine = ++generation.current;
    setAsking(true);
    setAnswer(null);
    setAskError("");
    setHits(null);
    invokeCommand<AiAnswer>("ai_ask", { modelId, id: instanceId, mode, backend, text })
      .then((reply) => {
        if (!alive.current || mine !== generation.current) return;
        setAnswer(reply);
        setQuery(reply.query ?? "");
      })
      .catch((failure) => alive.current && mine === generation.current && setAskError(errorText(failure)))
      .finally(() => alive.current && mine === generation.current && setAsking(false));
  };

  const search = () => {
    setSearching(true);
    invokeCommand<{ hits: SearchHit[] }>("search_mods", { id: instanceId, query, sort: "relevance", offset: 0, category: "" })
      .then((result) => alive.current && setHits(result.hits))
      .catch((failure) => alive.current && setAskError(errorText(failure)))
      .finally(() => alive.current && setSearching(false));
  };

  return (
    <section className="ai-requests" aria-labelledby="ai-requests-title">
      <h3 id="ai-requests-title">2. 무엇을 도와드릴까요?</h3>
      <label className="field">
        <span className="field-label">대상 인스턴스</span>
        <select
          value={instanceId}
          disabled={requestBusy}
          onChange={(e) => {
            setInstanceId(e.target.value);
            dropAnswer();
          }}
        >
          <option value="" disabled>
            선택해 주세요
          </option>
          {instances.map((i) => (
            <option key={i.id} value={i.id}>
              {i.name} · {String(i.version ?? "")} · {loaderLabel(String(i.loader ?? ""))}
            </option>
          ))}
        </select>
      </label>
      <div className="segmented" role="tablist" aria-label="AI 도움 종류">
        {(["search", "diagnosis"] as const).map((m) => (
          <button
            key={m}
            type="button"
            role="tab"
            aria-selected={mode === m}
            className={mode === m ? "primary" : "secondary"}
            disabled={requestBusy}
            onClick={() => {
              setMode(m);
              dropAnswer();
            }}
          >
            {m === "search" ? "필요한 모드 찾기" : "오류 설명"}
          </button>
        ))}
      </div>
      <p className="muted">
        {mode === "search"
          ? "예: 지도를 보면서 길을 찾고 싶어요. AI가 만든 검색어를 확인한 뒤 Modrinth에 검색합니다. 질문 원문·로그는 카탈로그로 보내지 않습니다."
          : "선택 인스턴스의 최신 로그를 로컬 규칙으로 진단한 확인 사실·원인 후보·조치만 AI에 제공합니다. 원시 로그는 AI에 넣거나 외부로 보내지 않습니다."}
      </p>
      <label className="field ai-request-field">
        <span className="field-label">요청</span>
        <textarea
          value={text}
          maxLength={1000}
          rows={3}
          placeholder={mode === "search" ? "어떤 기능이 필요한가요?" : "어떤 오류가 났나요?"}
          disabled={blocked || requestBusy || !installed}
          onChange={(e) => setText(e.target.value)}
        />
      </label>
      {(!installed || !allowed) && (
        <p className="muted">적합한 환경 확인과 모델 설치를 마치면 AI를 사용할 수 있습니다. 기본 모드 검색·규칙 진단은 AI 없이도 사용할 수 있습니다.</p>
      )}
      <div className="ai-actions">
        <button type="button" className="primary" disabled={!installed || blocked || !instance || !text.trim() || requestBusy} onClick={ask}>
          {asking ? "AI 생성 중…" : "AI에게 요청"}
        </button>
        {asking && (
          <button type="button" className="secondary" onClick={() => invokeCommand("ai_cancel").catch((f) => setAskError(errorText(f)))}>
            AI 생성 취소
          </button>
        )}
      </div>
      {asking && <p role="status">로컬 {backend === "gpu" ? "GPU" : "CPU"}에서 생성 중… 최대 2분이 걸릴 수 있습니다. 화면을 이동하면 이 답변은 보관하지 않습니다.</p>}
      {askError && <p role="alert" className="field-error">{askError}</p>}
      {answer && (
        <div className="ai-answer">
          <h4>AI 제안 · 확인 필요</h4>
          <p className="ai-text">{answer.text}</p>
          <FindingList findings={answer.findings} prefix="기존 진단 근거: " />
          {answer.query !== null && (
            <div className="ai-query">
              <label className="field">
                <span className="field-label">외부 카탈로그로 보낼 검색어</span>
                <input value={query} maxLength={100} onChange={(e) => setQuery(e.target.value)} />
              </label>
              <button type="button" className="secondary" disabled={!query.trim() || searching} onClick={search}>
                {searching ? "조회 중…" : "이 검색어로 Modrinth 검색"}
              </button>
            </div>
          )}
          {hits && (
            <div className="ai-hits">
              <p>
                {hits.length > 0
                  ? `공식 카탈로그 검색 결과 ${hits.length}개 · ${String(instance?.version ?? "")} / ${loaderLabel(String(instance?.loader ?? ""))}. 설치 가능 여부는 최종 검토에서 다시 확인합니다.`
                  : "결과가 없습니다. 검색어를 짧게 수정해 보세요."}
              </p>
              <ul className="plain-list">
                {hits.slice(0, searchLimit).map((h) => (
                  <li key={h.title}>
                    <strong>{h.title}</strong> <span className="muted">{h.description}</span>
                    <button type="button" className="text-button" onClick={() => instance && onMods(instance, h.title)}>
                      모드 관리에서 찾아 검토
                    </button>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
