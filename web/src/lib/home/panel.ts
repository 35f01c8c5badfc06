// The home screen's layout rules: whether the game panel stands in place of the ribbon, the
// stage's insets, and the log's height in the panel. Plain values in, plain values out.

export type PanelMode = "none" | "glide" | "mid";

export interface RunLike {
  kind: string;
  state: string;
  panelClosed?: boolean;
}

/**
 * Whether the game panel is shown: a play that runs or crashed opens it; a play that is launching
 * or failed keeps it only when it is already open (a retry from the panel stays in the panel). An
 * install keeps its progress on its card. A panel the player closed while the game launched or
 * ran stays closed until the game crashes.
 */
export function panelShown(run: RunLike | null | undefined, shown: boolean): boolean {
  if (!run || run.kind !== "play") return false;
  if (run.panelClosed && run.state !== "crash") return false;
  if (run.state === "run" || run.state === "crash") return true;
  if (run.state === "launch" || run.state === "fail") return shown;
  return false;
}

/** The stage's left inset and the favourite's pinned width, in design pixels. */
export function stageInset(hasFavourite: boolean, panel: boolean): { inset: number; pin: number } {
  return hasFavourite && !panel ? { inset: 146, pin: 158 } : { inset: 8, pin: 0 };
}

/** The log's height in the panel, from the panel's height (design pixels). */
export function logHeight(panelHeight: number): number {
  const h = Number.isFinite(panelHeight) ? panelHeight - 44 : 0;
  return Math.min(300, Math.max(200, Math.round(h)));
}
