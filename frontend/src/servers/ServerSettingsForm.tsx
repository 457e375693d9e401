// The server tab 설정: the record fields and the game rules, saved against the revision they
// were read at.
import { FolderOpen, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { errorText, invokeCommand } from "../foundation/bridge";
import { SurfaceActions } from "../foundation/dialogs";
import { useUnsavedChanges } from "../foundation/guard";
import { softwareText, type Gameplay, type LanAddress, type LocalServer, type ServerSettings } from "./servers";
import { ChoiceField, NumberField } from "./ServerFields";
import { StatusBanners } from "../foundation/StatusBanners";

export interface ServerSettingsFormProps {
  id: string;
  blocked: boolean;
  onSaved: () => Promise<unknown>;
}

const gamemodes = [
  ["survival", "서바이벌"],
  ["creative", "크리에이티브"],
  ["adventure", "모험"],
  ["spectator", "관전"],
] as const;

const difficulties = [
  ["peaceful", "평화로움"],
  ["easy", "쉬움"],
  ["normal", "보통"],
  ["hard", "어려움"],
] as const;

const flags = [
  ["pvp", "플레이어 간 전투 허용"],
  ["whitelist", "화이트리스트에 있는 플레이어만 접속"],
  ["allow_flight", "비행 감지로 인한 자동 퇴장 방지"],
] as const;

/** What `save_server_settings` takes: the edited record fields with the rules and the revision. */
export function settingsEdit(view: ServerSettings, offlineAccepted: boolean) {
  return { ...view.server, gameplay: view.gameplay, revision: view.revision, offline_accepted: offlineAccepted };
}

export function ServerSettingsForm({ id, blocked, onSaved }: ServerSettingsFormProps) {
  const [view, setView] = useState<ServerSettings | null>(null);
  const [baseline, setBaseline] = useState("");
  const [savedOffline, setSavedOffline] = useState(false);
  const [addresses, setAddresses] = useState<LanAddress[]>([]);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [consent, setConsent] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const alive = useRef(true);
  const round = useRef(0);
  useUnsavedChanges(view !== null && JSON.stringify(view) !== baseline, saving);

  const load = () => {
    const mine = ++round.current;
    setView(null);
    setError("");
    setSuccess("");
    setConsent(false);
    Promise.all([invokeCommand<ServerSettings>("server_settings", { id }), invokeCommand<LanAddress[]>("lan_addresses")])
      .then(([settings, list]) => {
        if (!alive.current || mine !== round.current) return;
        setView(settings);
        setBaseline(JSON.stringify(settings));
        setSavedOffline(settings.server.offline_mode);
        setAddresses(list);
      })
      .catch((failure) => {
        if (alive.current && mine === round.current) setError(errorText(failure));
      });
  };

  useEffect(() => {
    alive.current = true;
    load();
    return () => {
      alive.current = false;
    };
  }, [id]);

  const editServer = (change: Partial<LocalServer>) => {
    setSuccess("");
    setView((v) => (v ? { ...v, server: { ...v.server, ...change } } : v));
  };
  const editRules = (change: Partial<Gameplay>) => {
    setSuccess("");
    setView((v) => (v ? { ...v, gameplay: { ...v.gameplay, ...change } } : v));
  };

  const consentNeeded = view !== null && view.server.offline_mode && !savedOffline;

  const save = async () => {
    if (!view || savingNow.current) return;
    savingNow.current = true;
    setError("");
    setSuccess("");
    setSaving(true);
    try {
      const saved = await invokeCommand<ServerSettings>("save_server_settings", { id, input: settingsEdit(view, consent) });
      if (!alive.current) return;
      setView(saved);
      setBaseline(JSON.stringify(saved));
      setSavedOffline(saved.server.offline_mode);
      setConsent(false);
      await onSaved();
      if (alive.current) setSuccess("설정을 저장했습니다. 다음 서버 시작부터 적용됩니다. 이전 설정은 보관했습니다.");
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      savingNow.current = false;
      if (alive.current) setSaving(false);
    }
  };

  const openFolder = () => {
    invokeCommand("open_server_folder", { id }).catch((failure) => setError(errorText(failure)));
  };

  const server = view?.server;
  const rules = view?.gameplay;
  const flagTexts = view?.flag_texts ?? {};
  const addressKnown = server ? addresses.some((a) => a.ip === server.bind_ip) : true;

  return (
    <section className="server-settings" aria-labelledby="server-settings-heading">
      <div className="server-panel-heading">
        <div>
          <h2 id="server-settings-heading">서버 설정</h2>
          <p className="muted">서버를 종료한 상태에서 변경할 수 있습니다.</p>
        </div>
        <button type="button" className="secondary" disabled={saving} onClick={load}>
          <RefreshCw size={16} aria-hidden="true" /> 다시 불러오기
        </button>
      </div>
      <StatusBanners error={error} success={success} />
      {blocked && <p className="muted">서버를 저장 후 종료하면 설정을 저장할 수 있습니다.</p>}
      {!view && !error && (
        <p role="status" className="muted">
          서버 설정을 불러오는 중…
        </p>
      )}
      {server && rules && (
        <form
          id="server-settings-form"
          className="server-settings-form"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <fieldset disabled={saving || blocked}>
            <legend>기본 정보와 접속</legend>
            <div className="server-form-grid">
              <label className="field">
                <span className="field-label">서버 이름</span>
                <input type="text" required maxLength={80} value={server.name} onChange={(e) => editServer({ name: e.target.value })} />
              </label>
              <label className="field">
                <span className="field-label">서버 소개</span>
                <input type="text" maxLength={160} value={rules.motd} onChange={(e) => editRules({ motd: e.target.value })} />
              </label>
              <label className="field">
                <span className="field-label">서버 종류</span>
                <input type="text" readOnly value={softwareText(server)} />
              </label>
              <NumberField label="메모리 (MiB)" value={server.memory_mb} min={512} max={32768} step={256} onChange={(memory_mb) => editServer({ memory_mb })} />
              <label className="field">
                <span className="field-label">접속 범위</span>
                <select value={server.bind_ip} onChange={(e) => editServer({ bind_ip: e.target.value })}>
                  {!addressKnown && <option value={server.bind_ip}>{server.bind_ip} · 현재 연결되지 않은 주소</option>}
                  {addresses.map((a) => (
                    <option key={a.ip} value={a.ip}>
                      {a.ip} · {a.name}
                    </option>
                  ))}
                </select>
              </label>
              <NumberField label="서버 포트" value={server.port} min={1024} max={65535} onChange={(port) => editServer({ port })} />
              <NumberField label="최대 인원" value={server.max_players} min={1} max={32} onChange={(max_players) => editServer({ max_players })} />
            </div>
            <label className="check-field">
              <input
                type="checkbox"
                checked={server.offline_mode}
                onChange={(e) => {
                  setConsent(false);
                  editServer({ offline_mode: e.target.checked });
                }}
              />
              오프라인 프로필로 LAN 테스트
            </label>
            {server.offline_mode && (
              <p className="muted">
                Microsoft 계정 인증 없이 접속하므로 참가자의 신원을 확인하지 못합니다. 신뢰하는 사설 LAN 테스트에서만 사용하세요.
              </p>
            )}
            {consentNeeded && (
              <label className="check-field">
                <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
                안내를 이해했으며 오프라인 LAN 테스트에 동의합니다.
              </label>
            )}
          </fieldset>
          <fieldset disabled={saving || blocked}>
            <legend>게임 규칙과 성능</legend>
            <div className="server-form-grid">
              <ChoiceField label="기본 게임 모드" value={rules.gamemode} choices={gamemodes} onChange={(gamemode) => editRules({ gamemode })} />
              <ChoiceField label="난이도" value={rules.difficulty} choices={difficulties} onChange={(difficulty) => editRules({ difficulty })} />
              <NumberField label="시야 거리 (청크)" value={rules.view_distance} min={2} max={32} onChange={(view_distance) => editRules({ view_distance })} />
              <NumberField
                label="시뮬레이션 거리 (청크)"
                value={rules.simulation_distance}
                min={2}
                max={rules.view_distance}
                onChange={(simulation_distance) => editRules({ simulation_distance })}
              />
              <NumberField label="스폰 보호 반경 (블록)" value={rules.spawn_protection} min={0} max={1024} onChange={(spawn_protection) => editRules({ spawn_protection })} />
            </div>
            <p className="muted">거리가 커질수록 메모리와 CPU 사용량이 늘어납니다. 시뮬레이션 거리는 시야 거리 이하로 설정하세요.</p>
            {flags.map(([member, label]) => (
              <div key={member}>
                <label className="check-field">
                  <input type="checkbox" checked={rules[member]} onChange={(e) => editRules({ [member]: e.target.checked })} />
                  {label}
                </label>
                {flagTexts[member] !== undefined && (
                  <p className="muted">
                    server.properties에 적힌 값: <code>{flagTexts[member]}</code> (게임 서버가 읽는 대로 표시했습니다. 바꾸지 않으면
                    그대로 둡니다.)
                  </p>
                )}
              </div>
            ))}
          </fieldset>
        </form>
      )}
      <SurfaceActions>
        <button type="button" className="secondary" onClick={openFolder}>
          <FolderOpen size={16} aria-hidden="true" /> 서버 폴더 열기
        </button>
        <button
          type="submit"
          form="server-settings-form"
          className="primary"
          disabled={saving || blocked || !view || (consentNeeded && !consent)}
        >
          {saving ? "저장 중…" : "서버 설정 저장"}
        </button>
      </SurfaceActions>
    </section>
  );
}
