// The cart of the mod search: catalog projects gathered from results or pasted links, planned
// together. The rows belong to the sheet; the pasted text and the status live while it shows.
import { ShoppingCart } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../foundation/bridge";
import { addLinks, bulkTextLimit, cartLimit, linksAddable, type CartRow, type ResolvedLink } from "./cartRules";
import "./modTools.css";

export const exampleModLink = "https://modrinth.com/mod/sodium";

export interface ModCartProps {
  rows: CartRow[];
  onRows: (rows: CartRow[]) => void;
  /** The sheet has a plan request in flight, a mod job or an apply. */
  disabled: boolean;
  reading: boolean;
  onReading: (reading: boolean) => void;
  onReview: () => void;
}

export function ModCart({ rows, onRows, disabled, reading, onReading, onReview }: ModCartProps) {
  const [expanded, setExpanded] = useState(false);
  const [text, setText] = useState("");
  const [status, setStatus] = useState("");
  // A bulk entry belongs to the block that started it; leaving the block abandons it.
  const generation = useRef(0);
  useEffect(
    () => () => {
      generation.current += 1;
      onReading(false);
    },
    [],
  );

  const addPasted = async () => {
    if (reading || disabled || !linksAddable(text, rows)) return;
    const mine = ++generation.current;
    onReading(true);
    const outcome = await addLinks(
      text,
      rows,
      (raw) => invokeCommand<ResolvedLink>("resolve_modrinth_link", { raw }),
      () => mine === generation.current,
    );
    if (!outcome) return;
    onRows(outcome.rows);
    setText(outcome.remaining);
    setStatus(outcome.status);
    onReading(false);
  };

  const locked = reading || disabled;
  return (
    <section className="mod-cart" aria-label="모드 장바구니">
      <div className="mod-cart-head">
        <button type="button" className="secondary" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          <ShoppingCart size={16} aria-hidden="true" /> {`모드 장바구니 ${rows.length}/${cartLimit}`}
        </button>
        {!expanded && (
          <button type="button" className="secondary" onClick={() => setExpanded(true)}>
            링크 한꺼번에 담기
          </button>
        )}
        {rows.length > 0 && (
          <button type="button" className="primary" disabled={locked} onClick={onReview}>
            장바구니 검토
          </button>
        )}
      </div>
      {expanded && (
        <div className="mod-cart-body">
          <p className="muted">이 화면을 닫기 전까지 유지됩니다. 버전 미지정 시 호환되는 안정판을 우선합니다.</p>
          {rows.length > 0 && (
            <ul className="mod-cart-rows">
              {rows.map((row) => (
                <li key={row.project_id}>
                  <span>{`${row.title} · ${row.version_hint || "자동 선택"}`}</span>
                  <button
                    type="button"
                    className="secondary"
                    aria-label={`${row.title} 빼기`}
                    disabled={locked}
                    onClick={() => {
                      onRows(rows.filter((r) => r.project_id !== row.project_id));
                      setStatus("");
                    }}
                  >
                    빼기
                  </button>
                </li>
              ))}
            </ul>
          )}
          <label className="mod-cart-links">
            Modrinth 모드 링크 여러 개
            <textarea
              rows={3}
              maxLength={bulkTextLimit}
              placeholder={`${exampleModLink}\n${exampleModLink}/version/mc1.20.1-0.5.8`}
              value={text}
              disabled={locked}
              onChange={(event) => {
                setText(event.target.value);
                setStatus("");
              }}
            />
          </label>
          <p className="muted">공백이나 줄바꿈으로 구분 · 한 번에 최대 16개</p>
          <div>
            <button type="button" className="secondary" disabled={locked || !linksAddable(text, rows)} onClick={() => void addPasted()}>
              {reading ? "링크 확인 중…" : "링크 담기"}
            </button>
          </div>
        </div>
      )}
      {status && (
        <p role="status" className="mod-cart-status">
          {status}
        </p>
      )}
    </section>
  );
}
