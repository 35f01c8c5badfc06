// The pet's lab (not part of the product; `npx vite`, then /pet-lab.html): the figure in the
// middle of a page, any emote of the catalogue played on it with its particles, and the
// wearables, held items, icons and bubbles, for looking at and taking screenshots.
import "../src/styles/fonts.css";
import "../src/styles/base.css";
import "../src/styles/design.css";
import { startDesign } from "../src/lib/design";
import { icon } from "../src/lib/design/icons";
import { currentP } from "../src/lib/design/pixel";
import { skinPNG } from "../src/lib/design/skin-art";
import { ramp, tears } from "../src/lib/pet/actions/curves";
import { EMOTE_IDS, emote_apply, emote_face, emote_load, emote_play_time, emote_props, emote_tick } from "../src/lib/pet/emote";
import { FOODS, makeFxLayer, pet_item_picture, pet_picture, pet_preload } from "../src/lib/pet/fx";
import { makeFigure, pet_draw, type Figure, type FigureLook } from "../src/lib/pet/rig";
import { REST_POSE, type Emote, type FxLayer, type PetState, type Point } from "../src/lib/pet/types";

startDesign();
pet_preload();
const q = new URLSearchParams(location.search);

// ---- The controls ----------------------------------------------------------------------------
const panel = document.createElement("form");
panel.style.cssText = "position:fixed;left:12px;top:12px;z-index:20;display:grid;grid-template-columns:auto auto;gap:6px 10px;padding:10px;background:var(--sf-card);color:var(--tx);font:14px var(--mono)";
panel.onsubmit = (e) => e.preventDefault();
function control<T extends HTMLElement>(label: string, el: T): T {
  const l = document.createElement("label");
  l.textContent = label;
  panel.append(l, el);
  return el;
}
function select(label: string, options: readonly string[], value = options[0]): HTMLSelectElement {
  const s = document.createElement("select");
  for (const o of options) s.append(new Option(o, o, false, o === value));
  return control(label, s);
}
function check(label: string, on = false): HTMLInputElement {
  const c = document.createElement("input");
  c.type = "checkbox";
  c.checked = on;
  return control(label, c);
}
function button(text: string, run: () => void): void {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  b.onclick = run;
  panel.append(b);
}
const emoteSel = select("emote", EMOTE_IDS.length ? EMOTE_IDS : ["(no emotes)"], q.get("emote") ?? undefined);
const repeat = check("repeat", true);
const skinSel = select("skin", ["built-in", "mascot"], q.get("skin") ?? "built-in");
const seasonSel = select("season", ["none", "winter", "halloween"], q.get("season") ?? "none");
const itemSel = select("item", ["none", ...FOODS], q.get("item") ?? "none");
const shut = check("eyes shut");
const broom = check("broom");
const lookOn = check("look at pointer", true);
button("play", () => void play(emoteSel.value));
button("stop", () => (playing = null));
button("bubble", () => say("Привет! 💜 Я тут"));
button("icon", () => showIcon(["heart", "zz", "bang", "note", "spiral", "anger", "blush"][Math.floor(Math.random() * 7)]));
document.body.append(panel);

// ---- The pet's elements, as the pet component lays them out ------------------------------------
const shadow = document.createElement("div");
shadow.className = "pet-shadow";
const root = document.createElement("div");
root.className = "pet";
const canvas = document.createElement("canvas");
root.append(canvas);
const ui = document.createElement("div");
ui.className = "pet-ui";
const emoteAt = document.createElement("span");
const sayAt = document.createElement("span");
emoteAt.className = sayAt.className = "pet-at";
ui.append(emoteAt, sayAt);
document.body.append(shadow, root);
const fx: FxLayer = makeFxLayer(document.body);
document.body.append(ui);

function showIcon(name: string) {
  const el = document.createElement("span");
  el.className = `pet-emote e-${name}`;
  el.innerHTML = icon(name === "sick" ? "spiral" : name, 1, "ic");
  emoteAt.replaceChildren(el);
  setTimeout(() => el.remove(), 1500);
}
function say(text: string) {
  const el = document.createElement("span");
  el.className = "pet-say";
  text.split("💜").forEach((part, i) => {
    if (i) el.insertAdjacentHTML("beforeend", icon("heart", 1, "ic"));
    el.append(part);
  });
  sayAt.replaceChildren(el);
  setTimeout(() => el.remove(), 3600);
}

// ---- The figure and the pet's state ----------------------------------------------------------
const look = (): FigureLook => ({
  mascot: skinSel.value === "mascot",
  skin: skinPNG(),
  slim: false,
  cape: null,
  season: seasonSel.value !== "none",
  theme: seasonSel.value === "none" ? null : seasonSel.value,
});
let fig: Figure | null = null;
try {
  fig = makeFigure(canvas, { look, emoteApply: emote_apply, itemPicture: pet_item_picture, picture: pet_picture, els: { figure: root, shadow, emoteAt, sayAt } });
} catch (e) {
  document.body.append(`No figure: ${String(e)}`);
}
let pointer: Point | null = null;
let pointerAt: number | null = null;
addEventListener("pointermove", (e) => {
  pointer = { x: e.clientX, y: e.clientY };
  pointerAt = performance.now();
});
const at = (f: (g: Figure) => Point) => (): Point => (fig ? f(fig) : { x: s.ax, y: s.ay });
const s: PetState = {
  u: 1.9 * currentP(), W: innerWidth, H: innerHeight, top: 0, ax: innerWidth / 2, ay: innerHeight * 0.7, ox: 0, oy: 0,
  home: { x: 0, y: 0 }, want: { ...REST_POSE }, snap: false, look: 1, face: null, spinAt: 12, item: null, itemRot: 0,
  itemSize: 1, hidden: false, clip: null, fx, carry: null, reduce: false, nick: "Zimmelo", next: [], settle: false,
  lookOk: true, em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
  pointer: () => pointer,
  headTop: at((g) => g.headTop()), mouth: at((g) => g.mouth()), hand: (side) => (fig ? fig.hand(side) : { x: s.ax, y: s.ay }),
  shoulder: (side) => (fig ? fig.shoulder(side) : { x: s.ax, y: s.ay }), center: at((g) => g.center()),
  eye: (side) => (fig ? fig.eye(side) : { x: s.ax, y: s.ay }), butt: at((g) => g.butt()),
  emote: showIcon, say,
};

