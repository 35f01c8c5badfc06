import { describe, expect, it } from "vitest";
import { createApp } from "../app.svelte";
import { CoreError } from "../core";
import { createLoginFlow, TIMES, type LoginDeps } from "./flow";

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

type Answer = unknown | Error | Array<unknown | Error>;

/** The flow with a scripted core (an Error fails a request; a list answers in turn) and a fake clock. */
function harness(answers: Record<string, Answer> = {}, more: Partial<LoginDeps> = {}) {
  const app = createApp();
  app.connected = true;
  app.methods = [{ name: "std", visible: true, steps: [{ type: "password" }, { type: "totp", length: 6 }] }];
  app.method = "std";
  const sent: Array<[string, unknown]> = [];
  const records: Array<[string, Record<string, unknown>]> = [];
  const events: string[] = [];
  let now = 0;
  const timers: Array<{ at: number; cb: () => void }> = [];
  const script: Record<string, Answer> = { profiles: [], perm: false, skin: new CoreError("no skin"), ...answers };
  let confirmAnswer = true;
  const work = { start: () => events.push("work start"), stop: () => events.push("work stop"), leaving: () => events.push("work leaving") };
  const deps: LoginDeps = {
    app,
    request(method, params) {
      sent.push([method, params]);
      let a = script[method];
      if (Array.isArray(a) && method !== "profiles") a = a.length > 1 ? a.shift() : a[0];
      if (a === undefined) return Promise.reject(new CoreError("unknown method"));
      return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
    },
    record: (kind, data) => records.push([kind, data]),
    upload: () => events.push("upload"),
    webAuth: async (url, redirect, title) => {
      events.push(`web_auth ${url} ${redirect} ${title}`);
      const a = script.web_auth;
      if (a instanceof Error) throw a;
      return (a ?? null) as string | null;
    },
    webAuthCancel: async () => events.push("web_auth_cancel"),
    openUrl: async (url) => events.push(`open ${url}`),
    translate: (key) => `[${key}]`,
    toast: (kind, title) => events.push(`toast ${kind} ${title}`),
    confirm: async (r) => {
      events.push(`confirm ${r.title}`);
      return confirmAnswer;
    },
    enter: (from, screen) => {
      events.push(`enter ${from} ${screen}`);
      app.screen = screen;
    },
    reducedMotion: () => false,
    takeOnceHome: () => null,
    cutFace: async () => ({ url: "data:face", size: 8 }),
    fx: { beforeWelcome: null, toWelcome: null, depart: null },
    work: [work],
    signingOut: () => events.push("signing out"),
    after: (ms, cb) => void timers.push({ at: now + ms, cb }),
    random: () => 0.5,
    ...more,
  };
  const flow = createLoginFlow(deps);
  async function advance(ms: number) {
    const until = now + ms;
    for (;;) {
      await settle();
      timers.sort((a, b) => a.at - b.at);
      const next = timers[0];
      if (!next || next.at > until) break;
      timers.shift();
      now = next.at;
      next.cb();
    }
    now = until;
    await settle();
  }
  return {
    app,
    deps,
    flow,
    sent,
    records,
    events,
    advance,
    auths: () => sent.filter(([m]) => m === "auth").map(([, p]) => p),
    setConfirm: (v: boolean) => (confirmAnswer = v),
  };
}

const USER = { username: "guard" };

describe("submitLogin", () => {
  it("asks for the second factor and sends the first stage's values again with the code", async () => {
    const h = harness({ auth: [new CoreError("auth.require2fa"), USER] });
    expect(await h.flow.submitLogin("guard", [{ type: "password", value: "pw" }])).toBeNull();
    expect(h.app.auth).toMatchObject({ pending: [1], collected: [{ type: "password", value: "pw" }], login: "guard" });
    expect(h.app.user).toBeNull();

    expect(await h.flow.submitLogin(null, [{ type: "totp", value: "123456" }])).toBeNull();
    expect(h.auths()[1]).toEqual({
      login: "guard",
      steps: [
        { type: "password", value: "pw" },
        { type: "totp", value: "123456" },
      ],
    });
    expect(h.app.user).toEqual(USER);
    expect(h.app.auth).toEqual({ pending: [0], collected: [], login: "", device: null });
    expect(h.records.filter(([k]) => k === "login.fail")).toEqual([]);
  });

  it("reads the pending steps of auth.require.factor", async () => {
    const h = harness({ auth: new CoreError("auth.require.factor.1.x.2") });
    expect(await h.flow.submitLogin("demo", [{ type: "password", value: "pw" }])).toBeNull();
    expect(h.app.auth.pending).toEqual([1, 2]);
  });

  it("keeps a failed second stage, resets a failed first stage but keeps its login", async () => {
    const h = harness({ auth: [new CoreError("auth.require2fa"), new CoreError("hv.auth.bad2fa"), new CoreError("auth.wrongpassword")] });
    await h.flow.submitLogin("guard", [{ type: "password", value: "secret-pw" }]);
    expect(await h.flow.submitLogin(null, [{ type: "totp", value: "000000" }])).toBe("hv.auth.bad2fa");
    expect(h.app.auth).toMatchObject({ pending: [1], collected: [{ type: "password", value: "secret-pw" }], login: "guard" });

    h.flow.resetLoginFlow();
    expect(await h.flow.submitLogin("guard", [{ type: "password", value: "secret-pw" }])).toBe("auth.wrongpassword");
    expect(h.app.auth).toEqual({ pending: [0], collected: [], login: "guard", device: null });
    expect(h.records.filter(([k]) => k === "login.fail")).toEqual([
      ["login.fail", { error: "hv.auth.bad2fa", method: "std" }],
      ["login.fail", { error: "auth.wrongpassword", method: "std" }],
    ]);
    // What goes to telemetry never carries a step value.
    expect(JSON.stringify(h.records)).not.toMatch(/secret-pw|000000/);
  });
});

