// Running a server from the view: the start, stop and restart buttons by state, the console's
// command line, the players panel's target rules and confirmed change, and the connection words.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { emptySnapshot, type AppSnapshot } from "../foundation/types";
import { ServersView } from "../shell/ServersView";
import { listRereadDelaysMs, ServerPlayersPanel } from "./ServerPlayersPanel";
import { filterMembers, isPlainIpAddress, portStateWord, profileLine, targetRefusal, type ServerPlayers } from "./serverPlayers";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

const snapshotIn = (state?: string): AppSnapshot => ({
  ...emptySnapshot,
  servers: [
    {
      id: "s1",
      name: "첫 서버",
      version: "1.21.1",
      software: "vanilla",
      software_version: null,
      bind_ip: "127.0.0.1",
      port: 25565,
      memory_mb: 2048,
      max_players: 8,
      offline_mode: false,
    },
  ],
  server_states: state ? { s1: state } : {},
});

const emptyLists: ServerPlayers = {
  online: ["Steve"],
  online_notice: null,
  operators: [],
  whitelist: [],
  banned: [],
  banned_ips: [],
};

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("server_console", () => []);
  fakeShell.handlers.set("server_players", () => emptyLists);
});

describe("server run controls", () => {
  it.each([
    ["running", { stop: true, start: false, restart: true, input: true }],
    ["starting", { stop: true, start: false, restart: false, input: true }],
    ["stopping", { stop: false, start: false, restart: false, input: false }],
    ["failed", { stop: null, start: true, restart: false, input: false }],
    [undefined, { stop: null, start: true, restart: false, input: false }],
  ] as const)("state %s", async (state, want) => {
    render(<ServersView snapshot={snapshotIn(state)} refreshSnapshot={async () => {}} />);
    await settle();
    const stop = screen.queryByRole("button", { name: "저장 후 종료" }) as HTMLButtonElement | null;
    if (want.stop === null) expect(stop).toBeNull();
    else expect(stop?.disabled).toBe(!want.stop);
    expect(screen.queryByRole("button", { name: "서버 시작" }) !== null).toBe(want.start);
    expect(screen.queryByRole("button", { name: "저장 후 재시작" }) !== null).toBe(want.restart);
    fireEvent.click(button("콘솔"));
    expect((screen.getByRole("textbox", { name: "서버 명령" }) as HTMLInputElement).disabled).toBe(!want.input);
  });

  it("a start switches to the console; a refused stop shows the back end's sentence", async () => {
    fakeShell.handlers.set("start_server", () => "job-1");
    const { rerender } = render(<ServersView snapshot={snapshotIn()} refreshSnapshot={async () => {}} />);
    await settle();
    fireEvent.click(button("서버 시작"));
    await settle();
    expect(screen.getByRole("log", { name: "서버 출력" })).toBeTruthy();
    expect(fakeShell.calls.find((c) => c.name === "start_server")?.args).toEqual({ id: "s1" });

    fakeShell.handlers.set("server_command", () => {
      throw "서버가 아직 명령을 받을 수 없습니다.";
    });
    rerender(<ServersView snapshot={snapshotIn("running")} refreshSnapshot={async () => {}} />);
    fireEvent.click(button("저장 후 종료"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("서버가 아직 명령을 받을 수 없습니다.");
  });

  it.each([
    ["stopped", "서버를 정상 종료했습니다."],
    ["failed", null],
  ] as const)("after 저장 후 종료 the promise of the stop gives way once the server is %s", async (end, said) => {
    fakeShell.handlers.set("server_command", () => null);
    const { rerender } = render(<ServersView snapshot={snapshotIn("running")} refreshSnapshot={async () => {}} />);
    await settle();
    fireEvent.click(button("저장 후 종료"));
    await settle();
    rerender(<ServersView snapshot={snapshotIn("stopping")} refreshSnapshot={async () => {}} />);
    const notice = () => document.querySelector(".banner.success")?.textContent ?? null;
    expect(notice()).toBe("월드를 저장한 뒤 서버를 정상 종료합니다.");
    rerender(<ServersView snapshot={snapshotIn(end)} refreshSnapshot={async () => {}} />);
    await settle();
    expect(notice()).toBe(said);
  });

  it("sends the trimmed command, clears the field on success and keeps it on a refusal", async () => {
    render(<ServersView snapshot={snapshotIn("running")} refreshSnapshot={async () => {}} />);
    await settle();
    fireEvent.click(button("콘솔"));
    const field = screen.getByRole("textbox", { name: "서버 명령" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    expect(button("보내기").disabled).toBe(true);
    fireEvent.submit(field.form!);
    expect(fakeShell.calls.some((c) => c.name === "server_command")).toBe(false);

    fakeShell.handlers.set("server_command", () => null);
    fireEvent.change(field, { target: { value: "  list " } });
    fireEvent.click(button("보내기"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "server_command")?.args).toEqual({ id: "s1", command: "list" });
    expect(field.value).toBe("");

    fakeShell.handlers.set("server_command", () => {
      throw "명령이 너무 깁니다.";
    });
    fireEvent.change(field, { target: { value: "say hi" } });
    fireEvent.click(button("보내기"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("명령이 너무 깁니다.");
    expect(field.value).toBe("say hi");
  });
});

describe("player rules", () => {
  it.each([
    ["192.168.0.5", true],
    ["0.0.0.0", true],
    ["192.168.001.5", false],
    ["10.0.0.1:25565", false],
    ["10.0.0.0/8", false],
    ["256.1.1.1", false],
    ["::1", true],
    ["fe80::1:2", true],
    ["localhost", false],
    ["[::1]:25565", false],
  ])("isPlainIpAddress(%s) is %s", (text, plain) => {
    expect(isPlainIpAddress(text)).toBe(plain);
  });

  it("refuses names and addresses in their own sentences", () => {
    expect(targetRefusal("grant_op", "Steve_01")).toBe("");
    expect(targetRefusal("grant_op", "스티브")).toBe("영문·숫자·밑줄 1~16자로 입력해 주세요.");
    expect(targetRefusal("ban_ip", "10.0.0.1:25565")).toBe("포트나 범위 없이 정확한 IPv4 또는 IPv6 주소를 입력해 주세요.");
    expect(targetRefusal("ban", "")).toBe("");
  });

  it("filters at most 100 members", () => {
    const operators = Array.from({ length: 150 }, (_, i) => ({ uuid: `u${i}`, name: i < 3 ? `Alex${i}` : `Steve${i}` }));
    expect(filterMembers(operators, "alex", (m) => m.name).map((m) => m.name)).toEqual(["Alex0", "Alex1", "Alex2"]);
    expect(filterMembers(operators, "", (m) => m.name)).toHaveLength(100);
  });

  it("reads connection words", () => {
    expect(portStateWord("in_use")).toBe("포트가 사용 중");
    expect(portStateWord("other")).toBe("확인 필요");
    expect(profileLine({ name: "public", enabled: true, inbound: "block" })).toBe("public: 켜짐 · 기본 수신 차단");
    expect(profileLine({ name: "ufw", enabled: null, inbound: "" })).toBe("ufw: 확인 필요 · 기본 수신 정책 확인 필요");
  });
});

describe("ServerPlayersPanel", () => {
  it("a confirmed change is sent with the consent; a refusal stays in the review", async () => {
    let sent = 0;
    fakeShell.handlers.set("manage_server_player", () => {
      sent += 1;
      if (sent === 1) throw "서버가 접속 가능한 상태가 아닙니다.";
      return null;
    });
    render(<ServerPlayersPanel id="s1" running={true} stopped={false} blocked={false} />);
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "server_players")?.args).toEqual({ id: "s1", queryOnline: true });
    fireEvent.click(button("Steve"));
    fireEvent.change(screen.getByRole("combobox", { name: "변경할 항목" }), { target: { value: "ban" } });
    fireEvent.change(screen.getByRole("textbox", { name: "차단 사유" }), { target: { value: "도배" } });
    fireEvent.click(button("변경 내용 확인"));
    expect(screen.getByText("사유: 도배")).toBeTruthy();
    expect(button("명령 전송").disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "대상과 변경 내용을 확인했으며 명령 전송에 동의합니다." }));
    fireEvent.click(button("명령 전송"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("서버가 접속 가능한 상태가 아닙니다.");
    expect(screen.getByText("플레이어 변경 확인")).toBeTruthy();
    fireEvent.click(button("명령 전송"));
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "manage_server_player").at(-1)?.args).toEqual({
      id: "s1",
      action: "ban",
      name: "Steve",
      reason: "도배",
      confirmed: true,
    });
    expect(screen.queryByText("플레이어 변경 확인")).toBeNull();
    expect(fakeShell.calls.filter((c) => c.name === "server_players").at(-1)?.args).toEqual({ id: "s1", queryOnline: false });
  });

  it("after a sent command the lists are read again once the server had time to write them", async () => {
    vi.useFakeTimers();
    try {
      let written = false;
      fakeShell.handlers.set("manage_server_player", () => {
        setTimeout(() => (written = true), 500);
        return null;
      });
      fakeShell.handlers.set("server_players", () =>
        written ? { ...emptyLists, whitelist: [{ uuid: "u1", name: "Steve" }] } : emptyLists,
      );
      render(<ServerPlayersPanel id="s1" running={true} stopped={false} blocked={false} />);
      await settle();
      fireEvent.click(button("Steve"));
      fireEvent.click(button("변경 내용 확인"));
      fireEvent.click(screen.getByRole("checkbox", { name: "대상과 변경 내용을 확인했으며 명령 전송에 동의합니다." }));
      fireEvent.click(button("명령 전송"));
      await settle();
      expect(screen.getByText("화이트리스트").closest("section, div")?.textContent).toContain("0명");
      await act(async () => {
        vi.advanceTimersByTime(listRereadDelaysMs[listRereadDelaysMs.length - 1]);
      });
      await settle();
      expect(screen.getByText("화이트리스트").closest("section, div")?.textContent).toContain("1명");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["whitelist_add", ["Steve"], "1명", false],
    ["ban", [], "0명", true],
  ] as const)("after %s who is online stays as last asked, or is asked again", async (action, after, count, asksAgain) => {
    vi.useFakeTimers();
    try {
      let online: readonly string[] = ["Steve"];
      fakeShell.handlers.set("manage_server_player", () => {
        online = after;
        return null;
      });
      // As the back end answers: who is online only when asked.
      fakeShell.handlers.set("server_players", (args) => ({ ...emptyLists, online: args.queryOnline ? [...online] : null }));
      render(<ServerPlayersPanel id="s1" running={true} stopped={false} blocked={false} />);
      await settle();
      const shown = () => screen.getByRole("heading", { name: /현재 접속자/ }).textContent;
      expect(shown()).toBe("현재 접속자 1명");
      fireEvent.click(button("Steve"));
      fireEvent.change(screen.getByRole("combobox", { name: "변경할 항목" }), { target: { value: action } });
      fireEvent.click(button("변경 내용 확인"));
      fireEvent.click(screen.getByRole("checkbox", { name: "대상과 변경 내용을 확인했으며 명령 전송에 동의합니다." }));
      fireEvent.click(button("명령 전송"));
      await settle();
      expect(shown()).toBe("현재 접속자 1명");
      const asked = fakeShell.calls.length;
      await act(async () => {
        vi.advanceTimersByTime(listRereadDelaysMs[listRereadDelaysMs.length - 1]);
      });
      await settle();
      expect(shown()).toBe(`현재 접속자 ${count}`);
      const later = fakeShell.calls.slice(asked).filter((c) => c.name === "server_players");
      expect(later.some((c) => c.args.queryOnline === true)).toBe(asksAgain);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a stopped server's lists are read but changes are not offered", async () => {
    render(<ServerPlayersPanel id="s1" running={false} stopped={true} blocked={false} />);
    await settle();
    expect(screen.getByText("목록은 읽을 수 있으며, 변경 명령은 서버가 접속 가능한 상태일 때만 전송합니다.")).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "플레이어 이름" }).matches(":disabled")).toBe(true);
  });

  it("once the server stops nobody is online and the sent command's notice goes", async () => {
    fakeShell.handlers.set("manage_server_player", () => null);
    fakeShell.handlers.set("server_players", (args) => ({ ...emptyLists, online: args.queryOnline ? ["Steve"] : null }));
    const { rerender } = render(<ServerPlayersPanel id="s1" running={true} stopped={false} blocked={false} />);
    await settle();
    const shown = () => screen.getByRole("heading", { name: /현재 접속자/ }).textContent;
    expect(shown()).toBe("현재 접속자 1명");
    fireEvent.click(button("Steve"));
    fireEvent.click(button("변경 내용 확인"));
    fireEvent.click(screen.getByRole("checkbox", { name: "대상과 변경 내용을 확인했으며 명령 전송에 동의합니다." }));
    fireEvent.click(button("명령 전송"));
    await settle();
    expect(screen.getByText(/^명령을 전송했습니다/)).toBeTruthy();
    // Stopping is not yet stopped: the notice stays.
    rerender(<ServerPlayersPanel id="s1" running={false} stopped={false} blocked={false} />);
    await settle();
    expect(screen.getByText(/^명령을 전송했습니다/)).toBeTruthy();
    rerender(<ServerPlayersPanel id="s1" running={false} stopped={true} blocked={false} />);
    await settle();
    expect(shown()).toBe("현재 접속자 0명");
    expect(screen.getByText("서버가 꺼져 있어 접속한 플레이어가 없습니다.")).toBeTruthy();
    expect(screen.queryByText(/^명령을 전송했습니다/)).toBeNull();
  });
});

describe("what the view tells the root", () => {
  const two = (): AppSnapshot => {
    const one = snapshotIn();
    return { ...one, servers: [...one.servers, { ...one.servers[0], id: "s2", name: "둘째 서버" }] };
  };

  it("reports its location and shown server as they change, and starts on a requested server's settings", async () => {
    const places: string[] = [];
    const shown: string[] = [];
    const { unmount } = render(
      <ServersView
        snapshot={two()}
        refreshSnapshot={async () => {}}
        onLocation={(text) => places.push(text)}
        onSelect={(id) => shown.push(id)}
        request={{ id: "s2", nonce: 1 }}
      />,
    );
    await settle();
    expect(places.at(-1)).toBe("설정 / 둘째 서버");
    expect(shown.at(-1)).toBe("s2");
    fireEvent.click(button("콘솔"));
    expect(places.at(-1)).toBe("콘솔 / 둘째 서버");
    fireEvent.click(screen.getByRole("button", { name: /첫 서버/ }));
    await settle();
    expect(places.at(-1)).toBe("콘솔 / 첫 서버");
    expect(shown.at(-1)).toBe("s1");
    unmount();
    expect(places.at(-1)).toBe("");
  });

  it("without servers reads 내 서버; an unknown request falls back to the first server on 설정", async () => {
    const places: string[] = [];
    const { unmount } = render(
      <ServersView snapshot={emptySnapshot} refreshSnapshot={async () => {}} onLocation={(text) => places.push(text)} />,
    );
    await settle();
    expect(places.at(-1)).toBe("내 서버");
    unmount();
    render(
      <ServersView
        snapshot={two()}
        refreshSnapshot={async () => {}}
        onLocation={(text) => places.push(text)}
        request={{ id: "gone", nonce: 2 }}
      />,
    );
    await settle();
    expect(places.at(-1)).toBe("설정 / 첫 서버");
  });
});
