// The pet's reactions that play on their own: being petted, joy, dizziness, sickness, shyness,
// sulking words, anger, bumps, waving, the crash facepalm, sadness and stretching. Reactions that
// follow the pointer, a target or an emote are in react-pointer.ts.
import type { ActionFactory, PetState, Point, SceneDraw } from "../types";
import { easeInOutCubic, easeOutCubic, envelope, hump, ramp } from "./curves";
import { action, blend, events, pickOf } from "./idle-kit";
import { REACT_POINTER } from "./react-pointer";

const NOTE_COLOURS = ["#5BD97E", "#8CF2F0", "#FFC94D", "#FF7AC8"];

/** Hearts floating up from the head. */
function hearts(s: PetState, n: number, rnd: () => number): void {
  const h = s.headTop();
  for (let i = 0; i < n; i++) {
    s.fx.add({
      kind: "heart", x: h.x + (i - (n - 1) / 2) * 5 * s.u + (rnd() - 0.5) * 2 * s.u, y: h.y - 2 * s.u,
      vx: (rnd() - 0.5) * 10 * s.u, vy: -(18 + 10 * rnd()) * s.u, life: 1.1 + 0.3 * rnd(), size: 6,
    });
  }
}

/** Speech said on the first frame, when there is a text. */
function says(text: string | undefined, ms: number): (s: PetState, t: number) => void {
  const due = events();
  return (s, t) => {
    if (text && due("say", 0, t)) s.say(text, ms);
  };
}

const textOf = (p: { text?: string } | undefined): string | undefined =>
  typeof p?.text === "string" && p.text ? p.text : undefined;

const pet: ActionFactory = (w, p) => {
  const n = typeof p?.n === "number" ? p.n : 1;
  const due = events();
  return action("pet", "react", (s, t) => {
    if (due("heart", 0, t)) {
      s.emote("heart");
      if (n >= 3) hearts(s, 3, w.random);
    }
    const k = envelope(t, 1.4, 0.15);
    s.want.hsy -= 0.12 * Math.abs(Math.sin(t * 9)) * k;
    s.want.sy -= 0.03 * Math.abs(Math.sin(t * 9)) * k;
    if (t >= 0.1 && t < 1.25) s.eyesShut = true;
    return t < 1.4;
  });
};

const joy: ActionFactory = (w) => {
  const due = events();
  return action("joy", "react", (s, t) => {
    if (due("note", 0, t)) {
      const h = s.headTop();
      s.fx.add({ kind: "note", x: h.x, y: h.y, vy: -24 * s.u, life: 1.2, size: 6, color: pickOf(NOTE_COLOURS, w.random) });
    }
    s.spinAt = 12;
    s.want.spinY = 2 * Math.PI * easeInOutCubic(ramp(t, 0, 0.55));
    if (t < 1.1) s.oy = -3.2 * s.u * Math.abs(Math.sin((Math.PI * t) / 0.275));
    else s.oy = 0;
    blend(s, envelope(t, 1.6, 0.2), { laz: 2.5, raz: -2.5 });
    return t < 1.6;
  }, (s) => void (s.oy = 0));
};

const yay: ActionFactory = (w) => {
  const due = events();
  return action("yay", "react", (s, t) => {
    if (due("hearts", 0, t)) {
      s.emote("heart");
      hearts(s, 5, w.random);
    }
    s.oy = t < 1 ? -6 * s.u * Math.abs(Math.sin((Math.PI * t) / 0.5)) : 0;
    if (t < 1) s.eyesShut = true;
    blend(s, envelope(t, 1.3, 0.15), { laz: 2.5, raz: -2.5 });
    return t < 1.3;
  }, (s) => void (s.oy = 0));
};

function wobble(s: PetState, t: number, k: number): void {
  s.want.rz += 0.22 * Math.sin(t * 7) * k;
  s.want.hz -= 0.3 * Math.sin(t * 7 + 0.8) * k;
  s.want.hx += 0.1 * Math.sin(t * 5) * k;
  s.want.ll += 0.35 * Math.max(0, Math.sin(t * 7)) * k;
  s.want.laz += 0.5 * Math.max(0, Math.sin(t * 7)) * k;
  s.want.raz -= 0.5 * Math.max(0, -Math.sin(t * 7)) * k;
}

const stagger: ActionFactory = () =>
  action("stagger", "react", (s, t) => {
    wobble(s, t, 1 - ramp(t, 0, 1.5));
    return t < 1.5;
  });

