import { describe, expect, it } from "vitest";
import { openPage, waitForCall } from "./support/browser";
import { useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

describe("the page at load", () => {
  it("shows its window, reports ready, draws with its own fonts and breaks no policy", async () => {
    const { page, problems, recorded } = await openPage(t.context);
    const foreign: string[] = [];
    page.on("request", (r) => {
      if (!r.url().startsWith(t.served.url)) foreign.push(r.url());
    });
    const response = await page.goto(t.served.url);
    expect(response?.headers()["content-security-policy"]).toBe(t.served.policy);
    await waitForCall(page, "shell_ready");
    await expect.poll(() => page.locator("h1").textContent()).toBe("HALVOREN");
    // The product emblem in its niche: the built-in 48-pixel picture, loaded.
    const emblem = page.locator("section.boot [data-testid=niche] img.em");
    await expect.poll(() => emblem.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(48);
    expect(await emblem.getAttribute("src")).toBe("./assets/em/em48-hv.png");
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, ""));
    });
    expect(new Set(fonts)).toEqual(new Set(["Tiny5", "Handjet"]));

    const r = await recorded();
    expect(r.shown).toBe(1);
    const order = r.calls.map((c) => c.cmd).filter((c) => c === "window.show" || c === "shell_ready");
    // The page says it is ready once more after 5 s, for a shell that missed the first: on a busy
    // machine this test can reach here after that.
    expect(order.slice(0, 2)).toEqual(["window.show", "shell_ready"]);
    expect(order.slice(2)).toEqual(order.length > 2 ? ["shell_ready"] : []);
    expect(r.violations).toEqual([]);
    expect(r.logs.filter((l) => /^(csp blocked|error:)/.test(l))).toEqual([]);
    expect(problems).toEqual([]);
    expect(foreign).toEqual([]);
    await page.close();
  });

  it("shows a hidden window, which runs no animation frame, by its timer", async () => {
    const { page, recorded } = await openPage(t.context, { noFrames: true });
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready");
    expect((await recorded()).shown).toBe(1);
    await page.close();
  });

  it("reports ready a second time five seconds after mount", async () => {
    const { page, recorded } = await openPage(t.context);
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready", 2, 8000);
    expect((await recorded()).shown).toBe(1);
    await page.close();
  });

  it("logs what the policy blocks through ui_log, and lets data: pictures through", async () => {
    const { page, recorded } = await openPage(t.context);
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready");
    const tiny = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";
    const dataPicture = await page.evaluate(async (src) => {
      const ok = await new Promise<boolean>((resolve) => {
        const img = new Image();
        img.onload = () => resolve(true);
        img.onerror = () => resolve(false);
        img.src = src;
      });
      // A picture from another origin (a closed loopback port) and an inline script: both refused.
      const remote = new Image();
      remote.src = "http://127.0.0.1:9/remote.png";
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.body.append(script);
      return ok;
    }, tiny);
    expect(dataPicture).toBe(true);
    await expect
      .poll(async () => (await recorded()).logs.filter((l) => l.startsWith("csp")).sort())
      .toEqual(["csp blocked http://127.0.0.1:9/remote.png (img-src)", "csp blocked inline (script-src-elem)"]);
    expect(await page.evaluate(() => (window as unknown as { __inlineRan?: boolean }).__inlineRan)).toBeUndefined();
    await page.close();
  });
});
