// Creating a server from the view: a refused create keeps the sheet open with the back end's
// sentence both in the view's banner and at the top of the form; the next create closes the sheet
// and shows the new server. While the sheet is open the top bar names the sheet, not the server
// shown before it.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { emptySnapshot, type AppSnapshot } from "../foundation/types";
import { ServersView } from "../shell/ServersView";

const settle = () => act(async () => {});

const made = {
  id: "s-new",
  name: "친구들과의 LAN 월드",
  version: "1.21.1",
  software: "vanilla",
  software_version: null as string | null,
  bind_ip: "127.0.0.1",
  port: 25565,
  memory_mb: 2048,
  max_players: 8,
  offline_mode: false,
};

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("server_console", () => []);
  fakeShell.handlers.set("lan_addresses", () => [{ name: "이 PC에서만 테스트", ip: "127.0.0.1" }]);
  document.body.innerHTML = '<div id="page-primary-actions"></div><div id="management-host"></div>';
});

afterEach(() => {
  document.body.innerHTML = "";
});

describe("creating a server", () => {
  it("keeps the form open on a refusal, then closes it and selects the new server", async () => {
    let snapshot: AppSnapshot = emptySnapshot;
    const refresh = async () => {};
    const places: string[] = [];
    const view = render(<ServersView snapshot={{ ...emptySnapshot, servers: [{ ...made, id: "old", name: "우리서버" }] }} refreshSnapshot={refresh} onLocation={(p) => places.push(p)} />, {
      container: document.body.appendChild(document.createElement("div")),
    });
    await settle();
    expect(places.at(-1)).toBe("개요 / 우리서버");
    const header = document.getElementById("page-primary-actions")!;
    fireEvent.click(within(header).getByRole("button", { name: "서버 만들기" }));
    await settle();
    expect(places.at(-1)).toBe("서버 만들기");
    const sheet = () => within(document.getElementById("management-host")!);
    fireEvent.click(await sheet().findByRole("checkbox", { name: "Minecraft EULA를 읽었으며 동의합니다." }));

    const refusal = "127.0.0.1:25565 주소를 다른 서버가 사용하고 있습니다.";
    fakeShell.handlers.set("create_server", () => {
      throw refusal;
    });
    fireEvent.click(sheet().getByRole("button", { name: "서버 만들기" }));
    await settle();
    expect(sheet().getByRole("alert").textContent).toBe(refusal);
    expect(within(view.container).getByRole("alert").textContent).toBe(refusal);
    // The form keeps what was entered.
    expect((sheet().getByRole("checkbox", { name: "Minecraft EULA를 읽었으며 동의합니다." }) as HTMLInputElement).checked).toBe(
      true,
    );

    fakeShell.handlers.set("create_server", () => made);
    snapshot = { ...emptySnapshot, servers: [made] };
    fireEvent.click(sheet().getByRole("button", { name: "서버 만들기" }));
    await settle();
    view.rerender(<ServersView snapshot={snapshot} refreshSnapshot={refresh} onLocation={(p) => places.push(p)} />);
    expect(places.at(-1)).toBe(`개요 / ${made.name}`);
    expect(document.querySelector("#management-host form")).toBeNull();
    expect(screen.getByText("서버를 만들었습니다. ‘서버 시작’을 누르면 필요한 파일을 설치합니다.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: made.name })).toBeTruthy();
    expect(fakeShell.calls.filter((c) => c.name === "create_server")).toHaveLength(2);
  });
});
