import { useEffect, useState } from "react";
import { errorText, inDesktopShell, invokeCommand, isLinuxBuild } from "./bridge";

type Answer = { kind: "pending" } | { kind: "result"; text: string } | { kind: "error"; text: string };

export default function App() {
  const [answer, setAnswer] = useState<Answer>({ kind: "pending" });

  useEffect(() => {
    let live = true;
    invokeCommand("launcher_update_status", { includePreview: false }).then(
      (result) => live && setAnswer({ kind: "result", text: JSON.stringify(result) }),
      (failure) => live && setAnswer({ kind: "error", text: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="shell-check">
      <header className="brand">
        <img src="/brand-mark.svg" alt="" width={40} height={40} />
        <h1 id="product-name">Varuno</h1>
      </header>
      {!inDesktopShell && (
        <p className="preview-line">화면 미리보기입니다. 명령은 데스크톱 앱에서만 실행됩니다.</p>
      )}
      <dl id="bridge-status" data-state={answer.kind === "pending" ? "waiting" : "done"}>
        <dt>리눅스 빌드</dt>
        <dd id="linux-flag">{String(isLinuxBuild)}</dd>
        <dt>업데이트 상태 응답</dt>
        {answer.kind === "pending" && <dd className="muted">응답을 기다리는 중…</dd>}
        {answer.kind === "result" && <dd id="command-answer">{answer.text}</dd>}
        {answer.kind === "error" && (
          <dd id="command-error" role="alert">
            {answer.text}
          </dd>
        )}
      </dl>
    </main>
  );
}
