import { describe, expect, it } from "vitest";
import { Box3, Vector3 } from "three";
import type { Emote, EmotePose, Keyframe } from "../types";
import { emote_apply } from "./apply";
import { makeBoxFigure, type Figure } from "./figure";

const emote = (tracks: Record<string, Keyframe[]>): Emote => ({ name: "t", desc: "", loop: false, begin: 0, end: 10, back: 0, stop: 11, tracks });
const at = (v: number): Keyframe[] => [[0, v, "LINEAR"]];
const pose = (pack: Emote, o: Partial<EmotePose> = {}): EmotePose => ({ pack, tick: 5, w: 1, ground: "auto", lift: 0.5, ...o });

const PARTS = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"] as const;
const box = new Box3();
function lowest(f: Figure): number {
  f.wrapper.updateWorldMatrix(true, true);
  return Math.min(...PARTS.map((p) => box.setFromObject(f.inner[p]).min.y));
}
const centre = (f: Figure, part: (typeof PARTS)[number]) => {
  f.wrapper.updateWorldMatrix(true, true);
  return box.setFromObject(f.inner[part]).getCenter(new Vector3());
};
const snapshot = (f: Figure) =>
  [...PARTS.map((p) => f.parts[p]), f.emoteRoot, f.wrapper, f.spin].map((o) => [...o.position.toArray(), ...o.quaternion.toArray()]);

describe("emote_apply", () => {
  it("grounds a pose that reaches under the floor, by the depth times the weight", () => {
    const f = makeBoxFigure(2);
    expect(lowest(f)).toBeCloseTo(0, 5);
    // The right leg lowered by 6 px at full weight: half of it at weight 0.5, so 3 px under.
    for (const [y, w] of [[18, 1], [24, 0.5]] as const) {
      f.rest();
      emote_apply(f, pose(emote({ "rightLeg.y": at(y) }), { w }));
      expect(f.wrapper.position.y).toBeCloseTo(3 * w, 5);
    }
    f.rest();
    emote_apply(f, pose(emote({ "rightLeg.y": at(18) })));
    expect(lowest(f)).toBeCloseTo(0, 5);
    // Sitting: legs forward, the figure comes down onto them.
    f.rest();
    emote_apply(f, pose(emote({ "rightLeg.pitch": at(-1.5), "leftLeg.pitch": at(-1.5) })));
    expect(f.wrapper.position.y).toBeLessThan(-3);
    expect(lowest(f)).toBeCloseTo(0, 5);
  });

  it("moves nothing at weight 0", () => {
    const f = makeBoxFigure(2);
    const busy = emote({
      "root.pitch": at(1), "root.bend": at(0.5), "root.x": at(2), "root.y": at(1), "head.yaw": at(0.7),
      "rightArm.roll": at(2), "leftLeg.pitch": at(-1), "rightLeg.y": at(30),
    });
    const before = snapshot(f);
    const d = emote_apply(f, pose(busy, { w: 0 }));
    expect(snapshot(f)).toEqual(before);
    expect(d).toEqual({ dx: 0, dy: 0 });
  });

  it("turns the root's travel into a screen offset through the spin group", () => {
    const f = makeBoxFigure(2);
    const free = (tracks: Record<string, Keyframe[]>, o: Partial<EmotePose> = {}) => {
      f.rest();
      const d = emote_apply(f, pose(emote(tracks), { ground: "free", ...o }));
      return { dx: d.dx, dy: d.dy };
    };
    // +x travels to the model's right (the viewer's left); up is a negative screen y.
    expect(free({ "root.x": at(1) })).toEqual({ dx: expect.closeTo(-24, 6), dy: 0 });
    expect(free({ "root.y": at(1) })).toEqual({ dx: 0, dy: expect.closeTo(-16, 6) }); // 1 x 16 x 0.5 x 2
    expect(free({ "root.y": at(-1) }).dy).toBeCloseTo(16);
    expect(free({ "root.y": at(1) }, { w: 0.5 }).dy).toBeCloseTo(-8);
    expect(free({ "root.y": at(1) }, { ground: "none" }).dy).toBe(0);
    expect(free({ "root.y": at(-1) }, { ground: "auto" }).dy).toBe(0); // never below the floor
    // A figure turned round by its spin group travels the other way.
    f.rest();
    f.spin.rotation.set(0, Math.PI, 0);
    const d = emote_apply(f, pose(emote({ "root.x": at(1) }), { ground: "free" }));
    expect(d.dx).toBeCloseTo(24);
  });

  it("poses the parts in the model's axes: forward pitch, outward roll, forward bend, root yaw", () => {
    const f = makeBoxFigure(2);
    const rest = { arm: centre(f, "rightArm"), head: centre(f, "head") };
    emote_apply(f, pose(emote({ "rightArm.pitch": at(-Math.PI / 2) }), { ground: "none" }));
    expect(centre(f, "rightArm").z - rest.arm.z).toBeCloseTo(2); // reaches forward
    f.rest();
    emote_apply(f, pose(emote({ "rightArm.roll": at(Math.PI / 2) }), { ground: "none" }));
    expect(centre(f, "rightArm").x - rest.arm.x).toBeCloseTo(-1); // lifted out to its side
    f.rest();
    emote_apply(f, pose(emote({ "root.bend": at(1) }), { ground: "none" }));
    expect(centre(f, "head").z - rest.head.z).toBeGreaterThan(3); // bows forward
    expect(f.parts.body.quaternion.angleTo(f.parts.head.quaternion)).toBeCloseTo(0); // the body bends with it
    f.rest();
    emote_apply(f, pose(emote({ "root.pitch": at(Math.PI / 2) }), { ground: "auto" }));
    expect(centre(f, "head").z).toBeLessThan(-8); // leans back: lying on its back
    f.rest();
    emote_apply(f, pose(emote({ "root.yaw": at(1) }), { noYaw: true }));
    expect(f.emoteRoot.quaternion.angleTo(f.parts.body.quaternion)).toBeCloseTo(0);
  });

  it("keeps the rig's breathing lift in the head's height and blends by the weight", () => {
    const f = makeBoxFigure(2);
    f.parts.head.position.y = 0.4;
    emote_apply(f, pose(emote({ "head.y": at(-2) }), { ground: "none" }));
    expect(f.parts.head.position.y).toBeCloseTo(0.4 + 1);
    f.rest();
    const arm0 = f.parts.leftArm.quaternion.clone();
    emote_apply(f, pose(emote({ "leftArm.roll": at(-2) }), { ground: "none", w: 0.5 }));
    expect(f.parts.leftArm.quaternion.angleTo(arm0)).toBeCloseTo(1);
  });
});
