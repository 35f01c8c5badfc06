// Typed-phrase confirmation: the typed text must match the phrase after both are normalised.

/** Lower case, "ё" as "е", « » " ' . ! , removed, runs of white space as one space, trimmed. */
export function normalisePhrase(text: string): string {
  return text
    .toLowerCase()
    // "ё", "е", « and », written as escapes so that the built script stays ASCII.
    .replace(/\u0451/g, "\u0435")
    .replace(/[\u00ab\u00bb"'.!,]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

export function phraseMatches(typed: string, phrase: string): boolean {
  return normalisePhrase(typed) === normalisePhrase(phrase);
}

/** The text split around the first «phrase» in it, for highlighting; null when absent. */
export function splitAtPhrase(text: string, phrase: string): [string, string, string] | null {
  const quoted = `«${phrase}»`;
  const at = text.indexOf(quoted);
  if (at < 0) return null;
  return [text.slice(0, at), quoted, text.slice(at + quoted.length)];
}