// ---- Playing an emote --------------------------------------------------------------------------
let playing: { id: string; pack: Emote; start: number; len: number; face: number | null } | null = null;
let puffAt = 0;
async function play(id: string) {
  try {
    const pack = await emote_load(id);
    const props = emote_props(id);
    playing = { id, pack, start: performance.now(), len: emote_play_time(id, pack), face: emote_face(props) };
    const top = s.headTop();
    fx.burst("note", top.x, top.y, 4, { speed: 30 * s.u, up: 20 * s.u, life: 1.2 });
    fx.burst("glint", s.ax, s.ay, 8, { speed: 40 * s.u, spread: 6 * s.u, life: 0.8 });
  } catch (e) {
    say(String(e));
  }
}

// ---- The frame-time benchmark (?bench=<seconds>&emote=<id>) ----------------------------------
// An idle figure first, then the emote playing with particles bursting twice a second, each for
// the given seconds; the figures go into the title, which the benchmark's driver reads.
const benchSeconds = Number(q.get("bench")) || 0;
const bench = { phase: "", until: 0, gaps: [] as number[], work: [] as number[], prev: 0, out: [] as string[] };
function percentile(list: number[], p: number): number {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
}
function benchPhase(name: string, now: number) {
  if (bench.phase) {
    const g = bench.gaps;
    const w = bench.work;
    bench.out.push(`${bench.phase}: frames ${g.length}, frame gap median ${percentile(g, 0.5).toFixed(1)} ms p95 ${percentile(g, 0.95).toFixed(1)} ms, script per frame median ${percentile(w, 0.5).toFixed(2)} ms p95 ${percentile(w, 0.95).toFixed(2)} ms`);
  }
  bench.phase = name;
  bench.until = now + benchSeconds * 1000;
  bench.gaps = [];
  bench.work = [];
  bench.prev = 0;
}
function benchStep(now: number, started: number) {
  if (!bench.phase) return;
  if (bench.prev) bench.gaps.push(now - bench.prev);
  bench.prev = now;
  bench.work.push(performance.now() - started);
  if (bench.phase === "emote" && Math.floor(now / 500) !== Math.floor((now - bench.gaps.at(-1)!) / 500)) {
    fx.burst("poof", s.ax, s.ay - 10 * s.u, 12, { speed: 40 * s.u, life: 1 });
  }
  if (now < bench.until) return;
  if (bench.phase === "idle") {
    benchPhase("emote", now);
    void play(q.get("emote") ?? "floss");
  } else {
    benchPhase("", now);
    document.title = `bench:${bench.out.join(" | ")}`;
    setTimeout(() => (document.title = "bench:done"), 100);
  }
}
if (benchSeconds > 0) {
  repeat.checked = true;
  setTimeout(() => benchPhase("idle", performance.now()), 2000);
}

let last = performance.now();
function frame(now: number) {
  requestAnimationFrame(frame);
  const started = performance.now();
  const dt = Math.min(0.05, (now - last) / 1000);
  last = now;
  s.u = 1.9 * currentP();
  s.W = innerWidth;
  s.H = innerHeight;
  s.ax = s.W / 2;
  s.ay = s.H * 0.7;
  s.want = { ...REST_POSE };
  s.item = itemSel.value === "none" ? null : itemSel.value;
  s.prop = broom.checked ? "broom" : null;
  s.lookOk = lookOn.checked;
  s.em = null;
  s.face = null;
  s.eyesShut = shut.checked;
  if (playing) {
    const props = emote_props(playing.id);
    const t = (now - playing.start) / 1000;
    const w = ramp(t, 0, 0.3) * (1 - ramp(t, playing.len - props.out, playing.len));
    s.em = { pack: playing.pack, tick: emote_tick(playing.pack, t), w, ground: props.ground, lift: props.lift };
    s.face = playing.face;
    s.look = 0;
    if (props.eyes === "shut") s.eyesShut = true;
    if (now - puffAt > 250 && (props.gas || props.tears)) {
      puffAt = now;
      if (props.gas) fx.burst("poof", s.butt().x, s.butt().y, 2, { color: "#7FD65A", speed: 12 * s.u, life: 0.9 });
      if (props.tears) tears(s);
    }
    if (t >= playing.len) playing = repeat.checked ? { ...playing, start: now } : null;
  } else s.look = 1;
  pet_draw({ s, fig, dt, now, pointerAt, action: playing ? `emote:${playing.id}` : null });
  fx.step(dt);
  fx.render(s.u);
  benchStep(now, started);
}
requestAnimationFrame(frame);
if (q.get("emote") && benchSeconds <= 0) void play(q.get("emote")!);
