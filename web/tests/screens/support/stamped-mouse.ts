// A mouse whose events carry time stamps of the test's choosing, sent through the DevTools
// protocol. A gesture whose speed matters (a throw) then has its own speed in its events, however
// late a busy machine delivers them; Playwright's mouse lets the browser stamp each event when it
// arrives. Without a stamp an event is stamped on arrival, like Playwright's.
import type { Page } from "playwright-core";

export interface StampedMouse {
  move(x: number, y: number, at?: number): Promise<void>;
  down(at?: number): Promise<void>;
  up(at?: number): Promise<void>;
}

/** `at` is a time in ms since the epoch (`Date.now()` gives the present). */
export async function stampedMouse(page: Page): Promise<StampedMouse> {
  const cdp = await page.context().newCDPSession(page);
  let x = 0;
  let y = 0;
  let held = false;
  const send = (type: "mouseMoved" | "mousePressed" | "mouseReleased", at?: number) =>
    cdp.send("Input.dispatchMouseEvent", {
      type,
      x,
      y,
      button: type === "mouseMoved" && !held ? "none" : "left",
      buttons: held ? 1 : 0,
      clickCount: type === "mouseMoved" ? 0 : 1,
      ...(at === undefined ? {} : { timestamp: at / 1000 }),
    });
  return {
    async move(nx, ny, at) {
      x = nx;
      y = ny;
      await send("mouseMoved", at);
    },
    async down(at) {
      held = true;
      await send("mousePressed", at);
    },
    async up(at) {
      held = false;
      await send("mouseReleased", at);
    },
  };
}
