// 브이매치: two players compare the mods their instances would load by exchanging match codes
// through any chat. The panel reads one instance's mods folder, makes its code and lists what a
// friend's code has that it lacks and the other way round. Nothing is sent or changed.
import { ChevronDown, Fingerprint } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import type { Instance } from "../foundation/types";
import {
  compareMods,
  gameLabel,
  lookUpMods,
  makeMatchCode,
  matchLoaders,
  maxCodeLength,
  maxLookupLength,
  parseMatchCode,
  type ModMatchFile,
  type ModMatchSnapshot,
  type ParsedModCode,
} from "./modMatch";
import "./modMatch.css";

interface MatchInstance {
  id: string;
  name: string;
  version: string;
  loader: string;
  loader_version: string;
  updated_at: string;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The instances whose game, loader and loader version are settled: only those have a code. */
export function eligibleInstances(instances: readonly Instance[]): MatchInstance[] {
  return instances
    .filter((i) => !i.imported_version && text(i.loader_version) !== "" && matchLoaders.includes(text(i.loader)))
    .map((i) => ({
      id: i.id,
      name: i.name,
      version: text(i.version),
      loader: text(i.loader),
      loader_version: text(i.loader_version),
      updated_at: text(i.updated_at),
    }));
}

export interface ModMatchPanelProps {
  instances: readonly Instance[];
  /** In the join dialog: the one instance chosen for joining, no instance choice. */
  joining?: boolean;
}

export function ModMatchPanel({ instances, joining = false }: ModMatchPanelProps) {
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState("");
  const eligible = eligibleInstances(instances);
  if (joining && eligible.length === 0) return null;
  const chosen = eligible.find((i) => i.id === selected) ?? (eligible.length === 1 ? eligible[0] : undefined);
  return (
    <section className={joining ? "vm-panel" : "vm-panel panel"} aria-label="브이매치">
      <button type="button" className="vm-open" aria-expanded={open} data-jump={joining ? undefined : "match"} onClick={() => setOpen(!open)}>
        <Fingerprint size={18} aria-hidden="true" />
        <span>
          <strong>브이매치</strong> 친구와 모드 맞춰보기
        </span>
        <ChevronDown size={18} aria-hidden="true" className="vm-chevron" />
      </button>
      {open && (
        <div className="vm-body">
          <p className="muted">코드를 교환해 mods 폴더 바로 아래의 JAR을 비교합니다. 파일 이름이 달라도 내용을 대조하며, 자동 전송이나 설치는 하지 않습니다.</p>
          {!joining && eligible.length > 0 && (
            <label className="field">
              <span>대조할 인스턴스</span>
              <select value={chosen?.id ?? ""} onChange={(e) => setSelected(e.target.value)}>
                {eligible.length > 1 && <option value="">인스턴스 선택</option>}
                {eligible.map((i) => (
                  <option key={i.id} value={i.id}>{`${i.name} · ${gameLabel(i)}`}</option>
                ))}
              </select>
            </label>
          )}
          {chosen ? (
            <MatchBody key={`${chosen.id}\n${chosen.updated_at}\n${gameLabel(chosen)}`} instance={chosen} />
          ) : (
            eligible.length === 0 && <p>로더 버전이 정해진 Fabric, Forge 또는 NeoForge 인스턴스를 준비하세요.</p>
          )}
        </div>
      )}
    </section>
  );
}

interface Reading {
  snapshot: ModMatchSnapshot;
  code: string;
  friend: ParsedModCode | null;
}

interface CopyStatus {
  of: "code" | "missing";
  text: string;
}

async function copyText(value: string, done: string, refused: string): Promise<string> {
  try {
    await navigator.clipboard.writeText(value);
    return done;
  } catch {
    return refused;
  }
}

function MatchBody({ instance }: { instance: MatchInstance }) {
  const [friendCode, setFriendCode] = useState("");
  const [reading, setReading] = useState(false);
  const [result, setResult] = useState<Reading | null>(null);
  const [error, setError] = useState("");
  const [copied, setCopied] = useState<CopyStatus | null>(null);
  const [search, setSearch] = useState("");
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const comparing = friendCode.trim() !== "";
  const run = async () => {
    if (reading) return;
    setError("");
    setResult(null);
    setCopied(null);
    setSearch("");
    setReading(true);
    try {
      const friend = comparing ? parseMatchCode(friendCode) : null;
      const snapshot = await invokeCommand<ModMatchSnapshot>("mod_match_snapshot", { id: instance.id });
      if (!live.current) return;
      if (gameLabel(snapshot) !== gameLabel(instance)) throw new Error("인스턴스가 바뀌었습니다. 다시 선택하세요.");
      setResult({ snapshot, code: makeMatchCode(snapshot), friend });
    } catch (failure) {
      if (live.current) setError(errorText(failure));
    } finally {
      if (live.current) setReading(false);
    }
  };
  const copy = async (of: CopyStatus["of"], value: string, done: string, refused: string) => {
    const status = await copyText(value, done, refused);
    if (live.current) setCopied({ of, text: status });
  };

  return (
    <div className="vm-match">
      <label className="field">
        <span>친구의 브이매치 코드 (선택)</span>
        <textarea
          className="vm-code"
          rows={2}
          maxLength={maxCodeLength}
          spellCheck={false}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          placeholder="VM1:…  비워 두면 내 코드만 만들어요."
          disabled={reading}
          value={friendCode}
          onChange={(e) => {
            setFriendCode(e.target.value);
            setResult(null);
            setCopied(null);
            setError("");
          }}
        />
      </label>
      <div className="vm-actions">
        <button type="button" className={comparing ? "primary" : "secondary"} disabled={reading} onClick={() => void run()}>
          {reading ? "모드 파일 읽는 중…" : comparing ? "친구와 대조하기" : "내 코드 만들기"}
        </button>
        {reading && <progress aria-label="모드 파일 읽기" />}
      </div>
      {error && (
        <p role="alert" className="field-error">
          {error}
        </p>
      )}
      {result && (
        <div className="vm-results">
          {result.friend && (
            <Comparison
              snapshot={result.snapshot}
              friend={result.friend}
              status={copied?.of === "missing" ? copied.text : ""}
              onCopyMissing={(hashes) => void copy("missing", hashes.join("\n"), "없는 지문만 복사했습니다.", "아래 지문을 직접 선택해 복사하세요.")}
            />
          )}
          <div className="vm-share">
            <p>{`내 활성 모드 ${result.snapshot.files.filter((f) => f.enabled).length}개`}</p>
            <label className="field">
              <span>내 브이매치 코드</span>
              <textarea className="vm-code" rows={2} readOnly value={result.code} onFocus={(e) => e.currentTarget.select()} />
            </label>
            <p className="muted">게임·로더 버전과 켜진 모드의 지문만 담습니다. 지문으로 모드를 추정할 수 있으니 신뢰하는 친구에게만 공유하세요.</p>
            <div className="vm-actions">
              <button
                type="button"
                className="secondary"
                onClick={() =>
                  void copy("code", result.code, "내 브이매치 코드를 복사했습니다.", "복사하지 못했습니다. 내 코드를 직접 선택해 복사하세요.")
                }
              >
                내 코드 복사
              </button>
              {copied?.of === "code" && <span role="status">{copied.text}</span>}
            </div>
            {result.snapshot.files.some((f) => f.enabled) && <Lookup snapshot={result.snapshot} search={search} onSearch={setSearch} />}
          </div>
        </div>
      )}
    </div>
  );
}

const fileNames = (files: ModMatchFile[]) => (
  <ul className="vm-list">
    {files.map((f, i) => (
      <li key={`${i}:${f.name}`}>
        <bdi>{f.name}</bdi>
      </li>
    ))}
  </ul>
);

interface ComparisonProps {
  snapshot: ModMatchSnapshot;
  friend: ParsedModCode;
  status: string;
  onCopyMissing: (hashes: string[]) => void;
}

function Comparison({ snapshot, friend, status, onCopyMissing }: ComparisonProps) {
  const diff = compareMods(snapshot, friend);
  const differs = diff.extra.length > 0 || diff.disabled.length > 0 || diff.missing.length > 0;
  return (
    <section className="vm-diff" aria-label="모드 대조 결과">
      <p className="vm-headline" role="status">
        {!diff.sameGame ? "게임 또는 로더 버전이 달라요" : differs ? "모드 구성이 달라요" : "버전과 활성 모드 지문이 같아요"}
      </p>
      {!diff.sameGame && (
        <p>
          {`친구: ${gameLabel(friend)}`}
          <br />
          {`나: ${gameLabel(snapshot)}`}
        </p>
      )}
      <p>{`둘 다 켠 모드 ${diff.matched}개 · 친구가 켠 모드 ${friend.hashes.length}개`}</p>
      {diff.disabled.length > 0 && (
        <>
          <h4>{`내가 꺼 둔 모드 ${diff.disabled.length}개`}</h4>
          {fileNames(diff.disabled)}
        </>
      )}
      {diff.extra.length > 0 && (
        <>
          <h4>{`나만 켠 모드 ${diff.extra.length}개`}</h4>
          {fileNames(diff.extra)}
        </>
      )}
      {diff.missing.length > 0 && (
        <>
          <h4>{`내 폴더에 없는 지문 ${diff.missing.length}개`}</h4>
          <p className="muted">친구에게 아래 지문을 보내 ‘내 모드표’에서 검색해 달라고 하세요.</p>
          <ul className="vm-list vm-fingerprints">
            {diff.missing.map((hash, i) => (
              <li key={`${i}:${hash}`}>
                <code>{hash}</code>
              </li>
            ))}
          </ul>
          <div className="vm-actions">
            <button type="button" className="text-button" onClick={() => onCopyMissing(diff.missing)}>
              없는 지문만 복사
            </button>
            {status && <span role="status">{status}</span>}
          </div>
        </>
      )}
      <p className="muted">검사 시점의 파일 기준입니다. 설정과 서버 규칙은 비교하지 않으며, 접속 가능 여부나 파일 안전성을 보장하지 않습니다.</p>
    </section>
  );
}

function Lookup({ snapshot, search, onSearch }: { snapshot: ModMatchSnapshot; search: string; onSearch: (text: string) => void }) {
  const found = lookUpMods(snapshot, search);
  return (
    <details className="vm-lookup">
      <summary>내 모드표 · 지문으로 이름 찾기</summary>
      <label className="field">
        <span>지문 또는 파일명 검색</span>
        <textarea
          className="vm-code"
          rows={2}
          maxLength={maxLookupLength}
          spellCheck={false}
          placeholder="받은 지문을 여러 줄로 붙여넣거나 파일명을 검색하세요."
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
      </label>
      {found.status && <p role="status">{found.status}</p>}
      {found.files.length === 0 ? (
        <p className="muted">내 활성 모드 중 일치하는 파일이 없습니다.</p>
      ) : (
        <ul className="vm-list">
          {found.files.map((f, i) => (
            <li key={`${i}:${f.name}`}>
              <code>{f.fingerprint}</code> <bdi>{f.name}</bdi>
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}
