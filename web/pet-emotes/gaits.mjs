// Walks, runs and dances: emotes made of repeating steps.
import { mir, pose, seq } from "./lib.mjs";

/**
 * A stride cycle from t0: `a` (right leg forward), the passing pose, the mirror of `a`, the
 * passing pose again, ... for `n` half-strides of `half` ticks, ending on `a` again.
 */
function stride(t0, half, n, a, pass = {}, easing) {
  const keys = [];
  const q = half / 2;
  for (let i = 0; i <= n; i++) {
    keys.push([t0 + i * half, i % 2 ? mir(a) : a, easing]);
    if (i < n && Number.isInteger(q)) keys.push([t0 + i * half + q, i % 2 ? mir(pass) : pass, easing]);
  }
  return keys;
}

export const GAITS = {
  run: [
    { name: "Run", desc: "An easy run, leaning into it", loop: true, back: 4, end: 52 },
    stride(4, 6, 8,
      { rl: { p: -1.05 }, ll: { p: 0.85 }, ra: { p: 0.9, r: 0.1 }, la: { p: -1.1, r: -0.1 }, root: { b: 0.3, y: 0, yaw: 0.08 }, h: { p: -0.2, yaw: -0.08 } },
      { rl: { p: 0.1 }, ll: { p: -0.1 }, ra: { p: 0 }, la: { p: 0 }, root: { y: 0.3, yaw: 0 }, h: { yaw: 0 } }),
  ],
  sprint: [
    { name: "Sprint", desc: "Flat-out sprint, arms pumping", loop: true, back: 2, end: 34 },
    stride(2, 4, 8,
      { rl: { p: -1.35 }, ll: { p: 1.1 }, ra: { p: 1.3 }, la: { p: -1.6 }, root: { b: 0.55, y: 0, yaw: 0.12 }, h: { p: -0.45, yaw: -0.1 } },
      { rl: { p: 0 }, ll: { p: 0 }, ra: { p: 0 }, la: { p: 0 }, root: { y: 0.4, yaw: 0 }, h: { yaw: 0 } }),
  ],
  plane: [
    { name: "Plane", desc: "Runs with the arms out as wings, banking from side to side", loop: true, back: 4, end: 52 },
    [
      [0, { ra: { r: 1.5, p: 0 }, la: { r: -1.5, p: 0 }, root: { b: 0.35 } }],
      ...stride(4, 6, 8,
        { rl: { p: -0.8 }, ll: { p: 0.7 }, root: { y: 0 }, h: { p: -0.3 } },
        { rl: { p: 0 }, ll: { p: 0 }, root: { y: 0.25 } }),
      ...seq(4, 12, [{ root: { r: 0.35 }, ra: { r: 1.3 }, la: { r: -1.7 } }, { root: { r: -0.35 }, ra: { r: 1.7 }, la: { r: -1.3 } }], 5),
    ].sort((a, b) => a[0] - b[0]),
  ],
  cheerful: [
    { name: "Cheerful", desc: "A skipping walk, waving both hands", loop: true, back: 6, end: 38 },
    [
      ...stride(6, 8, 4,
        { rl: { p: -0.9 }, ll: { p: 0.3 }, root: { y: 0, r: 0.08 }, h: { r: 0.15, p: -0.1 } },
        { rl: { p: -0.2 }, ll: { p: 0 }, root: { y: 0.6, r: 0 }, h: { r: 0 } }),
      ...seq(6, 8, [{ ra: { r: 2.6, p: -0.2 }, la: { r: -2.2 } }, { ra: { r: 2.2, p: 0 }, la: { r: -2.6, p: -0.2 } }], 5),
    ].sort((a, b) => a[0] - b[0]),
  ],
  swagger: [
    { name: "Swagger", desc: "A slow strut, shoulders rolling and head nodding", loop: true, back: 4, end: 36 },
    stride(4, 8, 4,
      { rl: { p: -0.65, r: 0.1 }, ll: { p: 0.45 }, ra: { p: 0.5, r: 0.35 }, la: { p: -0.35, r: -0.2 }, root: { yaw: 0.22, r: -0.08, y: 0 }, h: { p: 0.15, yaw: -0.2, r: 0.1 } },
      { rl: { p: 0, r: 0 }, ll: { p: 0 }, ra: { p: 0 }, la: { p: 0 }, root: { yaw: 0, r: 0, y: 0.2 }, h: { p: -0.15, yaw: 0, r: 0 } }),
  ],
  zombie: [
    { name: "Zombie", desc: "Shambles along, arms stretched out in front", loop: true, back: 6, end: 46 },
    [
      [0, { ra: { p: -1.5 }, la: { p: -1.5 } }],
      ...stride(6, 10, 4,
        { rl: { p: -0.45 }, ll: { p: 0.3 }, ra: { p: -1.35, r: 0.1 }, la: { p: -1.6, r: 0 }, root: { r: 0.12, b: 0.12, y: 0 }, h: { r: -0.35, p: 0.25 } },
        { rl: { p: 0 }, ll: { p: 0 }, root: { r: 0, y: 0.1 }, h: { r: 0, p: 0.1 } }, "EASEINOUTQUAD"),
    ],
  ],
  poop_run: [
    { name: "Poop run", desc: "Hurries along knees together, both hands clutching the seat", loop: true, back: 4, end: 36 },
    [
      [0, { ra: { p: 0.9, r: -0.3 }, la: { p: 0.9, r: 0.3 }, root: { b: 0.35 } }],
      ...stride(4, 4, 8,
        { rl: { p: -0.4, r: -0.15 }, ll: { p: 0.25, r: 0.15 }, root: { y: 0, r: 0.1 }, h: { p: -0.3, yaw: 0.3 } },
        { rl: { p: 0, r: -0.1 }, ll: { p: 0, r: 0.1 }, root: { y: 0.15, r: 0 }, h: { yaw: 0 } }),
    ],
  ],
  floss: [
    { name: "Floss", desc: "Swings both arms across the body while the hips swing the other way", loop: true, back: 4, end: 36 },
    (() => {
      // Arms swung to the model's left with the right arm in front, hips to its right; then the
      // mirror image with the right arm behind, and so on round the four beats.
      const a = { ra: { r: -1.0, p: -0.5 }, la: { r: -0.8, p: 0.5 }, root: { x: 0.2, r: -0.12 }, rl: { r: 0.18 }, ll: { r: -0.05 }, h: { r: 0.12 } };
      const b = { ra: { r: 0.8, p: 0.5 }, la: { r: 1.0, p: -0.5 }, root: { x: -0.2, r: 0.12 }, rl: { r: 0.05 }, ll: { r: -0.18 }, h: { r: -0.12 } };
      const c = pose(a, { ra: { p: 0.5 }, la: { p: -0.5 } });
      const d = pose(b, { ra: { p: -0.5 }, la: { p: 0.5 } });
      return seq(4, 4, [a, b, c, d], 9);
    })(),
  ],
  beat_dance: [
    { name: "Beat", desc: "Pumps the fists up and down on the beat, head bobbing", loop: true, back: 8, end: 40 },
    seq(0, 4, [{}, { root: { y: 0 } }, ...Array.from({ length: 9 }, (_, i) => i % 2
      ? { ra: { p: -0.4, r: 0.3 }, la: { p: -2.5, r: -1.0 }, h: { p: 0.35, r: -0.1 }, root: { y: 0, b: 0.2 }, rl: { p: 0 }, ll: { p: -0.3 } }
      : { ra: { p: -2.5, r: 1.0 }, la: { p: -0.4, r: -0.3 }, h: { p: -0.15, r: 0.1 }, root: { y: 0.25, b: 0 }, rl: { p: -0.3 }, ll: { p: 0 } })]),
  ],
  groove: [
    { name: "Groove", desc: "Sways the hips side to side, arms rolling, head nodding along", loop: true, back: 4, end: 36 },
    [[0, {}], ...seq(4, 8, [
      { root: { x: 0.22, r: -0.2, y: 0 }, ra: { p: -1.3, r: -0.5 }, la: { p: -0.3, r: -0.9 }, h: { r: 0.25, p: 0.15 }, rl: { r: 0.18 }, ll: { r: 0.05 } },
      { root: { x: -0.22, r: 0.2, y: 0 }, ra: { p: -0.3, r: 0.9 }, la: { p: -1.3, r: 0.5 }, h: { r: -0.25, p: 0.15 }, rl: { r: -0.05 }, ll: { r: -0.18 } },
    ], 5), ...seq(8, 8, [{ root: { y: 0.12 }, h: { p: -0.1 } }], 4)].sort((a, b) => a[0] - b[0]),
  ],
  kick_dance: [
    { name: "Kick dance", desc: "Hands on hips, kicking each leg high in turn", loop: true, back: 4, end: 36 },
    [[0, { ra: { r: 0.5, p: 0.2 }, la: { r: -0.5, p: 0.2 } }], ...seq(4, 4, [
      { rl: { p: -1.6 }, ll: { p: 0 }, root: { y: 0.2, p: 0.12 }, h: { p: -0.1 } },
      { rl: { p: 0 }, ll: { p: 0 }, root: { y: 0, p: 0 }, h: { p: 0.1 } },
      { rl: { p: 0 }, ll: { p: -1.6 }, root: { y: 0.2, p: 0.12 }, h: { p: -0.1 } },
      { rl: { p: 0 }, ll: { p: 0 }, root: { y: 0, p: 0 }, h: { p: 0.1 } },
    ], 9)],
  ],
  retro_dance: [
    { name: "Retro", desc: "Disco: points up to one side, then down across the body", loop: true, back: 6, end: 38 },
    [[0, { la: { r: 0.4, p: 0.2 } }], ...seq(6, 8, [
      { ra: { p: -1.2, r: 2.3 }, la: { r: 0.5, p: 0 }, root: { x: 0.1, r: -0.15, yaw: 0.15 }, h: { yaw: 0.3, p: -0.25 }, rl: { r: 0.25 } },
      { ra: { p: -0.5, r: -0.7 }, la: { r: 0.5, p: 0 }, root: { x: -0.05, r: 0.1, yaw: -0.1 }, h: { yaw: -0.2, p: 0.3 }, rl: { r: 0 } },
    ], 5)],
  ],
  shuffle_dance: [
    { name: "Shuffle", desc: "Feet shuffling in and out in quick steps, arms swinging low", loop: true, back: 4, end: 36 },
    [[0, {}], ...seq(4, 4, [
      { rl: { p: -0.7, r: 0.2 }, ll: { p: 0.2, r: 0 }, ra: { p: -0.6, r: 0.3 }, la: { p: 0.4, r: -0.3 }, root: { y: 0.2, yaw: 0.15 }, h: { p: 0.1 } },
      { rl: { p: 0, r: -0.2 }, ll: { p: 0, r: 0.2 }, ra: { p: 0, r: 0.15 }, la: { p: 0, r: -0.15 }, root: { y: 0, yaw: 0 }, h: { p: -0.05 } },
      { ll: { p: -0.7, r: -0.2 }, rl: { p: 0.2, r: 0 }, la: { p: -0.6, r: -0.3 }, ra: { p: 0.4, r: 0.3 }, root: { y: 0.2, yaw: -0.15 }, h: { p: 0.1 } },
      { rl: { p: 0, r: 0.25 }, ll: { p: 0, r: -0.25 }, ra: { p: 0, r: 0.15 }, la: { p: 0, r: -0.15 }, root: { y: 0, yaw: 0 }, h: { p: -0.05 } },
    ], 9, "EASEINOUTQUAD")],
  ],
  fight: [
    { name: "Fight", desc: "Boxing stance, bouncing and throwing jabs", loop: true, back: 6, end: 38 },
    [[0, { ra: { p: -1.3, r: -0.4, z: 0 }, la: { p: -1.5, r: 0.4, z: 0 }, rl: { p: 0.35 }, ll: { p: -0.35 }, root: { yaw: 0.3, b: 0.15 }, h: { p: 0.2 } }],
      ...seq(6, 4, [
        { ra: { p: -1.6, r: -0.15, z: -3 }, root: { y: 0.15 } },
        { ra: { p: -1.3, r: -0.4, z: 0 }, root: { y: 0 } },
        { la: { p: -1.6, r: 0.15, z: -3 }, root: { y: 0.15 } },
        { la: { p: -1.5, r: 0.4, z: 0 }, root: { y: 0 } },
      ], 9, "EASEINOUTQUAD")],
  ],
  tantrum: [
    { name: "Tantrum", desc: "Stomps, shakes its fists, drops to the knees and pounds the floor", loop: true, back: 32, end: 203 },
    [
      [0, {}],
      ...seq(4, 4, [
        { rl: { p: -0.8 }, ll: { p: 0 }, ra: { p: -2.6, r: 0.9 }, la: { p: -2.6, r: -0.9 }, root: { y: 0.2 }, h: { p: -0.4, yaw: 0.3 } },
        { rl: { p: 0 }, ll: { p: -0.8 }, ra: { p: -2.3, r: 1.2 }, la: { p: -2.3, r: -1.2 }, root: { y: 0 }, h: { p: -0.4, yaw: -0.3 } },
      ], 7),
      ...seq(32, 4, [
        { rl: { p: -0.9 }, ll: { p: 0 }, ra: { p: -0.2, r: 0.6 }, la: { p: -0.2, r: -0.6 }, root: { y: 0.25, b: 0.1 }, h: { p: -0.3, yaw: 0.35 } },
        { rl: { p: 0 }, ll: { p: 0 }, ra: { p: 0.1, r: 0.4 }, la: { p: 0.1, r: -0.4 }, root: { y: 0, b: 0.2 }, h: { p: -0.2, yaw: -0.35 } },
        { rl: { p: 0 }, ll: { p: -0.9 }, ra: { p: -0.2, r: 0.6 }, la: { p: -0.2, r: -0.6 }, root: { y: 0.25, b: 0.1 }, h: { p: -0.3, yaw: 0.35 } },
        { rl: { p: 0 }, ll: { p: 0 }, ra: { p: 0.1, r: 0.4 }, la: { p: 0.1, r: -0.4 }, root: { y: 0, b: 0.2 }, h: { p: -0.2, yaw: -0.35 } },
      ], 13),
      // down on the knees, pounding the floor with both fists
      [88, { rl: { p: 1.5 }, ll: { p: 1.5 }, root: { b: 0.6, y: 0 }, ra: { p: -1.5, r: 0 }, la: { p: -1.5, r: 0 }, h: { p: 0.3, yaw: 0 } }],
      ...seq(94, 5, [
        { ra: { p: -2.6 }, la: { p: -1.0 }, root: { b: 0.45 }, h: { p: -0.2 } },
        { ra: { p: -1.0 }, la: { p: -2.6 }, root: { b: 0.75 }, h: { p: 0.4 } },
      ], 14, "EASEINOUTQUAD"),
      [158, { ra: { r: 0 }, la: { r: 0 } }],
      [164, { rl: { p: 1.5 }, ll: { p: 1.5 }, root: { b: 0.3 }, ra: { p: -2.6, r: 0.9 }, la: { p: -2.6, r: -0.9 }, h: { p: -0.6 } }],
      [176, { rl: { p: 0 }, ll: { p: 0 }, root: { b: 0 }, ra: { p: -0.3, r: 0.4 }, la: { p: -0.3, r: -0.4 }, h: { p: -0.2, yaw: 0.4 } }],
      [190, { rl: { p: -0.8 }, ra: { p: -2.5, r: 1.0 }, la: { p: -2.5, r: -1.0 }, root: { y: 0.2 }, h: { yaw: -0.4 } }],
      [203, { rl: { p: -0.9 }, ll: { p: 0 }, ra: { p: -0.2, r: 0.6 }, la: { p: -0.2, r: -0.6 }, root: { y: 0.25, b: 0.1 }, h: { p: -0.3, yaw: 0.35 } }],
    ],
  ],
  animatronic: [
    { name: "Animatronic", desc: "Jerky robot moves: head and arms snap from pose to pose", loop: true, back: 4, end: 68, ease: "LINEAR" },
    [[0, {}], ...[
      { h: { yaw: 0.6 }, ra: { p: -1.5, r: 0 }, la: { p: 0, r: 0 } },
      { h: { yaw: 0.6, p: 0.3 }, ra: { p: -1.5, r: 1.2 }, la: { p: 0, r: 0 } },
      { h: { yaw: -0.6, p: 0 }, ra: { p: -1.5, r: 1.2 }, la: { p: -1.5, r: 0 } },
      { h: { yaw: -0.6, r: 0.4 }, ra: { p: 0, r: 0 }, la: { p: -1.5, r: -1.2 } },
      { h: { yaw: 0, r: 0 }, ra: { p: -3.0, r: 0 }, la: { p: 0, r: 0 }, root: { yaw: 0.5 } },
      { h: { p: -0.3 }, ra: { p: -3.0, r: 0 }, la: { p: -3.0, r: 0 }, root: { yaw: 0.5 } },
      { h: { p: 0 }, ra: { p: 0, r: 0.3 }, la: { p: 0, r: -0.3 }, root: { yaw: -0.5 } },
      { h: { yaw: 0.6 }, ra: { p: -1.5, r: 0 }, la: { p: 0, r: 0 }, root: { yaw: 0 } },
    ].map((p) => pose({ h: { yaw: 0, p: 0, r: 0 }, ra: { p: 0, r: 0 }, la: { p: 0, r: 0 }, root: { yaw: 0 } }, p)).flatMap((p, i) => [[4 + i * 8, p], [6 + i * 8, p]]).concat([[68, { h: { yaw: 0.6 }, ra: { p: -1.5, r: 0 }, la: { p: 0, r: 0 }, root: { yaw: 0 } }]])],
  ],
};
