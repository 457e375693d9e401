// The accent picker: typed codes, presets, Escape and the theme's own colour.
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AccentPicker } from "./AppearanceSettings";

function renderPicker(value: string | null) {
  const onChange = vi.fn();
  const view = render(<AccentPicker value={value} onChange={onChange} dark />);
  const field = screen.getByRole("textbox", { name: "강조색 코드" }) as HTMLInputElement;
  const apply = screen.getByRole("button", { name: "색상 적용" }) as HTMLButtonElement;
  return { onChange, field, apply, view };
}

describe("AccentPicker", () => {
  it("a code without # saved with Enter in upper case; the preset then shows pressed", () => {
    const { onChange, field, view } = renderPicker(null);
    fireEvent.change(field, { target: { value: " 1685cc " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("#1685CC");
    view.rerender(<AccentPicker value="#1685CC" onChange={onChange} dark />);
    expect(screen.getByRole("button", { name: "바다 강조색" }).getAttribute("aria-pressed")).toBe("true");
  });

  it.each([
    ["#12345", true, false],
    ["#1685cc", false, false], // the current colour in lower case: nothing to apply
    ["#5555CF", false, true],
  ])("typing %s: error %s, applicable %s", (typed, error, applicable) => {
    const { onChange, field, apply } = renderPicker("#1685CC");
    fireEvent.change(field, { target: { value: typed } });
    expect(screen.queryByText("0–9, A–F를 조합해 여섯 자리를 입력하세요.") !== null).toBe(error);
    expect(apply.disabled).toBe(!applicable);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).toHaveBeenCalledTimes(applicable ? 1 : 0);
  });

  it("Escape restores the saved value and saves nothing; 테마 기본색 saves null", () => {
    const { onChange, field } = renderPicker("#d34c5a");
    fireEvent.change(field, { target: { value: "#000" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(field.value).toBe("#D34C5A");
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "테마 기본색" }));
    expect(onChange).toHaveBeenCalledWith(null);
  });
});
