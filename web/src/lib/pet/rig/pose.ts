// The rig: the chibi proportions of the player model, set from the pose fields every frame, and
// the pose's smoothing, the body's facing and the head's look that lead up to it.
import { Group, type Material, type MeshStandardMaterial, type Mesh, type Object3D } from "three";
import type { PlayerObject } from "skinview3d";
import { clamp } from "../actions/curves";
import { REST_POSE, type PetModel, type PetPose } from "../types";

export type PartName = "head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";
export const PART_NAMES: readonly PartName[] = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"];

/** The posed model with what the rig keeps between frames. */
export interface Rig extends PetModel {
  player: PlayerObject;
  /** The head's inner and outer layer materials: copies of the model's, the pet's own. */
  headMats: [MeshStandardMaterial, MeshStandardMaterial];
  /** The breathing phase. */
  phase: number;
  /** The head's look offsets (pitch, yaw) in radians. */
  look: { x: number; y: number };
}

/**
 * Wraps the player model for the pet: wrapper -> spin group -> emote root group -> player. The
 * head gets materials of its own so that tinting it leaves the body and every other figure alone.
 */
export function buildRig(player: PlayerObject, wrapper: Object3D, u = 1.9): Rig {
  const spin = new Group();
  spin.name = "spin";
  const emoteRoot = new Group();
  emoteRoot.name = "emoteRoot";
  player.parent?.remove(player);
  emoteRoot.add(player);
  spin.add(emoteRoot);
  wrapper.add(spin);
  wrapper.rotation.order = "ZXY";
  const skin = player.skin;
  const inner = skin.head.innerLayer as Mesh;
  const outer = skin.head.outerLayer as Mesh;
  const own = (m: Mesh) => {
    const copy = (m.material as Material).clone() as MeshStandardMaterial;
    m.material = copy;
    return copy;
  };
  const parts = { head: skin.head, body: skin.body, rightArm: skin.rightArm, leftArm: skin.leftArm, rightLeg: skin.rightLeg, leftLeg: skin.leftLeg };
  return {
    parts,
    inner: Object.fromEntries(PART_NAMES.map((n) => [n, parts[n].innerLayer])) as PetModel["inner"],
    spin,
    emoteRoot,
    wrapper,
    u,
    player,
    headMats: [own(inner), own(outer)],
    phase: 0,
    look: { x: 0, y: 0 },
  };
}

/** Sets every part of the model from pose `P` with the body turned to `Y`. */
export function pet_rig(rig: Rig, P: PetPose, Y: number, spinAt = 12): void {
  const { head, body, rightArm, leftArm, rightLeg, leftLeg } = rig.parts;
  const B = Math.max(0.0001, P.body);
  const b = ((1 + Math.sin(rig.phase)) / 2) * P.breathe;
  const L = 0.21 * b;

  const m = 1 - Math.min(1, P.lie + P.lieF);
  head.scale.set(1.55, 1.55 * P.hsy, 1.55);
  head.position.set(0, L - 0.05, 0);
  head.rotation.set(P.hx + rig.look.x * m, P.hy + rig.look.y * m, P.hz);

  const h = 6 + L + 0.15;
  body.scale.set(0.85 * (1 + 0.015 * b) * B, (h / 12) * B, (1 + 0.05 * b) * B);
  body.position.set(0, -6.15 + h / 2, 0);
  body.rotation.set(0, 0, 0);

  rightArm.scale.set(B, 0.5 * B, B);
  leftArm.scale.set(B, 0.5 * B, B);
  rightArm.position.set(-4.4, -1 + L + P.armY, P.armZ);
  leftArm.position.set(4.4, -1 + L + P.armY, P.armZ);
  rightArm.rotation.set(P.ra, 0, P.raz - 0.02 * b);
  leftArm.rotation.set(P.la, 0, P.laz + 0.02 * b);

  rightLeg.scale.set(0.85 * B, 0.5 * B, B);
  leftLeg.scale.set(0.85 * B, 0.5 * B, B);
  rightLeg.position.set(-1.7, -6, -0.1);
  leftLeg.position.set(1.7, -6, -0.1);
  rightLeg.rotation.set(P.rl - (P.sit * Math.PI) / 2, 0, P.rlz);
  leftLeg.rotation.set(P.ll - (P.sit * Math.PI) / 2, 0, P.llz);

  rig.spin.position.set(0, spinAt, 0);
  rig.spin.rotation.set(0, P.spinY, P.spin);
  rig.emoteRoot.position.set(0, 5.6 - spinAt, 0);
  rig.emoteRoot.quaternion.identity();
  rig.player.position.set(0, -1.6, 0);

  const g = Math.min(1, P.lie + P.lieF);
  const turn = Y + P.yaw;
  rig.wrapper.rotation.set(P.rx, turn + (Math.PI - turn) * P.lie - turn * P.lieF, P.rz + (g * Math.PI) / 2, "ZXY");
  rig.wrapper.position.set(P.ux + 12.2 * g, P.uy - 4.5 * P.sit + 6.4 * g, 0);
  rig.wrapper.scale.set(P.sx * P.size, P.sy * P.size, P.size);

  const tint = [1 - 0.16 * P.green, 1 - 0.14 * P.pink - 0.45 * P.red, 1 - 0.3 * P.green - 0.1 * P.pink - 0.5 * P.red] as const;
  for (const mat of rig.headMats) mat.color.setRGB(tint[0], tint[1], tint[2]);
}

