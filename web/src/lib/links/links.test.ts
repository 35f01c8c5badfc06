import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialApp, type AppState } from "../app.svelte";
import type { Profile } from "../protocol";
import type { ConfirmRequest } from "../ui/confirm";
import { clientState } from "../servers/status";
import { createLinks } from "./links";
import { findProfile, parseLink, settingsTab } from "./parse";

const tr = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

const PROFILES: Profile[] = [
  { uuid: "AAAA-1", name: "Some Server", dir: "north" } as Profile,
  { uuid: "bbbb-2", name: "Пепельные земли", dir: "someserver" } as Profile,
  { uuid: "cccc-3", name: "Creative", dir: "aaaa1" } as Profile,
];

describe("parseLink", () => {
  it.each([
    ["halvoren://PLAY/Some%20Server/", { action: "play", arg: "Some Server" }],
    ["  halvoren://home  ", { action: "home", arg: "" }],
    ["halvoren://news/abc?x", { action: "news", arg: "abc" }],
    ["halvoren://open/north#y", { action: "open", arg: "north" }],
    ["halvoren://settings/storage///", { action: "settings", arg: "storage" }],
    ["halvoren://install/%D0%9F%D0%B5", { action: "install", arg: "Пе" }],
    [`halvoren://play/${"a".repeat(120)}`, { action: "play", arg: "a".repeat(120) }],
    ["halvoren://news/a.b", { action: "news", arg: "a.b" }],
    // The scheme in any case, as the shell takes it; the argument keeps its own.
    ["HALVOREN://HOME", { action: "home", arg: "" }],
    ["HalVoren://Open/North%20Star", { action: "open", arg: "North Star" }],
  ])("reads %s", (raw, want) => expect(parseLink(raw)).toEqual(want));

  it.each([
    "halvoren://play/%E0",
    `halvoren://play/${"a".repeat(121)}`,
    "halvoren://launch/x",
    "halvoren://",
    "halvoren:play/x",
    "https://play/x",
    "halvoren://pl4y/x",
    "",
  ])("refuses %s", (raw) => expect(parseLink(raw)).toBeNull());

  it.each([
    ["storage", "folder"],
    ["notify", "system"],
    ["shortcuts", "system"],
    ["dev", "advanced"],
    ["after", "after"],
    ["general", "general"],
    ["nonsense", ""],
    ["", ""],
    ["constructor", ""],
  ])("maps the settings tab %s to %s", (arg, tab) => expect(settingsTab(arg)).toBe(tab));

  it("looks a server up by uuid, then name, then folder", () => {
    expect(findProfile(PROFILES, "aaaa-1")?.uuid).toBe("AAAA-1");
    // "someserver" is one server's name and another's folder: the name wins.
    expect(findProfile(PROFILES, "some server")?.uuid).toBe("AAAA-1");
    expect(findProfile(PROFILES, "ПЕПЕЛЬНЫЕ-земли")?.uuid).toBe("bbbb-2");
    // "aaaa1" is a folder name; the uuid "AAAA-1" normalises to it, but uuids compare whole.
    expect(findProfile(PROFILES, "aaaa1")?.uuid).toBe("cccc-3");
    expect(findProfile(PROFILES, "---")).toBeNull();
    expect(findProfile(PROFILES, "")).toBeNull();
  });
});

function setup() {
  const app: AppState = initialApp();
  app.profiles = PROFILES.map((p) => ({ ...p }));
  const toasts: string[] = [];
  const logs: string[] = [];
  const did: string[] = [];
  const asked: ConfirmRequest[] = [];
  let answer = true;
  let busy: string | null = null;
  const links = createLinks({
    app,
    every(ms, cb) {
      const t = setInterval(cb, ms);
      return () => clearInterval(t);
    },
    after: (ms, cb) => void setTimeout(cb, ms),
    log: (l) => logs.push(l),
    toast: (kind, title, text) => toasts.push(text ? `${kind}:${title}:${text}` : `${kind}:${title}`),
    tr,
    formatSize: (b) => `${b}B`,
    go: (s) => {
      app.screen = s;
      did.push(`go ${s}`);
    },
    openWin: (kind, id) => did.push(`win ${kind} ${id}`),
    closeWin: () => {
      app.win = null;
      did.push("close");
    },
    choose: (p) => did.push(`choose ${p.uuid}`),
    clientState: (p) => clientState(app, p),
    busyText: () => busy,
    confirm: async (r) => {
      asked.push(r);
      return answer;
    },
    install: (p) => did.push(`install ${p.uuid}`),
    play: (p) => did.push(`play ${p.uuid}`),
  });
  const signIn = () => {
    app.user = { username: "Mira" } as AppState["user"];
    app.connected = true;
    app.screen = "home";
  };
  return {
    app, links, toasts, logs, did, asked, signIn,
    answer: (v: boolean) => (answer = v),
    busy: (v: string | null) => (busy = v),
  };
}

