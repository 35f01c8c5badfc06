// The shared components' texts come from the message catalogue. The components call `tr`; the
// page points it at the catalogue's `translate` once with `useTexts`. Until then a key stands for
// its own text, as the catalogue does for a key it lacks.

export type Params = Record<string, unknown>;
export type Translate = (key: string, params?: Params) => string;

function fill(text: string, params?: Params): string {
  if (!params) return text;
  let out = text;
  for (const [name, value] of Object.entries(params)) out = out.split(`{${name}}`).join(String(value));
  return out;
}

let current: Translate = (key, params) => fill(key, params);

/** Points the components' texts at a catalogue lookup. */
export function useTexts(translate: Translate): void {
  current = translate;
}

/** The text of a catalogue key, with its placeholders filled. */
export const tr: Translate = (key, params) => current(key, params);
