// The home screen's entrance after a sign-in and its exit before the sign-in screen returns.
// Both read the page as it stands (the sign-in panel through `fx.gate`, the home screen through
// its data attributes), skip whatever part is missing, and put every element back at the end.
import { tick } from "svelte";
import { app, fx, type Gate } from "../app.svelte";
import { reduce } from "../design/motion";
import { currentP } from "../design/pixel";
import { emblemReturn } from "../login/login.svelte";
import { BAR_DUR, EXIT, FILL_STEPS, RISE_DUR, RISE_PX, WELCOME_LEAD, exitPlan, introPlan, stepsOf, type Plan, type Step } from "./intro-plan";
import { EASE, EASE_IN, Scene, arcFrames, centre, flight, inWindow, liftFrames, maskFrames, type Box } from "./intro-fx";

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
const rectOf = (el: Element): Box => el.getBoundingClientRect();
const byLeft = (a: Element, b: Element) => rectOf(a).left - rectOf(b).left;
/** A dissolve of 8 steps at the library's usual pace. */
const DISSOLVE_MS = 8 * 24;
/** How long the exit's leftovers wait for the sign-in screen to take over before going anyway. */
const HANDOVER_MS = 2000;

/** The sign-in panel's lead: its welcome with a face and a greeting takes this long to leave. */
export function leadOf(gate: Gate | null): number {
  if (!gate || gate.kind !== "login" || !gate.runes) return 0;
  const welcome = gate.runes.closest("[role=status]") ?? gate.runes.parentElement;
  if (!welcome) return 0;
  const face = welcome.querySelector("[data-testid=face] > *");
  const title = [...welcome.querySelectorAll("p, h1, h2, h3")].some((e) => (e.textContent ?? "").trim() !== "");
  return face && title ? WELCOME_LEAD : 0;
}

const topBar = () => document.querySelector<HTMLElement>("[data-testid=topbar]");
const logoOf = () => document.querySelector<HTMLElement>("[data-testid=topbar-logo]");

/** The top bar's items beside the logo, left to right (not the gap nor the window buttons). */
function barItems(): HTMLElement[] {
  const bar = topBar();
  if (!bar) return [];
  return [...bar.children]
    .filter((e): e is HTMLElement => e instanceof HTMLElement && !e.matches("[data-testid=topbar-logo], .gap, .winbtns"))
    .filter((e) => rectOf(e).width > 0)
    .sort(byLeft);
}

/** The home screen's cards (the favourite and the ribbon's first copy): those in view, then those past the right edge. */
function cardsOf(home: HTMLElement): { shown: HTMLElement[]; beyond: HTMLElement[] } {
  const all = [
    ...home.querySelectorAll<HTMLElement>("[data-home-fav] [data-uuid], [data-testid=ribbon] [data-copy='0'] > [data-card] [data-uuid]"),
  ].sort(byLeft);
  return {
    shown: all.filter((c) => inWindow(rectOf(c))),
    beyond: all.filter((c) => rectOf(c).left >= innerWidth),
  };
}

/** Where the friezes sit on the home screen: its own friezes if it has them, else its frame's edges. */
function homeFriezes(home: HTMLElement): Array<{ el: HTMLElement | null; box: Box }> {
  const own = [...home.querySelectorAll<HTMLElement>("[data-home-frieze]")].slice(0, 2);
  if (own.length === 2) return own.map((el) => ({ el, box: rectOf(el) }));
  const r = rectOf(home);
  const p = currentP();
  const w = Math.max(0, r.width - 20 * p);
  return [
    { el: null, box: { left: r.left + 10 * p, top: r.top + 2 * p, width: w, height: 5 * p } },
    { el: null, box: { left: r.left + 10 * p, top: r.top + r.height - 7 * p, width: w, height: 5 * p } },
  ];
}

/** The sign-in screen's frieze places: 8 design pixels inside its top and bottom, 10 from the sides. */
function loginFriezes(): Box[] {
  const p = currentP();
  const w = innerWidth - 20 * p;
  return [
    { left: 10 * p, top: 32 * p, width: w, height: 5 * p },
    { left: 10 * p, top: innerHeight - 13 * p, width: w, height: 5 * p },
  ];
}

