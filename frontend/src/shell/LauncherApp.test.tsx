// The shell outside the desktop app: preview banner, navigation and the sidebar shortcut.
import { fireEvent, render, screen } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { preloadScreens } from "../foundation/lazyScreen";
import { NavigationGuard } from "../foundation/guard";
import LauncherApp from "./LauncherApp";

// The screens draw at once, as they do once their chunks are in.
beforeAll(preloadScreens);

function renderApp() {
  return render(
    <NavigationGuard>
      <LauncherApp />
    </NavigationGuard>,
  );
}

const navButton = (name: string) =>
  screen.getByRole("navigation", { name: "주 메뉴" }).querySelector(`button[aria-label="${name}"]`) as HTMLElement;

describe("LauncherApp outside the desktop shell", () => {
  it("shows the preview banner and marker, and starts on 홈 without a loading block", () => {
    renderApp();
    expect(
      screen.getByText("화면 미리보기입니다. 인스턴스 저장과 게임 실행은 데스크톱 앱에서 사용할 수 있습니다."),
    ).toBeTruthy();
    expect(screen.getByText("웹 미리보기")).toBeTruthy();
    expect(screen.queryByText("라이브러리를 불러오는 중입니다.", { exact: false })).toBeNull();
    expect(navButton("홈").getAttribute("aria-current")).toBe("page");
  });

  it("each view shows its title and line; 계정 opens 설정 on its tab", () => {
    renderApp();
    fireEvent.click(navButton("다운로드"));
    expect(screen.getByRole("heading", { level: 1, name: "다운로드" })).toBeTruthy();
    expect(screen.getByText("파일 검증부터 설치 완료까지 진행 상황을 확인하세요.")).toBeTruthy();
    expect(navButton("다운로드").getAttribute("aria-current")).toBe("page");

    fireEvent.click(screen.getByRole("button", { name: "계정 메뉴" }));
    fireEvent.click(screen.getByRole("button", { name: "계정 관리" }));
    expect(screen.queryByRole("region", { name: "계정 전환" })).toBeNull();
    expect(screen.getByRole("heading", { level: 1, name: "설정" })).toBeTruthy();
    const tabs = screen.getByRole("navigation", { name: "설정 항목" });
    expect(tabs.querySelector('[aria-current="page"]')?.textContent).toBe("계정");
  });

  it("a theme choice in preview applies at once and says so", () => {
    renderApp();
    fireEvent.click(navButton("설정"));
    fireEvent.click(screen.getByRole("button", { name: /아케이드/ }));
    expect(document.documentElement.dataset.theme).toBe("arcade");
    return screen.findByText("미리보기에 적용됨");
  });

  it("Ctrl+B toggles the sidebar and stores the mode, but not while typing", () => {
    renderApp();
    const shell = document.querySelector(".shell") as HTMLElement;
    expect(shell.dataset.menuExpanded).toBe("true");
    fireEvent.keyDown(document.body, { key: "b", code: "KeyB", ctrlKey: true });
    expect(shell.dataset.menuExpanded).toBe("false");
    expect(window.localStorage.getItem("varuno.navigation-display")).toBe("collapsed");
    expect(screen.getByRole("button", { name: "메뉴 펼치기" })).toBeTruthy();

    fireEvent.click(navButton("설정"));
    const field = screen.getByRole("textbox", { name: "강조색 코드" });
    field.focus();
    fireEvent.keyDown(field, { key: "b", code: "KeyB", ctrlKey: true });
    expect(shell.dataset.menuExpanded).toBe("false");
  });
});
