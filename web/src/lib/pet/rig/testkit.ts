// A figure without WebGL for the tests: the real rigged model and camera, a counted render and
// page elements that only remember their styles.
import { Group, PerspectiveCamera, Scene, Texture } from "three";
import { PlayerObject } from "skinview3d";
import { REST_POSE, type PetState } from "../types";
import { PetFigure, type FigureDeps, type PetElements } from "./figure-core";

export function fakeElement(): HTMLElement & { styles: Record<string, string>; writes: number } {
  const el = {
    styles: {} as Record<string, string>,
    writes: 0,
    firstElementChild: null,
    style: {
      setProperty(p: string, v: string) {
        el.styles[p] = v;
        el.writes++;
      },
    },
  };
  return el as unknown as HTMLElement & { styles: Record<string, string>; writes: number };
}

export function testFigure(deps: FigureDeps = {}, P = 2) {
  const scene = new Scene();
  const player = new PlayerObject();
  const wrapper = new Group();
  scene.add(wrapper);
  let renders = 0;
  const els = { figure: fakeElement(), shadow: fakeElement(), emoteAt: fakeElement(), sayAt: fakeElement() } satisfies PetElements;
  const fig = new PetFigure({
    player,
    wrapper,
    scene,
    camera: new PerspectiveCamera(),
    render: () => void renders++,
    P,
    start: 0,
    deps: { date: () => new Date(2026, 5, 1), ...deps },
    els,
  });
  player.skin.map = new Texture();
  return { fig, els, renders: () => renders };
}

export function testState(o: Partial<PetState> = {}): PetState {
  const u = 3.8;
  return {
    u, W: 1200, H: 800, top: 0, ax: 600, ay: 600, ox: 0, oy: 0, home: { x: 600, y: 600 },
    want: { ...REST_POSE }, snap: false, look: 1, face: null, spinAt: 12, item: null, itemRot: 0, itemSize: 1,
    hidden: false, clip: null, fx: null as never, carry: null, reduce: false, nick: "", next: [], settle: false,
    lookOk: true, em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
    pointer: () => null, headTop: () => ({ x: 0, y: 0 }), mouth: () => ({ x: 0, y: 0 }), hand: () => ({ x: 0, y: 0 }),
    shoulder: () => ({ x: 0, y: 0 }), center: () => ({ x: 0, y: 0 }), eye: () => ({ x: 0, y: 0 }), butt: () => ({ x: 0, y: 0 }),
    emote() {}, say() {},
    ...o,
  };
}
