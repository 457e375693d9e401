// The skin screen of one account: review a PNG, preview it in 3-D and, for a signed-in
// Microsoft account, upload it after explicit consent.
import { lazy, Suspense, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ManagementSheet, SurfaceActions } from "../foundation/dialogs";
import { useUnsavedChanges } from "../foundation/guard";
import type { Account } from "../foundation/types";
import { canUploadSkin, notifySkinChanged, type ReviewedSkin, type SkinPicture } from "./skinHead";
import type { ArmModel } from "./SkinPreview3D";

const SkinPreview3D = lazy(() => import("./SkinPreview3D"));

export function SkinChangeSheet({ account, onBack }: { account: Account; onBack: () => void }) {
  const upload = canUploadSkin(account);
  const [reviewed, setReviewed] = useState<ReviewedSkin | null>(null);
  const [model, setModel] = useState<ArmModel>("classic");
  const [consent, setConsent] = useState(false);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [current, setCurrent] = useState<SkinPicture | null>(null);
  const [showCurrent, setShowCurrent] = useState(false);
  useUnsavedChanges(upload && reviewed !== null, working);

  const work = async (run: () => Promise<void>) => {
    setError("");
    setWorking(true);
    try {
      await run();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setWorking(false);
    }
  };

  const choose = () =>
    work(async () => {
      const args = { id: account.id };
      const result = upload
        ? await invokeCommand<ReviewedSkin | null>("choose_account_skin", args)
        : await invokeCommand<ReviewedSkin | null>("choose_skin_preview", args);
      if (!result) return;
      setReviewed(result);
      setShowCurrent(false);
      setConsent(false);
      setSuccess("");
    });

  const viewCurrent = () =>
    work(async () => {
      const skin = current ?? (await invokeCommand<SkinPicture | null>("account_skin", { id: account.id }));
      if (!skin) throw new Error("현재 계정 스킨을 불러올 수 없습니다.");
      setCurrent(skin);
      setShowCurrent(true);
    });

  const apply = () =>
    work(async () => {
      const result = await invokeCommand<unknown>("apply_account_skin", { id: account.id, draft: reviewed!.draft, variant: model, consent: true });
      setReviewed(null);
      setConsent(false);
      notifySkinChanged(account.id);
      setCurrent(null);
      setShowCurrent(false);
      setSuccess(typeof result === "string" ? result : "스킨을 적용했습니다.");
    });

  const shown = showCurrent ? current : reviewed?.skin;

  return (
    <ManagementSheet title="Minecraft 스킨" context={`설정 / 계정 / ${account.name}`} onClose={onBack}>
      <div className="skin-sheet">
        <p>
          {upload
            ? `${account.name} · 변경을 승인하면 내 Minecraft Java 프로필에 PNG를 업로드합니다.`
            : "로컬 3D 미리보기입니다. 계정 스킨 변경은 정식 계정 로그인 후 사용할 수 있습니다."}
        </p>
        <div className="surface-actions skin-sheet-actions">
          <button type="button" className="secondary" disabled={working} onClick={() => void choose()}>
            스킨 PNG 선택
          </button>
          {upload && !showCurrent && (
            <button type="button" className="secondary" disabled={working} onClick={() => void viewCurrent()}>
              현재 계정 스킨 보기
            </button>
          )}
          {showCurrent && reviewed && (
            <button type="button" className="secondary" onClick={() => setShowCurrent(false)}>
              선택한 PNG 보기
            </button>
          )}
        </div>
        {error && (
          <p role="alert" className="field-error">
            {error}
          </p>
        )}
        {success && <p role="status">{success}</p>}
        {shown && (
          <Suspense fallback={<p role="status">3D 미리보기를 준비하는 중…</p>}>
            <SkinPreview3D skin={shown.data_url} model={model} />
          </Suspense>
        )}
        {!reviewed ? (
          <p className="muted">64×64 또는 64×32 PNG, 최대 128 KiB. 파일 선택만으로 스킨이 바뀌지 않습니다.</p>
        ) : (
          <div className="skin-review">
            <img className="skin-flat" src={reviewed.skin.data_url} alt="업로드할 스킨 전개도" width={128} height={reviewed.skin.height * 2} />
            <div>
              <strong>{reviewed.filename}</strong>
              <p className="muted">64×{reviewed.skin.height} PNG</p>
              <label className="field">
                <span>팔 체형</span>
                <select
                  value={model}
                  onChange={(event) => {
                    setModel(event.target.value as ArmModel);
                    setConsent(false);
                  }}
                >
                  <option value="classic">클래식 · 넓은 팔</option>
                  <option value="slim">슬림 · 가는 팔</option>
                </select>
              </label>
              {upload && (
                <label className="check">
                  <input type="checkbox" checked={consent} onChange={(event) => setConsent(event.target.checked)} />
                  {account.name}의 현재 Minecraft 스킨을 이 파일로 변경하는 데 동의합니다.
                </label>
              )}
            </div>
          </div>
        )}
        {reviewed && (
          <SurfaceActions>
            <button
              type="button"
              className="secondary"
              onClick={() => {
                setReviewed(null);
                setConsent(false);
                setShowCurrent(false);
              }}
            >
              선택 취소
            </button>
            {upload && (
              <button type="button" className="primary" disabled={working || !consent} onClick={() => void apply()}>
                {working ? "스킨 적용 중…" : "이 계정에 스킨 적용"}
              </button>
            )}
          </SurfaceActions>
        )}
      </div>
    </ManagementSheet>
  );
}
