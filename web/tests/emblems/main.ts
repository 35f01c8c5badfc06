// Server cards drawn with the emblem service over the mocked shell (the test scripts the shell's
// answers per address): a still emblem, an animated one shown on two cards, and one that fails.
// Chromium cannot load the shell's "hvem" addresses, so the sheets come from this page's folder.
import { mount } from "svelte";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app } from "../../src/lib/app.svelte";
import { startDesign } from "../../src/lib/design";
import { sheetBase } from "../../src/lib/emblems/service";
import type { Profile } from "../../src/lib/protocol";
import Cards from "./Cards.svelte";

const STILL = "https://pics.example/still.png";
const ANIM = "https://pics.example/anim.gif";
sheetBase.url = (info, s) => `./sheets/${info.key}-em${s}.png`;

startDesign();
app.profiles = [
  { uuid: "s-still", name: "Lantern Hill", sortIndex: 0, properties: { "hv.emblem": STILL } },
  { uuid: "s-anim", name: "Tidewater", sortIndex: 1, properties: { "hv.emblem": ANIM } },
  { uuid: "s-anim2", name: "Tidewater Creative", sortIndex: 2, properties: { "hv.emblem": ANIM, "hv.color": "logo" } },
  { uuid: "s-gone", name: "Nowhere", sortIndex: 3, properties: { "hv.emblem": "https://pics.example/gone.png" } },
] as Profile[];
mount(Cards, { target: document.getElementById("app")! });
document.documentElement.dataset.ready = "1";
