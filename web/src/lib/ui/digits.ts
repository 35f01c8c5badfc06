// The digit code: one digit per input; typing or pasting at an input fills the inputs from there.

/** The digits after typing or pasting `text` at position `at` of `current` (n inputs). */
export function putDigits(current: readonly string[], at: number, text: string, n: number): { digits: string[]; focus: number } {
  const digits = Array.from({ length: n }, (_, i) => current[i] ?? "");
  const typed = text.replace(/\D/g, "");
  let i = at;
  for (const d of typed) {
    if (i >= n) break;
    digits[i++] = d;
  }
  if (typed.length === 0) digits[at] = "";
  const empty = digits.findIndex((d) => d === "");
  return { digits, focus: empty < 0 ? n - 1 : empty };
}

/** Backspace in input `at`: an empty input clears the one before and moves there. */
export function backDigit(current: readonly string[], at: number): { digits: string[]; focus: number } | null {
  if (current[at] || at === 0) return null;
  const digits = [...current];
  digits[at - 1] = "";
  return { digits, focus: at - 1 };
}

export const codeOf = (digits: readonly string[]) => digits.join("");
export const codeComplete = (digits: readonly string[], n: number) => digits.length >= n && digits.slice(0, n).every((d) => /^\d$/.test(d));
