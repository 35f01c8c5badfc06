// A bare figure of the player model's shape (groups and boxes, no skin and no renderer), posed as
// the pet's rig leaves it at rest: for playing emotes in Node, in the tests and the contact sheet.
import { BoxGeometry, Group, Mesh } from "three";
import type { PetModel } from "../types";

type PartName = keyof PetModel["parts"];
const NAMES: PartName[] = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"];

/** The rig's breathing lift at mid-breath. */
export const FIGURE_LIFT = 0.105;

export interface Figure extends PetModel {
  /** The player model inside the emote root. */
  player: Group;
  /** Puts every group back where the rig puts it at rest, before an emote is applied. */
  rest(): void;
}

export function makeBoxFigure(u = 1.9): Figure {
  const wrapper = new Group();
  const spin = new Group();
  const emoteRoot = new Group();
  const player = new Group();
  const skin = new Group();
  skin.position.y = 8;
  wrapper.add(spin);
  spin.add(emoteRoot);
  emoteRoot.add(player);
  player.add(skin);

  const parts = {} as Record<PartName, Group>;
  const inner = {} as Record<PartName, Mesh>;
  const box = (name: PartName, w: number, h: number, d: number, x: number, y: number) => {
    const part = new Group();
    part.name = name;
    const mesh = new Mesh(new BoxGeometry(w, h, d));
    mesh.position.set(x, y, 0);
    // Limbs hang from a pivot group, as in the library's model.
    if (name === "head" || name === "body") part.add(mesh);
    else {
      const pivot = new Group();
      pivot.position.set(x, y, 0);
      mesh.position.set(0, 0, 0);
      pivot.add(mesh);
      part.add(pivot);
    }
    skin.add(part);
    parts[name] = part;
    inner[name] = mesh;
  };
  box("head", 8, 8, 8, 0, 4);
  box("body", 8, 12, 4, 0, 0);
  box("rightArm", 4, 12, 4, -1, -4);
  box("leftArm", 4, 12, 4, 1, -4);
  box("rightLeg", 4, 12, 4, 0, -6);
  box("leftLeg", 4, 12, 4, 0, -6);

  const rest = () => {
    const L = FIGURE_LIFT;
    const h = 6 + L + 0.15;
    parts.head.scale.set(1.55, 1.55, 1.55);
    parts.head.position.set(0, L - 0.05, 0);
    parts.body.scale.set(0.85, h / 12, 1);
    parts.body.position.set(0, -6.15 + h / 2, 0);
    parts.rightArm.scale.set(1, 0.5, 1);
    parts.rightArm.position.set(-4.4, -1 + L, 0);
    parts.leftArm.scale.set(1, 0.5, 1);
    parts.leftArm.position.set(4.4, -1 + L, 0);
    parts.rightLeg.scale.set(0.85, 0.5, 1);
    parts.rightLeg.position.set(-1.7, -6, -0.1);
    parts.leftLeg.scale.set(0.85, 0.5, 1);
    parts.leftLeg.position.set(1.7, -6, -0.1);
    for (const n of NAMES) parts[n].quaternion.identity();
    const spinAt = 12;
    spin.position.set(0, spinAt, 0);
    spin.quaternion.identity();
    emoteRoot.position.set(0, 5.6 - spinAt, 0);
    emoteRoot.quaternion.identity();
    player.position.set(0, -1.6, 0);
    wrapper.position.set(0, 0, 0);
    wrapper.quaternion.identity();
    wrapper.scale.set(1, 1, 1);
    wrapper.updateWorldMatrix(true, true);
  };
  rest();
  return { parts, inner, spin, emoteRoot, wrapper, u, player, rest };
}