/** A frieze drawn afresh in the ghost layer, for the places where the page has none. */
function friezeBox(scene: Scene, box: Box, bottom: boolean): HTMLElement {
  const p = currentP();
  return scene.box(box, {
    backgroundImage: bottom ? "var(--frieze-b-img, var(--frieze-img))" : "var(--frieze-img)",
    backgroundSize: `${84 * p}px ${5 * p}px`,
    backgroundRepeat: "repeat-x",
    backgroundPosition: "center",
    imageRendering: "pixelated",
  });
}

/** Keeps an element unseen for `ms` from now (it comes back when the hold runs out or is cancelled). */
function holdHidden(scene: Scene, el: Element, ms: number) {
  scene.play(el, [{ opacity: 0 }, { opacity: 0 }], { duration: Math.max(1, ms) });
}

/** Plays the entrance on the home screen's root; resolves when it is over. */
export async function playEntrance(home: HTMLElement): Promise<void> {
  if (reduce.matches) return;
  // The top bar's logo is what the emblem lands in: it is shown from now on, unseen until then.
  app.logoIn = true;
  await tick();
  const scene = new Scene();
  try {
    await entrance(home, scene);
  } finally {
    scene.end();
  }
}

async function entrance(home: HTMLElement, scene: Scene): Promise<void> {
  const gate = fx.gate;
  const lead = leadOf(gate);
  const logo = logoOf();
  const items = barItems();
  const { shown, beyond } = cardsOf(home);
  const runeRow = gate?.runes ?? null;
  const runes = runeRow ? [...runeRow.querySelectorAll<Element>("svg")].filter((r) => rectOf(r).width > 0) : [];
  const fromFriezes = (gate?.friezes ?? []).filter((f) => rectOf(f).width > 0).slice(0, 2);
  const plan = introPlan(lead, shown.length, runes.length, { beyond: beyond.length, bar: items.length, friezes: fromFriezes.length });
  const gateAt = stepsOf(plan, "gate")[0].at;

  // The sign-in screen becomes see-through: a veil of its background dissolves at the gate's time
  // and its emblem, friezes and runes carry on as ghosts.
  const host = (gate?.friezes[0]?.parentElement ?? gate?.niche?.parentElement?.parentElement ?? null) as HTMLElement | null;
  if (host) {
    const cs = getComputedStyle(host);
    const z = Number.parseInt(cs.zIndex, 10);
    if (Number.isFinite(z) && cs.backgroundColor !== "rgba(0, 0, 0, 0)") {
      const veil = document.createElement("div");
      const r = rectOf(host);
      Object.assign(veil.style, {
        position: "fixed",
        left: `${r.left}px`,
        top: `${r.top}px`,
        width: `${r.width}px`,
        height: `${r.height}px`,
        background: cs.backgroundColor,
        zIndex: String(z - 1),
        pointerEvents: "none",
      });
      veil.setAttribute("data-intro-veil", "");
      document.body.append(veil);
      scene.onEnd(() => veil.remove());
      scene.set(host, "background", "transparent");
      scene.play(veil, maskFrames(0, 16, 9), { delay: gateAt, duration: DISSOLVE_MS, fill: "forwards" });
    }
  }
  let left: Promise<void> = Promise.resolve();
  if (gate) scene.at(gateAt, () => (left = gate.leave().catch(() => {})));

  emblemToLogo(scene, plan, gate?.niche ?? null, logo);
  friezesHome(scene, plan, home, fromFriezes);
  const cards = [...shown, ...beyond];
  runes.forEach((r, k) => runeFlight(scene, plan, k, r, cards));
  if (runeRow) scene.hide(runeRow as HTMLElement);
  shown.forEach((card, k) => buildCard(scene, plan, card, k));
  stepsOf(plan, "bar").forEach((s) => barOut(scene, s, items[s.index], logo));

  await scene.sleep(plan.end);
  // The panel's own leave step may still be running: it gets a little longer, not forever.
  await Promise.race([left, wait(1000)]);
}

function emblemToLogo(scene: Scene, plan: Plan, niche: HTMLElement | null, logo: HTMLElement | null) {
  const s = stepsOf(plan, "logo")[0];
  if (logo) holdHidden(scene, logo, s.at + s.dur);
  if (!niche) return;
  const src = niche.querySelector("img") ?? niche;
  const from = rectOf(src);
  if (from.width <= 0) return;
  const ghost = scene.ghost(src, from);
  scene.hide(niche);
  const target = logo ? (logo.querySelector("img") ?? logo) : null;
  if (target && rectOf(target).width > 0) {
    scene.at(s.at + s.dur, () => ghost.remove());
    scene.play(ghost, flight(from, rectOf(target)), { delay: s.at, duration: s.dur, easing: EASE, fill: "forwards" });
  } else {
    scene.play(ghost, maskFrames(0, 16, 9), { delay: s.at, duration: DISSOLVE_MS, fill: "forwards" });
  }
}

