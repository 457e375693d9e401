// The play record: the snapshot's play-time summary, kept on this PC only.
import { formatDuration } from "../foundation/format";
import { playStateWord, shareOfTotal, type PlaytimeSummary } from "./launchTools";
import "./playRecord.css";

const localTime = (value: string | number | null | undefined) => {
  if (value === null || value === undefined || value === "") return "정보 없음";
  const date = new Date(typeof value === "number" ? value : String(value));
  return Number.isNaN(date.getTime()) ? String(value) : date.toLocaleString("ko-KR");
};

export function PlayRecordPanel({ summary }: { summary?: PlaytimeSummary | null }) {
  const total = summary?.total_seconds ?? 0;
  return (
    <div className="play-record">
      <h2>내 플레이 기록</h2>
      <p className="muted">내 PC에만 남기는 Minecraft 실행 시간입니다. 계정 서버나 별도 호스팅 없이 저장합니다.</p>
      <div className="play-totals">
        <div>
          <span className="muted">누적 실행 시간</span>
          <strong>{formatDuration(total)}</strong>
        </div>
        <div>
          <span className="muted">실행 횟수</span>
          <strong>{summary?.session_count ?? 0}회</strong>
        </div>
      </div>
      <p className="muted small">
        이 기능이 관찰한 실행부터 기록합니다. 설치·다운로드·서버 운영은 제외하며 메뉴·자리 비움 시간은 포함합니다. 동시에 실행한 게임은 각각 합산합니다. 실행 중
        기록은 약 5초 간격으로 갱신됩니다.
      </p>
      {summary && summary.interrupted > 0 && (
        <p className="warning-line">종료 시점을 확인하지 못한 {summary.interrupted}회는 마지막으로 확인한 시간까지만 계산했습니다.</p>
      )}
      <h3>인스턴스별</h3>
      {!summary || summary.instances.length === 0 ? (
        <p className="empty-line">아직 플레이 기록이 없습니다. 게임을 실행하면 이곳에 차곡차곡 쌓입니다.</p>
      ) : (
        <ul className="play-cards plain-list roomy">
          {summary.instances.map((entry) => {
            const share = shareOfTotal(entry.seconds, total);
            return (
              <li key={entry.id} className="play-card">
                <div className="play-card-head">
                  <strong>{entry.name}</strong>
                  <span>
                    {formatDuration(entry.seconds)} · {entry.sessions}회
                  </span>
                </div>
                <div className="play-meter" role="meter" aria-label={`${entry.name} 비율`} aria-valuenow={share} aria-valuemin={0} aria-valuemax={100}>
                  <span style={{ width: `${share}%` }} />
                </div>
                <span className="muted small">최근 실행 {localTime(entry.last_played)}</span>
              </li>
            );
          })}
        </ul>
      )}
      {summary && summary.recent.length > 0 && (
        <details className="play-recent">
          <summary>최근 실행 기록 · 최대 20회</summary>
          <ul className="plain-list roomy">
            {summary.recent.map((entry, index) => (
              <li key={index}>
                <strong>{entry.name}</strong>
                <span>
                  {formatDuration(entry.seconds)} · {playStateWord(entry.state)}
                </span>
                <span className="muted">{localTime(entry.started)}</span>
              </li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}
