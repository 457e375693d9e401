// The servers view inside the shell: the list and its empty state, console polling with its
// follow rule, the create form's refusals and record, the build picker's wait, and the
// settings form's revision and offline consent.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptySnapshot, type AppSnapshot, type Job } from "../foundation/types";
import { ServersView, consolePollMs } from "../shell/ServersView";
import { ServerCreateForm } from "./ServerCreateForm";
import { ServerSettingsForm } from "./ServerSettingsForm";
import { ServerBuildPicker, ServerJarImport, buildWaitMs } from "./serverSoftware";
import {
  createRefusal,
  initialCreateDraft,
  nearEnd,
  serverFailureSentence,
  serverInstallJob,
  serverInput,
  serverJobCancellable,
  type ServerSettings,
} from "./servers";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

const server = (id: string, name: string, over: Record<string, unknown> = {}) => ({
  id,
  name,
  version: "1.21.1",
  software: "paper",
  software_version: "130",
  bind_ip: "127.0.0.1",
  port: 25565,
  memory_mb: 2048,
  max_players: 8,
  offline_mode: false,
  ...over,
});

const snapshotWith = (servers: ReturnType<typeof server>[], states: Record<string, string> = {}, jobs: Job[] = []): AppSnapshot => ({
  ...emptySnapshot,
  servers,
  server_states: states,
  jobs,
});

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("server_console", () => []);
  fakeShell.handlers.set("lan_addresses", () => [
    { name: "이 PC에서만 테스트", ip: "127.0.0.1" },
    { name: "유선 LAN", ip: "192.168.0.10" },
  ]);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("server rules", () => {
  it.each([
    [{}, "eula"],
    [{ eula_accepted: true }, ""],
    [{ eula_accepted: true, offline_mode: true }, "offline"],
    [{ eula_accepted: true, offline_mode: true, offline_accepted: true }, ""],
    [{ eula_accepted: true, software: "paper" }, "build"],
    [{ eula_accepted: true, software: "paper", build: "130" }, ""],
  ])("draft %j is refused for %j", (change, refusal) => {
    expect(createRefusal({ ...initialCreateDraft, ...change })).toBe(refusal);
  });

  it("vanilla sends no build, other kinds send the chosen one", () => {
    expect(serverInput({ ...initialCreateDraft, build: "x" }).software_version).toBeNull();
    expect(serverInput({ ...initialCreateDraft, software: "custom", build: "jar-1" }).software_version).toBe("jar-1");
  });

  it("follows the console end within 40 px", () => {
    expect(nearEnd({ scrollHeight: 1000, clientHeight: 200, scrollTop: 761 })).toBe(true);
    expect(nearEnd({ scrollHeight: 1000, clientHeight: 200, scrollTop: 760 })).toBe(false);
  });

  const job = (id: string, created_at: string, status: string): Job => ({
    id,
    instance_id: "server:s1",
    status,
    phase: "downloads",
    created_at,
    message: id,
    completed: 1,
    total: 2,
    bytes_per_second: 0,
  });
  it("shows only the newest install job of the server while it runs", () => {
    expect(serverInstallJob([job("old", "2026-01-01", "running"), job("new", "2026-02-01", "completed")], "s1")).toBeUndefined();
    expect(serverInstallJob([job("new", "2026-02-01", "running"), job("old", "2026-01-01", "failed")], "s1")?.id).toBe("new");
  });

  it.each([
    ["failed", [job("old", "2026-01-01", "completed"), job("crash", "2026-02-01", "failed")], "crash"],
    ["failed", [job("crash", "2026-01-01", "failed"), job("new", "2026-02-01", "completed")], ""],
    ["stopped", [job("cancel", "2026-02-01", "cancelled")], ""],
    ["running", [job("crash", "2026-02-01", "failed")], ""],
    ["failed", [], ""],
  ])("a server in %s tells why it ended from its newest job", (state, jobs, sentence) => {
    expect(serverFailureSentence(jobs, "s1", state)).toBe(sentence);
  });

  it.each([
    ["queued", "queued", true],
    ["running", "metadata", true],
    ["paused", "downloads", true],
    ["cancelling", "downloads", false],
    ["running", "server_starting", false],
  ])("a %s start in %s offers its cancel: %s", (status, phase, offered) => {
    expect(serverJobCancellable({ ...job("j", "2026-02-01", status), phase })).toBe(offered);
  });
});

