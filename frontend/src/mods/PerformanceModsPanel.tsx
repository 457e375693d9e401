// The tab 성능 모드: the fixed performance mods with a ready plan for this instance each.
import { Download, Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import type { ModPlan } from "./modPlans";
import { OperationErrorDialog } from "../foundation/OperationErrorDialog";

interface PerformanceCard {
  title: string;
  version: string;
  reason: string;
  note: string;
  plan?: ModPlan | null;
}

export interface PerformanceModsPanelProps {
  id: string;
  supported: boolean;
  blocked: boolean;
  onPlanned: (plan: ModPlan, focus: HTMLElement | null) => void;
}

export function PerformanceModsPanel({ id, supported, blocked, onPlanned }: PerformanceModsPanelProps) {
  const [loading, setLoading] = useState(false);
  const [cards, setCards] = useState<PerformanceCard[]>([]);
  const [error, setError] = useState("");
  // An answer after the tab was left is dropped.
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  const check = async () => {
    if (loading) return;
    setLoading(true);
    setCards([]);
    try {
      const answer = await invokeCommand<PerformanceCard[]>("recommend_performance_mods", { id });
      if (shown.current) setCards(answer);
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      if (shown.current) setLoading(false);
    }
  };
  return (
    <section className="performance-mods" aria-label="전용 성능 모드 추천">
      <h3>내 게임에 맞는 성능 모드</h3>
      <p className="muted">
        Sodium·Lithium·FerriteCore의 정식 배포본과 현재 게임·로더, 필수 의존성, 알려진 충돌을 공식 Modrinth 정보로 확인합니다. 설치는 항목별 변경
        목록 확인과 보호 백업 동의 후 진행합니다. 실제 FPS·메모리 개선량은 측정하지 않았습니다.
      </p>
      {!supported && <p className="field-error">Fabric·Forge·NeoForge를 먼저 선택해 주세요.</p>}
      <div>
        <button type="button" className="primary" disabled={blocked || loading || !supported} onClick={() => void check()}>
          {loading ? <Loader2 size={16} className="spin" aria-hidden="true" /> : null} {loading ? "호환 버전·의존성 확인 중…" : "성능 모드 확인"}
        </button>
      </div>
      <p role="status" className="muted">
        {loading ? "세 프로젝트와 의존성을 조회하고 있습니다. 기존 설치 파일은 변경하지 않습니다." : ""}
      </p>
      {cards.length > 0 && (
        <ul className="performance-list">
          {cards.map((card) => (
            <li key={card.title} className="mod-card">
              <div className="mod-card-text">
                <h4>{card.version ? `${card.title} · ${card.version}` : card.title}</h4>
                <p>{card.reason}</p>
                {card.note && <p className="muted">{card.note}</p>}
              </div>
              {card.plan && (
                <div className="mod-card-actions">
                  <button
                    type="button"
                    className="primary"
                    disabled={blocked || loading}
                    onClick={(event) => onPlanned(card.plan!, event.currentTarget)}
                  >
                    <Download size={16} aria-hidden="true" /> {`${card.title} 설치 내용 확인`}
                  </button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      {error && <OperationErrorDialog title="성능 모드를 확인하지 못했습니다" text={error} onClose={() => setError("")} />}
    </section>
  );
}
