// The page's last line of defence: an error nobody caught, or a rejection nobody handled, goes to
// the developer console, the shell log and a toast, so that the player sees something went wrong
// and the log says what.

/** The fixed title of the toast. */
export const INTERFACE_ERROR_TITLE = "Ошибка интерфейса";
/** The toast shows at most this many characters of the text; the log keeps it whole. */
export const INTERFACE_ERROR_CUT = 300;

/** An error object as its name, ": " and its message; any other value as text. */
export function uncaughtText(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === "string") return value;
  try {
    const json = JSON.stringify(value);
    if (typeof json === "string" && typeof value === "object" && value !== null) return json;
  } catch {
    // Falls through to the plain conversion.
  }
  return String(value);
}

export interface ErrorSinks {
  console(text: string): void;
  log(line: string): void;
  toast(title: string, text: string): void;
}

export function reportUncaught(value: unknown, sinks: ErrorSinks): void {
  const text = uncaughtText(value);
  sinks.console(text);
  sinks.log(`error: ${text}`);
  sinks.toast(INTERFACE_ERROR_TITLE, text.slice(0, INTERFACE_ERROR_CUT));
}

/** Receives each uncaught error as its message and stack (empty when it has none). */
export type ErrorReport = (message: string, stack: string) => void;
let errorReport: ErrorReport | null = null;

/** Sets the one receiver of the uncaught errors' reports (the telemetry), or none. */
export function useErrorReport(report: ErrorReport | null): void {
  errorReport = report;
}

function sendReport(message: string, stack: unknown): void {
  try {
    errorReport?.(message, typeof stack === "string" ? stack : "");
  } catch {
    // A failing report must not hide the error from the log and the toast.
  }
}

// The engines' word that a resize observer's notifications were held over to the next frame (an
// observer's callback changed the layout again): an error event with no error object, not a fault
// of the page, and nothing the player could act on.
const ENGINE_NOTICES = [/^ResizeObserver loop completed with undelivered notifications/, /^ResizeObserver loop limit exceeded/];

/** Whether an error event is an engine's notice rather than an error of the page. */
export function isEngineNotice(message: unknown, error: unknown): boolean {
  return error == null && typeof message === "string" && ENGINE_NOTICES.some((re) => re.test(message));
}

/** Installs the handler on the window; answers the function that removes it. */
export function errorHandlerStart(sinks: ErrorSinks): () => void {
  const onError = (e: ErrorEvent) => {
    if (isEngineNotice(e.message, e.error)) {
      // Logged for whoever reads the log; no toast and no error report.
      sinks.console(e.message);
      sinks.log(`engine notice: ${e.message}`);
      return;
    }
    reportUncaught(e.error ?? e.message, sinks);
    const error = e.error instanceof Error ? e.error : null;
    sendReport(e.message || (error ? error.message : uncaughtText(e.error)), error?.stack);
  };
  const onRejection = (e: PromiseRejectionEvent) => {
    reportUncaught(e.reason, sinks);
    // Only rejections with an error object are reported: other reasons are the page's own texts.
    if (e.reason instanceof Error) sendReport(e.reason.message, e.reason.stack);
  };
  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  return () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}
