// The pet's particle layer, its pictures and the props drawn from them.
export { pet_picture, pet_preload, PRELOAD } from "./pictures";
export { pet_fallback, FALLBACKS, type FallbackName } from "./fallback";
export { pet_item_picture, FOODS, CRAFTS } from "./items";
export { chestPart, cartProp, railProp, bulletProp, blockProp, creeperProp, tintedParticle, type ChestPart } from "./props";
export { makeFxLayer, MAX_PARTICLES, SHRINK_AFTER_MS, type FxLayerOptions } from "./layer";
export { drawPicture, drawRails, drawPortal, drawChain, PORTAL_CELLS, type PictureOptions } from "./scene";
export { setFxEnv, type FxEnv, type PetImage } from "./env";
