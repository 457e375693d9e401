// The clear button goes away with the text it clears, so the focus goes back to its field rather
// than to the page.
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { ClearSearchButton } from "./controls";

function Field() {
  const [text, setText] = useState("돌");
  return (
    <label>
      <input type="search" aria-label="검색" value={text} onChange={(e) => setText(e.target.value)} />
      <ClearSearchButton value={text} onClear={() => setText("")} />
    </label>
  );
}

describe("clear search button", () => {
  it("clears its field and gives it the focus", () => {
    render(<Field />);
    fireEvent.click(screen.getByRole("button", { name: "검색어 지우기" }));
    const field = screen.getByRole("searchbox", { name: "검색" });
    expect((field as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(field);
    expect(screen.queryByRole("button", { name: "검색어 지우기" })).toBeNull();
  });
});
