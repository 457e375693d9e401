// A failure's sentence under the control that failed; nothing when there is none.
export function ErrorLine({ text }: { text: string | undefined }) {
  if (!text) return null;
  return (
    <p className="field-error" role="alert">
      {text}
    </p>
  );
}
