// The game's output log. Two index spaces meet here: a count of every line ever appended in this
// run (what marks and reports remember) and positions in the kept list, which loses its oldest
// lines beyond the limit. `kept` converts the first into the second.

export const LOG_KEEP = 3000;
export const LOG_SHOWN = 400;

export function createGameLog(keep = LOG_KEEP) {
  let lines: string[] = [];
  let dropped = 0;

  return {
    append(text: string): void {
      for (const line of String(text ?? "").replace(/\r\n/g, "\n").split("\n")) lines.push(line);
      if (lines.length > keep) {
        const over = lines.length - keep;
        lines.splice(0, over);
        dropped += over;
      }
    },
    reset(): void {
      lines = [];
      dropped = 0;
    },
    /** Every line appended so far, dropped ones included. */
    get count(): number {
      return dropped + lines.length;
    },
    get lines(): readonly string[] {
      return lines;
    },
    /** The kept-list position of the line that was number `ever` (0-based); clamped to the list. */
    kept(ever: number): number {
      return Math.min(lines.length, Math.max(0, ever - dropped));
    },
    /** The kept lines from ever-count `from` up to ever-count `to`. */
    slice(from: number, to: number = dropped + lines.length): string[] {
      return lines.slice(this.kept(from), this.kept(to));
    },
    tail(n = LOG_SHOWN): string {
      return lines.slice(-n).join("\n");
    },
  };
}

export type GameLog = ReturnType<typeof createGameLog>;
