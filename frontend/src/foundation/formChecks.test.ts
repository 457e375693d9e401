// Every checked field speaks Korean when the browser's check refuses it, and a message never
// outlives the value it was about.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFormChecks } from "./formChecks";

let remove = () => {};
beforeEach(() => {
  remove = installFormChecks(document);
});
afterEach(() => {
  remove();
  document.body.innerHTML = "";
});

/** The message the browser would show for the form's one field holding `value`. */
function refusal(html: string, value?: string): string {
  document.body.innerHTML = `<form>${html}<button type="submit">저장</button></form>`;
  const field = document.querySelector<HTMLInputElement>("input, select, textarea")!;
  if (value !== undefined) field.value = value;
  document.querySelector("form")!.checkValidity();
  return field.validationMessage;
}

describe("form checks", () => {
  it.each([
    ['<input name="n" required>', "", "이 항목을 입력해 주세요."],
    ['<textarea required></textarea>', "", "이 항목을 입력해 주세요."],
    ['<input type="checkbox" required>', undefined, "이 항목을 선택해 주세요."],
    ['<select required><option value="">고르기</option><option value="a">A</option></select>', undefined, "목록에서 항목을 선택해 주세요."],
    ['<input pattern="[A-Za-z0-9_]{3,16}">', "한글", "요청한 형식에 맞게 입력해 주세요."],
    ['<input pattern="[a-z]+" data-check-message="이름은 영문으로 입력해 주세요.">', "A1", "이름은 영문으로 입력해 주세요."],
    ['<input type="number" min="512" max="65536" step="256">', "256", "512 이상으로 입력해 주세요."],
    ['<input type="number" min="512" max="65536" step="256">', "70000", "65536 이하로 입력해 주세요."],
    ['<input type="number" min="512" max="65536" step="256">', "1000", "768 또는 1024처럼 256 단위로 입력해 주세요."],
    ['<input type="number" min="0" step="0.1">', "0.25", "0.2 또는 0.3처럼 0.1 단위로 입력해 주세요."],
    ['<input type="email">', "nobody", "이메일 주소 형식으로 입력해 주세요."],
    ['<input type="url">', "nowhere", "웹 주소 형식으로 입력해 주세요."],
  ])("%s holding %j reads %j", (html, value, message) => {
    expect(refusal(html, value)).toBe(message);
  });

  it("a field that passes keeps no message; a change clears the last one", () => {
    expect(refusal('<input required>', "있음")).toBe("");
    const field = document.querySelector("input")!;
    field.value = "";
    document.querySelector("form")!.checkValidity();
    expect(field.validationMessage).toBe("이 항목을 입력해 주세요.");
    field.value = "다시";
    field.dispatchEvent(new Event("input", { bubbles: true }));
    expect(field.validity.valid).toBe(true);
  });

  it("a value set without an input event does not stay refused at the next submit", () => {
    refusal('<input required>', "");
    const field = document.querySelector("input")!;
    field.value = "코드로 채움";
    let submitted = false;
    document.querySelector("form")!.addEventListener("submit", (event) => {
      event.preventDefault();
      submitted = true;
    });
    document.querySelector("button")!.click();
    expect(submitted).toBe(true);
  });
});
