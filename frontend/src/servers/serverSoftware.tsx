// The software choices of the create form: the official builds of a server kind, and a
// reviewed standalone server JAR.
import { useEffect, useRef, useState } from "react";
import { errorText, inDesktopShell, invokeCommand } from "../foundation/bridge";
import { buildOptionLabel, buildPickerHelp, buildPickerLabels, type BuildKind, type ServerBuild } from "./servers";

export const buildWaitMs = 350;

export interface ServerBuildPickerProps {
  version: string;
  kind: BuildKind;
  value: string;
  onChange: (build: string) => void;
}

function buildsOf(kind: BuildKind, version: string): Promise<ServerBuild[]> {
  const args = { version, software: kind };
  if (kind === "paper") return invokeCommand<ServerBuild[]>("paper_server_builds", args);
  if (kind === "purpur") return invokeCommand<ServerBuild[]>("purpur_server_builds", args);
  if (kind === "fabric") return invokeCommand<ServerBuild[]>("fabric_server_builds", args);
  return invokeCommand<ServerBuild[]>("modded_server_builds", args);
}

export function ServerBuildPicker({ version, kind, value, onChange }: ServerBuildPickerProps) {
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const [result, setResult] = useState<{ version: string; builds: ServerBuild[] } | null>(null);
  const [retry, setRetry] = useState(0);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    setError("");
    setResult(null);
    const timer = setTimeout(() => {
      buildsOf(kind, version)
        .then((builds) => alive && setResult({ version, builds }))
        .catch((failure) => alive && setError(errorText(failure)))
        .finally(() => alive && setLoading(false));
    }, buildWaitMs);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [version, kind, retry]);

  const builds = result && result.version === version ? result.builds : [];
  const label = buildPickerLabels[kind];
  return (
    <div className="server-build-picker">
      <label className="field">
        <span className="field-label">{label}</span>
        <select aria-label={label} value={value} disabled={loading || builds.length === 0} onChange={(e) => onChange(e.target.value)}>
          <option value="">{loading ? "공식 빌드 확인 중…" : "설치할 빌드를 선택하세요"}</option>
          {builds.map((build) => (
            <option key={build.id} value={build.id}>
              {buildOptionLabel(kind, build)}
            </option>
          ))}
        </select>
      </label>
      <p className="muted">{buildPickerHelp[kind]}</p>
      {!loading && !error && result && builds.length === 0 && (
        <p role="status" className="muted">
          {kind === "paper" ? "이 버전의 공식 안정 빌드가 없습니다." : "이 버전의 공식 서버 빌드가 없습니다."}
        </p>
      )}
      {error && (
        <div className="server-field-error">
          <p className="field-error">{error}</p>
          <button type="button" className="secondary" onClick={() => setRetry((n) => n + 1)}>
            빌드 다시 확인
          </button>
        </div>
      )}
    </div>
  );
}

interface JarReview {
  id: string;
  source_name: string;
  bytes: number;
  main_class: string;
  sha256: string;
  minimum_java: number;
}

interface JarEntry extends JarReview {
  required_java: number;
}

const javaChoices = [8, 16, 17, 21, 25];

export function ServerJarImport({ onRegistered }: { onRegistered: (id: string) => void }) {
  const [working, setWorking] = useState(false);
  const [review, setReview] = useState<JarReview | null>(null);
  const [entry, setEntry] = useState<JarEntry | null>(null);
  const [consent, setConsent] = useState(false);
  const [java, setJava] = useState(21);
  const [error, setError] = useState("");
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const choose = async () => {
    setWorking(true);
    setError("");
    try {
      const chosen = await invokeCommand<JarReview | null>("choose_server_jar");
      if (!alive.current || chosen === null) return;
      setReview(chosen);
      setConsent(false);
      setEntry(null);
      onRegistered("");
      setJava(chosen.minimum_java > 21 ? 25 : 21);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setWorking(false);
    }
  };

  const register = async () => {
    if (!review) return;
    setWorking(true);
    setError("");
    try {
      const registered = await invokeCommand<JarEntry>("import_server_jar", { id: review.id, confirmed: consent, javaMajor: java });
      if (!alive.current) return;
      setEntry(registered);
      setReview(null);
      onRegistered(registered.id);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setWorking(false);
    }
  };

  return (
    <div className="server-jar-import">
      <button type="button" className="secondary" disabled={!inDesktopShell || working} onClick={() => void choose()}>
        {working ? "서버 파일 확인 중…" : "서버 JAR 선택"}
      </button>
      <p className="muted">
        Main-Class가 있는 512 MiB 이하의 독립 실행형 서버 JAR을 가져옵니다. 설치 프로그램·옆 라이브러리 파일·실행 스크립트는
        지원하지 않습니다.
      </p>
      {review && (
        <fieldset className="server-jar-review">
          <legend>서버 파일 검토</legend>
          <dl>
            <dt>파일</dt>
            <dd>{review.source_name}</dd>
            <dt>크기</dt>
            <dd>{(review.bytes / 1_048_576).toFixed(1)} MiB</dd>
            <dt>실행 클래스</dt>
            <dd>{review.main_class}</dd>
            <dt>SHA-256</dt>
            <dd>{review.sha256}</dd>
            <dt>실행 클래스 최소 Java</dt>
            <dd>{review.minimum_java}</dd>
          </dl>
          <label className="field">
            <span className="field-label">서버 Java</span>
            <select value={java} onChange={(e) => setJava(Number(e.target.value))}>
              {javaChoices
                .filter((major) => major >= review.minimum_java)
                .map((major) => (
                  <option key={major} value={major}>
                    Java {major}
                  </option>
                ))}
            </select>
          </label>
          <p className="muted">
            배포자의 Java 요구사항을 확인하세요. 시작 시 선택한 Minecraft 버전의 최소 요구도 적용합니다. 파일은 서버별로 복사하며,
            가져오기만으로 실행하지 않습니다.
          </p>
          <label className="check-field">
            <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
            파일 출처를 신뢰하며 이 JAR을 서버로 실행하는 데 동의합니다.
          </label>
          <button type="button" className="primary" disabled={!consent || working} onClick={() => void register()}>
            검토한 서버 JAR 등록
          </button>
        </fieldset>
      )}
      {entry && (
        <p role="status" className="muted">
          등록됨: {entry.source_name} · Java {entry.required_java}. 서버 시작 전까지 실행하지 않습니다.
        </p>
      )}
      {error && <p className="field-error">{error}</p>}
    </div>
  );
}