describe("the web and device steps", () => {
  it("sends the address the web window caught, and reports a closed window as cancelled", async () => {
    const caught = "https://login.example/done?code=abc";
    const h = harness({ web_auth: caught, auth: USER });
    expect(await h.flow.webLogin("https://login.example/", "https://login.example/done")).toBeNull();
    expect(h.events[0]).toBe("web_auth https://login.example/ https://login.example/done [login.webTitle]");
    expect(h.auths()).toEqual([{ login: null, steps: [{ type: "web", value: caught }] }]);

    const closed = harness({ web_auth: null });
    expect(await closed.flow.webLogin("https://login.example/", "https://login.example/done")).toBe("cancelled");
    expect(closed.auths()).toEqual([]);

    const refused = harness({ web_auth: new Error("only http(s) login pages") });
    expect(await refused.flow.webLogin("ftp://x/", "ftp://x/done")).toBe("only http(s) login pages");
    expect(refused.flow.webAuthOpen()).toBe(false);
  });

  it.each([
    ["the address it caught before it closed", "https://login.example/done?code=late"],
    ["null, as a closed window does", null],
    ["a failure", new Error("the sign-in window could not wait")],
  ])("a cancelled web sign-in closes the window, and its window's answer, %s, signs nobody in", async (_name, late) => {
    const h = harness({ auth: USER });
    let answer!: (url: string | null) => void;
    let refuse!: (e: Error) => void;
    const flow = createLoginFlow({ ...h.deps, webAuth: () => new Promise((r, f) => ((answer = r), (refuse = f))) });
    const done = flow.webLogin("https://login.example/", "https://login.example/done", () => h.events.push("caught"));
    flow.cancelWebLogin();
    expect(h.events).toEqual(["web_auth_cancel"]);
    if (late instanceof Error) refuse(late);
    else answer(late);
    expect(await done).toBe("cancelled");
    expect(h.auths()).toEqual([]);
    expect(h.events).toEqual(["web_auth_cancel"]);
    expect(flow.webAuthOpen()).toBe(false);
  });

  it("counts the web window as open until the shell answers", async () => {
    const h = harness({ auth: USER });
    let answer!: (url: string | null) => void;
    const flow = createLoginFlow({ ...h.deps, webAuth: () => new Promise((r) => (answer = r)) });
    expect(flow.webAuthOpen()).toBe(false);
    const done = flow.webLogin("https://login.example/", "https://login.example/done");
    expect(flow.webAuthOpen()).toBe(true);
    answer(null);
    expect(await done).toBe("cancelled");
    expect(flow.webAuthOpen()).toBe(false);
  });

  it("starts the device flow, opens its page and confirms with the device code", async () => {
    const h = harness({ "deviceFlow.start": { url: "https://d.example/x", userCode: "AB12", deviceCode: "dev-1" }, auth: USER });
    h.app.methods = [{ name: "device", visible: true, steps: [{ type: "deviceFlow" }] }];
    h.app.method = "device";
    expect(await h.flow.startDeviceFlow(0)).toBeNull();
    expect(h.sent[0]).toEqual(["deviceFlow.start", { method: "device", step: 0 }]);
    expect(h.app.auth.device).toMatchObject({ userCode: "AB12", deviceCode: "dev-1" });
    expect(h.events).toContain("open https://d.example/x");

    const failed = harness({ "deviceFlow.start": new CoreError("hv.auth.device.unavailable") });
    expect(await failed.flow.startDeviceFlow(0)).toBe("hv.auth.device.unavailable");
  });

  it.each([
    ["not confirmed yet", "hv.auth.device.pending", true],
    ["a core hiccup", "disconnected", true],
    ["expired", "hv.auth.device.expired", false],
    ["declined", "hv.auth.device.denied", false],
  ])("a confirm that fails as %s keeps the code only when the failure is not final", async (_, code, keeps) => {
    const answer = { url: "https://d.example/x", userCode: "AB12", deviceCode: "dev-1" };
    const h = harness({ "deviceFlow.start": answer, auth: [new CoreError(code), USER] });
    h.app.methods = [{ name: "device", visible: true, steps: [{ type: "deviceFlow" }] }];
    h.app.method = "device";
    await h.flow.startDeviceFlow(0);
    expect(await h.flow.confirmDeviceFlow("dev-1")).toBe(code);
    expect(h.app.auth.device).toEqual(keeps ? answer : null);
    expect(h.app.auth.pending).toEqual([0]);
    if (!keeps) return;
    // The next press signs in with the same code.
    expect(await h.flow.confirmDeviceFlow("dev-1")).toBeNull();
    expect(h.auths()).toEqual([
      { login: null, steps: [{ type: "deviceFlow", value: "dev-1" }] },
      { login: null, steps: [{ type: "deviceFlow", value: "dev-1" }] },
    ]);
    expect(h.app.user).toEqual(USER);
  });
});

