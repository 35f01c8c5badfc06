// The pet's idle actions that need no scene of their own: looking around, eating, showing off a
// diamond, "67", talking, dancing, the head spin, yawning and repairing. The ones with props and
// flights (shulker, creeper, craft, broom, snowballs, wandering) are in idle-scenes.ts.
import type { ActionFactory, PetState } from "../types";
import { clamp, easeInOutCubic, easeOutCubic, envelope, hump, ramp } from "./curves";
import { action, beats, blend, crumbs, events, foods, pickOf, withNick } from "./idle-kit";
import { IDLE_SCENES } from "./idle-scenes";

const NOTE_COLOURS = ["#5BD97E", "#8CF2F0", "#FFC94D", "#FF7AC8"];

const look: ActionFactory = () =>
  action("look", "idle", (s, t) => {
    const yaw =
      0.95 * easeInOutCubic(ramp(t, 0.3, 0.8)) -
      1.9 * easeInOutCubic(ramp(t, 1.6, 2.2)) +
      0.95 * easeInOutCubic(ramp(t, 3, 3.5));
    s.want.hy += yaw;
    s.want.yaw += yaw / 4;
    return t < 3.7;
  });

const eat: ActionFactory = (w, p) => {
  const item = typeof p?.item === "string" && p.item ? p.item : pickOf(foods(), w.random);
  const bite = beats(0.9, 0.4, 3.3);
  const due = events();
  let bites = 0;
  return action("eat", "idle", (s, t) => {
    const lift = easeOutCubic(ramp(t, 0.35, 0.8)) * (1 - easeInOutCubic(ramp(t, 3.3, 3.6)));
    blend(s, lift, { ra: -2.3, raz: 0.35 });
    for (let n = bite(t); n > 0; n--) {
      bites++;
      const m = s.mouth();
      crumbs(s, item, m.x, m.y + s.u, 4, w.random);
    }
    // A nod after each bite.
    const since = t >= 0.9 && t < 3.7 ? ((t - 0.9) % 0.4) / 0.4 : 1;
    s.want.hx += 0.22 * hump(clamp(since * 2, 0, 1)) * lift;
    if (t < 3.45) {
      s.item = item;
      s.itemSize = 0.87 ** bites;
    }
    if (due("heart", 3.7, t)) s.emote("heart");
    const pat = ramp(t, 3.6, 4.6);
    if (pat > 0 && pat < 1) {
      blend(s, hump(pat), { la: -0.7, laz: -0.3 });
      s.want.la += 0.25 * Math.sin(t * 18) * hump(pat);
    }
    return t < 4.7;
  });
};

const diamond: ActionFactory = (w, p) => {
  const item = typeof p?.item === "string" && p.item ? p.item : "diamond";
  const glint = beats(0.3, 0.3, 3.9);
  const due = events();
  return action("diamond", "idle", (s, t) => {
    const k = easeOutCubic(ramp(t, 0.15, 0.5)) * (1 - easeInOutCubic(ramp(t, 3.6, 3.9)));
    blend(s, k, { ra: -2.7, raz: 0.2, hx: -0.2 });
    if (t >= 0.15 && t < 3.9) {
      s.item = item;
      s.itemRot = 0.6 * Math.sin(3 * t);
    }
    for (let n = glint(t); n > 0; n--) {
      const h = s.hand("r");
      s.fx.add({
        kind: "glint", x: h.x + (w.random() - 0.5) * 6 * s.u, y: h.y - (2 + 5 * w.random()) * s.u, life: 0.4, size: 5,
      });
    }
    if (due("bang", 2, t)) s.emote("bang");
    return t < 4.2;
  });
};

const sixtySeven: ActionFactory = () => {
  const due = events();
  return action("67", "idle", (s, t) => {
    if (due("say", 0, t)) s.say("67", 2600);
    const k = envelope(t, 3.1, 0.25);
    const pump = Math.sin(t * 9);
    blend(s, k, { la: -1.5 - 0.8 * pump, ra: -1.5 + 0.8 * pump, laz: 0.3, raz: -0.3 });
    return t < 3.1;
  });
};

const talk: ActionFactory = (w, p) => {
  const phrases = Array.isArray(p?.phrases) ? (p.phrases as string[]) : (w.phrases ?? []);
  let text = typeof p?.text === "string" && p.text ? p.text : null;
  if (!text && phrases.length) text = w.random() < 0.35 ? phrases[0] : pickOf(phrases, w.random);
  const due = events();
  return action("talk", "idle", (s, t) => {
    if (!text) return false;
    if (due("say", 0, t)) s.say(withNick(text, s.nick), 3800);
    const k = envelope(t, 4, 0.3);
    blend(s, k, { ra: -0.9 - 0.35 * Math.sin(t * 5), raz: -0.25 + 0.2 * Math.sin(t * 3.3), hz: 0.08 * Math.sin(t * 2.2) });
    return t < 4;
  });
};

