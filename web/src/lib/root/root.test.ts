import { describe, expect, it } from "vitest";
import { createApp } from "../app.svelte";
import { patchLook } from "../design/look";
import { INTERFACE_ERROR_CUT, INTERFACE_ERROR_TITLE, reportUncaught, uncaughtText } from "./errors";
import { INTRO_MS, createNav } from "./nav";
import { buttonBlocked, contextMenuVerdict, isTextField, keyBlocked, type FieldLike, type KeyFacts } from "./policies";

const key = (code: string, mods: Partial<KeyFacts> = {}): KeyFacts => ({
  key: code.replace(/^Key/, "").toLowerCase(),
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});
const ctrl = (code: string) => key(code, { ctrlKey: true });

describe("the key policy", () => {
  it.each([
    ["F5", key("F5"), false, true],
    ["F12 in a field", key("F12"), true, true],
    ["BrowserBack by code", key("BrowserBack"), false, true],
    ["BrowserRefresh by key only", { ...key(""), key: "BrowserRefresh" }, false, true],
    ["Alt+ArrowLeft", { ...key("ArrowLeft"), key: "ArrowLeft", altKey: true }, false, true],
    ["Alt+Home", { ...key("Home"), key: "Home", altKey: true }, false, true],
    ["Ctrl+Alt+ArrowLeft (not history)", { ...key("ArrowLeft"), key: "ArrowLeft", altKey: true, ctrlKey: true }, false, false],
    ["Ctrl+R", ctrl("KeyR"), false, true],
    ["Ctrl+R in a field", ctrl("KeyR"), true, true],
    ["Ctrl+P", ctrl("KeyP"), true, true],
    ["Ctrl+C", ctrl("KeyC"), false, false],
    ["Meta+C", key("KeyC", { metaKey: true }), false, false],
    ["Ctrl+C on a Russian layout (key с)", { ...ctrl("KeyC"), key: "с" }, false, false],
    ["Ctrl+V outside a field", ctrl("KeyV"), false, true],
    ["Ctrl+V in a field", ctrl("KeyV"), true, false],
    ["Ctrl+A, X, Z, Y in a field", ctrl("KeyA"), true, false],
    ["Ctrl+Y in a field", ctrl("KeyY"), true, false],
    ["Ctrl+A outside a field", ctrl("KeyA"), false, true],
    ["Ctrl+Equal (zoom)", ctrl("Equal"), false, true],
    ["Ctrl+Minus (zoom)", ctrl("Minus"), false, true],
    ["Ctrl+Digit1", ctrl("Digit1"), false, true],
    ["Ctrl+NumpadAdd", ctrl("NumpadAdd"), false, true],
    ["Ctrl+Backquote", ctrl("Backquote"), false, true],
    ["Ctrl+Enter (no command key)", ctrl("Enter"), false, false],
    ["AltGraph with Ctrl types a character", { ...ctrl("KeyQ"), altGraph: true }, true, false],
    ["a plain letter", key("KeyQ"), false, false],
    ["Escape", key("Escape"), false, false],
  ])("%s", (_, facts, inField, blocked) => {
    expect(keyBlocked(facts as KeyFacts, inField)).toBe(blocked);
  });
});

describe("fields and menus", () => {
  const input = (type: string | null, extra: Partial<FieldLike> = {}): FieldLike => ({
    tagName: "INPUT",
    type: type ?? "text",
    getAttribute: (n) => (n === "type" ? type : null),
    ...extra,
  });

  it.each([
    ["a text area", { tagName: "TEXTAREA" }, true],
    ["an input without a type", input(null), true],
    ["a password input", input("password"), true],
    ["a number input", input("number"), true],
    ["a checkbox", input("checkbox"), false],
    ["a range", input("range"), false],
    ["a read-only input", input("text", { readOnly: true }), false],
    ["a disabled text area", { tagName: "TEXTAREA", disabled: true }, false],
    ["a button", { tagName: "BUTTON" }, false],
    ["editable content (no native menu)", { tagName: "DIV", isContentEditable: true }, false],
  ])("%s takes the native menu: %s", (_, el, native) => {
    expect(isTextField(el as FieldLike)).toBe(native);
    expect(contextMenuVerdict(el as FieldLike, false)).toBe(native ? "native" : "none");
  });

  it("opens the copy menu over a copy area and never over a field inside one", () => {
    expect(contextMenuVerdict({ tagName: "SPAN" }, true)).toBe("copy");
    expect(contextMenuVerdict(null, false)).toBe("none");
    expect(contextMenuVerdict({ tagName: "TEXTAREA" }, true)).toBe("native");
  });

  it("swallows the middle, back and forward buttons only", () => {
    expect([0, 1, 2, 3, 4].map(buttonBlocked)).toEqual([false, true, false, true, true]);
  });
});

