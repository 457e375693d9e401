// The account screens against a stand-in shell: the switcher's active-account rule, the add
// dialog's two ways with their waiting states, the skin heads' shared reads, the skin screen's
// draft state, and the preview's camera steps and cape checks.
import { deferred, fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import { NavigationGuard } from "../foundation/guard";
import { useRunAction } from "../foundation/root";
import type { Account } from "../foundation/types";
import { useAccountActions } from "./accountActions";
import { AccountSwitcher } from "./AccountSwitcher";
import { SkinChangeSheet } from "./SkinChangeSheet";
import { checkCape } from "./SkinPreview3D";
import { orbitStep, zoomStep, type Vector } from "./skinPreviewMath";
import { activeAccount, defaultFacePaths, notifySkinChanged, SkinHead, skinHeadCache } from "./skinHead";

// The screens draw at once, as they do once their chunks are in.
beforeAll(preloadScreens);

const settle = () => act(async () => {});
const steve: Account = { id: "a1", name: "Steve", kind: "microsoft" };
const alex: Account = { id: "a2", name: "Alex", kind: "microsoft", signed_out: true };
const test1: Account = { id: "o1", name: "Test_1", kind: "offline" };
const skin = { data_url: "data:image/png;base64,AAAA", height: 64 };
const noop = () => {};

beforeEach(() => {
  fakeShell.reset();
  skinHeadCache.clear();
});

describe("AccountSwitcher", () => {
  it.each([
    { accounts: [], activeId: "", chip: "계정 선택" },
    { accounts: [steve, alex], activeId: "a2", chip: "계정 선택" },
    { accounts: [steve, alex], activeId: "zz", chip: "계정 선택" },
    { accounts: [steve, test1], activeId: "o1", chip: "Test_1" },
  ])("active $activeId reads $chip", async ({ accounts, activeId, chip }) => {
    fakeShell.handlers.set("account_skin", () => null);
    render(<AccountSwitcher accounts={accounts} current={activeAccount(accounts, activeId)} busy={false} onManage={noop} onAdd={noop} onSwitch={noop} onSignOut={noop} onRemove={noop} />);
    await settle();
    expect(screen.getByRole("button", { name: "계정 메뉴" }).textContent).toContain(chip);
    if (chip === "계정 선택") screen.getByRole("img", { name: "Minecraft 머리 기본 이미지" });
  });

  it("marks the current row, disables a signed-out one's switch and sign-out, and closes on Escape", async () => {
    fakeShell.handlers.set("account_skin", () => null);
    render(<AccountSwitcher accounts={[steve, alex]} current={steve} busy={false} onManage={noop} onAdd={noop} onSwitch={noop} onSignOut={noop} onRemove={noop} />);
    const chip = screen.getByRole("button", { name: "계정 메뉴" });
    fireEvent.click(chip);
    expect(chip.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("button", { name: "Steve 계정으로 전환" }).getAttribute("aria-pressed")).toBe("true");
    expect((screen.getByRole("button", { name: "Alex 계정으로 전환" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Alex 로그아웃" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Alex 런처에서 삭제" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByRole("region", { name: "계정 전환" }).textContent).toContain("로그아웃됨 · 다시 로그인 필요");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("region", { name: "계정 전환" })).toBeNull();
    expect(document.activeElement).toBe(chip);
    await settle();
  });
});

function AddHarness({ ready }: { ready: boolean }) {
  const { runAction, busyLabel } = useRunAction(async () => {}, noop, noop);
  const { handlers, dialogs } = useAccountActions({ runAction, busyLabel, error: "", setError: noop, authenticationReady: ready });
  return (
    <>
      <button type="button" onClick={handlers.onAdd}>
        열기
      </button>
      {dialogs}
    </>
  );
}

describe("AddAccountDialog", () => {
  it("waits on Microsoft sign-in, then switches to the new account and closes", async () => {
    const login = deferred<Account>();
    fakeShell.handlers.set("microsoft_login", () => login.promise);
    fakeShell.handlers.set("switch_account", () => null);
    render(<AddHarness ready />);
    fireEvent.click(screen.getByText("열기"));
    fireEvent.click(screen.getByRole("button", { name: "Microsoft 계정으로 로그인" }));
    await settle();
    const waiting = screen.getByRole("button", { name: "로그인 기다리는 중…" }) as HTMLButtonElement;
    expect(waiting.disabled).toBe(true);
    expect((screen.getByRole("button", { name: "닫기" }) as HTMLButtonElement).disabled).toBe(true);
    login.resolve(steve);
    await settle();
    expect(fakeShell.calls).toEqual([
      { name: "microsoft_login", args: {} },
      { name: "switch_account", args: { id: "a1" } },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("does not offer Microsoft sign-in where it is not set up", () => {
    render(<AddHarness ready={false} />);
    fireEvent.click(screen.getByText("열기"));
    expect(screen.getByText("현재 이 런처의 Microsoft 계정 연결을 준비 중입니다.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Microsoft 계정으로 로그인" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("adds an offline profile under the name as typed, only once the box is ticked", async () => {
    fakeShell.handlers.set("create_offline_account", () => test1);
    fakeShell.handlers.set("switch_account", () => null);
    render(<AddHarness ready={false} />);
    fireEvent.click(screen.getByText("열기"));
    fireEvent.click(screen.getByRole("button", { name: "오프라인" }));
    const name = screen.getByPlaceholderText("TestPlayer") as HTMLInputElement;
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: "ab" } });
    expect(name.checkValidity()).toBe(false);
    fireEvent.change(name, { target: { value: "Test_1" } });
    expect(name.checkValidity()).toBe(true);
    const submit = screen.getByRole("button", { name: "오프라인 프로필 추가" }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(submit);
    await settle();
    expect(fakeShell.calls).toEqual([
      { name: "create_offline_account", args: { name: "Test_1", accepted: true } },
      { name: "switch_account", args: { id: "o1" } },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("SkinHead", () => {
  it("reads each account's skin once, draws it, and reads again after a change", async () => {
    fakeShell.handlers.set("account_skin", () => skin);
    render(
      <>
        <SkinHead account={steve} />
        <SkinHead account={steve} />
        <SkinHead account={test1} />
      </>,
    );
    await settle();
    expect(screen.getAllByRole("img", { name: "Steve Minecraft 스킨 머리" })).toHaveLength(2);
    screen.getByRole("img", { name: "Minecraft 머리 기본 이미지" });
    expect(fakeShell.namesCalled()).toEqual(["account_skin"]);
    fakeShell.handlers.set("account_skin", () => Promise.reject("오류"));
    act(() => notifySkinChanged("a1"));
    await settle();
    expect(screen.getAllByRole("img", { name: "Minecraft 머리 기본 이미지" })).toHaveLength(3);
    expect(fakeShell.namesCalled()).toEqual(["account_skin", "account_skin"]);
  });

  it("draws the default face's every cell once, in its colour", () => {
    const grid = Array.from({ length: 8 }, () => Array<string>(8).fill(""));
    for (const { colour, d } of defaultFacePaths) {
      for (const [, x, y, w] of d.matchAll(/M(\d+) (\d+)h(\d+)v1h-\3z/g)) {
        for (let i = 0; i < Number(w); i++) grid[Number(y)][Number(x) + i] += colour;
      }
      expect(d.replace(/M(\d+) (\d+)h(\d+)v1h-\3z/g, "")).toBe("");
    }
    const colours: Record<string, string> = { h: "#4a3520", s: "#b98a5e", e: "#2f6b3a", w: "#e8e4d8", m: "#6b4028" };
    const face = ["hhhhhhhh", "hhhhhhhh", "hssssssh", "ssssssss", "sewsswes", "ssssssss", "ssmmmmss", "ssssssss"];
    expect(grid).toEqual(face.map((row) => Array.from(row, (cell) => colours[cell])));
  });
});

describe("SkinChangeSheet", () => {
  const renderSheet = (account: Account) =>
    render(
      <NavigationGuard>
        <div id="management-host" />
        <SkinChangeSheet account={account} onBack={noop} />
      </NavigationGuard>,
    );

  it("keeps the draft until applied; a new arm model clears consent; success refreshes the heads", async () => {
    fakeShell.handlers.set("choose_account_skin", () => ({ draft: "d1", skin, filename: "steve.png" }));
    fakeShell.handlers.set("apply_account_skin", () => "스킨을 변경했습니다.");
    fakeShell.handlers.set("account_skin", () => skin);
    renderSheet(steve);
    await settle();
    expect(screen.getByText("64×64 또는 64×32 PNG, 최대 128 KiB. 파일 선택만으로 스킨이 바뀌지 않습니다.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "스킨 PNG 선택" }));
    await settle();
    expect(screen.getByRole("img", { name: "업로드할 스킨 전개도" })).toBeTruthy();
    const consent = screen.getByRole("checkbox", { name: /Steve의 현재 Minecraft 스킨을/ }) as HTMLInputElement;
    const apply = () => screen.getByRole("button", { name: "이 계정에 스킨 적용" }) as HTMLButtonElement;
    fireEvent.click(consent);
    expect(apply().disabled).toBe(false);
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "slim" } });
    expect(consent.checked).toBe(false);
    expect(apply().disabled).toBe(true);
    fireEvent.click(consent);
    skinHeadCache.set("a1", Promise.resolve(null));
    fireEvent.click(apply());
    await settle();
    expect(fakeShell.calls.at(-1)).toEqual({ name: "apply_account_skin", args: { id: "a1", draft: "d1", variant: "slim", consent: true } });
    expect(screen.getByRole("status").textContent).toBe("스킨을 변경했습니다.");
    expect(skinHeadCache.has("a1")).toBe(false);
    expect(screen.queryByRole("img", { name: "업로드할 스킨 전개도" })).toBeNull();
  });

  it.each([
    { account: test1, command: "choose_skin_preview", line: "로컬 3D 미리보기입니다." },
    { account: alex, command: "choose_skin_preview", line: "로컬 3D 미리보기입니다." },
    { account: steve, command: "choose_account_skin", line: "Steve · 변경을 승인하면" },
  ])("$account.name picks through $command", async ({ account, command, line }) => {
    fakeShell.handlers.set(command, () => null);
    renderSheet(account);
    expect(screen.getByText(line, { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "스킨 PNG 선택" }));
    await settle();
    expect(fakeShell.calls).toEqual([{ name: command, args: { id: account.id } }]);
    expect(screen.queryByRole("button", { name: "현재 계정 스킨 보기" }) !== null).toBe(command === "choose_account_skin");
  });

  it("says so when the account has no current skin", async () => {
    fakeShell.handlers.set("account_skin", () => null);
    renderSheet(steve);
    fireEvent.click(screen.getByRole("button", { name: "현재 계정 스킨 보기" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("현재 계정 스킨을 불러올 수 없습니다.");
  });
});

describe("preview camera and cape", () => {
  const close = (a: Vector, b: Vector) => a.every((v, i) => Math.abs(v - b[i]) < 1e-9);

  it("eight left turns make half a turn; zooming in stops at 10 and out at 160", () => {
    let offset: Vector = [20, 8, 65];
    for (let i = 0; i < 8; i++) offset = orbitStep(offset, -1);
    expect(close(offset, [-20, 8, -65])).toBe(true);
    let near: Vector = [20, 8, 65];
    for (let i = 0; i < 30; i++) near = zoomStep(near, 0.8);
    expect(Math.hypot(...near)).toBeCloseTo(10);
    let far: Vector = [20, 8, 65];
    for (let i = 0; i < 30; i++) far = zoomStep(far, 1.25);
    expect(Math.hypot(...far)).toBeCloseTo(160);
  });

  it.each([
    { bytes: 131_073, type: "image/png", error: "망토는 최대 128 KiB입니다." },
    { bytes: 10, type: "text/plain", error: "올바른 PNG를 선택해 주세요." },
  ])("a cape of $bytes bytes ($type) is refused", async ({ bytes, type, error }) => {
    expect(await checkCape(new File([new Uint8Array(bytes)], "cape.png", { type }))).toEqual({ error });
  });
});