describe("ServersView", () => {
  it("with no servers shows the invitation and polls nothing", async () => {
    render(<ServersView snapshot={snapshotWith([])} refreshSnapshot={async () => {}} />);
    await settle();
    expect(screen.getByText("서버를 만들면 이곳에서 시작하고 월드를 저장하며 종료할 수 있습니다.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "첫 번째 서버를 만들어 보세요" })).toBeTruthy();
    expect(fakeShell.namesCalled()).not.toContain("server_console");
  });

  it("shows the first server when the chosen one is gone, with its state and address", async () => {
    render(
      <ServersView
        snapshot={snapshotWith([server("s1", "첫 서버"), server("s2", "둘째", { bind_ip: "192.168.0.10" })], { s2: "failed" })}
        refreshSnapshot={async () => {}}
      />,
    );
    await settle();
    expect(screen.getByRole("heading", { name: "첫 서버" })).toBeTruthy();
    expect(screen.getByText("127.0.0.1:25565")).toBeTruthy();
    expect(screen.getByText(/현재 이 PC에서만 접속할 수 있습니다/)).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /둘째/ }));
    await settle();
    expect(screen.getAllByText("확인 필요").length).toBe(2);
    expect(screen.getByText(/같은 사설 네트워크에 있는 PC에서 접속할 수 있습니다/)).toBeTruthy();
  });

  it("polls the console a second after each answer and keeps polling after a failure", async () => {
    vi.useFakeTimers();
    let answer = 0;
    fakeShell.handlers.set("server_console", () => {
      answer += 1;
      if (answer === 2) throw "서버를 찾을 수 없습니다.";
      return [`줄 ${answer}`];
    });
    render(<ServersView snapshot={snapshotWith([server("s1", "첫 서버")])} refreshSnapshot={async () => {}} />);
    await act(async () => {});
    fireEvent.click(button("콘솔"));
    expect(screen.getByRole("log", { name: "서버 출력" }).textContent).toBe("줄 1");
    await act(async () => vi.advanceTimersByTime(consolePollMs - 1));
    expect(answer).toBe(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("alert").textContent).toBe("서버를 찾을 수 없습니다.");
    await act(async () => vi.advanceTimersByTime(consolePollMs));
    expect(screen.getByRole("log").textContent).toBe("줄 3");
  });

  it("the console follows new lines only while the user is near the end", async () => {
    let lines = ["a"];
    fakeShell.handlers.set("server_console", () => lines);
    vi.useFakeTimers();
    render(<ServersView snapshot={snapshotWith([server("s1", "첫 서버")])} refreshSnapshot={async () => {}} />);
    await act(async () => {});
    fireEvent.click(button("콘솔"));
    const log = screen.getByRole("log");
    Object.defineProperty(log, "scrollHeight", { configurable: true, value: 1000 });
    Object.defineProperty(log, "clientHeight", { configurable: true, value: 200 });
    log.scrollTop = 300;
    fireEvent.scroll(log);
    lines = ["a", "b"];
    await act(async () => vi.advanceTimersByTime(consolePollMs));
    expect(log.scrollTop).toBe(300);
    log.scrollTop = 770;
    fireEvent.scroll(log);
    lines = ["a", "b", "c"];
    await act(async () => vi.advanceTimersByTime(consolePollMs));
    expect(log.scrollTop).toBe(1000);
  });

  it("a server job shows its measured progress with a percentage", async () => {
    const job: Job = {
      id: "j",
      instance_id: "server:s1",
      status: "running",
      phase: "downloads",
      created_at: "2026-01-01",
      message: "서버 파일 받는 중",
      completed: 25,
      total: 100,
      bytes_per_second: 0,
    };
    render(<ServersView snapshot={snapshotWith([server("s1", "첫 서버")], { s1: "installing" }, [job])} refreshSnapshot={async () => {}} />);
    await settle();
    expect((screen.getByRole("progressbar", { name: "서버 설치 진행률" }) as HTMLProgressElement).value).toBe(25);
    expect(screen.getByText("25%")).toBeTruthy();
  });
});

