// The schedules of the home screen's entrance and exit: which part moves when and for how long,
// as plain numbers, so that the order can be checked without a browser.

/** The entrance's times in ms; the logo, frieze and rune times grow by the sign-in panel's lead. */
export const ENTRANCE = {
  gate: 120,
  logo: 160,
  logoDur: 640,
  frieze: 200,
  friezeDur: 720,
  runes: 320,
  runeDur: 660,
  runeGap: 34,
  border: 360,
  fill: 360,
  texStep: 18,
  cone: 440,
} as const;

/** The sign-in panel's lead when its welcome shows a face and a title. */
export const WELCOME_LEAD = 460;
/** The entrance ends this long after its latest part. */
export const TAIL = 120;
/** Without runes: the visible cards dissolve in this far apart, this long after the runes' time. */
export const RISE_GAP = 60;
export const RISE_AFTER = 200;
export const RISE_DUR = 520;
export const RISE_PX = 14;
/** The top bar's items come out of the logo this far apart, each slide this long. */
export const BAR_GAP = 70;
export const BAR_DUR = 420;
/** The fill's dithered mask steps. */
export const FILL_STEPS = 11;

export const EXIT = { bar: 260, barGap: 30, card: 300, cardGap: 30, sink: 8, foot: 340, frieze: 400 } as const;

export type Part =
  | "gate"
  | "logo"
  | "frieze"
  | "rune"
  | "border"
  | "fill"
  | "texture"
  | "cone"
  | "rise"
  | "bar"
  | "sink"
  | "foot";

/** One timed step: `index` counts within its part; `target` is the card a rune flies to (-1: none). */
export interface Step {
  part: Part;
  index: number;
  at: number;
  dur: number;
  target?: number;
}

export interface Plan {
  steps: Step[];
  end: number;
}

export interface IntroCounts {
  /** Cards past the right edge that spare runes fly on to. */
  beyond?: number;
  /** The top bar's items beside the logo. */
  bar?: number;
  /** The friezes to move (two on the sign-in panel). */
  friezes?: number;
}

/**
 * The entrance for `cards` visible cards (left to right) and `runes` progress runes. Rune k flies
 * to card k; runes past the visible cards fly on to those beyond the right edge, runes past every
 * card fade where they are. Visible cards that no rune reaches dissolve in, rising.
 */
export function introPlan(lead: number, cards: number, runes: number, more: IntroCounts = {}): Plan {
  const T = ENTRANCE;
  const lead0 = Math.max(0, lead);
  const beyond = Math.max(0, more.beyond ?? 0);
  const steps: Step[] = [{ part: "gate", index: 0, at: T.gate, dur: 0 }];
  const logoAt = T.logo + lead0;
  steps.push({ part: "logo", index: 0, at: logoAt, dur: T.logoDur });
  for (let i = 0; i < (more.friezes ?? 2); i++) steps.push({ part: "frieze", index: i, at: T.frieze + lead0, dur: T.friezeDur });

  const runesAt = T.runes + lead0;
  for (let k = 0; k < runes; k++) {
    const at = runesAt + T.runeGap * k;
    const target = k < cards + beyond ? k : -1;
    steps.push({ part: "rune", index: k, at, dur: T.runeDur, target });
    if (k >= cards) continue;
    // The card under the landed rune is built: frame, dithered fill, texture, then the light.
    let t = at + T.runeDur;
    steps.push({ part: "border", index: k, at: t, dur: T.border });
    t += T.border;
    steps.push({ part: "fill", index: k, at: t, dur: T.fill });
    t += T.fill;
    steps.push({ part: "texture", index: k, at: t, dur: 8 * T.texStep });
    t += 8 * T.texStep;
    steps.push({ part: "cone", index: k, at: t, dur: T.cone });
  }
  const riseFrom = runesAt + T.runeDur + RISE_AFTER;
  for (let i = Math.min(runes, cards), j = 0; i < cards; i++, j++) {
    steps.push({ part: "rise", index: i, at: riseFrom + RISE_GAP * j, dur: RISE_DUR });
  }
  const barAt = logoAt + T.logoDur;
  for (let i = 0; i < (more.bar ?? 0); i++) steps.push({ part: "bar", index: i, at: barAt + BAR_GAP * i, dur: BAR_DUR });

  const latest = Math.max(...steps.map((s) => s.at + s.dur));
  return { steps, end: latest + TAIL };
}

/**
 * The exit for `cards` visible cards and `bar` top bar items (both counted left to right): the
 * items go into the logo from the right, the cards from the left, the foot and the friezes at once.
 */
export function exitPlan(cards: number, bar: number, friezes = 2): Plan {
  const steps: Step[] = [];
  for (let i = 0; i < bar; i++) steps.push({ part: "bar", index: i, at: EXIT.barGap * (bar - 1 - i), dur: EXIT.bar });
  for (let i = 0; i < cards; i++) steps.push({ part: "sink", index: i, at: EXIT.cardGap * i, dur: EXIT.card });
  steps.push({ part: "foot", index: 0, at: 0, dur: EXIT.foot });
  for (let i = 0; i < friezes; i++) steps.push({ part: "frieze", index: i, at: 0, dur: EXIT.frieze });
  return { steps, end: Math.max(...steps.map((s) => s.at + s.dur)) };
}

/** The steps of one part, in index order. */
export const stepsOf = (plan: Plan, part: Part): Step[] => plan.steps.filter((s) => s.part === part).sort((a, b) => a.index - b.index);

/** The points of a rune's curved flight: a quadratic arc that bows upwards, `n` points. */
export function arc(from: { x: number; y: number }, to: { x: number; y: number }, n = 18, bow = 0.35): Array<{ x: number; y: number }> {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const lift = Math.max(24, Math.hypot(dx, dy) * bow);
  const c = { x: from.x + dx / 2, y: Math.min(from.y, to.y) - lift };
  return Array.from({ length: n }, (_, i) => {
    const t = n === 1 ? 1 : i / (n - 1);
    const u = 1 - t;
    return { x: u * u * from.x + 2 * u * t * c.x + t * t * to.x, y: u * u * from.y + 2 * u * t * c.y + t * t * to.y };
  });
}