/** Yellow stars circling the top of the head; the drawing reads the head point each frame. */
function stars(s: PetState, n: number, at: { t: number; head: Point }): SceneDraw {
  const u = s.u;
  const d: SceneDraw = (_b, f) => {
    f.fillStyle = "#FFE39A";
    for (let i = 0; i < n; i++) {
      const a = at.t * 5 + (i * 2 * Math.PI) / n;
      const x = Math.round(at.head.x + Math.cos(a) * 9 * u);
      const y = Math.round(at.head.y - 2 * u + Math.sin(a) * 2.5 * u);
      const p = Math.max(1, Math.round(u * 0.8));
      f.fillRect(x - p, y, 3 * p, p);
      f.fillRect(x, y - p, p, 3 * p);
    }
  };
  s.fx.draw = d;
  return d;
}

const dizzy: ActionFactory = () => {
  const due = events();
  const at = { t: 0, head: { x: 0, y: 0 } };
  let draw: SceneDraw | null = null;
  return action("dizzy", "react", (s, t) => {
    at.t = t;
    at.head = s.headTop();
    if (due("spiral", 0, t)) {
      s.emote("spiral");
      draw = stars(s, 3, at);
    }
    wobble(s, t, envelope(t, 3.3, 0.2));
    s.want.spinY += 0.15 * Math.sin(t * 4) * envelope(t, 3.3, 0.2);
    return t < 3.3;
  }, (s) => {
    if (draw && s.fx.draw === draw) s.fx.draw = null;
  });
};

const sick: ActionFactory = (w) => {
  const due = events();
  const at = { t: 0, head: { x: 0, y: 0 } };
  let draw: SceneDraw | null = null;
  const retch = (t: number): number => Math.max(...[3.4, 4.2, 5].map((c) => hump(ramp(t, c - 0.25, c + 0.25))));
  return action("sick", "react", (s, t) => {
    at.t = t;
    at.head = s.headTop();
    if (due("spiral", 0, t)) {
      s.emote("spiral");
      draw = stars(s, 4, at);
    }
    if (t < 2.4) wobble(s, t * 1.3, 1.6 * easeOutCubic(ramp(t, 0, 0.2)) * (1 - ramp(t, 2.1, 2.4)));
    if (due("sick", 2.4, t)) {
      if (draw && s.fx.draw === draw) s.fx.draw = null;
      draw = null;
      s.emote("sick");
    }
    const ill = easeOutCubic(ramp(t, 2.4, 2.8)) * (1 - ramp(t, 6, 6.4));
    s.want.green += ill;
    const r = retch(t);
    blend(s, r, { rx: 0.3, hx: 0.45, sy: 0.94 });
    blend(s, easeOutCubic(ramp(t, 3.0, 3.3)) * (1 - ramp(t, 5.8, 6.3)), { ra: -2.4, raz: 0.45 });
    if (due("drops", 5.05, t)) {
      const m = s.mouth();
      for (let i = 0; i < 6; i++) {
        s.fx.add({
          kind: "drop", x: m.x + (w.random() - 0.5) * 3 * s.u, y: m.y, vx: (w.random() - 0.5) * 25 * s.u,
          vy: (5 + 20 * w.random()) * s.u, g: 150 * s.u, life: 0.6, size: 3, color: w.random() < 0.5 ? "#9BE06A" : "#6FBF4A",
        });
      }
    }
    return t < 6.4;
  }, (s) => {
    if (draw && s.fx.draw === draw) s.fx.draw = null;
  });
};

/** -1 or +1: the side of the screen away from the pointer (away from the middle without one). */
function awaySide(s: PetState): number {
  const p = s.pointer();
  const h = s.headTop();
  if (p) return p.x >= h.x ? -1 : 1;
  return s.ax > s.W / 2 ? 1 : -1;
}

const shy: ActionFactory = () => {
  const due = events();
  return action("shy", "react", (s, t) => {
    if (due("blush", 0, t)) s.emote("blush");
    const k = envelope(t, 3.3, 0.3);
    s.want.pink += k;
    s.want.hy += awaySide(s) * 0.8 * k;
    blend(s, k, { la: -2.3, ra: -2.3, laz: -0.45, raz: 0.45, armZ: 1.5, hx: 0.2 });
    return t < 3.3;
  });
};

