// The pet's rig and rendering: the figure, its pose, its frame drawing, the seasons and the
// eyelid finder. Its styles load with it, so only when the pet is on.
import "./pet.css";

export { pet_rig, smoothPose, stepFacing, lookTarget, stepLook, buildRig, PART_NAMES, type Rig, type PartName } from "./pose";
export { pet_draw, setStyle, LOOK_POINTER_MS, type PetFrame } from "./draw";
export { makeFigure, lidTexture, storeLook, MASCOT_SKIN, type Figure, type FigureOptions } from "./figure";
export {
  PetFigure,
  CAMERA_DISTANCE,
  CAMERA_HEIGHT,
  FIG_H,
  FIG_W,
  FLOOR,
  MODEL_PX,
  type FigureDeps,
  type FigureLook,
  type PetElements,
} from "./figure-core";
export { eyelid_find, eyelid_try, type Eyelids, type Pixels, type SkinSource } from "./eyelid";
export { season_now, seasonSource, blinker, type Season, type SeasonInputs } from "./season";
export { makeHat, makeBroom, makePumpkin, PUMPKIN_PICTURES, type PictureGetter } from "./decor";
