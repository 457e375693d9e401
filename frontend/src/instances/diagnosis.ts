// The diagnosis of a run's newest log as the back end answers it, and what the sheet makes of it.

export interface DiagnosisTarget {
  id: string;
  name: string;
  server: boolean;
}

export interface DiagnosisFinding {
  id: string;
  title: string;
  observed: string;
  possible_cause: string;
  evidence: string[];
  steps: string[];
  /** The screen that helps; null or empty when none. */
  action?: string | null;
}

export interface LogDiagnosis {
  findings: DiagnosisFinding[];
  recognized: boolean;
  /** The masked text the rules read. */
  log: string;
}

const instanceActionLabels: Record<string, string> = {
  verify_files: "게임 파일 검사·복구",
  java: "Java 설정 열기",
  instance: "인스턴스 설정 열기",
  storage: "저장 공간 열기",
  accounts: "계정 설정 열기",
};

export function actionLabel(action: string, server: boolean): string {
  if (server && (action === "verify_files" || action === "instance")) return "서버 관리로 이동";
  return instanceActionLabels[action] ?? "설정 확인";
}

/** The findings as plain text for the clipboard. */
export function diagnosisText(findings: DiagnosisFinding[]): string {
  return findings
    .map((f) =>
      [
        f.title,
        `확인된 내용: ${f.observed}`,
        `가능한 원인: ${f.possible_cause}`,
        "근거:",
        ...f.evidence,
        "권장 조치:",
        ...f.steps,
      ].join("\n"),
    )
    .join("\n\n");
}
