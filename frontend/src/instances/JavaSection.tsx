// The settings tab "Java": the runtimes found on this system and a path checked by hand.
import { Check, Coffee, Search } from "lucide-react";
import { useState } from "react";
import { inDesktopShell, invokeCommand, isLinuxBuild } from "../foundation/bridge";
import { EmptyState } from "../foundation/controls";
import type { RunAction } from "../foundation/root";
import "./java.css";

export interface JavaRuntime {
  path: string;
  version: string;
  major: number;
  arch: string;
}

/** An inspected runtime replaces the row of the same path, or is added. */
export function withRuntime(list: JavaRuntime[], found: JavaRuntime): JavaRuntime[] {
  return list.some((r) => r.path === found.path) ? list.map((r) => (r.path === found.path ? found : r)) : [...list, found];
}

export interface JavaSectionProps {
  runtimes: JavaRuntime[];
  onRuntimes: (next: (list: JavaRuntime[]) => JavaRuntime[]) => void;
  runAction: RunAction;
  busy: boolean;
}

export function JavaSection({ runtimes, onRuntimes, runAction, busy }: JavaSectionProps) {
  const [path, setPath] = useState("");
  const blocked = busy || !inDesktopShell;
  return (
    <section className="java-section">
      <div className="section-heading">
        <h3>설치된 Java 탐색</h3>
        <button
          type="button"
          className="primary"
          disabled={blocked}
          onClick={() =>
            void runAction("Java 탐색 중", async () => {
              const found = await invokeCommand<JavaRuntime[]>("discover_java");
              onRuntimes(() => found);
            })
          }
        >
          <Search size={16} aria-hidden="true" /> Java 찾기
        </button>
      </div>
      <p className="muted">실행 파일을 직접 호출해 버전과 아키텍처를 검사합니다. 실행 시 게임 메타데이터에서 요구하는 Java 주 버전을 자동 선택합니다.</p>
      {runtimes.length === 0 ? (
        <EmptyState icon={<Coffee size={28} />} title="Java를 찾아보세요">
          시스템 경로와 주요 설치 폴더를 검사합니다.
          <br />
          미탐지 시 아래에서 실행 파일 경로를 직접 확인하세요.
        </EmptyState>
      ) : (
        <ul className="java-list plain-list roomy">
          {runtimes.map((r) => (
            <li key={r.path}>
              <span>
                <strong>Java {r.version}</strong>
                <span className="pill">{r.arch}</span>
              </span>
              <code>{r.path}</code>
              <Check size={18} aria-hidden="true" className="java-check" />
            </li>
          ))}
        </ul>
      )}
      <form
        className="java-inspect"
        onSubmit={(e) => {
          e.preventDefault();
          void runAction(
            "Java 검사 중",
            async () => {
              const found = await invokeCommand<JavaRuntime>("inspect_java", { path });
              onRuntimes((list) => withRuntime(list, found));
            },
            "Java 실행 환경을 확인했습니다. 인스턴스 설정에 이 경로를 지정할 수 있습니다.",
          );
        }}
      >
        <label className="field">
          <span className="field-label">Java 실행 파일 경로</span>
          <input
            type="text"
            required
            value={path}
            placeholder={isLinuxBuild ? "/usr/lib/jvm/java-21-openjdk-amd64/bin/java" : "C:\\Program Files\\Java\\jdk-21\\bin\\java.exe"}
            onChange={(e) => setPath(e.target.value)}
          />
        </label>
        <button type="submit" className="secondary" disabled={blocked}>
          경로 검사
        </button>
      </form>
      <p className="settings-help">
        배포판 패키지 관리자로 게임 버전에 맞는 64비트 Java를 설치한 뒤 다시 검색하세요. JAVA_HOME, PATH, /usr/lib/jvm, /usr/java 디렉터리를 확인합니다.
      </p>
    </section>
  );
}
