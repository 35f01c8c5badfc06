// Poses held with a flourish, workouts, falls, and the one-shot moves the pet's entries and exits
// are built on.
import { mir, pose, seq } from "./lib.mjs";

const SIT = { rl: { p: -1.5 }, ll: { p: -1.5 } };
const breathe = (t0, half, n, a, b) => seq(t0, half, [a, b], n);

export const MOVES = {
  hero_pose_1: [
    { name: "Hero pose: fists on hips", desc: "Chest out, fists on the hips, chin up", loop: true, back: 14, end: 54 },
    [[0, {}], [14, { ra: { p: -0.1, r: 0.75 }, la: { p: -0.1, r: -0.75 }, rl: { r: 0.18 }, ll: { r: -0.18 }, root: { p: 0.1 }, h: { p: -0.25, yaw: 0.15 } }],
      ...breathe(34, 10, 2, { root: { p: 0.14 }, h: { yaw: -0.15 } }, { root: { p: 0.1 }, h: { yaw: 0.15 } })],
  ],
  hero_pose_2: [
    { name: "Hero pose: to the sky", desc: "One fist thrust up to the sky, the other at the side", loop: true, back: 14, end: 54 },
    [[0, {}], [14, { ra: { p: -2.4, r: 1.5 }, la: { p: 0.1, r: -0.2 }, rl: { r: 0.1 }, ll: { p: 0.3 }, root: { y: 0.1, p: 0.05 }, h: { p: -0.45 } }],
      ...breathe(34, 10, 2, { root: { y: 0.2 }, ra: { p: -2.25 } }, { root: { y: 0.1 }, ra: { p: -2.4 } })],
  ],
  hero_pose_3: [
    { name: "Hero pose: landing", desc: "Drops into a superhero landing, fist to the floor, then rises and stands proud", loop: true, back: 60, end: 195 },
    [[0, {}], [6, { root: { y: 0.8 }, ra: { r: 1.5 }, la: { r: -1.5 } }], [14, { root: { y: 0, b: 0.7 }, rl: { p: -1.4 }, ll: { p: 1.2 }, ra: { p: -0.7, r: 0 }, la: { p: 0.4, r: -0.9 }, h: { p: -0.4 } }, "EASEINOUTQUAD"],
      [40, { root: { b: 0.6 }, h: { p: -0.5 } }],
      [60, { root: { b: 0, y: 0 }, rl: { p: 0, r: 0.15 }, ll: { p: 0, r: -0.15 }, ra: { p: -0.2, r: 0.4 }, la: { p: -0.2, r: -0.4 }, h: { p: -0.2 } }],
      [100, { h: { yaw: 0.3 } }], [130, { h: { yaw: -0.3 }, la: { p: -0.2, r: -0.4 } }], [150, { la: { p: -2.8, r: -0.7 } }], [170, { la: { p: -2.9 } }],
      [185, { la: { p: -0.2, r: -0.4 }, h: { yaw: 0 } }], [195, { root: { b: 0, y: 0 }, rl: { p: 0, r: 0.15 }, ll: { p: 0, r: -0.15 }, ra: { p: -0.2, r: 0.4 }, la: { p: -0.2, r: -0.4 }, h: { p: -0.2 } }]],
  ],
  hero_pose_4: [
    { name: "Hero pose: arms crossed", desc: "Stands wide with the arms folded, nodding slowly", loop: true, back: 14, end: 54 },
    [[0, {}], [14, { ra: { p: -1.35, r: -0.8 }, la: { p: -1.2, r: 0.8 }, rl: { r: 0.2 }, ll: { r: -0.2 }, h: { p: -0.1 } }],
      ...breathe(34, 10, 2, { h: { p: 0.2 } }, { h: { p: -0.1 } })],
  ],
  hero_pose_5: [
    { name: "Hero pose: pointing", desc: "Points far ahead, one leg forward, hair in the wind", loop: true, back: 14, end: 54 },
    [[0, {}], [14, { ra: { p: -1.5, r: 1.1 }, la: { p: 0.3, r: -0.3 }, rl: { p: -0.45 }, ll: { p: 0.25 }, root: { yaw: 0.5 }, h: { yaw: 0.35, p: -0.15 } }],
      ...breathe(34, 10, 2, { ra: { p: -1.65 }, h: { p: -0.25 } }, { ra: { p: -1.5 }, h: { p: -0.15 } })],
  ],
  bodybuild: [
    { name: "Bodybuilder", desc: "Flexes through poses: double biceps, a side chest, arms overhead", loop: true, back: 10, end: 66 },
    [[0, {}], [10, { ra: { p: -0.4, r: 1.9 }, la: { p: -0.4, r: -1.9 }, root: { b: 0 }, rl: { r: 0.2 }, ll: { r: -0.2 }, h: { p: -0.1, yaw: 0 } }],
      [20, { ra: { r: 2.1 }, la: { r: -2.1 }, root: { b: 0.15 } }], [28, { ra: { p: -0.9, r: -0.5 }, la: { p: -0.6, r: 0.6 }, root: { b: 0.3, yaw: 0.4 }, h: { yaw: -0.4 } }],
      [38, { ra: { p: -0.9, r: -0.4 }, root: { b: 0.35 } }], [46, { ra: { p: -2.7, r: 0.9 }, la: { p: -2.7, r: -0.9 }, root: { b: 0, yaw: 0 }, h: { yaw: 0, p: -0.3 } }],
      [56, { root: { b: -0.1 } }], [66, { ra: { p: -0.4, r: 1.9 }, la: { p: -0.4, r: -1.9 }, root: { b: 0 }, h: { p: -0.1 } }]],
  ],
  crunches: [
    { name: "Crunches", desc: "Lies back, hands behind the head, and curls up again and again", loop: true, back: 14, end: 46 },
    [[0, {}], [14, { root: { p: 1.57, b: 0 }, rl: { p: -0.7 }, ll: { p: -0.7 }, ra: { p: -2.6, r: -0.6 }, la: { p: -2.6, r: 0.6 }, h: { p: 0 } }],
      ...seq(22, 8, [{ root: { b: 1.1 }, h: { p: 0.3 } }, { root: { b: 0 }, h: { p: 0 } }], 4)],
  ],
  burpee: [
    { name: "Burpee", desc: "Squat, kick back to a plank, squat, jump with the arms up", loop: true, back: 4, end: 44 },
    [[0, {}], [4, { root: { p: 0, b: 0, y: 0 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: 0, r: 0 }, la: { p: 0, r: 0 }, h: { p: 0 } }],
      [10, { root: { b: 1.3 }, rl: { p: -1.3 }, ll: { p: -1.3 }, ra: { p: -0.2 }, la: { p: -0.2 } }],
      [16, { root: { p: -1.45, b: 0 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: -1.5 }, la: { p: -1.5 }, h: { p: -0.6 } }],
      [22, { root: { p: -1.45 } }],
      [28, { root: { p: 0, b: 1.3, y: 0 }, rl: { p: -1.3 }, ll: { p: -1.3 }, ra: { p: -0.2, r: 0 }, la: { p: -0.2, r: 0 }, h: { p: 0 } }],
      [34, { root: { b: 0, y: 1.0 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: -2.8, r: 0.8 }, la: { p: -2.8, r: -0.8 }, h: { p: -0.3 } }, "EASEINOUTQUAD"],
      [40, { root: { y: 0 }, ra: { p: -0.3, r: 0 }, la: { p: -0.3, r: 0 }, h: { p: 0 } }, "EASEINSINE"],
      [44, { root: { p: 0, b: 0, y: 0 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: 0, r: 0 }, la: { p: 0, r: 0 }, h: { p: 0 } }]],
  ],
  freeze: [
    { name: "Freeze", desc: "Hugs itself and shivers with cold", loop: true, back: 8, end: 24, ease: "LINEAR" },
    [[0, {}, "EASEINOUTSINE"], [8, { ra: { p: -1.2, r: -0.9 }, la: { p: -1.2, r: 0.9 }, root: { b: 0.2, r: 0 }, h: { p: 0.25, r: 0 }, rl: { r: -0.05 }, ll: { r: 0.05 } }, "EASEINOUTSINE"],
      ...seq(10, 2, [{ root: { r: 0.05 }, h: { r: -0.06 } }, { root: { r: -0.05 }, h: { r: 0.06 } }], 8)],
  ],
  backflip: [
    { name: "Backflip", desc: "Crouches, springs up and turns a full backward somersault", end: 16, stop: 18 },
    [[0, { root: { p: 0, b: 0, y: 0 }, ra: { p: 0 }, la: { p: 0 }, rl: { p: 0 }, ll: { p: 0 } }],
      [3, { root: { b: 0.6, y: 0 }, ra: { p: 0.8 }, la: { p: 0.8 }, rl: { p: -0.5 }, ll: { p: -0.5 } }],
      [5, { root: { p: 0.4, b: 0, y: 0.9 }, ra: { p: -3.0 }, la: { p: -3.0 }, rl: { p: 0 }, ll: { p: 0 } }, "EASEINOUTQUAD"],
      [8, { root: { p: 2.2, y: 1.6 }, rl: { p: -1.4 }, ll: { p: -1.4 }, ra: { p: -1.2 }, la: { p: -1.2 } }, "LINEAR"],
      [11, { root: { p: 4.4, y: 1.4 } }, "LINEAR"],
      [14, { root: { p: 6.28, y: 0.3 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: -1.6 }, la: { p: -1.6 } }, "LINEAR"],
      [16, { root: { y: 0, b: 0.3 }, ra: { p: -0.4 }, la: { p: -0.4 } }, "EASEINOUTQUAD"]],
  ],
  sneeze: [
    { name: "Sneeze", desc: "Winds up - a-a-a... - and jerks forward in a big sneeze", end: 44 },
    [[0, {}], [6, { ra: { p: -2.2, r: -0.5 }, la: { p: 0 }, h: { p: 0 }, root: { b: 0 } }],
      [14, { h: { p: -0.35 }, root: { b: -0.2 } }], [18, { h: { p: -0.2 } }], [26, { h: { p: -0.5 }, root: { b: -0.35, y: 0 }, ra: { p: -2.4 }, la: { p: 0.4, r: 0 } }, "EASEINSINE"],
      [28, { h: { p: 0.6 }, root: { b: 0.6, y: 0.35 }, ra: { p: -1.6 }, la: { p: -0.6, r: -0.7 } }, "LINEAR"],
      [31, { h: { p: 0.45 }, root: { b: 0.45, y: 0 } }], [40, { h: { p: 0.05 }, root: { b: 0.05 }, ra: { p: -0.2, r: 0 }, la: { p: 0, r: 0 } }], [44, { h: { p: 0 }, root: { b: 0 }, ra: { p: 0 } }]],
  ],
  scare: [
    { name: "Scare", desc: "Leaps forward, claws up, leaning in: boo!", end: 24 },
    [[0, {}], [4, { ra: { p: -1.0, r: 0.3 }, la: { p: -1.0, r: -0.3 }, root: { b: -0.2 }, h: { p: -0.2 } }],
      [8, { ra: { p: -1.6, r: 1.8 }, la: { p: -1.6, r: -1.8 }, root: { b: 0.45, y: 0.4 }, rl: { p: -0.5 }, ll: { p: 0.3 }, h: { p: -0.35 } }, "EASEINOUTBACK"],
      [18, { root: { y: 0 }, rl: { p: -0.3 }, ll: { p: 0.2 } }], [24, { ra: { p: -1.4 }, la: { p: -1.4 }, root: { b: 0.4 } }]],
  ],
  blink_dash: [
    { name: "Blink dash", desc: "Crouches, blinks off to one side in a flash and dashes back", end: 48 },
    [[0, {}], [6, { root: { b: 0.5, x: 0 }, ra: { p: 1.2 }, la: { p: 1.2 }, rl: { p: -0.5 }, ll: { p: 0.3 } }],
      [9, { root: { x: 1.6, b: 0.6 } }, "EASEINOUTQUAD"], [20, { root: { x: 1.6, b: 0.4 }, h: { yaw: 0.5 } }],
      [24, { root: { x: 1.6, yaw: 0 }, h: { yaw: 0 } }], [27, { root: { x: 0, b: 0.6 } }, "EASEINOUTQUAD"],
      [36, { root: { b: 0.4 }, ra: { p: 1.2 }, la: { p: 1.2 } }], [48, { root: { b: 0 }, ra: { p: 0 }, la: { p: 0 }, rl: { p: 0 }, ll: { p: 0 } }]],
  ],
  poop: [
    { name: "Squat", desc: "Squats down low, strains, shivers, and stands up relieved", end: 70 },
    [[0, {}], [12, { rl: { p: -1.3, r: 0.25 }, ll: { p: -1.3, r: -0.25 }, root: { b: 0.55 }, ra: { p: -1.2, r: -0.2 }, la: { p: -1.2, r: 0.2 }, h: { p: -0.2 } }],
      ...seq(24, 2, [{ root: { r: 0.04 }, h: { p: -0.3 } }, { root: { r: -0.04 }, h: { p: -0.25 } }], 10),
      [48, { root: { r: 0, b: 0.55 }, h: { p: 0.1 }, rl: { p: -1.3 }, ll: { p: -1.3 }, ra: { p: -1.2 }, la: { p: -1.2 } }], [58, { rl: { p: 0, r: 0 }, ll: { p: 0, r: 0 }, root: { b: 0 }, ra: { p: 0, r: 0 }, la: { p: 0, r: 0 }, h: { p: -0.2 } }], [70, { h: { p: 0 } }]],
  ],
  goat: [
    // The root stays put until tick 30: the entry slides the figure itself from there on.
    { name: "Goat", desc: "Runs in, slides on its back, springs up and stands with hand horns, bleating", end: 128, stop: 130 },
    [[0, { rl: { p: -0.9 }, ll: { p: 0.7 }, ra: { p: 0.8 }, la: { p: -0.9 } }], [8, mir({ rl: { p: -0.9 }, ll: { p: 0.7 }, ra: { p: 0.8 }, la: { p: -0.9 } })],
      [16, { rl: { p: -0.9 }, ll: { p: 0.7 }, ra: { p: 0.8 }, la: { p: -0.9 } }], [24, { rl: { p: -0.3 }, ll: { p: -0.3 }, ra: { p: -0.2 }, la: { p: -0.2 }, h: { p: 0 } }],
      [30, { root: { p: 0, yaw: 0, y: 0, b: 0 }, rl: { p: -1.2 }, ll: { p: -0.9 }, ra: { p: -1.0, r: 0.6 }, la: { p: -1.0, r: -0.6 } }],
      [36, { root: { p: 1.15, yaw: 0.6, b: 0.3 }, h: { p: 0.3 } }, "EASEINOUTQUAD"], [62, { root: { p: 1.1, yaw: 0.7 } }],
      [66, { root: { p: 1.1, yaw: 0.7, b: 0.3, y: 0 }, rl: { p: -1.2 }, ll: { p: -0.9 } }], [74, { root: { p: 0, yaw: 0, b: 0, y: 0.6 }, rl: { p: 0 }, ll: { p: 0 }, ra: { p: -2.6, r: 0.4 }, la: { p: -2.6, r: -0.4 }, h: { p: -0.2 } }, "EASEINOUTQUAD"],
      [86, { root: { y: 0 } }, "EASEINSINE"],
      [94, { ra: { p: -2.7, r: -0.6 }, la: { p: -2.7, r: 0.6 }, h: { p: 0.3 }, root: { b: 0.3 } }],
      ...seq(100, 3, [{ h: { yaw: 0.3 } }, { h: { yaw: -0.3 } }], 6, "LINEAR"), [118, { h: { yaw: 0 } }],
      [128, { ra: { p: -0.2, r: 0 }, la: { p: -0.2, r: 0 }, h: { p: 0 }, root: { b: 0 } }]],
  ],
  rise: [
    // The root moves from tick 1: the entry starts the clock half a tick past that.
    { name: "Rise", desc: "Claws its way up out of the ground, shakes off the dirt", end: 62 },
    [[1, { root: { y: -2.0, b: 0.3 }, ra: { p: -2.6, r: 1.0 }, la: { p: -2.6, r: -1.0 }, h: { p: -0.5 } }],
      ...seq(6, 6, [
        { ra: { p: -2.2 }, la: { p: -3.0 }, root: { y: -1.7 } },
        { ra: { p: -3.0 }, la: { p: -2.2 }, root: { y: -1.3 } },
        { ra: { p: -2.2 }, la: { p: -3.0 }, root: { y: -0.9 } },
        { ra: { p: -3.0 }, la: { p: -2.2 }, root: { y: -0.5 } },
        { ra: { p: -1.4, r: 0.5 }, la: { p: -1.4, r: -0.5 }, root: { y: -0.15, b: 0.5 }, h: { p: 0.3 } },
      ], 5, "EASEINOUTQUAD"),
      [36, { root: { y: 0, b: 0.2 }, ra: { p: 0, r: 0.4 }, la: { p: 0, r: -0.4 }, h: { p: 0 } }],
      ...seq(42, 3, [{ root: { r: 0.12 }, h: { r: -0.25 } }, { root: { r: -0.12 }, h: { r: 0.25 } }], 5, "LINEAR"),
      [56, { root: { r: 0, b: 0 }, h: { r: 0 } }], [62, { ra: { p: 0, r: 0 }, la: { p: 0, r: 0 } }]],
  ],
  dig: [
    // Loop with a two-tick tail: played once and held underground.
    { name: "Dig", desc: "Digs down into the ground, scooping dirt with both hands, and sinks out of sight", loop: true, back: 65, end: 66 },
    [[0, {}], [6, { root: { b: 0.8, y: 0 }, ra: { p: -1.6 }, la: { p: -1.0 }, h: { p: 0.4 } }],
      ...seq(10, 5, [
        { ra: { p: -0.6 }, la: { p: -1.9 } },
        { ra: { p: -1.9 }, la: { p: -0.6 } },
      ], 10, "EASEINOUTQUAD"),
      [18, { root: { y: -0.2 } }], [40, { root: { y: -1.0 } }], [64, { root: { y: -2.3 } }], [66, { root: { y: -2.4 }, ra: { p: -3.0 }, la: { p: -3.0 } }]],
  ],
  leap: [
    // The fall shows ticks 5 to 20, held at 20.
    { name: "Leap", desc: "Leaps, then falls flat out with arms forward like a diver", loop: true, back: 19, end: 20 },
    [[0, {}], [3, { root: { b: 0.5 }, ra: { p: 0.9 }, la: { p: 0.9 } }],
      [5, { root: { b: 0, p: -0.4 }, ra: { p: -2.9, r: 0.2 }, la: { p: -2.9, r: -0.2 }, rl: { p: 0.3 }, ll: { p: 0.1 }, h: { p: -0.4 } }],
      [12, { root: { p: -0.9 }, rl: { p: 0.5 }, ll: { p: 0.2 }, ra: { p: -2.8, r: 0.5 }, la: { p: -2.8, r: -0.5 } }],
      [20, { root: { p: -1.2 }, rl: { p: 0.7, r: 0.2 }, ll: { p: 0.5, r: -0.2 }, ra: { p: -2.5, r: 0.9 }, la: { p: -2.5, r: -0.9 }, h: { p: -0.6 } }]],
  ],
  knee_slide: [
    // The slide is ticks 3..18.
    { name: "Knee slide", desc: "Drops to its knees and slides, leaning back, arms flung wide", end: 24 },
    [[0, { rl: { p: -0.7 }, ll: { p: 0.6 }, ra: { p: 0.6 }, la: { p: -0.7 } }],
      [3, { rl: { p: 1.5 }, ll: { p: 1.5 }, root: { p: 0.4 }, ra: { r: 1.6, p: -0.3 }, la: { r: -1.6, p: -0.3 }, h: { p: -0.5 } }, "EASEINOUTQUAD"],
      [12, { root: { p: 0.55 }, ra: { r: 2.2 }, la: { r: -2.2 }, h: { p: -0.6 } }], [18, { root: { p: 0.45 }, ra: { r: 2.5 }, la: { r: -2.5 } }],
      [24, { root: { p: 0.2 }, h: { p: -0.3 } }]],
  ],
  tackle: [
    // The dive is ticks 8..26.
    { name: "Tackle", desc: "Charges low and dives forward flat, arms out in front, then slides on its front", end: 32 },
    [[0, { rl: { p: -0.8 }, ll: { p: 0.7 }, ra: { p: 0.8 }, la: { p: -0.9 }, root: { b: 0.4 } }],
      [4, mir({ rl: { p: -0.8 }, ll: { p: 0.7 }, ra: { p: 0.8 }, la: { p: -0.9 } })],
      [8, { root: { p: -0.6, b: 0.3, y: 0.3 }, rl: { p: 0.3 }, ll: { p: 0.3 }, ra: { p: -2.4 }, la: { p: -2.4 }, h: { p: -0.5 } }],
      [14, { root: { p: -1.5, b: 0, y: 0.2 }, ra: { p: -2.9, r: 0.3 }, la: { p: -2.9, r: -0.3 }, h: { p: -0.8 } }],
      [20, { root: { y: 0 } }], [26, { root: { p: -1.5 }, ra: { p: -2.7, r: 0.6 }, la: { p: -2.7, r: -0.6 }, rl: { p: 0.5 }, ll: { p: 0.2 } }],
      [32, { h: { p: -0.6 } }]],
  ],
  ragdoll: [
    // Keys from tick 1 to 124; a small twitching tail 120..124.
    { name: "Ragdoll", desc: "Slumps in a heap on its back, limbs flopping, twitching now and then", loop: true, begin: 121, back: 120, end: 124 },
    [[1, { root: { p: 0.3 }, ra: { r: 0.5 }, la: { r: -0.5 } }],
      [10, { root: { p: 1.57, r: 0.15 }, ra: { p: -1.2, r: 1.4 }, la: { p: 0.3, r: -1.0 }, rl: { p: -0.4, r: 0.3 }, ll: { p: 0.1, r: -0.5 }, h: { p: -0.3, yaw: 0.6 } }, "EASEINOUTQUAD"],
      [16, { ra: { r: 1.2 }, la: { r: -0.8 }, rl: { p: -0.2 } }], [22, { ra: { r: 1.4 }, la: { r: -1.0 }, rl: { p: -0.4 } }],
      [40, { h: { yaw: 0.4 } }], [60, { ll: { r: -0.3 }, h: { yaw: 0.7 } }], [62, { ll: { r: -0.5 } }, "LINEAR"],
      [90, { la: { r: -0.7 } }], [92, { la: { r: -1.0 } }, "LINEAR"],
      [110, { root: { r: 0.15 }, h: { yaw: 0.6 } }],
      [120, { ra: { r: 1.4 }, rl: { r: 0.3 }, root: { r: 0.15 } }], [122, { ra: { r: 1.3 }, rl: { r: 0.4 }, root: { r: 0.12 } }, "LINEAR"],
      [124, { ra: { r: 1.4 }, rl: { r: 0.3 }, root: { r: 0.15 }, h: { yaw: 0.6 } }, "LINEAR"]],
  ],
  fall1: [
    { name: "Fall back", desc: "Totters, arms wheeling, and topples flat on its back", end: 36 },
    [[0, {}], ...seq(2, 4, [{ ra: { r: 1.5, p: -1 }, la: { r: -1.8, p: 0.4 }, root: { p: 0.1 } }, { ra: { r: 1.8, p: 0.4 }, la: { r: -1.5, p: -1 }, root: { p: 0.2 } }], 4),
      [26, { root: { p: 1.57 }, ra: { r: 1.6, p: -0.5 }, la: { r: -1.6, p: -0.5 }, rl: { p: -0.6 }, ll: { p: -0.3 }, h: { p: -0.2 } }, "EASEINSINE"],
      [30, { rl: { p: -0.3 }, ll: { p: -0.1 }, h: { p: 0.1 } }], [36, { rl: { p: -0.1 }, ll: { p: 0 }, ra: { r: 1.4 }, la: { r: -1.4 }, h: { p: 0, yaw: 0.4 } }]],
  ],
  fall2: [
    { name: "Fall sideways", desc: "Spins half around, dizzy, and keels over onto its side", end: 40 },
    [[0, {}], [12, { root: { yaw: 1.2, r: 0.2 }, h: { r: -0.4 }, ra: { r: 0.8 }, la: { r: -0.4 } }],
      [20, { root: { yaw: 1.6, r: 0.5 }, h: { r: 0.3 } }], [30, { root: { r: 1.5 }, ra: { r: 2.0 }, la: { r: -0.1 }, rl: { r: 0.3 }, ll: { p: -0.4 }, h: { r: 0.4 } }, "EASEINSINE"],
      [34, { ll: { p: -0.2 } }], [40, { ra: { r: 1.7 }, h: { r: 0.2 } }]],
  ],
  awkward_fall: [
    { name: "Awkward fall", desc: "Trips, flails with every limb and flops onto its face", end: 38 },
    [[0, {}], [6, { root: { b: 0.3, p: -0.1 }, rl: { p: 0.5 }, ll: { p: -0.6 }, ra: { p: -2.2, r: 0.8 }, la: { p: -0.3, r: -1.6 } }],
      [12, { root: { p: -0.4, b: 0.4 }, ra: { p: -0.6, r: 1.6 }, la: { p: -2.5, r: -0.6 }, rl: { p: -0.3 }, ll: { p: 0.6 }, h: { p: -0.4, yaw: 0.3 } }],
      [18, { root: { p: -0.7 }, ra: { p: -2.6, r: 0.5 }, la: { p: -0.4, r: -1.7 }, h: { yaw: -0.3 } }],
      [26, { root: { p: -1.55, b: 0 }, ra: { p: -2.9, r: 0.5 }, la: { p: -2.9, r: -0.4 }, rl: { p: 0.3 }, ll: { p: 0.5 }, h: { p: -0.6, yaw: 0.5 } }, "EASEINSINE"],
      [30, { rl: { p: 0.6 }, ll: { p: 0.8 } }], [38, { rl: { p: 0.1 }, ll: { p: 0.2 } }]],
  ],
  soldier_fall: [
    // Loop with a short tail: played once, held stiff.
    { name: "Timber", desc: "Stands to attention, salutes and falls face down stiff as a plank", loop: true, back: 43, end: 44 },
    [[0, {}], [8, { ra: { p: -2.3, r: -0.9 }, la: { p: 0, r: 0 }, h: { p: -0.15 }, root: { p: 0 } }],
      [20, { ra: { p: -2.3, r: -0.9 } }], [26, { ra: { p: 0, r: 0 }, root: { p: -0.1 } }],
      [40, { root: { p: -1.57 }, h: { p: -0.1 } }, "EASEINSINE"], [42, { root: { p: -1.5 } }], [44, { root: { p: -1.57 } }]],
  ],
  suicide: [
    // A dramatic stage faint; loop with a short tail, played once.
    { name: "Faint", desc: "Clutches its chest, staggers and collapses dramatically", loop: true, back: 47, end: 48 },
    [[0, {}], [8, { ra: { p: -1.4, r: -0.8 }, la: { p: -2.6, r: 0.8 }, h: { p: -0.5 }, root: { p: 0.15 } }],
      [16, { root: { p: 0.1, r: 0.15 }, rl: { r: 0.3 } }], [22, { root: { r: -0.15 }, rl: { r: 0 }, ll: { r: -0.3 } }],
      [30, { root: { b: 0.5, r: 0, p: 0.1 }, ll: { r: 0 }, h: { p: 0.4, yaw: 0 }, ra: { p: -1.4, r: -0.8 }, la: { p: -2.6, r: 0.8 } }], [42, { root: { p: 1.57, b: 0 }, ra: { p: -0.2, r: 1.2 }, la: { p: -2.8, r: -0.3 }, h: { p: -0.1, yaw: 0.7 } }, "EASEINSINE"],
      [46, { la: { p: -2.5 } }], [48, { la: { p: -2.6 } }]],
  ],
  knee_writhe: [
    { name: "Knee writhe", desc: "Lies on its back clutching a knee and rocking in pain", loop: true, back: 10, end: 34 },
    [[0, {}], [10, { root: { p: 1.5, r: 0 }, rl: { p: -1.4 }, ll: { p: -0.1 }, ra: { p: -1.4, r: -0.3 }, la: { p: -1.4, r: 0.4 }, h: { p: 0.2, r: 0 } }],
      [16, { root: { r: 0.35 }, h: { r: 0.2 }, rl: { p: -1.6 } }], [22, { root: { r: -0.3 }, h: { r: -0.2 }, rl: { p: -1.3 } }], [28, { root: { r: 0.35 }, h: { r: 0.2 } }], [34, { root: { r: 0 }, h: { r: 0 }, rl: { p: -1.4 } }]],
  ],
};