const tsun: ActionFactory = () => {
  const due = events();
  return action("tsun", "react", (s, t) => {
    if (due("say", 0, t)) s.say("Ой, ну и ладно… Больно надо было!", 2800);
    const k = envelope(t, 3.2, 0.3);
    s.want.pink += k;
    s.want.hy += awaySide(s) * 0.9 * k;
    blend(s, k, { la: -1.25, ra: -1.25, laz: -0.7, raz: 0.7, armZ: 1.2, hx: -0.15 });
    return t < 3.2;
  });
};

const angry: ActionFactory = () => {
  const due = events();
  const puffs = [0.1, 0.7, 1.3];
  return action("angry", "react", (s, t) => {
    if (due("anger", 0, t)) s.emote("anger");
    puffs.forEach((at, i) => {
      if (due(`p${i}`, at, t)) {
        const h = s.headTop();
        s.fx.add({ kind: "angry", x: h.x + (i - 1) * 5 * s.u, y: h.y - 2 * s.u, vy: -12 * s.u, life: 0.9, size: 7 });
      }
    });
    const k = envelope(t, 2.4, 0.2);
    s.want.red += k;
    const stomp = Math.sin(t * 12);
    blend(s, k, {
      ll: 0.5 * Math.max(0, stomp), rl: 0.5 * Math.max(0, -stomp), la: -1.3 + 0.3 * Math.sin(t * 26),
      ra: -1.3 + 0.3 * Math.sin(t * 26 + 1.5), laz: 0.3, raz: -0.3, hx: 0.15,
    });
    s.want.uy -= 0.4 * Math.abs(stomp) * k;
    return t < 2.4;
  });
};

const bump: ActionFactory = () => {
  const due = events();
  return action("bump", "react", (s, t) => {
    if (due("angry", 0, t)) {
      const h = s.headTop();
      s.fx.add({ kind: "angry", x: h.x, y: h.y - 2 * s.u, vy: -12 * s.u, life: 0.9, size: 7 });
    }
    const k = easeOutCubic(ramp(t, 0, 0.2)) * (1 - easeInOutCubic(ramp(t, 1.0, 1.5)));
    s.want.sit += k;
    s.want.hz += 0.2 * Math.sin(t * 9) * k;
    s.want.hx += 0.1 * k;
    return t < 1.5;
  });
};

const wave: ActionFactory = () => {
  const due = events();
  return action("wave", "react", (s, t) => {
    if (due("say", 0, t)) s.say("Удачной игры!", 2600);
    blend(s, envelope(t, 2.8, 0.25), { raz: -2.4 + 0.4 * Math.sin(t * 12), hz: 0.08 });
    return t < 2.8;
  });
};

const facepalm: ActionFactory = () => {
  const due = events();
  return action("facepalm", "react", (s, t) => {
    if (due("say", 0, t)) s.say("Ой… игра упала. Подсказка — в карточке.", 3200);
    const k = envelope(t, 3.4, 0.3);
    blend(s, k, { ra: -2.5, raz: 0.5, hx: 0.4 });
    if (k > 0.5) s.eyesShut = true;
    return t < 3.4;
  });
};

const sad: ActionFactory = (w, p) => {
  const speak = says(textOf(p), 2600);
  const due = events();
  return action("sad", "react", (s, t) => {
    speak(s, t);
    if (due("tear", 0.4, t)) {
      const e = s.eye(1);
      s.fx.add({ kind: "drop", x: e.x, y: e.y, vx: 4 * s.u, vy: 5 * s.u, g: 150 * s.u, life: 0.6, size: 3, color: pickOf(["#8CF2F0", "#5BC8E8", "#C8F4FF"], w.random) });
    }
    const k = envelope(t, 3, 0.3);
    blend(s, k, { hx: 0.45, breathe: 0.4, la: 0.1, ra: 0.1, rx: 0.05 });
    return t < 3;
  });
};

const stretch: ActionFactory = (_w, p) => {
  const speak = says(textOf(p), 2600);
  return action("stretch", "react", (s, t) => {
    speak(s, t);
    const k = hump(ramp(t, 0.1, 1.7)) ** 0.6;
    blend(s, k, { laz: 2.7, raz: -2.7, sy: 1.06, hx: -0.3 });
    if (t >= 0.1 && t < 1.7) s.eyesShut = true;
    return t < 1.9;
  });
};

/** The reactions by name. */
export const REACT: Record<string, ActionFactory> = {
  pet, joy, yay, stagger, dizzy, sick, shy, tsun, angry, bump, wave, facepalm, sad, stretch, ...REACT_POINTER,
};

