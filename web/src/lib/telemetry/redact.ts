// Text that leaves for the telemetry spool (log tails, game output, error stacks) can carry the
// player's sign-in secrets: the game's command line has its access token, a client logs its
// session, a core error may quote a header. One pass masks every token-like value first.

export const MASK = "***";

// Names whose value is a secret wherever they appear as a key, a flag or an assignment.
const NAMES = "(?:access[_-]?token|refresh[_-]?token|client[_-]?token|auth[_-]?token|id[_-]?token|token|session[_-]?id|session|password|passwd|secret|api[_-]?key)";

const RULES: ReadonlyArray<[RegExp, string]> = [
  // "accessToken": "value" in JSON text, with escaped quotes inside the value kept whole.
  [new RegExp(`("${NAMES}"\\s*:\\s*")((?:[^"\\\\]|\\\\.)*)(")`, "gi"), `$1${MASK}$3`],
  // --accessToken value on a command line.
  [new RegExp(`(--${NAMES}[ =]+)("[^"]*"|\\S+)`, "gi"), `$1${MASK}`],
  // accessToken=value, token: value in logs and query strings (the URL form stops at "&").
  [new RegExp(`(\\b${NAMES}\\b\\s*[=:]\\s*)(?![\\s"]|${MASK.replace(/\*/g, "\\*")})([^\\s&,;"']+)`, "gi"), `$1${MASK}`],
  // Authorization: Bearer value.
  [/(\bBearer\s+)[A-Za-z0-9\-._~+/]+=*/gi, `$1${MASK}`],
  // A JSON Web Token wherever it stands.
  [/\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g, MASK],
];

/** The text with every token-like value masked. */
export function redactText(text: string): string {
  let out = text;
  for (const [re, to] of RULES) out = out.replace(re, to);
  return out;
}

/** A copy of a value with every text inside it (at any depth) passed through `redactText`. */
export function redactValue<T>(value: T): T {
  if (typeof value === "string") return redactText(value) as T;
  if (Array.isArray(value)) return value.map((v) => redactValue(v)) as T;
  if (value !== null && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) out[k] = redactValue(v);
    return out as T;
  }
  return value;
}
