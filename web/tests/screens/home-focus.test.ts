// The keyboard on a looping ribbon whose first round has left the view: the focus is on a real
// card out of view while its repeat is seen, so the repeat wears the focus ring on the focused
// control and the control's tooltip stands below the repeat, not at the window's edge.
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { useTestPage } from "./support/test-page";

const t = useTestPage("home");
const PROFILES = [
  { uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", dir: "ash", installed: true, sortIndex: 3 },
  { uuid: "u-vorn", name: "Ворн", version: "1.12.2", dir: "vorn", installed: true, sortIndex: 1, description: "Остров." },
  { uuid: "u-tundra", name: "Тундра", version: "1.16.5", dir: "tundra", installed: false, sortIndex: 2 },
  { uuid: "u-mire", name: "Топи", version: "1.19.2", dir: "mire", installed: true, sortIndex: 4 },
];
const call = (page: Page, name: string) => page.evaluate((n) => (window as unknown as { __game: Record<string, () => unknown> }).__game[n](), name);

it("puts the ring and the tooltip of a focused card's button on the repeat in view", async () => {
  const { page, problems } = await openPage(t.context, { hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" } });
  await page.goto(t.served.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await page.evaluate(
    (profiles) =>
      (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({
        profiles,
        launcher: { favourite: "u-tundra", drift: false },
        reminders: [],
        news: [],
        newsFailed: false,
      }),
    PROFILES,
  );
  await call(page, "mount");
  await call(page, "tips");
  await page.waitForSelector("[data-home] [data-testid=ribbon] [data-copy='1'] [data-uuid]");

  // The wheel turns the ribbon until its second round begins 40 pixels into the view.
  const strip = (await page.locator("[data-testid=ribbon] .drift").boundingBox())!;
  await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
  const want = strip.x + 40;
  const lead = async () => (await page.locator("[data-testid=ribbon] [data-copy='1'] > [data-card]").first().boundingBox())!.x;
  for (let i = 0; i < 5 && Math.abs((await lead()) - want) > 1; i++) {
    const was = await lead();
    await page.mouse.wheel(0, (was - want) / 0.8);
    await expect.poll(lead).not.toBe(was);
  }
  await page.mouse.move(5, 5);

  // From the favourite's main action, Tab reaches the first real card, then its star.
  await page.locator("[data-home-fav] [data-main]").focus();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  const star = (copy: number) => page.locator(`[data-testid=ribbon] [data-copy='${copy}'] [data-uuid='u-vorn'] .star`);
  expect(await star(0).evaluate((e) => e === document.activeElement)).toBe(true);
  const real = (await star(0).boundingBox())!;
  expect(real.x + real.width).toBeLessThan(strip.x);
  const seen = (await star(1).boundingBox())!;
  expect(seen.x).toBeGreaterThan(strip.x);

  expect(await star(1).evaluate((e) => getComputedStyle(e).outlineStyle)).toBe("solid");
  const tip = page.locator(".hv-tip.on");
  await tip.waitFor();
  await expect.poll(async () => {
    const b = (await tip.boundingBox())!;
    return [Math.abs(b.x + b.width / 2 - (seen.x + seen.width / 2)) <= 1, b.y > seen.y + seen.height];
  }).toEqual([true, true]);
  expect(await tip.textContent()).toBe("В избранное");

  // A press of the mouse ends the keyboard's turn: the repeat's ring goes.
  await page.mouse.click(5, 5);
  await expect.poll(() => star(1).evaluate((e) => getComputedStyle(e).outlineStyle)).toBe("none");
  expect(problems).toEqual([]);
  await page.close();
});
