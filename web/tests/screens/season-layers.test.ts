// The winter theme's snowfall in the built page: behind the content on the sign-in screen and on
// home, and seen between the content's parts on both (the sign-in screen's own ground included).
// Screenshots of both under HV_SHOTS.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const INIT: InitAnswer = { methods: [{ name: "std", visible: true, steps: [{ type: "password" }] }], config: {}, offline: false, selected: "std" };

/** Signed in (with two servers) or asked to sign in; the pet stays away and the ribbon holds still. */
const scenario = (signedIn: boolean): Scenario => ({
  startHello: { link: "1.4", launcher: "5.7.0" },
  commands: { settings_load: { ok: { pet: false, drift: false, storageSet: true } } },
  core: {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: INIT },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/u", defaultUpdatesDir: "/u", old: null, free: 1e10 } },
    tryAuth: signedIn ? { ok: { username: "Steve" } } : { err: "auth.require" },
    profiles: { ok: [{ uuid: "u1", name: "Север", version: "1.20.1" }, { uuid: "u2", name: "Юг", version: "1.20.1" }] },
    stats: { ok: [] },
  },
});

/**
 * What is drawn over the snow canvas at a point, topmost first: the canvas takes hits for the
 * moment of the reading, so that the hit list shows where it lies among the page's parts. Null
 * when the canvas is not at that point at all.
 */
const overSnow = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const canvas = document.querySelector<HTMLElement>(".season-fx")!;
      canvas.style.pointerEvents = "auto";
      const hits = document.elementsFromPoint(x, y);
      canvas.style.pointerEvents = "";
      const at = hits.indexOf(canvas);
      if (at < 0) return null;
      return hits.slice(0, at).map((e) => {
        const cs = getComputedStyle(e);
        const painted = !/^rgba\(.*, 0\)$|^transparent$/.test(cs.backgroundColor) || cs.backgroundImage !== "none";
        return { what: `${e.tagName.toLowerCase()}.${[...e.classList].filter((c) => !c.startsWith("svelte-")).join(".")}`, painted };
      });
    },
    [x, y] as const,
  );

/** The middle of the first element `selector` finds. */
async function middle(page: Page, selector: string) {
  const b = (await page.locator(selector).first().boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

it.each([
  // The sign-in screen: its panel over the snow, and nothing painted over it beside the panel.
  ["the sign-in screen", false, "section.login .panel", "section.login form"],
  // Home: every card over the snow, and nothing painted over it above the cards.
  ["home", true, "article.card", "article.card"],
])("%s shows the snow behind its content", async (name, signedIn, content, ready) => {
  const { page, problems } = await openPage(t.context, scenario(signedIn));
  await page.goto(`${t.served.url}?theme=winter`);
  await page.locator(ready).first().waitFor({ timeout: slow(15_000) });
  // Home after its entrance, the boot screen gone.
  if (signedIn) await page.locator("section.boot").waitFor({ state: "detached", timeout: slow(15_000) });
  await page.locator(".season-fx").waitFor({ state: "attached" });

  const inside = await middle(page, content);
  const over = await overSnow(page, inside.x, inside.y);
  expect(over, `the content at ${JSON.stringify(inside)}`).not.toBeNull();
  expect(over!.some((e) => e.painted), JSON.stringify(over)).toBe(true);

  // Beside the content, at the left edge halfway down (the sign-in screen's empty side, the stage
  // of home above its cards): the snow shows.
  const card = (await page.locator(content).first().boundingBox())!;
  const beside = signedIn ? { x: card.x + card.width / 2, y: card.y - 8 } : { x: 30, y: card.y + card.height / 2 };
  const open = await overSnow(page, beside.x, beside.y);
  expect(open, `the snow at ${JSON.stringify(beside)}`).not.toBeNull();
  expect(open!.filter((e) => e.painted), JSON.stringify(open)).toEqual([]);

  await page.screenshot({ path: join(SHOTS, `snow-${signedIn ? "home" : "sign-in"}.png`) });
  expect(problems).toEqual([]);
  await page.close();
});
