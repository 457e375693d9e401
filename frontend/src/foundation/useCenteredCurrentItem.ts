// Keeps the current item of a sideways-scrolling strip of tabs in view.
import { useEffect, useRef } from "react";

export function centerCurrentItem(strip: HTMLElement): void {
  if (strip.scrollWidth <= strip.clientWidth) return;
  const item = strip.querySelector<HTMLElement>('[aria-current="page"]');
  if (!item) return;
  const box = strip.getBoundingClientRect();
  const rect = item.getBoundingClientRect();
  if (rect.left < box.left - 1 || rect.right > box.right + 1) {
    strip.scrollLeft += rect.left - box.left - (box.width - rect.width) / 2;
  }
}

export function useCenteredCurrentItem<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    const strip = ref.current;
    if (!strip) return;
    const update = () => centerCurrentItem(strip);
    update();
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(update) : null;
    resized?.observe(strip);
    const marked = new MutationObserver(update);
    marked.observe(strip, { subtree: true, attributeFilter: ["aria-current"] });
    return () => {
      resized?.disconnect();
      marked.disconnect();
    };
  }, []);
  return ref;
}
