// The pet's cue lives in a reactive module; the flows that cue the pet import it from here.
export { cuePet, pet, type PetCue } from "./cue.svelte";