describe("signedIn", () => {
  it("a kept sign-in: telemetry, skin, permission and servers, then the target screen", async () => {
    const profiles = [{ uuid: "u1", name: "North" }];
    const h = harness({ profiles, perm: true, skin: { skin: "AAAA", avatar: null, cape: null, model: "slim" } });
    const done = h.flow.signedIn(USER, false, "settings");
    await h.advance(0);
    expect(h.app.user).toEqual(USER);
    expect(h.records).toContainEqual(["login", { interactive: false }]);
    expect(h.sent.map(([m]) => m)).toEqual(["skin", "perm", "profiles"]);
    expect(h.app.profiles).toEqual(profiles);
    expect(h.app.canAdvanced).toBe(true);
    expect([h.app.skin, h.app.slim, h.app.face, h.app.faceSize, h.app.skinState]).toEqual(["data:image/png;base64,AAAA", true, "data:face", 8, "done"]);
    expect(h.app.boot.step).toBe(8);
    await done;
    expect(h.events).toEqual(["work start", "enter boot settings"]);
    await h.advance(TIMES.upload);
    expect(h.events).toContain("upload");
  });

  it.each([
    ["the session usable", {}, true],
    ["signed out by then", { user: null }, false],
    ["offline by then", { offline: true }, false],
    ["the core gone by then", { connected: false }, false],
    ["a core restart expected by then", { expectRestart: true }, false],
  ])("uploads the telemetry four seconds after a sign-in only with %s", async (_name, then, uploads) => {
    const h = harness();
    void h.flow.signedIn(USER, false);
    await h.advance(TIMES.upload - 1);
    expect(h.events).not.toContain("upload");
    Object.assign(h.app, then);
    await h.advance(1);
    expect(h.events.includes("upload")).toBe(uploads);
  });

  it("a step that throws leaves the other steps and the entrance running", async () => {
    const failed: unknown[] = [];
    const events: string[] = [];
    const broken = { start: () => { throw new TypeError("bad entry"); }, stop: () => { throw new TypeError("bad stop"); } };
    const fine = { start: () => events.push("fine start"), stop: () => events.push("fine stop") };
    const h = harness({ profiles: [] }, { work: [broken, fine], stepFailed: (e) => failed.push(e) });
    const done = h.flow.signedIn(USER, false);
    await h.advance(TIMES.skinKept);
    await done;
    expect(events).toEqual(["fine start"]);
    expect(h.app.screen).toBe("home");
    expect(failed.map((e) => String(e))).toEqual(["TypeError: bad entry"]);
    h.flow.loggedOutByCore();
    expect(events).toEqual(["fine start", "fine stop"]);
    expect(h.app.screen).toBe("login");
  });

  it("holds the entrance for what a step still brings, but never past the skin's wait", async () => {
    let bring = () => {};
    const brings = { start: () => new Promise<void>((r) => (bring = r)), stop() {} };
    const never = { start: () => new Promise<void>(() => {}), stop() {} };
    const cases: Array<[string, typeof brings, () => Promise<void>]> = [
      ["brought", brings, async () => bring()],
      ["never", never, async () => {}],
    ];
    for (const [name, step, settle] of cases) {
      const h = harness({ profiles: [] }, { work: [step] });
      const done = h.flow.signedIn(USER, false);
      await h.advance(TIMES.skinKept / 2);
      expect(h.events, name).not.toContain("enter boot home");
      await settle();
      await h.advance(name === "never" ? TIMES.skinKept / 2 : 0);
      await done;
      expect(h.events, name).toContain("enter boot home");
    }
  });

  it("an interactive sign-in greets and goes home 2.4 s later", async () => {
    const h = harness();
    const done = h.flow.signedIn(USER, true);
    await h.advance(TIMES.skinInteractive);
    expect(h.app.welcome).toBe("[greet.6]");
    expect(h.events).not.toContain("enter login home");
    await h.advance(TIMES.welcome);
    await done;
    expect(h.events).toContain("enter login home");
  });

  it("a sign-out while the welcome shows stops the way home", async () => {
    const h = harness();
    const done = h.flow.signedIn(USER, true);
    await h.advance(TIMES.skinInteractive);
    h.flow.loggedOutByCore();
    await h.advance(TIMES.welcome);
    await done;
    expect(h.events.filter((e) => e.startsWith("enter"))).toEqual([]);
    expect(h.app.screen).toBe("login");
  });

  it("without a face in the skin the avatar stands in, and a failed skin keeps what was there", async () => {
    const h = harness({ skin: { skin: null, avatar: "data:image/png;base64,AV", cape: "CP", model: "default" } });
    await h.flow.loadSkin();
    expect([h.app.face, h.app.faceSize, h.app.cape, h.app.slim]).toEqual(["data:image/png;base64,AV", 64, "data:image/png;base64,CP", false]);

    const failed = harness({ skin: new CoreError("error") });
    failed.app.avatar = "data:old";
    await failed.flow.loadSkin();
    expect([failed.app.avatar, failed.app.skinState]).toEqual(["data:old", "done"]);
  });
});

