import { Box3, Vector3 } from "three";
import { describe, expect, it } from "vitest";
import { REST_POSE, type PetPose } from "../types";
import { pet_rig, smoothPose, stepFacing } from "./pose";
import { testFigure } from "./testkit";

const pose = (o: Partial<PetPose> = {}): PetPose => ({ ...REST_POSE, ...o });

function rigged(o: Partial<PetPose>, Y = 0) {
  const { fig } = testFigure();
  fig.rig.look.x = 0.3;
  fig.rig.look.y = 0.4;
  pet_rig(fig.rig, pose(o), Y);
  fig.scene.updateMatrixWorld(true);
  return fig.rig;
}

describe("the rig", () => {
  it("stands the chibi on the floor line with the head looking", () => {
    const rig = rigged({});
    const feet = new Box3().setFromObject(rig.inner.leftLeg).union(new Box3().setFromObject(rig.inner.rightLeg));
    expect(feet.min.y).toBeCloseTo(0, 5);
    expect(rig.parts.head.scale.x).toBeCloseTo(1.55);
    expect([rig.parts.head.rotation.x, rig.parts.head.rotation.y]).toEqual([0.3, 0.4]);
  });

  it("lies on its side: a quarter roll, 12.2 right, 6.4 up, and the look stopped", () => {
    const rig = rigged({ lie: 1, hx: 0.1 }, 0.38);
    expect(rig.wrapper.rotation.z).toBeCloseTo(Math.PI / 2);
    expect(rig.wrapper.rotation.y).toBeCloseTo(Math.PI);
    expect(rig.wrapper.rotation.order).toBe("ZXY");
    expect([rig.wrapper.position.x, rig.wrapper.position.y]).toEqual([12.2, 6.4]);
    expect([rig.parts.head.rotation.x, rig.parts.head.rotation.y]).toEqual([0.1, 0]);
  });

  it("sits 4.5 lower with the legs forward", () => {
    const rig = rigged({ sit: 1 });
    expect(rig.wrapper.position.y).toBeCloseTo(-4.5);
    expect(rig.parts.leftLeg.rotation.x).toBeCloseTo(-Math.PI / 2);
  });

  it("shrinks everything but the head for body 0", () => {
    const rig = rigged({ body: 0 });
    const size = (o: Parameters<Box3["setFromObject"]>[0]) => new Box3().setFromObject(o).getSize(new Vector3()).length();
    for (const p of ["body", "rightArm", "leftArm", "rightLeg", "leftLeg"] as const) expect(size(rig.inner[p])).toBeLessThan(0.01);
    expect(size(rig.inner.head)).toBeGreaterThan(8 * 1.55);
  });

  it("tints only the head, in its own materials", () => {
    const rig = rigged({ red: 1 });
    expect(rig.headMats[0].color.toArray()).toEqual([1, 0.55, 0.5]);
    const body = (rig.inner.body as unknown as { material: { color: { r: number; g: number } } }).material;
    expect([body.color.r, body.color.g]).toEqual([1, 1]);
    expect(rig.headMats[0]).not.toBe(body);
  });
});

describe("smoothing and facing", () => {
  it("eases each field at 12/s and the spins the short way round at 30/s; snap jumps", () => {
    const cur = pose({ spin: 3 });
    const want = pose({ hx: 1, spin: -3 });
    smoothPose(cur, want, 0.05, false);
    expect(cur.hx).toBeCloseTo(1 - Math.exp(-0.6));
    // -3 is 0.28 rad past +pi from 3: the spin goes up, not down across zero.
    expect(cur.spin).toBeCloseTo(3 + (2 * Math.PI - 6) * (1 - Math.exp(-1.5)));
    smoothPose(cur, want, 0.05, true);
    expect(cur.hx).toBe(1);
  });

  it.each([
    [100, null, 0.38],
    [1100, null, -0.38],
    [600, null, 0],
    [100, -1, -1],
  ])("an anchor at %d with face %s turns to %d", (x, face, target) => {
    let Y = 0;
    for (let i = 0; i < 200; i++) Y = stepFacing(Y, face, x, 1200, 0.05);
    expect(Y).toBeCloseTo(target, 4);
    // Without an action's facing the turn is slower.
    expect(stepFacing(0, face, x, 1200, 0.1)).toBeCloseTo(target * (1 - Math.exp(face === null ? -0.5 : -1)));
  });
});
