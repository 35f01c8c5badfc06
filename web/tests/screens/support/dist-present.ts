import { existsSync } from "node:fs";

export default function () {
  if (!existsSync(new URL("../../../dist/index.html", import.meta.url)))
    throw new Error("web/dist is missing: run `npm run build` first");
}