function friezesHome(scene: Scene, plan: Plan, home: HTMLElement, from: HTMLElement[]) {
  const to = homeFriezes(home);
  stepsOf(plan, "frieze").forEach((s, i) => {
    const src = from[i];
    const place = to[i];
    const ghost = scene.ghost(src);
    scene.hide(src);
    scene.play(ghost, flight(rectOf(src), place.box), { delay: s.at, duration: s.dur, easing: EASE, fill: "forwards" });
    if (place.el) {
      holdHidden(scene, place.el, s.at + s.dur);
      scene.at(s.at + s.dur, () => ghost.remove());
    } else {
      // The home screen draws no frieze of its own: the ghost stays on the frame and fades at the end.
      const fade = Math.max(s.at + s.dur, plan.end - DISSOLVE_MS);
      scene.play(ghost, maskFrames(0, 16, 9), { delay: fade, duration: DISSOLVE_MS, fill: "forwards" });
    }
  });
}

function runeFlight(scene: Scene, plan: Plan, k: number, rune: Element, cards: HTMLElement[]) {
  const s = stepsOf(plan, "rune")[k];
  if (!s) return;
  const from = rectOf(rune);
  if (from.width <= 0) return;
  const ghost = scene.ghost(rune, from);
  const card = s.target !== undefined && s.target >= 0 ? cards[s.target] : undefined;
  if (!card) {
    scene.play(ghost, maskFrames(0, 16, 9), { delay: s.at, duration: DISSOLVE_MS, fill: "forwards" });
    return;
  }
  const crest = card.querySelector("[data-crest]") ?? card;
  scene.play(ghost, arcFrames(from, centre(rectOf(crest))), { delay: s.at, duration: s.dur, fill: "forwards" });
  // On a card being built the rune sinks into the crest as the texture appears.
  const texture = plan.steps.find((t) => t.part === "texture" && t.index === s.target);
  if (!texture) return;
  const settle = texture.at;
  scene.play(ghost, maskFrames(0, 16, 9), { delay: settle, duration: DISSOLVE_MS, fill: "forwards" });
}

function buildCard(scene: Scene, plan: Plan, card: HTMLElement, k: number) {
  const at = (part: "border" | "fill" | "texture" | "cone" | "rise") => plan.steps.find((s) => s.part === part && s.index === k);
  const rise = at("rise");
  if (rise) {
    scene.play(card, maskFrames(16, 0, 9), { delay: rise.at, duration: DISSOLVE_MS, fill: "backwards" });
    const lift = liftFrames(RISE_PX);
    scene.play(card, lift.frames, { delay: rise.at, duration: RISE_DUR, easing: lift.easing, fill: "backwards" });
    return;
  }
  const border = at("border");
  const fill = at("fill");
  const texture = at("texture");
  const cone = at("cone");
  if (!border || !fill || !texture || !cone) return;
  const box = rectOf(card);
  const p = currentP();

  // The frame is drawn outwards from the crest, then handed to the card's own.
  const crest = centre(rectOf(card.querySelector("[data-crest]") ?? card));
  const ox = Math.max(0, Math.min(100, ((crest.x - box.left) / box.width) * 100));
  const oy = Math.max(0, Math.min(100, ((crest.y - box.top) / box.height) * 100));
  const frame = scene.box(box, { boxShadow: `inset 0 0 0 ${p}px var(--lit, #e9c46a)`, opacity: "0" });
  scene.play(
    frame,
    Array.from({ length: 9 }, (_, i) => {
      const u = 1 - i / 8;
      return { offset: i / 8, easing: "step-end", opacity: "1", clipPath: `inset(${oy * u}% ${(100 - ox) * u}% ${(100 - oy) * u}% ${ox * u}%)` };
    }),
    { delay: border.at, duration: border.dur, fill: "forwards" },
  );
  scene.at(texture.at + texture.dur, () => frame.remove());

  // The body fills through the dithered masks, then its content dissolves in over it.
  scene.play(card, maskFrames(16, 0, FILL_STEPS), { delay: fill.at, duration: fill.dur, fill: "backwards" });
  for (const part of card.children) scene.play(part, maskFrames(16, 0, 9), { delay: texture.at, duration: texture.dur, fill: "backwards" });

  // A cone of light from above the card sweeps across it.
  const cover = scene.box(box, { overflow: "hidden" });
  const beam = document.createElement("div");
  const reach = Math.hypot(box.width, box.height) * 1.4;
  Object.assign(beam.style, {
    position: "absolute",
    left: `${box.width / 2 - reach}px`,
    top: `${-reach}px`,
    width: `${2 * reach}px`,
    height: `${2 * reach}px`,
    background: "conic-gradient(from 165deg at 50% 50%, transparent 0deg, rgba(255, 236, 190, 0.55) 15deg, transparent 30deg, transparent 360deg)",
    mixBlendMode: "screen",
    opacity: "0",
  });
  cover.append(beam);
  scene.play(
    beam,
    [
      { transform: "rotate(50deg)", opacity: 0 },
      { transform: "rotate(20deg)", opacity: 1, offset: 0.25 },
      { transform: "rotate(-20deg)", opacity: 1, offset: 0.75 },
      { transform: "rotate(-50deg)", opacity: 0 },
    ],
    { delay: cone.at, duration: cone.dur, fill: "forwards" },
  );
}

