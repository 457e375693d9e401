// The tab 접속: a check of this PC's address, port and firewall profiles, and how to reach the
// server from elsewhere.
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { portStateWord, profileLine, scopeWord, tcpWord, type ConnectionDiagnosis } from "./serverPlayers";
import { StatusBanners } from "../foundation/StatusBanners";

const reachSteps = [
  "먼저 같은 PC에서 서버가 준비되고 정상 인증으로 접속되는지 확인합니다.",
  "같은 LAN의 친구는 서버 설정의 사설 IP와 포트를 사용합니다. 127.0.0.1은 다른 PC의 주소로 사용할 수 없습니다.",
  "인터넷 접속에는 공유기에서 TCP 외부 포트를 이 PC의 사설 IP·서버 포트로 전달하는 설정이나 별도 터널링 서비스가 필요할 수 있습니다.",
  "시스템 방화벽에서 사용하는 Java와 네트워크 프로필의 허용 여부를 직접 확인합니다. 런처는 규칙을 변경하지 않습니다.",
  "이중 공유기·통신사 CGNAT·VPN·보안 제품이 있다면 포트포워딩만으로 연결되지 않을 수 있습니다. 공유기/통신사 안내와 별도 네트워크의 접속 결과를 확인합니다.",
];

function timeOfDay(text: string): string {
  const when = new Date(text);
  return Number.isNaN(when.getTime()) ? text : when.toLocaleTimeString("ko-KR");
}

export function ServerConnectionPanel({ id }: { id: string }) {
  const [result, setResult] = useState<ConnectionDiagnosis | null>(null);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState("");
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const check = async () => {
    setChecking(true);
    setError("");
    try {
      const answer = await invokeCommand<ConnectionDiagnosis>("diagnose_server_connection", { id });
      if (alive.current) setResult(answer);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setChecking(false);
    }
  };

  return (
    <section className="server-connection" aria-labelledby="server-connection-heading">
      <div className="server-section-heading">
        <div>
          <h2 id="server-connection-heading">서버 접속</h2>
          <p className="muted">이 PC의 주소·포트·방화벽 프로필을 확인합니다. 외부 서비스로 주소를 보내지 않습니다.</p>
        </div>
        <button type="button" className="secondary" disabled={checking} onClick={() => void check()}>
          {checking ? "확인 중…" : "접속 상태 확인"}
        </button>
      </div>
      <StatusBanners error={error} />
      {result && (
        <div className="server-connection-result">
          <dl className="server-properties">
            <div>
              <dt>선택한 주소</dt>
              <dd>{result.address}</dd>
            </div>
            <div>
              <dt>접속 범위</dt>
              <dd>{scopeWord(result.scope)}</dd>
            </div>
            <div>
              <dt>포트 상태</dt>
              <dd>{portStateWord(result.port_state)}</dd>
            </div>
            <div>
              <dt>같은 PC의 TCP 응답</dt>
              <dd>{tcpWord(result.tcp_responding)}</dd>
            </div>
          </dl>
          {result.scope === "loopback" && (
            <p className="muted">다른 PC에서 접속하려면 서버 설정에서 이 PC의 사설 IP를 선택하고 서버를 정상 재시작하세요.</p>
          )}
          <h3>시스템 방화벽 프로필</h3>
          {result.profiles.length === 0 ? (
            <p className="muted">프로필을 확인하지 못했습니다. 허용 상태로 추정하지 않습니다.</p>
          ) : (
            <ul className="server-profiles plain-list tight">
              {result.profiles.map((p) => (
                <li key={p.name}>{profileLine(p)}</li>
              ))}
            </ul>
          )}
          {result.gateways.length > 0 && <p>기본 게이트웨이 후보: {result.gateways.join(", ")}</p>}
          <p role="status">인터넷 외부 접속: 미확인</p>
          {result.notices.map((notice) => (
            <p key={notice} className="muted">
              {notice}
            </p>
          ))}
          <p className="muted">진단 시각: {timeOfDay(result.checked_at)}</p>
        </div>
      )}
      <details className="server-reach-help">
        <summary>다른 PC·인터넷에서 연결하려면</summary>
        <ol>
          {reachSteps.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
        <p className="muted">
          터널링 서비스 자동 연동은 아직 미구현입니다. 포트포워딩/UPnP·방화벽을 자동 변경하거나 외부 공개를 시작하지 않습니다.
        </p>
      </details>
    </section>
  );
}