describe("ServerCreateForm", () => {
  it("needs the EULA, the offline consent and a build, and hands over the record", async () => {
    fakeShell.handlers.set("paper_server_builds", () => [{ id: "130", bytes: 52_428_800 }]);
    const onSave = vi.fn();
    render(<ServerCreateForm busy={false} error="" onClose={() => {}} onSave={onSave} />);
    await settle();
    const create = button("서버 만들기");
    expect(create.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "Minecraft EULA를 읽었으며 동의합니다." }));
    expect(create.disabled).toBe(false);
    fireEvent.click(screen.getByRole("checkbox", { name: "오프라인 프로필로 LAN 테스트" }));
    expect(create.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "안내를 이해했으며 오프라인 LAN 테스트에 동의합니다." }));
    fireEvent.change(screen.getByRole("combobox", { name: "서버 종류" }), { target: { value: "paper" } });
    expect(create.disabled).toBe(true);
    await act(async () => new Promise((r) => setTimeout(r, buildWaitMs + 20)));
    fireEvent.change(screen.getByRole("combobox", { name: "Paper 안정 빌드" }), { target: { value: "130" } });
    expect(screen.getByRole("option", { name: "빌드 130 · 50.0 MiB" })).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "접속 범위" }), { target: { value: "192.168.0.10" } });
    fireEvent.click(create);
    expect(onSave).toHaveBeenCalledWith({
      software: "paper",
      software_version: "130",
      name: "친구들과의 LAN 월드",
      version: "1.21.1",
      bind_ip: "192.168.0.10",
      port: 25565,
      memory_mb: 2048,
      max_players: 8,
      offline_mode: true,
      offline_accepted: true,
      eula_accepted: true,
    });
    // A new version clears the chosen build.
    fireEvent.change(screen.getByRole("textbox", { name: "Minecraft 버전" }), { target: { value: "1.20.6" } });
    expect(create.disabled).toBe(true);
  });

  it("shows a failed address list at the top and keeps the loopback choice", async () => {
    fakeShell.handlers.set("lan_addresses", () => {
      throw "네트워크 주소를 확인하지 못했습니다.";
    });
    render(<ServerCreateForm busy={false} error="" onClose={() => {}} onSave={() => {}} />);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("네트워크 주소를 확인하지 못했습니다.");
    expect(screen.getByRole("option", { name: "이 PC에서만 테스트" })).toBeTruthy();
  });
});

describe("ServerBuildPicker", () => {
  it("asks only for the last version typed and offers a retry after a failure", async () => {
    vi.useFakeTimers();
    const asked: string[] = [];
    fakeShell.handlers.set("fabric_server_builds", (args) => {
      asked.push(String(args.version));
      if (asked.length === 1) throw "목록을 받지 못했습니다.";
      return [{ id: "0.16.9", bytes: 0 }];
    });
    const { rerender } = render(<ServerBuildPicker kind="fabric" version="1.21" value="" onChange={() => {}} />);
    await act(async () => vi.advanceTimersByTime(300));
    rerender(<ServerBuildPicker kind="fabric" version="1.21.1" value="" onChange={() => {}} />);
    await act(async () => vi.advanceTimersByTime(buildWaitMs));
    expect(asked).toEqual(["1.21.1"]);
    expect(screen.getByText("목록을 받지 못했습니다.")).toBeTruthy();
    fireEvent.click(button("빌드 다시 확인"));
    await act(async () => vi.advanceTimersByTime(buildWaitMs));
    expect(screen.getByRole("option", { name: "Loader 0.16.9 · 용량은 시작 시 확인" })).toBeTruthy();
  });
});

