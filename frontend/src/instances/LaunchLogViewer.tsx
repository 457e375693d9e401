// The recent game log in a wide dialog: one section per log file, a text search, the error-clue
// filter and one line of context around each hit.
import { Search } from "lucide-react";
import { Fragment, useMemo, useState } from "react";
import { ModalDialog } from "../foundation/dialogs";
import { filterLogLines, highlightLimit, noLogText, splitLogSections, unwrittenLogText, type LogSection } from "./logSections";
import { ClearSearchButton } from "../foundation/controls";
import "./logViewer.css";

function SectionHead({ section }: { section: LogSection }) {
  return (
    <>
      {section.header.map((h, i) => (
        <strong key={i} className="log-header">
          {h}
          {"\n"}
        </strong>
      ))}
    </>
  );
}

export function LaunchLogViewer({ text }: { text: string }) {
  const sections = useMemo(() => splitLogSections(text), [text]);
  const [chosen, setChosen] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const [clues, setClues] = useState(false);
  if (sections.length === 0 || text.trim() === noLogText) return <p className="muted">{noLogText}</p>;
  if (text.trim() === unwrittenLogText) return <p className="muted">{unwrittenLogText}</p>;

  const term = search.trim().toLowerCase();
  const filtering = term !== "" || clues;
  const shown = chosen === null ? sections : [sections[chosen]];
  const filtered = filtering ? filterLogLines(shown, term, clues) : null;
  const total = filtered?.reduce((n, f) => n + f.hits, 0) ?? 0;
  const status = !filtering ? "최근 로그" : total > 0 ? `${total}줄 일치 · 앞뒤 한 줄 포함` : "일치하는 줄이 없습니다.";

  return (
    <div className="log-viewer">
      {sections.length > 1 && (
        <div className="log-files segmented" role="group" aria-label="로그 파일">
          <button type="button" aria-pressed={chosen === null} onClick={() => setChosen(null)}>
            전체
          </button>
          {sections.map((s, i) => (
            <button key={i} type="button" aria-pressed={chosen === i} title={s.header.join("\n")} onClick={() => setChosen(i)}>
              {s.label}
            </button>
          ))}
        </div>
      )}
      <div className="log-tools">
        <label className="log-search">
          <Search size={16} aria-hidden="true" />
          <input type="search" aria-label="로그 내용 검색" value={search} onChange={(e) => setSearch(e.target.value)} placeholder="로그 내용 검색" />
          <ClearSearchButton value={search} onClear={() => setSearch("")} />
        </label>
        <button type="button" className="secondary" aria-pressed={clues} onClick={() => setClues(!clues)}>
          오류 단서
        </button>
        <span role="status" className="muted">
          {status}
        </span>
        {(filtering || chosen !== null) && (
          <button
            type="button"
            className="text-button"
            onClick={() => {
              setSearch("");
              setClues(false);
              setChosen(null);
            }}
          >
            전체 보기
          </button>
        )}
      </div>
      <pre className="log-output" tabIndex={0} aria-label="로그 내용" key={`${chosen}|${term}|${clues}`}>
        {filtered
          ? filtered.map((f, i) => (
              <Fragment key={i}>
                {i > 0 && "\n"}
                <SectionHead section={f.section} />
                {f.pieces.map((p, j) =>
                  p.gap ? (
                    <span key={j} className="log-gap">
                      {"…\n"}
                    </span>
                  ) : p.hit && f.hits <= highlightLimit ? (
                    <mark key={j}>
                      {p.text}
                      {"\n"}
                    </mark>
                  ) : (
                    <Fragment key={j}>{`${p.text}\n`}</Fragment>
                  ),
                )}
              </Fragment>
            ))
          : shown.map((s, i) => (
              <Fragment key={i}>
                {i > 0 && "\n"}
                <SectionHead section={s} />
                {s.lines.join("\n")}
                {"\n"}
              </Fragment>
            ))}
      </pre>
    </div>
  );
}

export function RecentLogDialog({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <ModalDialog title="최근 게임 실행 로그" onClose={onClose} wide>
      <LaunchLogViewer text={text} />
    </ModalDialog>
  );
}
