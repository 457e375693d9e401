// A pasted catalog link: the project it names, and the instance whose manager should open on it.
import { Link } from "lucide-react";
import { useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { ReviewDialog, SurfaceActions } from "../foundation/dialogs";
import type { InstanceRecord } from "../foundation/types";
import { exampleModLink } from "./ModCart";
import type { ResolvedLink } from "./cartRules";
import { supportedLoaders } from "./modPlans";
import { loaderLabel } from "../foundation/format";

export const linkKinds: Record<string, { label: string; category: string }> = {
  mod: { label: "모드", category: "" },
  modpack: { label: "모드팩", category: "modpacks" },
  resourcepacks: { label: "리소스팩", category: "resourcepacks" },
  shaderpacks: { label: "셰이더", category: "shaderpacks" },
};

export const linkTextLimit = 1024;

/** Mods and modpacks need a mod loader on the instance they go to. */
export function linkNeedsLoader(kind: string, loader: string | undefined): boolean {
  return (kind === "mod" || kind === "modpack") && !supportedLoaders.includes(loader ?? "");
}

export interface CatalogLinkDialogProps {
  instance: InstanceRecord;
  instances: InstanceRecord[];
  onClose: () => void;
  onOpenLink: (instanceId: string, link: ResolvedLink) => void;
}

export function CatalogLinkDialog({ instance, instances, onClose, onOpenLink }: CatalogLinkDialogProps) {
  const [text, setText] = useState("");
  const [resolving, setResolving] = useState(false);
  const [result, setResult] = useState<ResolvedLink | null>(null);
  const [error, setError] = useState("");
  const [target, setTarget] = useState(instance.id);
  const generation = useRef(0);

  const resolve = async () => {
    if (resolving || text.trim() === "") return;
    const mine = ++generation.current;
    setResolving(true);
    setError("");
    setResult(null);
    try {
      const answer = await invokeCommand<ResolvedLink>("resolve_modrinth_link", { raw: text });
      if (mine === generation.current) setResult(answer);
    } catch (failure) {
      if (mine === generation.current) setError(errorText(failure));
    } finally {
      if (mine === generation.current) setResolving(false);
    }
  };

  const chosen = instances.find((i) => i.id === target) ?? instance;
  const needsLoader = result !== null && linkNeedsLoader(result.kind, chosen.loader);
  return (
    <ReviewDialog title="Modrinth 링크 붙여넣기" onClose={onClose} busy={resolving}>
      <form
        className="catalog-link-form"
        role="group"
        tabIndex={-1}
        aria-label="Modrinth 링크 붙여넣기"
        onSubmit={(event) => {
          event.preventDefault();
          void resolve();
        }}
      >
        <label>
          Modrinth 프로젝트 또는 버전 링크
          <input
            type="text"
            inputMode="url"
            required
            maxLength={linkTextLimit}
            placeholder={exampleModLink}
            value={text}
            disabled={resolving}
            onChange={(event) => {
              setText(event.target.value);
              setResult(null);
              setError("");
            }}
          />
        </label>
        <div>
          <button type="submit" className="secondary" disabled={resolving || text.trim() === ""}>
            <Link size={16} aria-hidden="true" /> {resolving ? "링크 확인 중…" : "프로젝트 확인"}
          </button>
        </div>
        {error && (
          <p role="alert" className="field-error">
            {error}
          </p>
        )}
        {result && (
          <>
            <p role="status">
              <strong>{result.title}</strong>
              {` · ${linkKinds[result.kind]?.label ?? result.kind}`}
            </p>
            <label>
              링크 콘텐츠 설치 대상
              <select value={target} onChange={(event) => setTarget(event.target.value)}>
                {instances.map((i) => (
                  <option key={i.id} value={i.id}>{`${i.name} · ${i.version} · ${loaderLabel(i.loader)}`}</option>
                ))}
              </select>
            </label>
            {needsLoader && <p className="field-error">이 콘텐츠에는 Fabric·Forge·NeoForge 인스턴스가 필요합니다.</p>}
          </>
        )}
      </form>
      {result && (
        <SurfaceActions>
          <button
            type="button"
            className="primary"
            disabled={needsLoader || resolving}
            onClick={() => {
              onClose();
              onOpenLink(chosen.id, result);
            }}
          >
            설치 대상의 버전 보기
          </button>
        </SurfaceActions>
      )}
    </ReviewDialog>
  );
}
