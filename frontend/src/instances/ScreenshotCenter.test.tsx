// The screenshot browser's pages and neighbour paging, and covers following the cover event.
import { fakeShell } from "../test/fakeShell";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { InstanceCoverImage } from "./CoverImage";
import { CoverEditorDialog } from "./Covers";
import { ScreenshotBrowser } from "./ScreenshotCenter";
import { coverEvent, coverKey } from "./screenshots";

const settle = () => act(async () => {});
const name = (i: number) => `shot-${String(i).padStart(3, "0")}.png`;

beforeEach(() => {
  fakeShell.reset();
  fakeShell.handlers.set("list_screenshots", () => ({
    items: Array.from({ length: 101 }, (_, i) => ({ name: name(i + 1), bytes: 2048, modified_ms: 1_000_000 - i })),
    truncated: false,
    skipped: 2,
  }));
  fakeShell.handlers.set("preview_screenshot", (args) => `data:image/png;base64,${btoa(String(args.name))}`);
});

describe("ScreenshotBrowser", () => {
  it("pages 101 files in three and moves from the 50th file to page 2 with the 51st selected", async () => {
    render(<ScreenshotBrowser instanceId="a" initialFile={name(50)} />);
    await settle();
    expect(screen.getByText("1 / 3쪽")).toBeTruthy();
    expect(screen.getByText("연결된 경로나 읽을 수 없는 항목 2개를 건너뛰었습니다.")).toBeTruthy();
    expect(screen.getByRole("button", { name: new RegExp(name(50)), pressed: true })).toBeTruthy();
    expect(screen.getByText("50 / 101장")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /다음 사진/ }));
    await settle();
    expect(screen.getByText("2 / 3쪽")).toBeTruthy();
    expect(screen.getByText("51 / 101장")).toBeTruthy();
    expect(screen.getByRole("img", { name: name(51) }).getAttribute("src")).toBe(`data:image/png;base64,${btoa(name(51))}`);
    fireEvent.keyDown(screen.getByRole("region", { name: "미리보기" }), { key: "ArrowLeft" });
    await settle();
    expect(screen.getByText("1 / 3쪽")).toBeTruthy();
    expect(fakeShell.calls.filter((c) => c.name === "preview_screenshot").map((c) => c.args.name)).toEqual([name(50), name(51), name(50)]);
    // Two pages of list entries render several times over; a loaded machine needs the margin.
  }, 30_000);
});

describe("InstanceCoverImage", () => {
  it("shows the version art, then a stored cover with its tint as soon as the event names the instance", () => {
    const instance = { id: "a", name: "야생", version: "1.21.1" };
    render(<InstanceCoverImage instance={instance} small />);
    const image = document.querySelector("img")!;
    expect(image.getAttribute("src")).toBe("/version-art/1.21.svg");
    window.localStorage.setItem(coverKey("a"), JSON.stringify({ data: "data:image/jpeg;base64,AAAA", tint: "#AABBCC" }));
    act(() => void window.dispatchEvent(new CustomEvent(coverEvent, { detail: "b" })));
    expect(image.getAttribute("src")).toBe("/version-art/1.21.svg");
    act(() => void window.dispatchEvent(new CustomEvent(coverEvent, { detail: "a" })));
    expect(image.getAttribute("src")).toBe("data:image/jpeg;base64,AAAA");
    expect(image.className).toBe("library-thumbnail");
    expect(image.style.border).toContain("2px solid");
  });
});

describe("CoverEditorDialog", () => {
  it("offers the picture through our own button; the browser's file control is not shown", () => {
    render(<CoverEditorDialog instance={{ id: "a", name: "야생", version: "1.21.1" }} onClose={() => {}} />);
    expect(screen.getByRole("button", { name: "내 사진 선택" })).toBeTruthy();
    const inputs = Array.from(document.querySelectorAll<HTMLInputElement>('input[type="file"]'));
    expect(inputs.map((i) => [i.hidden, i.accept])).toEqual([[true, "image/png,image/jpeg"]]);
  });
});