function barOut(scene: Scene, s: Step, item: HTMLElement | undefined, logo: HTMLElement | null) {
  if (!item) return;
  const from = logo ? centre(rectOf(logo)) : null;
  const dx = from ? from.x - centre(rectOf(item)).x : 0;
  scene.play(
    item,
    [
      { transform: `translateX(${dx}px) scale(0.4)`, opacity: 0 },
      { transform: "none", opacity: 1 },
    ],
    { delay: s.at, duration: BAR_DUR, easing: EASE, fill: "backwards" },
  );
}

/** Plays the exit on the home screen's root; resolves when it is over. */
export async function playExit(home: HTMLElement): Promise<void> {
  const logo = logoOf();
  // The sign-in screen's emblem flies back from here into its niche.
  if (logo) emblemReturn.from = logo.getBoundingClientRect();
  if (reduce.matches) return;
  const scene = new Scene();
  const items = barItems();
  const { shown } = cardsOf(home);
  const foot = home.querySelector<HTMLElement>("[data-home-foot]");
  const plan = exitPlan(shown.length, items.length);

  for (const s of stepsOf(plan, "bar")) {
    const item = items[s.index];
    const dx = logo ? centre(rectOf(logo)).x - centre(rectOf(item)).x : 0;
    scene.play(item, [{ transform: "none", opacity: 1 }, { transform: `translateX(${dx}px) scale(0.4)`, opacity: 0 }], {
      delay: s.at,
      duration: s.dur,
      easing: EASE_IN,
      fill: "forwards",
    });
  }
  for (const s of stepsOf(plan, "sink")) {
    const card = shown[s.index];
    scene.play(card, maskFrames(0, 16, 9), { delay: s.at, duration: s.dur, fill: "forwards" });
    const sink = liftFrames(EXIT.sink, true);
    scene.play(card, sink.frames, { delay: s.at, duration: s.dur, easing: sink.easing, fill: "forwards" });
  }
  if (foot) {
    const drop = Math.max(0, innerHeight - rectOf(foot).top);
    scene.play(foot, [{ transform: "none" }, { transform: `translateY(${drop}px)` }], { duration: EXIT.foot, easing: EASE_IN, fill: "forwards" });
  }
  const to = loginFriezes();
  homeFriezes(home).forEach((place, i) => {
    const ghost = place.el ? scene.ghost(place.el) : friezeBox(scene, place.box, i === 1);
    if (place.el) scene.hide(place.el);
    scene.play(ghost, flight(place.box, to[i]), { duration: EXIT.frieze, easing: EASE, fill: "forwards" });
  });

  await scene.sleep(plan.end);
  void handOver(scene);
}

/** The exit's ghosts and held states last until the sign-in screen is up (or a while at most). */
async function handOver(scene: Scene): Promise<void> {
  const t0 = Date.now();
  while (fx.gate?.kind !== "login" && Date.now() - t0 < HANDOVER_MS) await wait(16);
  // One frame for the sign-in screen to be drawn under the ghosts.
  await new Promise<void>((done) => requestAnimationFrame(() => done()));
  scene.end();
}
