// The 브이매치 panel against a stand-in shell: which instances it offers, my code, a friend's
// code compared, and the refusals that never reach the back end.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Instance } from "../foundation/types";
import { ModMatchPanel } from "./ModMatchPanel";
import { makeMatchCode, type ModMatchSnapshot } from "./modMatch";

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const fp = (c: string) => c.repeat(16);
const instance = (id: string, extra: Record<string, unknown> = {}): Instance => ({
  id,
  name: `인스턴스 ${id}`,
  version: "1.20.1",
  loader: "fabric",
  loader_version: "0.15.11",
  updated_at: "2026-01-01T00:00:00Z",
  ...extra,
});
const mine: ModMatchSnapshot = {
  version: "1.20.1",
  loader: "fabric",
  loader_version: "0.15.11",
  files: [
    { name: "sodium.jar", enabled: true, fingerprint: fp("a") },
    { name: "iris.jar", enabled: false, fingerprint: fp("b") },
    { name: "mine-only.jar", enabled: true, fingerprint: fp("c") },
  ],
};

function openPanel(instances: Instance[]) {
  render(<ModMatchPanel instances={instances} />);
  fireEvent.click(button(/브이매치 친구와 모드 맞춰보기/));
}
const friendField = () => screen.getByRole("textbox", { name: "친구의 브이매치 코드 (선택)" });

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("mod_match_snapshot", () => mine);
});

describe("the panel", () => {
  it("offers only instances with a settled loader version, and asks for a choice among several", () => {
    openPanel([
      instance("a"),
      instance("b", { loader: "vanilla" }),
      instance("c", { loader_version: "" }),
      instance("d", { imported_version: "custom" }),
      instance("e", { loader: "forge", loader_version: "47.2.0" }),
    ]);
    const options = within(screen.getByRole("combobox", { name: "대조할 인스턴스" })).getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["인스턴스 선택", "인스턴스 a · 1.20.1 · fabric · 0.15.11", "인스턴스 e · 1.20.1 · forge · 47.2.0"]);
    expect(screen.queryByRole("button", { name: "내 코드 만들기" })).toBeNull();
  });

  it("in joining mode works on its one instance without a choice or a jump mark, and without one draws nothing", () => {
    const { container, unmount } = render(<ModMatchPanel instances={[instance("b", { loader: "vanilla" })]} joining />);
    expect(container.innerHTML).toBe("");
    unmount();
    render(<ModMatchPanel instances={[instance("a")]} joining />);
    const toggle = button(/브이매치 친구와 모드 맞춰보기/);
    expect(toggle.getAttribute("data-jump")).toBeNull();
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(toggle);
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(button("내 코드 만들기")).toBeTruthy();
  });

  it("makes my code from the snapshot, and says so when the clipboard refuses it", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: vi.fn().mockRejectedValue(new Error("no")) } });
    openPanel([instance("a")]);
    fireEvent.click(button("내 코드 만들기"));
    await settle();
    expect(fakeShell.calls.find((c) => c.name === "mod_match_snapshot")?.args).toEqual({ id: "a" });
    expect(screen.getByText("내 활성 모드 2개")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "내 브이매치 코드" }) as HTMLTextAreaElement).value).toBe(makeMatchCode(mine));
    fireEvent.click(button("내 코드 복사"));
    await settle();
    expect(screen.getByText("복사하지 못했습니다. 내 코드를 직접 선택해 복사하세요.")).toBeTruthy();
  });

  it("compares a friend's code: my switched-off mod, my own, and the friend's fingerprint I lack", async () => {
    openPanel([instance("a")]);
    const friend = makeMatchCode({ ...mine, files: [fp("a"), fp("b"), fp("d")].map((f, i) => ({ name: `${i}.jar`, enabled: true, fingerprint: f })) });
    fireEvent.change(friendField(), { target: { value: `\n${friend}\n` } });
    fireEvent.click(button("친구와 대조하기"));
    await settle();
    const diff = screen.getByRole("region", { name: "모드 대조 결과" });
    expect(within(diff).getByRole("status").textContent).toBe("모드 구성이 달라요");
    expect(diff.textContent).toContain("둘 다 켠 모드 1개 · 친구가 켠 모드 3개");
    expect(diff.textContent).toContain("내가 꺼 둔 모드 1개iris.jar");
    expect(diff.textContent).toContain("나만 켠 모드 1개mine-only.jar");
    expect(diff.textContent).toContain(`내 폴더에 없는 지문 1개`);
    expect(within(diff).getByText(fp("d")).tagName).toBe("CODE");
  });

  it.each([
    ["a damaged code, without reading the folder", "VM1:1.20.1:fabric:0.15.11::00000000", mine, "브이매치 코드가 잘렸거나 형식이 다릅니다. VM1:부터 끝까지 다시 복사하세요."],
    ["an instance changed meanwhile", "", { ...mine, loader_version: "0.16.0" }, "인스턴스가 바뀌었습니다. 다시 선택하세요."],
  ])("refuses %s", async (_, code, answer, message) => {
    fakeShell.handlers.set("mod_match_snapshot", () => answer);
    openPanel([instance("a")]);
    fireEvent.change(friendField(), { target: { value: code } });
    fireEvent.click(button(code ? "친구와 대조하기" : "내 코드 만들기"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(fakeShell.namesCalled().includes("mod_match_snapshot")).toBe(code === "");
    expect(screen.queryByRole("textbox", { name: "내 브이매치 코드" })).toBeNull();
  });
});