describe("ServerSettingsForm", () => {
  const settings = (over: Record<string, unknown> = {}): ServerSettings => ({
    server: { ...server("s1", "첫 서버", { bind_ip: "10.0.0.5" }), ...over },
    gameplay: {
      motd: "안녕",
      gamemode: "survival",
      difficulty: "normal",
      pvp: true,
      whitelist: false,
      allow_flight: false,
      view_distance: 10,
      simulation_distance: 8,
      spawn_protection: 16,
    },
    revision: "rev-1",
  });

  it("keeps a saved address that is gone, and saves with the revision it read", async () => {
    fakeShell.handlers.set("server_settings", () => settings());
    fakeShell.handlers.set("save_server_settings", (args) => ({
      ...settings(),
      server: { ...settings().server, name: (args.input as { name: string }).name },
      revision: "rev-2",
    }));
    const onSaved = vi.fn(async () => {});
    render(<ServerSettingsForm id="s1" blocked={false} onSaved={onSaved} />);
    await settle();
    expect(screen.getByRole("option", { name: "10.0.0.5 · 현재 연결되지 않은 주소" })).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "서버 종류" }) as HTMLInputElement).value).toBe("Paper 빌드 130 · 1.21.1");
    fireEvent.change(screen.getByRole("textbox", { name: "서버 이름" }), { target: { value: "새 이름" } });
    fireEvent.change(screen.getByRole("spinbutton", { name: "시야 거리 (청크)" }), { target: { value: "12" } });
    expect(screen.getByRole("spinbutton", { name: "시뮬레이션 거리 (청크)" }).getAttribute("max")).toBe("12");
    fireEvent.click(button("서버 설정 저장"));
    await settle();
    const input = fakeShell.calls.find((c) => c.name === "save_server_settings")?.args.input as Record<string, unknown>;
    expect(input).toMatchObject({ name: "새 이름", revision: "rev-1", offline_accepted: false, bind_ip: "10.0.0.5" });
    expect((input.gameplay as { view_distance: number }).view_distance).toBe(12);
    expect(onSaved).toHaveBeenCalled();
    expect(screen.getByText("설정을 저장했습니다. 다음 서버 시작부터 적용됩니다. 이전 설정은 보관했습니다.")).toBeTruthy();
  });

  it("shows a flag's own text from the file beside the reading, and sends the reading back", async () => {
    fakeShell.handlers.set("server_settings", () => ({
      ...settings(),
      gameplay: { ...settings().gameplay, whitelist: false },
      flag_texts: { whitelist: "true               # shared" },
    }));
    fakeShell.handlers.set("save_server_settings", () => settings());
    render(<ServerSettingsForm id="s1" blocked={false} onSaved={async () => {}} />);
    await settle();
    const whitelist = screen.getByRole("checkbox", { name: "화이트리스트에 있는 플레이어만 접속" }) as HTMLInputElement;
    expect(whitelist.checked).toBe(false);
    expect(screen.getByText("true               # shared", { normalizer: (t) => t }).tagName).toBe("CODE");
    expect(screen.getAllByText(/server.properties에 적힌 값/)).toHaveLength(1);
    fireEvent.click(button("서버 설정 저장"));
    await settle();
    const input = fakeShell.calls.find((c) => c.name === "save_server_settings")?.args.input as Record<string, unknown>;
    expect((input.gameplay as { whitelist: boolean }).whitelist).toBe(false);
    expect(input).not.toHaveProperty("flag_texts");
  });

  it("turning offline mode on needs the consent; a server saved offline does not", async () => {
    fakeShell.handlers.set("server_settings", () => settings());
    render(<ServerSettingsForm id="s1" blocked={false} onSaved={async () => {}} />);
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "오프라인 프로필로 LAN 테스트" }));
    expect(button("서버 설정 저장").disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "안내를 이해했으며 오프라인 LAN 테스트에 동의합니다." }));
    expect(button("서버 설정 저장").disabled).toBe(false);
    fireEvent.click(screen.getByRole("checkbox", { name: "오프라인 프로필로 LAN 테스트" }));
    expect(screen.queryByRole("checkbox", { name: "안내를 이해했으며 오프라인 LAN 테스트에 동의합니다." })).toBeNull();

    fakeShell.handlers.set("server_settings", () => settings({ offline_mode: true }));
    fireEvent.click(button("다시 불러오기"));
    await settle();
    expect(screen.queryByRole("checkbox", { name: "안내를 이해했으며 오프라인 LAN 테스트에 동의합니다." })).toBeNull();
    expect(button("서버 설정 저장").disabled).toBe(false);
  });

  it("a refused save keeps the edits and shows the sentence; a running server blocks saving", async () => {
    fakeShell.handlers.set("server_settings", () => settings());
    fakeShell.handlers.set("save_server_settings", () => {
      throw "다른 곳에서 설정이 바뀌었습니다. 다시 불러온 뒤 저장해 주세요.";
    });
    const { rerender } = render(<ServerSettingsForm id="s1" blocked={false} onSaved={async () => {}} />);
    await settle();
    fireEvent.change(screen.getByRole("textbox", { name: "서버 이름" }), { target: { value: "바꾼 이름" } });
    fireEvent.click(button("서버 설정 저장"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("다른 곳에서 설정이 바뀌었습니다. 다시 불러온 뒤 저장해 주세요.");
    expect((screen.getByRole("textbox", { name: "서버 이름" }) as HTMLInputElement).value).toBe("바꾼 이름");
    rerender(<ServerSettingsForm id="s1" blocked={true} onSaved={async () => {}} />);
    expect(screen.getByText("서버를 저장 후 종료하면 설정을 저장할 수 있습니다.")).toBeTruthy();
    expect(button("서버 설정 저장").disabled).toBe(true);
  });
});

