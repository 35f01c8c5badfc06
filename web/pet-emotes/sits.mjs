// Sitting, lying and standing poses that breathe and fidget in a loop.
import { mir, pose, seq } from "./lib.mjs";

const SIT = { rl: { p: -1.5 }, ll: { p: -1.5 } };
const BACK_LIE = { root: { p: 1.57 } };

/** A held pose that rocks between two variants: keys at t0, t0 + half, ... (n of them). */
const rock = (t0, half, a, b, n = 5, easing) => seq(t0, half, [a, b], n, easing);

export const SITS = {
  cool_sit: [
    { name: "Cool sit", desc: "Sits with one knee up and an arm resting on it, nodding along", loop: true, back: 12, end: 60 },
    [[0, {}], [12, pose(SIT, { rl: { p: -0.55, r: 0.15 }, ra: { p: -0.9, r: 0.25 }, la: { p: 0.5, r: -0.35 }, root: { p: 0.2 }, h: { p: -0.1, yaw: 0.2 } })],
      ...rock(24, 12, { h: { p: 0.15 } }, { h: { p: -0.15 } }, 4), [60, { h: { p: -0.1 } }]],
  ],
  cute_sit: [
    { name: "Cute sit", desc: "Sits hugging its knees and rocks from side to side, head tilted", loop: true, back: 12, end: 52 },
    [[0, {}], [12, pose({ rl: { p: -1.0 }, ll: { p: -1.0 }, ra: { p: -1.0, r: -0.35 }, la: { p: -1.0, r: 0.35 }, root: { b: 0.3, r: 0 }, h: { r: 0 } })],
      ...rock(22, 10, { root: { r: 0.15 }, h: { r: 0.3 } }, { root: { r: -0.15 }, h: { r: -0.3 } }, 3), [52, { root: { r: 0 }, h: { r: 0 } }]],
  ],
  boring_sit: [
    { name: "Boring sit", desc: "Sits with its chin in its hands, sighing now and then", loop: true, back: 14, end: 74 },
    [[0, {}], [14, pose(SIT, { ra: { p: -2.0, r: -0.35 }, la: { p: -2.0, r: 0.35 }, root: { b: 0.45 }, h: { p: -0.15, r: 0 } })],
      [34, { h: { r: 0.25 }, root: { b: 0.45 } }], [44, { h: { r: 0.25 }, root: { b: 0.2 } }], [54, { h: { r: -0.15 }, root: { b: 0.45 } }], [74, { h: { r: 0 } }]],
  ],
  lewd_sit: [
    { name: "Lounging sit", desc: "Sits leaning back on both hands, legs stretched, one foot bobbing", loop: true, back: 12, end: 44 },
    [[0, {}], [12, pose(SIT, { ra: { p: 0.7, r: 0.4 }, la: { p: 0.7, r: -0.4 }, root: { p: 0.35 }, h: { p: -0.2, r: 0.1 }, ll: { r: -0.2 } })],
      ...rock(20, 6, { rl: { p: -1.2 } }, { rl: { p: -1.5 } }, 5), [44, { rl: { p: -1.5 } }]],
  ],
  sit_lounge: [
    { name: "Lounge", desc: "Reclines on its side, propped on an elbow, swinging the top leg", loop: true, back: 14, end: 54 },
    [[0, {}], [14, pose({ root: { r: -1.45 }, la: { r: 2.2, p: -0.3 }, ra: { p: -0.3, r: -0.2 }, h: { r: 1.0, yaw: 0.3 }, rl: { p: -0.4 }, ll: { p: 0.1 } })],
      ...rock(24, 10, { rl: { p: -0.9 } }, { rl: { p: -0.3 } }, 3), [54, { rl: { p: -0.4 } }]],
  ],
  throne: [
    { name: "Throne", desc: "Sits upright as on a throne, arms on the armrests, chin raised", loop: true, back: 14, end: 70 },
    [[0, {}], [14, pose(SIT, { ra: { p: -1.3, r: 0.35 }, la: { p: -1.3, r: -0.35 }, root: { p: 0.08 }, h: { p: -0.2, yaw: 0 }, ll: { r: -0.1 }, rl: { r: 0.1 } })],
      [34, { h: { yaw: 0.35 } }], [44, { h: { yaw: 0.35 } }, "EASEINOUTQUAD"], [56, { h: { yaw: -0.2 } }], [70, { h: { yaw: 0 } }]],
  ],
  cross_legs: [
    { name: "Crossed legs", desc: "Sits with legs crossed, swinging the top foot, and swaps legs now and then", loop: true, back: 69, end: 167 },
    [[0, {}], [16, pose(SIT, { rl: { p: -1.35, r: -0.45 }, ll: { r: 0 }, ra: { p: -0.7, r: -0.2 }, la: { p: -0.7, r: 0.3 }, root: { p: 0.1 }, h: { p: -0.05, yaw: 0.15 } })],
      ...rock(26, 10, { rl: { p: -1.1 } }, { rl: { p: -1.4 } }, 4),
      [69, pose({ rl: { p: -1.5, r: 0 }, ll: { p: -1.35, r: 0.45 }, h: { yaw: -0.15 } })],
      ...rock(80, 10, { ll: { p: -1.1 } }, { ll: { p: -1.4 } }, 4),
      [118, pose({ rl: { p: -1.35, r: -0.45 }, ll: { p: -1.5, r: 0 }, h: { yaw: 0.15 } })],
      ...rock(128, 10, { rl: { p: -1.1 } }, { rl: { p: -1.4 } }, 4),
      [167, pose({ rl: { p: -1.5, r: 0 }, ll: { p: -1.35, r: 0.45 }, h: { yaw: -0.15 } })],
    ],
  ],
  twine: [
    { name: "Splits", desc: "Slides down into the side splits, arms spread, and bounces gently", loop: true, back: 20, end: 52 },
    [[0, {}], [20, { rl: { r: 1.45, p: 0 }, ll: { r: -1.45, p: 0 }, ra: { r: 2.4 }, la: { r: -2.4 }, h: { p: -0.1 }, root: { b: 0 } }, "EASEINOUTCUBIC"],
      ...rock(28, 8, { root: { b: 0.25 }, ra: { r: 2.0 }, la: { r: -2.0 } }, { root: { b: 0 }, ra: { r: 2.4 }, la: { r: -2.4 } }, 4), [52, { root: { b: 0 } }]],
  ],
  meditation: [
    { name: "Meditation", desc: "Floats cross-legged, hands on the knees, rising and sinking with the breath", loop: true, back: 16, end: 76 },
    [[0, {}], [16, pose({ rl: { p: -1.45, r: -0.7 }, ll: { p: -1.45, r: 0.7 }, ra: { p: -0.5, r: 0.55 }, la: { p: -0.5, r: -0.55 }, root: { y: -0.55 }, h: { p: 0.1 } })],
      [46, { root: { y: -0.25 }, h: { p: 0 }, ra: { r: 0.65 }, la: { r: -0.65 } }], [76, { root: { y: -0.55 }, h: { p: 0.1 }, ra: { r: 0.55 }, la: { r: -0.55 } }]],
  ],
  lie_left: [
    { name: "Lie left", desc: "Lies on its left side, head propped on a hand, tapping a foot", loop: true, back: 16, end: 60 },
    [[0, {}], [16, pose({ root: { r: -1.5 }, la: { p: -0.2, r: 2.5 }, ra: { p: -0.4, r: -0.3 }, h: { r: 1.1, p: 0.1 }, rl: { p: -0.3 }, ll: { p: 0.1 } })],
      ...rock(26, 8, { rl: { p: -0.5 } }, { rl: { p: -0.2 } }, 4), [60, { rl: { p: -0.3 } }]],
  ],
  lie_right: [
    { name: "Lie right", desc: "Lies on its right side, head propped on a hand, tapping a foot", loop: true, back: 16, end: 60 },
    [[0, {}], [16, mir(pose({ root: { r: -1.5 }, la: { p: -0.2, r: 2.5 }, ra: { p: -0.4, r: -0.3 }, h: { r: 1.1, p: 0.1 }, rl: { p: -0.3 }, ll: { p: 0.1 } }))],
      ...rock(26, 8, { ll: { p: -0.5 } }, { ll: { p: -0.2 } }, 4), [60, { ll: { p: -0.3 } }]],
  ],
  pit_lie: [
    { name: "Lie back", desc: "Lies on its back, hands behind the head, breathing slowly", loop: true, back: 20, end: 80 },
    [[0, {}], [20, pose(BACK_LIE, { ra: { p: -2.7, r: -0.5 }, la: { p: -2.7, r: 0.5 }, rl: { p: -0.2 }, ll: { p: 0.1, r: -0.1 }, root: { b: 0 }, h: { p: -0.15 } })],
      [50, { root: { b: 0.08 }, h: { p: -0.05 } }], [80, { root: { b: 0 }, h: { p: -0.15 } }]],
  ],
  sleep_standing: [
    { name: "Sleeping on its feet", desc: "Dozes standing, head drooping lower and jerking back up", loop: true, back: 10, end: 70 },
    [[0, {}], [10, { h: { p: 0.3, r: 0.1 }, root: { b: 0.05 }, ra: { p: 0.05 }, la: { p: 0.05 } }],
      [40, { h: { p: 0.7, r: 0.2 }, root: { b: 0.18 } }, "EASEINSINE"], [48, { h: { p: 0.75, r: 0.25 }, root: { b: 0.2 } }],
      [52, { h: { p: 0.15, r: 0 }, root: { b: 0 } }, "EASEINOUTQUAD"], [70, { h: { p: 0.3, r: 0.1 }, root: { b: 0.05 } }]],
  ],
  substances: [
    { name: "Woozy", desc: "Sways in slow circles, head lolling, arms hanging loose", loop: true, back: 10, end: 58 },
    [[0, {}], ...seq(10, 12, [
      { root: { r: 0.15, b: 0.1 }, h: { r: 0.4, p: 0.25 }, ra: { r: 0.2, p: 0.2 }, la: { r: 0.1 } },
      { root: { r: 0, b: -0.1 }, h: { r: 0, p: -0.3 }, ra: { r: 0, p: 0 }, la: { r: 0 } },
      { root: { r: -0.15, b: 0.1 }, h: { r: -0.4, p: 0.25 }, ra: { r: -0.1 }, la: { r: -0.2, p: 0.2 } },
      { root: { r: 0, b: 0.2 }, h: { r: 0, p: 0.45 }, ra: { r: 0, p: 0 }, la: { r: 0, p: 0 } },
    ], 4), [58, { root: { r: 0.15, b: 0.1 }, h: { r: 0.4, p: 0.25 }, ra: { r: 0.2, p: 0.2 }, la: { r: 0.1 } }]],
  ],
  levitate: [
    // Only three channels move: the float and the two arms.
    { name: "Levitate", desc: "Rises off the floor with arms spread and hovers, bobbing", loop: true, back: 20, end: 60 },
    [[0, { root: { y: 0 }, ra: { r: 0 }, la: { r: 0 } }], [20, { root: { y: 0.8 }, ra: { r: 1.2 }, la: { r: -1.2 } }],
      [40, { root: { y: 1.1 }, ra: { r: 1.0 }, la: { r: -1.0 } }], [60, { root: { y: 0.8 }, ra: { r: 1.2 }, la: { r: -1.2 } }]],
  ],
  knees: [
    { name: "Knees", desc: "Kneels and bows down again and again, arms raised in praise", loop: true, back: 14, end: 54 },
    [[0, {}], [14, { rl: { p: 1.5 }, ll: { p: 1.5 }, ra: { p: -2.6, r: 0.8 }, la: { p: -2.6, r: -0.8 }, root: { b: 0 }, h: { p: -0.3 } }],
      [24, { root: { b: 1.0 }, ra: { p: -2.4 }, la: { p: -2.4 }, h: { p: 0.3 } }], [34, { root: { b: 0 }, ra: { p: -2.9 }, la: { p: -2.9 }, h: { p: -0.3 } }],
      [44, { root: { b: 1.0 }, ra: { p: -2.4 }, la: { p: -2.4 }, h: { p: 0.3 } }], [54, { root: { b: 0 }, ra: { p: -2.8 }, la: { p: -2.8 }, h: { p: -0.3 } }]],
  ],
  manner: [
    { name: "Manners", desc: "A gentleman's bow: one hand to the chest, the other behind the back", loop: true, back: 10, end: 60 },
    [[0, {}], [10, { ra: { p: -1.1, r: -0.7 }, la: { p: 0.7, r: 0.3 }, rl: { p: 0.15 }, root: { b: 0 }, h: { p: 0 } }],
      [24, { root: { b: 0.9 }, h: { p: 0.3 } }], [36, { root: { b: 0.9 }, h: { p: 0.3 } }], [48, { root: { b: 0 }, h: { p: -0.1 } }], [60, { root: { b: 0 }, h: { p: 0 } }]],
  ],
  hang: [
    { name: "Hang", desc: "Hangs by both hands, legs dangling and swinging", loop: true, back: 6, end: 46, stop: 46 },
    [[0, {}], [6, { ra: { p: -2.5, r: 0.95 }, la: { p: -2.5, r: -0.95 }, rl: { p: -0.2 }, ll: { p: 0.1 }, h: { p: -0.2 }, root: { p: 0 } }],
      [16, { rl: { p: 0.2 }, ll: { p: -0.25 }, root: { p: 0.06 } }], [26, { rl: { p: -0.2 }, ll: { p: 0.1 }, root: { p: 0 } }],
      [36, { rl: { p: 0.15 }, ll: { p: -0.2 }, root: { p: -0.06 } }], [46, { rl: { p: -0.2 }, ll: { p: 0.1 }, root: { p: 0 } }]],
  ],
  witch: [
    { name: "Broom ride", desc: "Sits astride a broom, leaning forward, hands on the handle", loop: true, back: 10, end: 50, stop: 50 },
    [[0, {}], [10, { rl: { p: -1.2, r: 0.35 }, ll: { p: -1.2, r: -0.35 }, ra: { p: -1.1, r: -0.15 }, la: { p: -1.1, r: 0.15 }, root: { b: 0.35 }, h: { p: -0.3 } }],
      [30, { root: { b: 0.45 }, h: { p: -0.2 }, rl: { p: -1.05 }, ll: { p: -1.3 } }], [50, { root: { b: 0.35 }, h: { p: -0.3 }, rl: { p: -1.2 }, ll: { p: -1.2 } }]],
  ],
};
