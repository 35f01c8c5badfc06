// The authoring shorthand the emotes are written in, and its translation into emote records.
//
// An emote is a list of keys [tick, pose, easing?]. A pose names bones by short names and, under
// each, the channels it sets: p pitch, yaw, r roll, b bend, and x, y, z. Limb positions are
// written as offsets from the limb's rest place (the record stores absolute values); the root's
// position is its travel (x, z sideways and forwards, y upwards). A channel gets a keyframe only
// at the keys that mention it, so each channel eases on its own between the keys that set it.

export const BONES = { h: "head", ra: "rightArm", la: "leftArm", rl: "rightLeg", ll: "leftLeg", root: "root" };
export const CHANNELS = { p: "pitch", yaw: "yaw", r: "roll", b: "bend", x: "x", y: "y", z: "z" };
export const EASINGS = ["LINEAR", "EASEINSINE", "EASEINOUTQUAD", "EASEINOUTSINE", "EASEINOUTCUBIC", "EASEINOUTBACK"];
const REST = {
  head: [0, 0, 0], root: [0, 0, 0], rightArm: [-5, 2, 0], leftArm: [5, 2, 0],
  rightLeg: [-1.9, 12, 0.1], leftLeg: [1.9, 12, 0.1],
};
const SWAP = { ra: "la", la: "ra", rl: "ll", ll: "rl", h: "h", root: "root" };

/** Merges poses, later ones winning per channel. */
export function pose(...parts) {
  const out = {};
  for (const p of parts) for (const [b, ch] of Object.entries(p ?? {})) out[b] = { ...(out[b] ?? {}), ...ch };
  return out;
}

/** The pose seen in a mirror: left and right swap, sideways turns and travel change sign. */
export function mir(p) {
  const out = {};
  for (const [b, ch] of Object.entries(p)) {
    const m = {};
    for (const [c, v] of Object.entries(ch)) m[c] = c === "yaw" || c === "r" || c === "x" ? -v : v;
    out[SWAP[b]] = m;
  }
  return out;
}

/** Keys at t0, t0 + dt, ... cycling through `poses`, `n` of them (default: one per pose). */
export function seq(t0, dt, poses, n = poses.length, easing) {
  return Array.from({ length: n }, (_, i) => [t0 + i * dt, poses[i % poses.length], easing]);
}

/** Builds the record of one emote from its head and keys. */
export function build(id, head, keys) {
  const easing = head.ease ?? "EASEINOUTSINE";
  const tracks = {};
  for (const [tick, p, e] of keys) {
    if (!Number.isInteger(tick)) throw new Error(`${id}: tick ${tick} is not whole`);
    for (const [b, chans] of Object.entries(p)) {
      const bone = BONES[b];
      if (!bone) throw new Error(`${id}: no bone ${b}`);
      for (const [c, value] of Object.entries(chans)) {
        const channel = CHANNELS[c];
        if (!channel) throw new Error(`${id}: no channel ${c}`);
        const axis = "xyz".indexOf(c);
        const v = axis >= 0 ? REST[bone][axis] + value : value;
        const list = (tracks[`${bone}.${channel}`] ??= []);
        const kf = [tick, Math.round(v * 1000) / 1000, e ?? easing];
        if (!EASINGS.includes(kf[2])) throw new Error(`${id}: easing ${kf[2]}`);
        const last = list[list.length - 1];
        if (last && last[0] === tick) list[list.length - 1] = kf;
        else if (last && last[0] > tick) throw new Error(`${id}: ${bone}.${channel} goes back to tick ${tick}`);
        else list.push(kf);
      }
    }
  }
  const sorted = Object.fromEntries(Object.keys(tracks).sort().map((k) => [k, tracks[k]]));
  const end = head.end;
  return {
    name: head.name,
    desc: head.desc,
    loop: head.loop ?? false,
    begin: head.begin ?? 0,
    end,
    back: head.back ?? 0,
    stop: head.stop ?? end + 1,
    tracks: sorted,
  };
}