describe("ServerJarImport", () => {
  it("offers the Java versions from the file's minimum and registers with the consent", async () => {
    const review = { id: "r1", source_name: "my-server.jar", bytes: 3_145_728, main_class: "net.example.Main", sha256: "ab".repeat(32), minimum_java: 17 };
    fakeShell.handlers.set("choose_server_jar", () => review);
    fakeShell.handlers.set("import_server_jar", () => ({ ...review, id: "jar-1", required_java: 21 }));
    const onRegistered = vi.fn();
    render(<ServerJarImport onRegistered={onRegistered} />);
    fireEvent.click(button("서버 JAR 선택"));
    await settle();
    const java = screen.getByRole("combobox", { name: "서버 Java" }) as HTMLSelectElement;
    expect(Array.from(java.options).map((o) => o.text)).toEqual(["Java 17", "Java 21", "Java 25"]);
    expect(java.value).toBe("21");
    expect(screen.getByText("3.0 MiB")).toBeTruthy();
    const register = button("검토한 서버 JAR 등록");
    expect(register.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "파일 출처를 신뢰하며 이 JAR을 서버로 실행하는 데 동의합니다." }));
    fireEvent.click(register);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "import_server_jar")?.args).toEqual({ id: "r1", confirmed: true, javaMajor: 21 });
    expect(onRegistered).toHaveBeenLastCalledWith("jar-1");
    expect(screen.getByText("등록됨: my-server.jar · Java 21. 서버 시작 전까지 실행하지 않습니다.")).toBeTruthy();
  });

  it("a cancelled dialog changes nothing", async () => {
    fakeShell.handlers.set("choose_server_jar", () => null);
    const onRegistered = vi.fn();
    render(<ServerJarImport onRegistered={onRegistered} />);
    fireEvent.click(button("서버 JAR 선택"));
    await settle();
    expect(screen.queryByRole("group", { name: "서버 파일 검토" })).toBeNull();
    expect(onRegistered).not.toHaveBeenCalled();
  });
});
