// Posing the pet's model from an emote at a weight, on top of the pose the rig has set this frame.
import { Box3, Euler, Quaternion, Vector3 } from "three";
import type { Object3D } from "three";
import type { Emote, EmoteBone, EmoteChannel, EmotePose, PetModel } from "../types";
import { emote_rest } from "./clock";
import { emote_track_value } from "./track";

type Limb = "head" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";
const LIMBS: readonly Limb[] = ["head", "rightArm", "leftArm", "rightLeg", "leftLeg"];
const PARTS = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"] as const;

/** Where each part sits in the rig before an emote moves it. */
const BASE: Record<Limb, readonly [number, number, number]> = {
  head: [0, 0, 0],
  rightArm: [-4.4, -1, 0],
  leftArm: [4.4, -1, 0],
  rightLeg: [-1.7, -6, -0.1],
  leftLeg: [1.7, -6, -0.1],
};
/** How far an emote's position units move a part, per axis (and the flips into the model's axes). */
const POS_SCALE = [0.85, -0.5, -0.8] as const;
/** The pivot the upper body bends about. */
const PIVOT_Y = -6;

// One fixed set of scratch objects: posing allocates nothing per frame.
const bendQ = new Quaternion();
const limbBendQ = new Quaternion();
const targetQ = new Quaternion();
const euler = new Euler(0, 0, 0, "ZYX");
const axis = new Vector3();
const target = new Vector3();
const offset = new Vector3();
const origin = new Vector3();
const box = new Box3();
const result = { dx: 0, dy: 0 };

// The pose being applied, read by `v` (kept here rather than in a closure made per call).
let pack: Emote;
let tick = 0;
const v = (bone: EmoteBone, channel: EmoteChannel): number => emote_track_value(pack, bone, channel, tick);

/** Turns `p` (in place) by bendQ about the bend pivot. */
function bendAbout(p: Vector3): Vector3 {
  p.y -= PIVOT_Y;
  p.applyQuaternion(bendQ);
  p.y += PIVOT_Y;
  return p;
}

/** The lowest world height of the corners of `o`'s bounding box (its geometry's, when it has one). */
function lowest(o: Object3D): number {
  const geometry = (o as { geometry?: { boundingBox: Box3 | null; computeBoundingBox(): void } }).geometry;
  if (geometry) {
    if (!geometry.boundingBox) geometry.computeBoundingBox();
    box.copy(geometry.boundingBox!).applyMatrix4(o.matrixWorld);
  } else {
    box.setFromObject(o);
  }
  return box.isEmpty() ? Infinity : box.min.y;
}

/**
 * Poses `model` from `pose` and answers the screen offset in CSS px by which the whole pet is to
 * be drawn. The answer is one shared object, overwritten by the next call.
 */
export function emote_apply(model: PetModel, pose: EmotePose): { dx: number; dy: number } {
  pack = pose.pack;
  tick = pose.tick;
  const w = Math.min(1, Math.max(0, pose.w));

  // 1. The upper body's bend.
  const a = v("root", "axis");
  bendQ.setFromAxisAngle(axis.set(Math.cos(a), 0, -Math.sin(a)), 0.6 * v("root", "bend"));

  // 2. Head and limbs.
  for (let i = 0; i < LIMBS.length; i++) {
    const bone = LIMBS[i];
    const part = model.parts[bone];
    const rest = emote_rest[bone];
    const base = BASE[bone];
    target.set(
      base[0] + (v(bone, "x") - rest[0]) * POS_SCALE[0],
      base[1] + (v(bone, "y") - rest[1]) * POS_SCALE[1],
      base[2] + (v(bone, "z") - rest[2]) * POS_SCALE[2],
    );
    if (bone === "head") target.y += part.position.y; // the rig's breathing lift
    targetQ.setFromEuler(euler.set(v(bone, "pitch"), -v(bone, "yaw"), -v(bone, "roll"), "ZYX"));
    if (bone !== "head") {
      const b = v(bone, "axis");
      limbBendQ.setFromAxisAngle(axis.set(Math.cos(b), 0, -Math.sin(b)), 0.5 * v(bone, "bend"));
      targetQ.multiply(limbBendQ);
    }
    if (bone === "head" || bone === "rightArm" || bone === "leftArm") {
      bendAbout(target);
      targetQ.premultiply(bendQ);
    }
    part.position.lerp(target, w);
    part.quaternion.slerp(targetQ, w);
  }

  // 3. The body bends with the upper parts.
  const body = model.parts.body;
  bendAbout(target.set(0, body.position.y, 0));
  body.position.lerp(target, w);
  body.quaternion.slerp(bendQ, w);

  // 4. The root's turn.
  targetQ.setFromEuler(euler.set(-v("root", "pitch"), pose.noYaw ? 0 : v("root", "yaw"), -v("root", "roll"), "ZYX"));
  model.emoteRoot.quaternion.slerp(targetQ, w);

  // 5. Up-to-date world matrices; the root's vertical motion.
  model.wrapper.updateWorldMatrix(true, true);
  let r = v("root", "y") * 16 * pose.lift;

  // 6. Ground.
  if (pose.ground === "auto") {
    let low = Infinity;
    for (let i = 0; i < PARTS.length; i++) low = Math.min(low, lowest(model.inner[PARTS[i]]));
    if (Number.isFinite(low) && w > 0) {
      model.wrapper.position.y -= low * w;
      model.wrapper.updateWorldMatrix(false, true);
    }
    r = Math.max(0, r);
  } else if (pose.ground === "none") {
    r = 0;
  }

  // 7. The root's travel, from the spin group's space to the screen.
  offset.set(-v("root", "x") * 12, r, -v("root", "z") * 12).multiplyScalar(w);
  model.spin.localToWorld(offset);
  model.spin.getWorldPosition(origin);
  offset.sub(origin);
  result.dx = offset.x * model.u + 0;
  result.dy = -offset.y * model.u + 0;
  return result;
}
