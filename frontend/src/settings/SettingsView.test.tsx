// The settings view inside the shell: search results landing on their target, the launch
// defaults saved one field at a time, and the licence documents.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultPreferences, type Preferences } from "../foundation/types";
import { SettingsView, type SettingsTab } from "./SettingsView";

function Harness({ preferences, save }: { preferences: Preferences; save: (p: Preferences) => void }) {
  const [tab, setTab] = useState<SettingsTab>("화면과 테마");
  return (
    <SettingsView
      tab={tab}
      onTab={setTab}
      preferences={preferences}
      savePreferences={save}
      saveStatus=""
      saveError=""
      dataDir="/data/VarunoData"
      storageBlocked={false}
      accounts={[]}
      accountHandlers={{ busy: false, onAdd() {}, onSwitch() {}, onSignOut() {}, onRemove() {} }}
    />
  );
}

const settle = () => act(async () => {});
const currentTab = () => screen.getByRole("navigation", { name: "설정 항목" }).querySelector('[aria-current="page"]')?.textContent;

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("storage_usage", () => ({ total: 0, free: 0, volume: null, groups: [], external: [], skipped: 0 }));
  Element.prototype.scrollIntoView = vi.fn();
});

describe("SettingsView search", () => {
  it("opening 임시 다운로드 파일 shows 저장 공간 and focuses its marked heading", async () => {
    render(<Harness preferences={defaultPreferences} save={() => {}} />);
    const field = screen.getByRole("searchbox", { name: "설정 검색" });
    fireEvent.change(field, { target: { value: "임시" } });
    expect(screen.getByText("설정 1개")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(currentTab()).toBe("저장 공간");
    const heading = screen.getByRole("heading", { name: "임시 다운로드 파일" });
    expect(heading.classList.contains("settings-search-target")).toBe(true);
    expect(document.activeElement).toBe(heading);
    expect(heading.scrollIntoView).toHaveBeenCalledWith({ block: "center" });
    expect(screen.getByText("임시 다운로드 파일 항목으로 이동했습니다.")).toBeTruthy();
    expect((field as HTMLInputElement).value).toBe("");
    // Leaving the tab forgets the target.
    fireEvent.click(screen.getByRole("button", { name: "정보" }));
    expect(screen.queryByText(/항목으로 이동했습니다/)).toBeNull();
  });

  it("arrow keys move through the results and back to the field; Escape clears", () => {
    render(<Harness preferences={defaultPreferences} save={() => {}} />);
    const field = screen.getByRole("searchbox", { name: "설정 검색" });
    field.focus();
    fireEvent.change(field, { target: { value: "모드" } });
    const results = screen.getAllByRole("button").filter((b) => b.classList.contains("settings-result"));
    expect(results.map((b) => b.querySelector("strong")!.textContent)).toEqual(["화면 모드", "공유 모드 캐시"]);
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(document.activeElement).toBe(results[1]);
    fireEvent.keyDown(results[1], { key: "ArrowDown" });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "ArrowDown", shiftKey: true });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Escape" });
    expect((field as HTMLInputElement).value).toBe("");
  });

  it("a memory result lands on its selection and focuses it", async () => {
    render(<Harness preferences={defaultPreferences} save={() => {}} />);
    fireEvent.change(screen.getByRole("searchbox", { name: "설정 검색" }), { target: { value: "ram" } });
    fireEvent.click(screen.getByRole("button", { name: /기본 메모리/ }));
    await settle();
    expect(currentTab()).toBe("게임 실행");
    expect(document.activeElement).toBe(screen.getByRole("combobox", { name: "기본 메모리" }));
  });
});

describe("SettingsView 게임 실행", () => {
  it("an unlisted stored size shows the first choice and saves nothing until picked", () => {
    const save = vi.fn();
    render(<Harness preferences={{ ...defaultPreferences, default_width: 1366, default_height: 768 }} save={save} />);
    fireEvent.click(screen.getByRole("button", { name: "게임 실행" }));
    const size = screen.getByRole("combobox", { name: "기본 게임 창 크기" }) as HTMLSelectElement;
    expect(size.value).toBe("854x480");
    expect(save).not.toHaveBeenCalled();
    fireEvent.change(size, { target: { value: "1920x1080" } });
    expect(save).toHaveBeenLastCalledWith({ ...defaultPreferences, default_width: 1920, default_height: 1080 });
  });

  it.each([
    ["게임을 실행했을 때 런처", "minimize", { launch_behavior: "minimize" }],
    ["기본 메모리", "8192", { default_memory_mb: 8192 }],
  ])("%s saves only its own field", (name, value, change) => {
    const save = vi.fn();
    render(<Harness preferences={defaultPreferences} save={save} />);
    fireEvent.click(screen.getByRole("button", { name: "게임 실행" }));
    fireEvent.change(screen.getByRole("combobox", { name }), { target: { value } });
    expect(save).toHaveBeenCalledWith({ ...defaultPreferences, ...change });
  });
});

describe("SettingsView 정보", () => {
  it("shows the Linux note in place of updates only under the flag; a licence failure can be retried", async () => {
    render(<Harness preferences={defaultPreferences} save={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "정보" }));
    // Vitest runs without the Linux flag: the update section stands where the note would be.
    expect(document.getElementById("launcher-update-title")?.textContent).toBe("런처 업데이트");
    fakeShell.handlers.set("open_license_notice", () => {
      throw "고지 파일이 변경되어 보존했습니다. 기존 파일을 덮어쓰지 않았습니다.";
    });
    const open = screen.getByRole("button", { name: "서드파티 고지 열기" }) as HTMLButtonElement;
    fireEvent.click(open);
    fireEvent.click(open); // same frame: ignored
    expect(screen.getByRole("button", { name: "라이선스 문서 열기" })).toHaveProperty("disabled", true);
    await settle();
    expect(fakeShell.calls.filter((c) => c.name === "open_license_notice")).toEqual([
      { name: "open_license_notice", args: { kind: "third-party" } },
    ]);
    expect(screen.getByText(/고지 파일이 변경되어 보존했습니다/).textContent).toBe(
      "고지 파일이 변경되어 보존했습니다. 기존 파일을 덮어쓰지 않았습니다. 문서 열기 버튼으로 다시 시도할 수 있습니다.",
    );
    fakeShell.handlers.set("open_license_notice", () => null);
    fireEvent.click(screen.getByRole("button", { name: "종전 MIT 고지 열기" }));
    await settle();
    expect(screen.queryByText(/다시 시도할 수 있습니다/)).toBeNull();
  });
});
