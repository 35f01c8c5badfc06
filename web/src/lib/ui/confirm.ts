// Confirmation requests: the store holds the open request, the confirmation dialog shows it and
// resolves it with the answer and the state of its checks.

export interface ConfirmCheck {
  id: string;
  label: string;
  hint?: string;
  checked?: boolean;
  disabled?: boolean;
}

export interface ConfirmRequest {
  title: string;
  text?: string;
  ok?: string;
  cancel?: string;
  kind?: "danger" | "warn" | "go" | "play";
  checks?: ConfirmCheck[];
  /** A phrase the user must type before OK is allowed. */
  phrase?: string;
  extra?: { label: string; run(): void };
}

export interface OpenRequest extends ConfirmRequest {
  resolve(yes: boolean, checks: Record<string, boolean>): void;
}

export interface AskAnswer {
  yes: boolean;
  checks: Record<string, boolean>;
}

/**
 * `ask` and `confirm` over a place that holds the one open request (the store's `confirm`).
 * A new request while one is open answers the older one "no".
 */
export function confirmations(place: { get(): OpenRequest | null; set(r: OpenRequest | null): void }) {
  function ask(request: ConfirmRequest): Promise<AskAnswer> {
    place.get()?.resolve(false, {});
    return new Promise((done) => {
      let settled = false;
      const open: OpenRequest = {
        ...request,
        resolve(yes, checks) {
          if (settled) return;
          settled = true;
          // The place may hold a reactive copy of the request: it is known by its resolve.
          if (place.get()?.resolve === open.resolve) place.set(null);
          done({ yes, checks });
        },
      };
      place.set(open);
    });
  }
  return {
    ask,
    confirm: (request: ConfirmRequest) => ask(request).then((a) => a.yes),
  };
}
