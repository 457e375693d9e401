// Small shared controls.
import { X } from "lucide-react";
import { useRef, type ReactNode } from "react";

export interface IconButtonProps {
  label: string;
  children: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  pressed?: boolean;
  className?: string;
  /** A tooltip other than the accessible name. */
  tooltip?: string;
}

export function IconButton({ label, children, onClick, disabled, pressed, className, tooltip }: IconButtonProps) {
  return (
    <button
      type="button"
      className={className ? `icon-button ${className}` : "icon-button"}
      title={tooltip ?? label}
      aria-label={label}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export interface EmptyStateProps {
  icon: ReactNode;
  title: string;
  children?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, children, action }: EmptyStateProps) {
  return (
    <div className="empty">
      <span className="empty-icon" aria-hidden="true">
        {icon}
      </span>
      <h3>{title}</h3>
      {children !== undefined && <p>{children}</p>}
      {action}
    </div>
  );
}

export interface FileChoiceProps {
  /** The button's text; the file dialog opens from it. */
  label: string;
  accept: string;
  onFile: (file: File) => void;
  disabled?: boolean;
  icon?: ReactNode;
  /** The chosen file's name; "" shows that none is chosen, absent shows no line. */
  fileName?: string;
}

/**
 * A file choice of our own: the browser's control would show its own English words, so its
 * input stays hidden behind our button. The input is emptied after each choice, so the same
 * file can be chosen again.
 */
export function FileChoice({ label, accept, onFile, disabled, icon, fileName }: FileChoiceProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <span className="file-choice">
      <button type="button" className="secondary" disabled={disabled} onClick={() => input.current?.click()}>
        {icon}
        {label}
      </button>
      <input
        ref={input}
        type="file"
        accept={accept}
        hidden
        tabIndex={-1}
        aria-hidden="true"
        disabled={disabled}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) onFile(file);
        }}
      />
      {fileName !== undefined && <span className="muted file-choice-name">{fileName || "선택한 파일 없음"}</span>}
    </span>
  );
}

/** The clear button of a search field, named in Korean (WebKit's own is hidden: it reads
 * "cancel"); shown while the field holds text. It follows its field, which it clears and focuses
 * again: the button itself goes away with the text. */
export function ClearSearchButton({ value, onClear }: { value: string; onClear: () => void }) {
  if (value === "") return null;
  return (
    <button
      type="button"
      className="icon-button clear-search"
      title="검색어 지우기"
      aria-label="검색어 지우기"
      onClick={(event) => {
        const field = event.currentTarget.previousElementSibling;
        onClear();
        if (field instanceof HTMLInputElement) field.focus();
      }}
    >
      <X size={14} aria-hidden="true" />
    </button>
  );
}
