// The shared frames: the review dialog, the plain modal dialog, the management sheet, and
// the action row that moves into whichever of them holds it. The dialogs are native modal
// <dialog> elements, so the browser keeps focus inside them and makes the page behind inert.
import { ArrowLeft, X } from "lucide-react";
import { createContext, useContext, useEffect, useId, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { IconButton } from "./controls";
import { useGuardedNavigation } from "./guardContext";

const FooterContext = createContext<HTMLElement | null | undefined>(undefined);

/** A row of buttons; inside a review dialog or a sheet it is drawn in that frame's footer. */
export function SurfaceActions({ children }: { children: ReactNode }) {
  const footer = useContext(FooterContext);
  const row = <div className="surface-actions">{children}</div>;
  if (footer === undefined) return row;
  return footer ? createPortal(row, footer) : null;
}

/** Draws the `SurfaceActions` rows inside it into `slot` (a page's own action area). */
export function ActionSlot({ slot, children }: { slot: HTMLElement | null; children: ReactNode }) {
  return <FooterContext.Provider value={slot}>{children}</FooterContext.Provider>;
}

function nextFrame(run: () => void) {
  requestAnimationFrame(run);
}

function isShown(element: HTMLElement): boolean {
  if (!element.isConnected || element.closest("[hidden]")) return false;
  const style = getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

/** Opens a dialog element modally for as long as it is mounted and gives focus back after. */
function useModal(ref: React.RefObject<HTMLDialogElement>, focusInside?: (dialog: HTMLDialogElement) => void) {
  useEffect(() => {
    const dialog = ref.current!;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    focusInside?.(dialog);
    return () => {
      if (dialog.open) dialog.close();
      nextFrame(() => {
        if (opener && opener.isConnected) opener.focus();
      });
    };
    // Once per opening: the focus helper of the first render is the one that counts.
  }, []);
}

/** Escape becomes a close request that neither the browser nor the page sees. */
function escapeHandler(close: () => void) {
  return (event: React.KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
}

/** Escape closes the topmost dialog also while the focus stands on nothing inside it: a button
 * its own click disabled drops the focus to the page's body, whose keys the dialog never sees. */
function useStrayEscape(ref: React.RefObject<HTMLDialogElement>, close: () => void) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const dialog = ref.current;
      if (event.key !== "Escape" || event.defaultPrevented || !dialog?.open) return;
      const open = document.querySelectorAll("dialog[open]");
      if (open[open.length - 1] !== dialog || dialog.contains(document.activeElement)) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export interface ReviewDialogProps {
  title: string;
  children: ReactNode;
  onClose: () => void;
  busy?: boolean;
}

export function ReviewDialog({ title, children, onClose, busy = false }: ReviewDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useId();
  const [footer, setFooter] = useState<HTMLElement | null>(null);
  useModal(ref, (dialog) => dialog.querySelector<HTMLElement>('[role="group"][tabindex="-1"]')?.focus());
  const close = () => {
    if (!busy) onClose();
  };
  useStrayEscape(ref, close);
  return (
    <dialog
      ref={ref}
      className="mod-review-dialog"
      aria-labelledby={headingId}
      onKeyDown={escapeHandler(close)}
      onCancel={(event) => event.preventDefault()}
    >
      <div className="review-heading">
        <h2 id={headingId}>{title}</h2>
        <IconButton label="확인 창 닫기" onClick={close} disabled={busy}>
          <X size={18} aria-hidden="true" />
        </IconButton>
      </div>
      <FooterContext.Provider value={footer}>
        <div className="review-body">{children}</div>
      </FooterContext.Provider>
      <div className="review-footer" ref={setFooter} />
    </dialog>
  );
}

export interface ModalDialogProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
}

export function ModalDialog({ title, onClose, children, wide = false }: ModalDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const headingId = useId();
  useModal(ref);
  useStrayEscape(ref, onClose);
  return (
    <dialog
      ref={ref}
      className={wide ? "wide-dialog" : undefined}
      aria-labelledby={headingId}
      onKeyDown={escapeHandler(onClose)}
      onCancel={(event) => event.preventDefault()}
    >
      <div className="modal-heading">
        <h2 className="modal-title" id={headingId}>
          {title}
        </h2>
        <IconButton label="닫기" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </IconButton>
      </div>
      <div className="modal-body">{children}</div>
    </dialog>
  );
}

export interface ManagementSheetProps {
  title: string;
  context?: string;
  onClose: () => void;
  children: ReactNode;
}

export function ManagementSheet(props: ManagementSheetProps) {
  // The host may be drawn in the same pass as the sheet; look again once both are mounted.
  const [host, setHost] = useState(() => document.getElementById("management-host"));
  useEffect(() => {
    if (!host) setHost(document.getElementById("management-host"));
  }, [host]);
  return host ? createPortal(<SheetFrame {...props} />, host) : null;
}

function SheetFrame({ title, context = "인스턴스", onClose, children }: ManagementSheetProps) {
  const go = useGuardedNavigation();
  const headingRef = useRef<HTMLHeadingElement>(null);
  const sectionRef = useRef<HTMLElement>(null);
  const headingId = useId();
  const [footer, setFooter] = useState<HTMLElement | null>(null);
  const close = useRef(() => go(onClose));
  close.current = () => go(onClose);

  useEffect(() => {
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const opener = active && !active.closest(".management-screen") ? active : null;
    // A sheet opens at its top, whatever the sheet before it was scrolled to.
    const host = sectionRef.current?.parentElement;
    if (host) host.scrollTop = 0;
    headingRef.current?.focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || document.querySelector("dialog[open]")) return;
      event.preventDefault();
      close.current();
    };
    document.addEventListener("keydown", onKey);
    const section = sectionRef.current;
    return () => {
      document.removeEventListener("keydown", onKey);
      nextFrame(() => {
        const others = Array.from(document.querySelectorAll(".management-screen")).filter((s) => s !== section);
        if (others.length > 0) return;
        if (opener && isShown(opener)) opener.focus();
        else document.getElementById("content")?.focus();
      });
    };
  }, []);

  return (
    <section className="management-screen" aria-labelledby={headingId} ref={sectionRef}>
      <header className="management-heading">
        <button type="button" className="secondary" onClick={() => close.current()}>
          <ArrowLeft size={16} aria-hidden="true" />
          돌아가기
        </button>
        <div>
          <p className="management-location">{context}</p>
          <h1 id={headingId} ref={headingRef} tabIndex={-1}>
            {title}
          </h1>
        </div>
      </header>
      <FooterContext.Provider value={footer}>
        <div className="management-body">{children}</div>
      </FooterContext.Provider>
      <footer className="management-footer" ref={setFooter} />
    </section>
  );
}