const wrap = (a: number) => {
  const r = (a + Math.PI) % (2 * Math.PI);
  return (r < 0 ? r + 2 * Math.PI : r) - Math.PI;
};

// The pose's fields, listed once rather than for every frame.
const POSE_KEYS = Object.keys(REST_POSE) as (keyof PetPose)[];

/** Moves the drawn pose towards `want`: 12/s, spins 30/s the shorter way round; all at once with `snap`. */
export function smoothPose(cur: PetPose, want: Readonly<PetPose>, dt: number, snap: boolean): void {
  const k = snap ? 1 : 1 - Math.exp(-12 * dt);
  const ks = snap ? 1 : 1 - Math.exp(-30 * dt);
  for (let i = 0; i < POSE_KEYS.length; i++) {
    const key = POSE_KEYS[i];
    if (key === "spin" || key === "spinY") cur[key] += wrap(want[key] - cur[key]) * ks;
    else cur[key] += (want[key] - cur[key]) * k;
  }
}

/** The facing an anchor at `x` of a window `W` wide takes without an action's say: towards the middle. */
export function restFacing(x: number, W: number): number {
  if (x > 0.75 * W) return -0.38;
  if (x < 0.25 * W) return 0.38;
  return 0;
}

/** One frame of the body's turn towards `face` (or the resting facing). */
export function stepFacing(Y: number, face: number | null, x: number, W: number, dt: number): number {
  const target = face ?? restFacing(x, W);
  return Y + (target - Y) * (1 - Math.exp(-dt * (face !== null ? 10 : 5)));
}

const DEG = Math.PI / 180;

/**
 * The head's look target (pitch, yaw) at a point seen from the head's screen point `from`, for a
 * body turned to `turned` (the facing plus the pose's yaw); no point looks straight ahead.
 */
export function lookTarget(
  from: { x: number; y: number },
  at: { x: number; y: number } | null,
  turned: number,
  out: { x: number; y: number } = { x: 0, y: 0 },
): { x: number; y: number } {
  if (!at) {
    out.x = 0;
    out.y = 0;
    return out;
  }
  out.y = clamp(clamp((at.x - from.x) / 8, -45, 45) * DEG - turned, -0.9, 0.9);
  out.x = clamp((at.y - from.y) / 10, -25, 25) * DEG;
  return out;
}

/** One frame of the look offsets towards the target times the pose's look strength. */
export function stepLook(look: { x: number; y: number }, target: { x: number; y: number }, strength: number, dt: number): void {
  const k = 1 - Math.exp(-8 * dt);
  look.x += (target.x * strength - look.x) * k;
  look.y += (target.y * strength - look.y) * k;
}