const dance: ActionFactory = (w) => {
  const note = beats(0.9, 0.9);
  return action("dance", "idle", (s, t) => {
    const k = envelope(t, 4.9, 0.3);
    const ph = 2 * Math.PI * 2.2 * t;
    const b = Math.sin(ph);
    s.want.uy += 0.9 * Math.abs(Math.sin(ph)) * k;
    s.want.rz += 0.12 * Math.sin(ph / 2) * k;
    s.want.hz -= 0.15 * Math.sin(ph / 2) * k;
    blend(s, k, { la: -0.9 * b, ra: 0.9 * b, laz: 0.9 + 0.5 * Math.sin(ph / 2), raz: -0.9 + 0.5 * Math.sin(ph / 2), ll: 0.35 * b, rl: -0.35 * b });
    for (let n = note(t); n > 0; n--) {
      const h = s.headTop();
      s.fx.add({
        kind: "note", x: h.x + (w.random() - 0.5) * 8 * s.u, y: h.y, vx: (w.random() - 0.5) * 10 * s.u, vy: -22 * s.u,
        life: 1.2, size: 6, color: pickOf(NOTE_COLOURS, w.random),
      });
    }
    return t < 4.9;
  });
};

const headspin: ActionFactory = () =>
  action(
    "headspin", "idle",
    (s, t) => {
      s.spinAt = 24.4;
      const down = easeInOutCubic(ramp(t, 0.2, 0.65)) * (1 - easeInOutCubic(ramp(t, 3.8, 4.4)));
      s.want.spin = Math.PI * down;
      // 2.6 turns a second, then the last part of a turn while flipping back, so that it faces
      // the user again and the next pose does not unwind the spin.
      const turns = 2.6 * clamp(t - 0.65, 0, 3.15);
      const whole = Math.ceil(2.6 * 3.15);
      s.want.spinY = 2 * Math.PI * (turns + (whole - 2.6 * 3.15) * easeOutCubic(ramp(t, 3.8, 4.8)));
      blend(s, down, { llz: 0.6, rlz: -0.6, laz: 0.4, raz: -0.4 });
      const back = hump(ramp(t, 3.8, 4.6));
      blend(s, back, { laz: 2.5, raz: -2.5 });
      return t < 4.8;
    },
    undefined,
    false,
  );

const yawn: ActionFactory = () => {
  const due = events();
  return action("yawn", "idle", (s, t) => {
    const k = hump(ramp(t, 0, 2)) ** 0.7;
    blend(s, k, { laz: 1.3, raz: -1.3, la: -0.4, ra: -0.4, hx: -0.45, sy: 1.04 });
    if (k > 0.6) s.eyesShut = true;
    if (due("zz", 1, t)) s.emote("zz");
    return t < 2;
  });
};

const SPARKS = ["#FFE39A", "#FFFFFF", "#FFD25A"];

const repair: ActionFactory = (w, p) => {
  const name = typeof p?.name === "string" ? p.name : typeof p?.text === "string" ? p.text : "";
  const spark = beats(0.25, 0.25, 4);
  const due = events();
  return action("repair", "idle", (s: PetState, t) => {
    if (due("say", 0, t)) s.say(name ? `Чиню ${name}…` : "Чиню…", 3000);
    const k = envelope(t, 4.2, 0.3);
    s.item = "wrench";
    s.itemRot = -0.6 + 0.5 * Math.sin(t * 16);
    blend(s, k, { ra: -1.3 - 0.5 * Math.sin(t * 16), hx: 0.25, rx: 0.08 });
    for (let n = spark(t); n > 0; n--) {
      const h = s.hand("r");
      for (let i = 0; i < 3; i++) {
        const a = -Math.PI / 2 + (w.random() - 0.5) * 2.6;
        const v = (25 + 30 * w.random()) * s.u;
        s.fx.add({
          kind: "crumb", x: h.x, y: h.y + 2 * s.u, vx: Math.cos(a) * v, vy: Math.sin(a) * v, g: 120 * s.u,
          life: 0.35, size: 2, color: pickOf(SPARKS, w.random),
        });
      }
    }
    return t < 4.2;
  });
};

/** The idle actions by name. */
export const IDLE: Record<string, ActionFactory> = {
  look, eat, diamond, "67": sixtySeven, talk, dance, headspin, yawn, repair, ...IDLE_SCENES,
};
