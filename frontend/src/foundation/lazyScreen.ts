// Screens that arrive in chunks of their own, fetched the first time they are drawn, so the
// page's first paint carries only the shell and the first view.
import { createElement, lazy, Suspense, type ComponentType, type ReactElement } from "react";

export interface LazyScreen<P> {
  (props: P): ReactElement | null;
  /** Fetches the chunk without drawing the screen. */
  preload: () => Promise<void>;
}

const declared: (() => Promise<void>)[] = [];

function declare<P extends object>(load: () => Promise<ComponentType<P>>) {
  let component: ComponentType<P> | undefined;
  let loading: Promise<void> | undefined;
  const preload = () => {
    loading ??= load().then(
      (loaded) => {
        component = loaded;
      },
      (failure: unknown) => {
        loading = undefined; // the next drawing asks again
        throw failure;
      },
    );
    return loading;
  };
  // A chunk already fetched is handed over at once, so the screen draws without suspending.
  const Lazy = lazy(() =>
    component
      ? ({ then: (take: (module: { default: ComponentType<P> }) => void) => take({ default: component! }) } as unknown as Promise<{
          default: ComponentType<P>;
        }>)
      : preload().then(() => ({ default: component! })),
  );
  declared.push(preload);
  return { Lazy, preload };
}

/** A view: it suspends until its chunk is in, and the view's boundary above it draws meanwhile. */
export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyScreen<P> {
  const { Lazy, preload } = declare(load);
  const View = (props: P) => createElement(Lazy as unknown as ComponentType<P>, props);
  return Object.assign(View, { preload });
}

/** A sheet, dialog or panel with a boundary of its own: nothing is drawn until its chunk is in. */
export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>): LazyScreen<P> {
  const { Lazy, preload } = declare(load);
  const Screen = (props: P) =>
    createElement(Suspense, { fallback: null }, createElement(Lazy as unknown as ComponentType<P>, props));
  return Object.assign(Screen, { preload });
}

/**
 * Fetches every screen declared so far, and those the fetched chunks declare in turn; tests
 * that draw the whole application call it first, so the screens draw without waiting.
 */
export async function preloadScreens(): Promise<void> {
  for (let done = 0; done < declared.length; ) {
    const batch = declared.slice(done);
    done = declared.length;
    await Promise.all(batch.map((preload) => preload()));
  }
}
