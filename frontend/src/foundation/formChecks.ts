// The browser's own form check stays, but its bubble speaks Korean: the web view's catalogue
// lacks several of its texts ("Match the requested format"), so every field that fails a check
// gets our message instead. A field may carry `data-check-message` for its format rule.

type CheckedField = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

function isCheckedField(target: EventTarget | null): target is CheckedField {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
}

/** Rounds to the step's own decimals, so 0.1 steps do not read as 0.30000000000000004. */
function onStep(value: number, step: number): string {
  const decimals = (String(step).split(".")[1] ?? "").length;
  return String(Number(value.toFixed(decimals)));
}

function stepText(field: HTMLInputElement): string {
  const step = Number(field.step) || 1;
  const base = field.min !== "" ? Number(field.min) : 0;
  const value = Number(field.value);
  const lower = base + Math.floor((value - base) / step) * step;
  return `${onStep(lower, step)} 또는 ${onStep(lower + step, step)}처럼 ${onStep(step, step)} 단위로 입력해 주세요.`;
}

/** Our sentence for the first check the field fails; empty when it passes them all. */
export function validityMessage(field: CheckedField): string {
  const state = field.validity;
  const own = field.dataset.checkMessage;
  const input = field instanceof HTMLInputElement ? field : null;
  const length = field.value.length;
  if (state.valueMissing) {
    if (input?.type === "checkbox" || input?.type === "radio") return "이 항목을 선택해 주세요.";
    if (input?.type === "file") return "파일을 선택해 주세요.";
    if (field instanceof HTMLSelectElement) return "목록에서 항목을 선택해 주세요.";
    return "이 항목을 입력해 주세요.";
  }
  if (state.badInput) return input?.type === "number" ? "숫자를 입력해 주세요." : "올바른 값을 입력해 주세요.";
  if (state.typeMismatch) {
    if (input?.type === "email") return "이메일 주소 형식으로 입력해 주세요.";
    if (input?.type === "url") return "웹 주소 형식으로 입력해 주세요.";
    return "올바른 형식으로 입력해 주세요.";
  }
  if (state.patternMismatch) return own ?? "요청한 형식에 맞게 입력해 주세요.";
  if (state.tooShort) return own ?? `${(field as HTMLInputElement).minLength}자 이상 입력해 주세요. (지금 ${length}자)`;
  if (state.tooLong) return own ?? `${(field as HTMLInputElement).maxLength}자 이하로 입력해 주세요. (지금 ${length}자)`;
  if (state.rangeUnderflow && input) return `${input.min} 이상으로 입력해 주세요.`;
  if (state.rangeOverflow && input) return `${input.max} 이하로 입력해 주세요.`;
  if (state.stepMismatch && input) return stepText(input);
  return "";
}

/**
 * Sets our message whenever a field fails its check, and clears it again as soon as the
 * field changes or its form is submitted once more (so a stale message never blocks a form).
 * Returns the removal of the listeners.
 */
export function installFormChecks(root: Document = document): () => void {
  const onInvalid = (event: Event) => {
    const field = event.target;
    if (!isCheckedField(field)) return;
    field.setCustomValidity("");
    field.setCustomValidity(validityMessage(field));
  };
  const onChange = (event: Event) => {
    const field = event.target;
    if (isCheckedField(field) && field.validity.customError) field.setCustomValidity("");
  };
  // The click of a submit button comes before the browser checks its form.
  const onClick = (event: Event) => {
    const button = event.target instanceof Element ? event.target.closest("button, input[type=submit]") : null;
    if (!(button instanceof HTMLButtonElement || button instanceof HTMLInputElement) || button.type !== "submit") return;
    for (const field of Array.from(button.form?.elements ?? [])) {
      if (isCheckedField(field) && field.validity.customError) field.setCustomValidity("");
    }
  };
  // Capture: `invalid` does not bubble.
  root.addEventListener("invalid", onInvalid, true);
  root.addEventListener("input", onChange, true);
  root.addEventListener("change", onChange, true);
  root.addEventListener("click", onClick, true);
  return () => {
    root.removeEventListener("invalid", onInvalid, true);
    root.removeEventListener("input", onChange, true);
    root.removeEventListener("change", onChange, true);
    root.removeEventListener("click", onClick, true);
  };
}