describe("handleLink", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("refuses a bad link with a log line and a warning", () => {
    const h = setup();
    h.signIn();
    h.links.handleLink("halvoren://play/%E0");
    expect(h.logs).toEqual(["link refused"]);
    expect(h.toasts).toEqual(["warn:link.bad"]);
  });

  it("opens screens, settings tabs and news when ready", async () => {
    const h = setup();
    h.signIn();
    h.links.handleLink("halvoren://settings/storage");
    expect(h.app.screen).toBe("settings");
    expect(h.app.nav.settingsTab).toBe("folder");
    h.links.handleLink("halvoren://settings/whatever");
    expect(h.app.nav.settingsTab).toBe("");
    h.links.handleLink("halvoren://account");
    expect(h.app.screen).toBe("account");
    h.links.handleLink("halvoren://news/spring_2-ev");
    expect(h.did.slice(-2)).toEqual(["go home", "win news spring_2-ev"]);
    h.links.handleLink("halvoren://news/a.b");
    expect(h.toasts).toEqual(["warn:link.bad"]);
    expect(h.did.slice(-1)).toEqual(["win news spring_2-ev"]);
  });

  it("refuses while a confirmation or the upload window is open", () => {
    const h = setup();
    h.signIn();
    h.app.win = { kind: "upload" };
    h.links.handleLink("halvoren://home");
    expect(h.toasts).toEqual(["warn:link.busy"]);
    expect(h.did).toEqual([]);
  });

  it("plays after a confirmation that names the download", async () => {
    const h = setup();
    h.signIn();
    h.app.win = { kind: "news" };
    h.app.sizes["AAAA-1"] = 2048;
    h.app.profiles[0].installed = false;
    await h.links.runLink(parseLink("halvoren://PLAY/Some%20Server/")!);
    expect(h.did).toEqual(["close", "go home", "choose AAAA-1", "play AAAA-1"]);
    expect(h.asked[0]).toMatchObject({
      title: 'link.playTitle {"name":"Some Server"}',
      text: 'link.playText link.playDl {"size":"2048B"}',
      ok: "card.play",
      kind: "play",
    });
    expect(h.logs).toEqual(["link play north asks"]);
  });

  it("offers an update or an install, and says when the client is there", async () => {
    const h = setup();
    h.signIn();
    h.app.updates["bbbb-2"] = { print: "x", bytes: 512, files: 1, approx: false };
    h.answer(false);
    await h.links.runLink(parseLink("halvoren://install/BBBB-2")!);
    expect(h.asked[0]).toMatchObject({ title: 'link.updateTitle {"name":"Пепельные земли"}', text: 'link.sizeText {"size":"512B"}', ok: "card.update", kind: "go" });
    expect(h.did).not.toContain("install bbbb-2");
    h.app.profiles[2].installed = false;
    h.answer(true);
    await h.links.runLink(parseLink("halvoren://install/cccc-3")!);
    expect(h.asked[1]).toMatchObject({ title: 'link.installTitle {"name":"Creative"}', text: "link.installText", ok: "card.install" });
    expect(h.did).toContain("install cccc-3");
    await h.links.runLink(parseLink("halvoren://install/north")!);
    expect(h.toasts).toEqual(["info:link.installed:Some Server"]);
    expect(h.asked).toHaveLength(2);
  });

  it("names a missing server and shows the busy run instead of asking", async () => {
    const h = setup();
    h.signIn();
    await h.links.runLink(parseLink(`halvoren://play/${"x".repeat(60)}`)!);
    expect(h.toasts).toEqual([`warn:link.noServer:${"x".repeat(40)}`]);
    h.busy("busy.game");
    await h.links.runLink(parseLink("halvoren://play/north")!);
    expect(h.toasts.at(-1)).toBe("warn:busy.game");
    expect(h.asked).toEqual([]);
    expect(h.did).toEqual(["go home", "choose AAAA-1"]);
  });

  it("keeps a link until sign-in and runs it 400 ms after the page is ready", async () => {
    const h = setup();
    h.app.screen = "login";
    h.links.handleLink("halvoren://settings/dev");
    h.links.handleLink("halvoren://home");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.toasts).toEqual(["info:link.signIn"]);
    expect(h.links.waitingLink()).toBe("halvoren://settings/dev");
    h.links.handleLink("halvoren://settings/notify");
    await vi.advanceTimersByTimeAsync(300);
    expect(h.toasts).toEqual(["info:link.signIn", "info:link.signIn"]);
    h.signIn();
    h.app.intro = "login";
    await vi.advanceTimersByTimeAsync(900);
    expect(h.app.nav.settingsTab).toBeNull();
    h.app.intro = "";
    await vi.advanceTimersByTimeAsync(300);
    expect(h.links.waitingLink()).toBeNull();
    await vi.advanceTimersByTimeAsync(399);
    expect(h.app.screen).toBe("home");
    await vi.advanceTimersByTimeAsync(1);
    expect(h.app.screen).toBe("settings");
    expect(h.app.nav.settingsTab).toBe("system");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("forgets the waiting link on sign-out", async () => {
    const h = setup();
    h.app.screen = "login";
    h.links.handleLink("halvoren://account");
    h.links.signedOut();
    expect(h.links.waitingLink()).toBeNull();
    h.signIn();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.app.screen).toBe("home");
    // A link taken from the wait just before the sign-out does not run either.
    h.app.screen = "login";
    h.app.user = null;
    h.links.handleLink("halvoren://account");
    h.signIn();
    await vi.advanceTimersByTimeAsync(300);
    h.links.signedOut();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.app.screen).toBe("home");
    expect(vi.getTimerCount()).toBe(0);
  });
});
