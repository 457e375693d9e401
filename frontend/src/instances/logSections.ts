// The recent-log text split into its files' sections, and the search over them.

export interface LogSection {
  label: string;
  header: string[];
  lines: string[];
}

const fileHeader = /^\[(game|loader|task)-[A-Za-z0-9_.-]+\.(log|json)\]$/;
const fileLabels: Record<string, string> = { game: "게임", loader: "로더 설치", task: "작업 기록" };
const runHeader = "[실행 로그]";
const crashPrefix = "[로그가 연결한 충돌 보고서: ";
// SGR colour sequences: ESC "[" or the one-byte CSI, parameters, "m".
const colour = /(?:\u001b\[|\u009b)[0-9;:]*m/g;

function headerLabel(line: string): string | null {
  const file = fileHeader.exec(line);
  if (file) return fileLabels[file[1]];
  if (line.startsWith(crashPrefix)) return "충돌 보고서";
  if (line === runHeader) return "실행 기록";
  return null;
}

export function splitLogSections(text: string): LogSection[] {
  const lines = text.replace(colour, "").replace(/\r\n?/g, "\n").split("\n");
  const sections: LogSection[] = [];
  for (const line of lines) {
    const label = headerLabel(line);
    const last = sections[sections.length - 1];
    if (label !== null) {
      if (last && last.header.length > 0 && last.header[last.header.length - 1] === runHeader && last.lines.length === 0) {
        last.label = label;
        last.header.push(line);
      } else sections.push({ label, header: [line], lines: [] });
    } else if (last) last.lines.push(line);
    else sections.push({ label: "기타", header: [], lines: [line] });
  }
  return sections.filter((s) => s.header.length > 0 || s.lines.some((l) => l.trim() !== ""));
}

const clue = /\b(?:ERROR|FATAL|FAILED|Caused by)\b|(?:Exception|Error|_FAILED)\b|오류|실패/i;
const stackFrame = /^\s*at /;

export function isHit(line: string, search: string, clues: boolean): boolean {
  if (clues && (stackFrame.test(line) || !clue.test(line))) return false;
  return search === "" || line.toLowerCase().includes(search);
}

/** One shown piece of a filtered section: a line (hit or context) or a gap mark. */
export type LogPiece = { gap: true } | { gap: false; text: string; hit: boolean };

export interface FilteredSection {
  section: LogSection;
  pieces: LogPiece[];
  hits: number;
}

/** Each hit with one line before and after, gaps marked; sections without hits are left out. */
export function filterLogLines(sections: LogSection[], search: string, clues: boolean): FilteredSection[] {
  const out: FilteredSection[] = [];
  for (const section of sections) {
    const { lines } = section;
    const hitAt = lines.map((l) => isHit(l, search, clues));
    const hits = hitAt.filter(Boolean).length;
    if (hits === 0) continue;
    const shown = new Set<number>();
    hitAt.forEach((h, i) => {
      if (!h) return;
      for (const j of [i - 1, i, i + 1]) if (j >= 0 && j < lines.length) shown.add(j);
    });
    const pieces: LogPiece[] = [];
    let previous = -1;
    for (const i of Array.from(shown).sort((a, b) => a - b)) {
      if (i !== previous + 1) pieces.push({ gap: true });
      pieces.push({ gap: false, text: lines[i], hit: hitAt[i] });
      previous = i;
    }
    if (previous < lines.length - 1) pieces.push({ gap: true });
    out.push({ section, pieces, hits });
  }
  return out;
}

export const highlightLimit = 500;
export const noLogText = "실행 로그가 없습니다.";
/** The back end's answer for a run whose logs could not be written (a full disk). */
export const unwrittenLogText = "이 실행의 로그를 기록하지 못했습니다. 데이터 폴더가 있는 디스크의 여유 공간을 확인해 주세요.";
