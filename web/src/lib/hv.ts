// Access to the page interface that the shell injects into the top frame as `window.__HV__`.
// Every other module reaches the shell through this one, so tests can swap the whole surface.

export type Unlisten = () => void;

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface DragDropPayload {
  type: "enter" | "over" | "drop" | "leave" | string;
  paths?: string[];
  position?: { x: number; y: number };
}

export interface HvWindow {
  show(): Promise<unknown>;
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  startDragging(): Promise<unknown>;
  isMaximized(): Promise<boolean>;
  onMoved(cb: (e: { payload: unknown }) => void): Promise<Unlisten>;
  onDragDropEvent(cb: (e: { payload: DragDropPayload }) => void): Promise<Unlisten>;
}

export interface HvBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, cb: (e: ShellEvent<T>) => void): Promise<Unlisten>;
  window: HvWindow;
}

declare global {
  interface Window {
    __HV__?: HvBridge;
  }
}

/** The text the shell's page interface itself uses when it has no message handler. */
export const NO_BRIDGE = "bridge unavailable";

const refuse = () => Promise.reject(NO_BRIDGE);

// Stands in when the page runs outside the shell (a plain browser): every call fails with a text.
const absent: HvBridge = {
  invoke: refuse,
  listen: refuse,
  window: {
    show: refuse,
    minimize: refuse,
    toggleMaximize: refuse,
    startDragging: refuse,
    isMaximized: refuse,
    onMoved: refuse,
    onDragDropEvent: refuse,
  },
};

export function hv(): HvBridge {
  return (typeof window !== "undefined" && window.__HV__) || absent;
}

/** A failure as the plain text the page compares and shows. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e === null || e === undefined) return "error";
  if (typeof e === "object") {
    try {
      return JSON.stringify(e);
    } catch {
      return String(e);
    }
  }
  return String(e);
}

/** Calls one shell command; rejects with the shell's error text as a plain string. */
export async function call<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await hv().invoke(cmd, args)) as T;
  } catch (e) {
    throw errorText(e);
  }
}
