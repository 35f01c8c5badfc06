import { it } from "vitest";
import { openPage } from "./support/browser";
import { useTestPage } from "./support/test-page";
const t = useTestPage("client-window");
it("probe", async () => {
  const o = await openPage(t.context, { hello: { hello: "t", link: "x", launcher: "5.7.0", java: "17" }, core: { settings: { ok: { uuid: "u-tech", ramMb: 4096, totalRamMb: 16384, maxRamMb: 16384, flags: { AUTO_ENTER: false }, javaList: [], optionals: [] } } } });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate(() => { const c = (window as any).__client; c.setup({ profiles: [{ uuid: "u-tech", name: "T", version: "1", dir: "t", installed: true }], dirs: { updatesDir: "/u", defaultUpdatesDir: "/u", old: null, free: 1 } }); c.open("u-tech", null); });
  await o.page.waitForSelector("[data-client-tab]");
  await o.page.waitForTimeout(500);
  for (let i = 0; i < 6; i++) {
    const d = await o.page.evaluate(() => { const e = document.activeElement as HTMLElement; const s = getComputedStyle(e); return `${e.tagName}.${e.className} ${e.getAttribute("role")} fv=${e.matches(":focus-visible")} outline=${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor} off=${s.outlineOffset} shadow=${s.boxShadow.slice(0,40)}`; });
    console.log(i, d);
    await o.page.screenshot({ path: `/work/shots48/probe-focus-${i}.png` });
    await o.page.keyboard.press("Tab");
  }
});
