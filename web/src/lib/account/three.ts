// The 3D library, registered with the design library. Loaded on demand by the figures that draw
// with it, so that the screens around them show before three.js has arrived.
import * as skinview3d from "skinview3d";
import { use } from "../design/viewer";

use({ skinview3d });
