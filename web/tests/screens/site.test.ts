// The site sign-in view with the mocked shell and core: the code shown, the countdown, the
// approval that shows the window and signs in with the site step, and a declined code.
import { mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage, waitForCall, type Scenario } from "./support/browser";
import type { Served } from "./support/server";
import { openView, serveViews } from "./support/views";
import { slow } from "./support/slowdown";

const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;

beforeAll(async () => {
  served = await serveViews();
  browser = await openBrowser();
  context = browser.context;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: served.url });
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const HELLO = { coreVersion: "1.0", link: 1 };

function scenario(poll: unknown): Scenario {
  return {
    hello: HELLO,
    core: {
      "site.start": { ok: { deviceCode: "DEV-SECRET-1", userCode: "QWER-TYUI", verifyUrl: "https://halvoren.test/device", interval: 2, expiresIn: 600 } },
      "site.poll": poll as never,
      auth: { ok: { username: "Steve", uuid: "u-1" } as never },
    },
  };
}

/** Makes every later "site.poll" answer with `ok`. */
const pollAnswers = (page: Page, ok: unknown) =>
  page.evaluate((o) => {
    (window as unknown as { __HV_SCENARIO__: { core: Record<string, unknown> } }).__HV_SCENARIO__.core["site.poll"] = { ok: o };
  }, ok);

describe("site sign-in view", () => {
  it("shows the code and its countdown, copies it, and signs in when the site approves", async () => {
    const { page, problems, recorded } = await openPage(context, scenario({ ok: { status: "pending" } }));
    await openView(page, served, "view=site&lang=en");
    await page.getByText("Sign in without a password").waitFor();
    await page.getByRole("button", { name: "Open the site" }).click();
    const code = page.locator(".code");
    await code.waitFor();
    expect(await code.textContent()).toBe("QWER-TYUI");
    expect(await code.getAttribute("title")).toBe("Click to copy");
    await waitForCall(page, "open_url");
    const left = page.locator(".left");
    expect(await left.textContent()).toMatch(/^The code is valid for (10:00|9:5\d) more$/);
    await page.waitForFunction(() => /9:5\d/.test(document.querySelector(".left")?.textContent ?? ""), null, { timeout: slow(4000) });

    await code.click();
    await page.getByText("Code copied").waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("QWER-TYUI");

    await mkdir(SHOTS, { recursive: true });
    await page.mouse.move(0, 0);
    await writeFile(join(SHOTS, "site-waiting.png"), await page.screenshot());

    await pollAnswers(page, { status: "approved" });
    await waitForCall(page, "window_show", 1, 8000);
    await page.getByText("Approved, signing in").waitFor();
    const rec = await recorded();
    const auth = rec.sent.find((r) => r.m === "auth");
    expect(auth?.p).toEqual({ login: null, steps: [{ type: "site", value: "DEV-SECRET-1" }] });
    expect(rec.sent.find((r) => r.m === "site.start")?.p).toEqual({ client: "HALVOREN 0.5.4.24" });
    expect(rec.calls.find((c) => c.cmd === "open_url")?.args).toEqual({ url: "https://halvoren.test/device" });
    // The codes stay out of the spool and the log.
    const spooled = JSON.stringify(rec.calls.filter((c) => c.cmd === "telemetry_add" || c.cmd === "ui_log"));
    expect(spooled).toContain("login.site");
    expect(spooled).not.toContain("DEV-SECRET-1");
    expect(spooled).not.toContain("QWER-TYUI");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("a declined code shows the bad alert and a new code starts over", async () => {
    const { page, problems, recorded } = await openPage(context, scenario({ ok: { status: "denied" } }));
    await openView(page, served, "view=site&lang=en");
    await page.getByRole("button", { name: "Open the site" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor({ timeout: slow(8000) });
    expect(await alert.textContent()).toBe("The sign-in was declined on the site");
    expect(await alert.getAttribute("class")).toContain("bad");
    await page.mouse.move(0, 0);
    await writeFile(join(SHOTS, "site-denied.png"), await page.screenshot());
    await pollAnswers(page, { status: "pending" });
    await page.getByRole("button", { name: "Get a new code" }).click();
    await page.locator(".code").waitFor();
    expect((await recorded()).sent.filter((r) => r.m === "site.start")).toHaveLength(2);
    expect(problems).toEqual([]);
    await page.close();
  });
});
