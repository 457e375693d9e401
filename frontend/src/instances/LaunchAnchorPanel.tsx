// 브이앵커 inside the diagnosis sheet: the launch baseline stored on this device, a reading of
// the instance as it stands now, and the comparison of the two.
import { Anchor } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import {
  anchorDiff,
  anchorTime,
  readCurrentAnchor,
  readingFailure,
  readingSummary,
  readStoredAnchor,
  writeStoredAnchor,
  type AnchorReading,
  type LaunchAnchorPoint,
  type StoredAnchor,
} from "./launchAnchor";

const storageFailure = "기준점을 바꾸지 못했습니다. 런처의 로컬 저장 공간을 확인하세요.";

export function AnchorDiffView({ baseline, reading }: { baseline: LaunchAnchorPoint; reading: AnchorReading }) {
  const { rows, groups } = anchorDiff(baseline, reading);
  const changed = rows.length > 0 || (groups?.length ?? 0) > 0;
  return (
    <div className="anchor-diff" aria-label="기준점 비교 결과">
      <h4>{changed ? "기준점과 달라진 항목" : "비교한 항목은 기준점과 같습니다."}</h4>
      <p className="muted">검사 시각 · {anchorTime(reading.point.at)}</p>
      <p>
        {groups === null
          ? "바닐라가 포함된 비교에서는 모드 파일을 대조하지 않습니다."
          : `활성 모드 ${baseline.active.length}개 → ${reading.point.active.length}개`}
      </p>
      {rows.length > 0 && (
        <table className="anchor-table" aria-label="설정 변화">
          <caption>설정 변화</caption>
          <thead>
            <tr>
              <th scope="col">설정</th>
              <th scope="col">기준점</th>
              <th scope="col">현재</th>
            </tr>
          </thead>
          <tbody>
            {rows.map(([label, before, now]) => (
              <tr key={label}>
                <th scope="row">{label}</th>
                <td>{before}</td>
                <td>{now}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {groups?.map((group) => (
        <details key={group.title} open className="anchor-group">
          <summary>
            {group.title} {group.names.length}개
          </summary>
          <ul>
            {group.names.map((name, i) => (
              <li key={i}>
                <bdi>{name}</bdi>
              </li>
            ))}
          </ul>
        </details>
      ))}
      <p className="muted">
        차이가 곧 오류 원인은 아닙니다.{" "}
        {groups !== null && "파일 내용이 바뀌면 이전 지문은 사라지고 새 파일로 표시됩니다. "}
        Java는 선택 방식만 비교하며 JVM 인수와 게임 내부 설정은 제외합니다.
      </p>
    </div>
  );
}

export function LaunchAnchorPanel({ instanceId, open = false }: { instanceId: string; open?: boolean }) {
  const [stored, setStored] = useState<StoredAnchor>(() => readStoredAnchor(instanceId));
  const [reading, setReading] = useState<AnchorReading | null>(null);
  const [checking, setChecking] = useState(false);
  const [failure, setFailure] = useState("");
  const [confirm, setConfirm] = useState<"save" | "clear" | null>(null);
  const [message, setMessage] = useState("");
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const baseline = stored.kind === "point" ? stored.point : null;

  const check = async () => {
    if (checking) return;
    setChecking(true);
    setFailure("");
    setMessage("");
    setConfirm(null);
    try {
      const next = await readCurrentAnchor(instanceId);
      if (mounted.current) setReading(next);
    } catch {
      if (mounted.current) setFailure(readingFailure);
    } finally {
      if (mounted.current) setChecking(false);
    }
  };

  // Either confirmation forgets the reading, so a saved baseline is never compared with itself.
  const carryOut = (point: LaunchAnchorPoint | null, done: string) => {
    setConfirm(null);
    setReading(null);
    if (!writeStoredAnchor(instanceId, point)) {
      setMessage(storageFailure);
      return;
    }
    setStored(point ? { kind: "point", point } : { kind: "none" });
    setMessage(done);
  };

  return (
    <details className="anchor-panel" open={open || undefined}>
      <summary>
        <Anchor size={16} aria-hidden="true" />
        <strong>브이앵커</strong> {baseline ? "기준점과 비교" : "실행 기준점"}
      </summary>
      <div className="anchor-body">
        <p>
          {baseline
            ? `저장한 기준점 · ${anchorTime(baseline.at)}`
            : "게임이 잘될 때 기준점을 저장해 두면, 나중에 바뀐 설정과 모드를 찾을 수 있어요."}
        </p>
        <p className="muted">실행 기록이 아닌 현재 설정을 비교합니다. 모드는 mods 폴더 바로 아래 JAR만 읽습니다(최대 1,024개 · 4 GiB).</p>
        {stored.kind === "unreadable" && (
          <p role="alert" className="field-error">
            기준점을 읽지 못했습니다. 저장 공간을 확인하거나 기존 기준점을 지우세요.
          </p>
        )}
        <div className="anchor-actions">
          <button type="button" className="secondary" disabled={checking || stored.kind === "unreadable"} onClick={() => void check()}>
            {checking ? "확인 중…" : baseline ? "지금과 비교" : "현재 구성 확인"}
          </button>
          {reading && stored.kind !== "unreadable" && (
            <button type="button" className="secondary" onClick={() => setConfirm("save")}>
              {baseline ? "기준점 교체" : "기준점 만들기"}
            </button>
          )}
          {stored.kind !== "none" && (
            <button type="button" className="text-button danger" onClick={() => setConfirm("clear")}>
              기준점 지우기
            </button>
          )}
        </div>
        {failure && (
          <p role="alert" className="field-error">
            {failure}
          </p>
        )}
        {confirm === "save" && reading && (
          <div className="anchor-confirm" role="group" aria-label="기준점 저장 확인">
            <p>
              {baseline && "이전 기준점을 덮어씁니다. "}
              게임이 잘되는 구성인가요? 방금 검사한 설정 요약과 활성 모드 파일명·지문을 이 기기에 저장합니다. 계정·폴더 경로·로그는
              저장하지 않습니다.
            </p>
            <button type="button" className="secondary" onClick={() => setConfirm(null)}>
              취소
            </button>
            <button type="button" className="primary" onClick={() => carryOut(reading.point, "이 인스턴스의 실행 기준점을 저장했습니다.")}>
              이 구성 저장
            </button>
          </div>
        )}
        {confirm === "clear" && (
          <div className="anchor-confirm" role="group" aria-label="기준점 삭제 확인">
            <p>이 인스턴스의 기준점만 지울까요?</p>
            <button type="button" className="secondary" onClick={() => setConfirm(null)}>
              취소
            </button>
            <button type="button" className="danger" onClick={() => carryOut(null, "기준점만 지웠습니다.")}>
              기준점만 삭제
            </button>
          </div>
        )}
        {message && (
          <p role="status" className="anchor-message">
            {message}
          </p>
        )}
        {reading && !baseline && <p className="anchor-summary">{readingSummary(reading.point)}</p>}
        {reading && baseline && <AnchorDiffView baseline={baseline} reading={reading} />}
      </div>
    </details>
  );
}
