// The sheet 문제 진단 for one instance or one server: the back end's rule-based reading of the
// newest log, each finding as fact, possible cause, evidence, steps and one button that helps;
// for an instance 브이앵커 comes first.
import { Copy, RefreshCw, Sparkles } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ManagementSheet } from "../foundation/dialogs";
import { actionLabel, diagnosisText, type DiagnosisTarget, type LogDiagnosis } from "./diagnosis";
import "./diagnosis.css";
import { LaunchAnchorPanel } from "./LaunchAnchorPanel";

export interface DiagnosisSheetProps {
  target: DiagnosisTarget;
  onClose: () => void;
  onAction: (action: string, id: string) => void;
  /** 브이앵커 starts unfolded (opened from its quick action). */
  openAnchor?: boolean;
  /** The local AI helper for this target; never given in the Linux build. */
  onAi?: () => void;
}

const copyFailure = "진단 내용을 복사하지 못했습니다. 아래 내용을 직접 선택해 복사하세요.";

export function DiagnosisSheet({ target, onClose, onAction, openAnchor, onAi }: DiagnosisSheetProps) {
  const [result, setResult] = useState<LogDiagnosis | null>(null);
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState("");
  const [copied, setCopied] = useState(false);
  const [copyError, setCopyError] = useState("");
  // Only the newest run's answer counts; an earlier one arriving late is dropped.
  const run = useRef(0);

  const analyse = useCallback(async () => {
    const mine = ++run.current;
    setRunning(true);
    setFailure("");
    setCopied(false);
    setCopyError("");
    try {
      const args = { id: target.id };
      const answer = target.server
        ? await invokeCommand<LogDiagnosis>("diagnose_server", args)
        : await invokeCommand<LogDiagnosis>("diagnose_instance", args);
      if (mine === run.current) setResult(answer);
    } catch (error) {
      if (mine === run.current) setFailure(errorText(error));
    } finally {
      if (mine === run.current) setRunning(false);
    }
  }, [target.id, target.server]);

  useEffect(() => {
    void analyse();
    return () => {
      run.current++;
    };
  }, [analyse]);

  const copy = () => {
    if (!result) return;
    const write = navigator.clipboard?.writeText?.bind(navigator.clipboard);
    (write ? write(diagnosisText(result.findings)) : Promise.reject(new Error("clipboard")))
      .then(() => {
        setCopied(true);
        setCopyError("");
      })
      .catch(() => setCopyError(copyFailure));
  };

  return (
    <ManagementSheet title="문제 진단" context={`${target.server ? "서버" : "인스턴스"} / ${target.name}`} onClose={onClose}>
      <div className="diagnosis">
        <div className="diagnosis-tools">
          <button type="button" className="secondary" disabled={running} onClick={() => void analyse()}>
            <RefreshCw size={16} className={running ? "spin" : undefined} aria-hidden="true" /> 다시 분석
          </button>
          {onAi && (
            <button type="button" className="secondary" onClick={onAi}>
              <Sparkles size={16} aria-hidden="true" /> 로컬 AI로 설명 보기
            </button>
          )}
          <button type="button" className="secondary" disabled={!result || running} onClick={copy}>
            <Copy size={16} aria-hidden="true" /> {copied ? "복사됨" : "진단 내용 복사"}
          </button>
        </div>
        {copyError && (
          <p role="alert" className="field-error">
            {copyError}
          </p>
        )}
        {!target.server && <LaunchAnchorPanel key={target.id} instanceId={target.id} open={openAnchor} />}
        {running && (
          <p role="status" className="muted">
            최근 실행 로그를 분석하고 있습니다…
          </p>
        )}
        {failure && (
          <p role="alert" className="field-error">
            {failure}
          </p>
        )}
        {result && (
          <div className="diagnosis-result">
            <p className="muted">
              로그에 나타난 사실과 가능한 원인을 나누어 표시합니다. 파일 검사·복구는 설치된 게임 파일을 확인하는 작업입니다.
            </p>
            {result.findings.map((finding, i) => (
              <article key={`${finding.id}-${i}`} className="diagnosis-finding" data-finding={finding.id}>
                <h3>{finding.title}</h3>
                <dl className="about-list">
                  <dt>확인된 내용</dt>
                  <dd>{finding.observed}</dd>
                  <dt>가능한 원인</dt>
                  <dd>{finding.possible_cause}</dd>
                </dl>
                {finding.evidence.length > 0 && (
                  <details open className="diagnosis-evidence">
                    <summary>진단 근거</summary>
                    <pre className="log-output">{finding.evidence.join("\n")}</pre>
                  </details>
                )}
                <h4>권장 조치</h4>
                <ol>
                  {finding.steps.map((step, j) => (
                    <li key={j}>{step}</li>
                  ))}
                </ol>
                {finding.action && (
                  <button type="button" className="primary" onClick={() => onAction(finding.action!, target.id)}>
                    {actionLabel(finding.action, target.server)}
                  </button>
                )}
              </article>
            ))}
            <details className="diagnosis-log">
              <summary>관련 실행 로그 보기</summary>
              <pre className="log-output" tabIndex={0} aria-label="관련 실행 로그">
                {result.log}
              </pre>
            </details>
          </div>
        )}
      </div>
    </ManagementSheet>
  );
}