function navHarness(reduced = false) {
  const app = createApp();
  const seen: string[] = [];
  const timers: Array<{ ms: number; cb: () => void; live: boolean }> = [];
  let tail: Promise<string> = Promise.resolve("line 1\nline 2\n");
  const nav = createNav({
    app,
    hooks: {
      closeConsole: () => seen.push("closeConsole"),
      refreshProfiles: (force) => seen.push(`refresh ${force}`),
      loadClientSettings: (uuid) => seen.push(`settings ${uuid}`),
    },
    coreLogTail: () => tail,
    setIntroAttr: (from) => seen.push(`data-intro ${from}`),
    reducedMotion: () => reduced,
    after(ms, cb) {
      const t = { ms, cb, live: true };
      timers.push(t);
      return () => (t.live = false);
    },
  });
  return { app, nav, seen, timers, failTail: () => (tail = Promise.reject("no log")) };
}

describe("screens and windows", () => {
  it("go closes the console when leaving it and refreshes the servers on home", () => {
    const h = navHarness();
    h.nav.go("console");
    h.nav.go("console");
    h.nav.go("settings");
    h.nav.go("home");
    expect(h.app.screen).toBe("home");
    expect(h.seen).toEqual(["closeConsole", "refresh true"]);
  });

  it("openWin keeps the window, loads a client's settings and the core log", async () => {
    const h = navHarness();
    h.nav.openWin("client", "u-1", "mods");
    expect(h.app.win).toEqual({ kind: "client", uuid: "u-1", tab: "mods" });
    h.nav.openWin("client");
    h.nav.openWin("corelog");
    await Promise.resolve();
    await Promise.resolve();
    expect(h.app.coreLog).toEqual({ text: "line 1\nline 2\n" });
    expect(h.seen).toEqual(["settings u-1"]);
    h.failTail();
    await h.nav.showCoreLog();
    expect(h.app.coreLog).toEqual({ text: "" });
    h.nav.closeWin();
    expect(h.app.win).toBeNull();
  });
});

describe("the intro", () => {
  it("runs from the boot screen home and ends by itself after 6 s, once", () => {
    const h = navHarness();
    h.app.welcome = "hi";
    h.nav.startIntro("boot");
    expect([h.app.screen, h.app.intro, h.app.gateOut, h.app.logoIn]).toEqual(["home", "boot", "boot", false]);
    h.nav.startIntro("boot"); // a second start replaces the timer
    expect(h.timers.map((t) => [t.ms, t.live])).toEqual([
      [INTRO_MS, false],
      [INTRO_MS, true],
    ]);
    h.timers[1].cb();
    expect([h.app.intro, h.app.gateOut, h.app.welcome, h.app.logoIn]).toEqual(["", "", "", true]);
    expect(h.seen).toEqual(["data-intro boot", "data-intro boot", "data-intro null"]);
    expect(h.timers[1].live).toBe(false);
  });

  it("goes straight to the screen with reduced motion or another target", () => {
    for (const [reduced, target] of [[true, "home"], [false, "account"]] as const) {
      const h = navHarness(reduced);
      h.app.screen = "login";
      h.nav.startIntro("login", target);
      expect([h.app.screen, h.app.intro, h.app.logoIn, h.timers.length]).toEqual([target, "", true, 0]);
    }
  });
});

describe("uncaught errors", () => {
  it.each([
    ["an error object", new TypeError("x is not a function"), "TypeError: x is not a function"],
    ["a text", "core is not connected", "core is not connected"],
    ["an object", { code: 7 }, '{"code":7}'],
    ["nothing", undefined, "undefined"],
  ])("%s becomes a text", (_, value, text) => {
    expect(uncaughtText(value)).toBe(text);
  });

  it("logs the whole text and toasts it cut to 300 characters under the fixed title", () => {
    const out: string[][] = [];
    reportUncaught(new Error("é".repeat(400)), {
      console: (t) => out.push(["console", t]),
      log: (l) => out.push(["log", l]),
      toast: (title, t) => out.push(["toast", title, t]),
    });
    const whole = `Error: ${"é".repeat(400)}`;
    expect(out).toEqual([
      ["console", whole],
      ["log", `error: ${whole}`],
      ["toast", INTERFACE_ERROR_TITLE, whole.slice(0, INTERFACE_ERROR_CUT)],
    ]);
    expect(out[2][2]).toHaveLength(300);
  });
});

describe("a look change", () => {
  it("keeps the other settings, applies the merged ones and saves them", () => {
    let saved: Record<string, unknown> = { motion: "reduce", grid: "720", locale: "en" };
    const applied: unknown[] = [];
    const source = { get: () => saved, save: (s: Record<string, unknown>) => void (saved = s) };
    patchLook(source, { grid: "640" }, (s) => applied.push(s));
    patchLook(source, { halo: false }, (s) => applied.push(s));
    expect(saved).toEqual({ motion: "reduce", grid: "640", locale: "en", halo: false });
    expect(applied.at(-1)).toEqual(saved);
  });
});