describe("logout", () => {
  it.each(["asked", "pushed by the core"])("a sign-out %s closes every window and forgets the account", async (how) => {
    const h = harness({ logout: null });
    Object.assign(h.app, {
      user: USER,
      screen: "account",
      win: { kind: "upload", tab: "PRESETS" },
      menu: { x: 1, y: 2, target: null },
      lk: { skin: { presets: [{ slot: 0 }] }, rights: { hdSkin: true } },
      upload: { available: ["SKIN"] },
      settings: { uuid: "u1", ramMb: 4096 },
      skin: "data:skin",
      cape: "data:cape",
      slim: true,
      face: "data:face",
      avatar: "data:avatar",
      skinState: "done",
      stats: [{}],
      statsFailed: true,
    });
    const answers: boolean[] = [];
    if (how === "asked") await h.flow.logout();
    else {
      h.app.confirm = { title: "t", text: "x", ok: "o", resolve: (yes: boolean) => void answers.push(yes) } as never;
      h.flow.loggedOutByCore();
    }
    expect(answers).toEqual(how === "asked" ? [] : [false]);
    const { win, menu, confirm, lk, upload, settings, skin, cape, slim, face, avatar, skinState, stats, statsFailed, user, screen } = h.app;
    expect({ win, menu, confirm, lk, upload, settings, skin, cape, slim, face, avatar, skinState, stats, statsFailed, user, screen }).toEqual({
      win: null,
      menu: null,
      confirm: null,
      lk: null,
      upload: null,
      settings: null,
      skin: null,
      cape: null,
      slim: false,
      face: null,
      avatar: null,
      skinState: "none",
      stats: null,
      statsFailed: false,
      user: null,
      screen: "login",
    });
  });

  it("only warns while a game runs", async () => {
    const h = harness({ logout: null });
    h.app.user = USER;
    h.app.game = { state: "run" };
    await h.flow.logout();
    expect(h.events).toEqual(["toast warn [logout.busy]"]);
    expect(h.sent).toEqual([]);
    expect(h.app.user).toEqual(USER);
  });

  it("asks, tells the core and shows the login screen; a no changes nothing", async () => {
    const h = harness({ logout: new CoreError("error") });
    h.app.user = USER;
    h.app.screen = "home";
    h.setConfirm(false);
    await h.flow.logout();
    expect([h.app.user, h.app.screen, h.sent.length]).toEqual([USER, "home", 0]);

    h.setConfirm(true);
    await h.flow.logout();
    expect(h.sent.map(([m]) => m)).toEqual(["logout"]);
    expect([h.app.user, h.app.screen, h.app.mail, h.app.stats]).toEqual([null, "login", null, null]);
    // What must not reach the leaving player ends as soon as the player agreed, before the farewell.
    expect(h.events).toEqual(["confirm [logout.title]", "confirm [logout.title]", "work leaving", "signing out", "work stop"]);
  });
});
