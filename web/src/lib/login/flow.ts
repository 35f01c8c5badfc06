// The sign-in through the core and what follows it: the method choice, the stages of "auth", the
// device and web steps, the signed-in steps, the skin and its face, and the sign-out. Everything
// it touches comes in through `LoginDeps`, so the tests drive it with fakes; login.svelte.ts binds
// it to the page.
import { initialAuth, type AppState, type Screen } from "../app.svelte";
import { sessionUsable } from "../telemetry/spool";
import type { ConfirmRequest } from "../ui/confirm";
import type { ToastKind } from "../ui/toast-timer";
import { dataUrl, faceSquare, nextStage, type MethodStep, type StepValue } from "./form";

export const GREETINGS = 13;
/** Waits of the signed-in steps, in milliseconds. */
export const TIMES = { upload: 4000, onceHome: 1500, skinInteractive: 1500, skinKept: 1200, welcome: 2400 } as const;
/** While a run is in one of these states the player cannot sign out. */
export const BUSY_GAME = ["dl", "launch", "run"];
/** Device-flow failures after which the code is of no more use. */
export const DEVICE_FINAL = ["hv.auth.device.expired", "hv.auth.device.denied"];

/** Work of later features that the signed-in steps start and the sign-out stops. */
export interface SignedInWork {
  /** May give what the home screen should have before it is shown (waited for within the skin's wait). */
  start(): unknown;
  stop(): void;
  /**
   * The player confirmed a sign-out: the farewell runs before `stop`, and what must not reach the
   * leaving player any more ends here.
   */
  leaving?(): void;
}

export interface LoginDeps {
  app: AppState;
  request(method: string, params?: Record<string, unknown>): Promise<unknown>;
  record(kind: string, data: Record<string, unknown>): void;
  upload(): void;
  webAuth(url: string, redirect: string, title: string): Promise<string | null>;
  /** Closes the web sign-in window, whose webAuth then answers null. */
  webAuthCancel(): Promise<unknown>;
  openUrl(url: string): Promise<unknown>;
  translate(key: string): string;
  toast(kind: ToastKind, title: string): void;
  confirm(request: ConfirmRequest): Promise<boolean>;
  /** Opens a screen: "home" with the entrance from `from` (unless motion is reduced). */
  enter(from: "boot" | "login", screen: Screen): void;
  reducedMotion(): boolean;
  /** The once-home action a core restart left, handed over once. */
  takeOnceHome(): (() => void) | null;
  /** The face of a skin picture (PNG "data:" address) and its side, or null. */
  cutFace(skin: string): Promise<{ url: string; size: number } | null>;
  fx: {
    beforeWelcome: (() => Promise<void>) | null;
    toWelcome: (() => Promise<void>) | null;
    depart: (() => Promise<void>) | null;
  };
  work: SignedInWork[];
  /** Told just before the login screen comes back after a sign-out. */
  signingOut(): void;
  after(ms: number, cb: () => void): void;
  random(): number;
  /** Told what a signed-in step threw; by default it goes on to the page's error handler. */
  stepFailed?(e: unknown): void;
}

const failure = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : "error");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function createLoginFlow(deps: LoginDeps) {
  const { app } = deps;
  const wait = (ms: number) => new Promise<void>((done) => deps.after(ms, done));
  // Raised by every sign-in and sign-out: the later steps of an older sign-in stop.
  let session = 0;
  // The shell's web sign-in windows still open.
  let webWindows = 0;
  // Raised by every web sign-in and by its cancel: an attempt given up never signs in.
  let webAttempt = 0;

  /** Runs one step of the signed-in work; one that throws does not keep the others from theirs. */
  function alone(step: () => void): void {
    try {
      step();
    } catch (e) {
      if (deps.stepFailed) deps.stepFailed(e);
      else
        setTimeout(() => {
          throw e;
        });
    }
  }

  function resetLoginFlow() {
    app.auth = initialAuth();
  }

  function currentMethod() {
    return app.methods.find((m) => m.name === app.method);
  }

  function methodSteps(): MethodStep[] {
    const steps = currentMethod()?.steps;
    return Array.isArray(steps) ? (steps as MethodStep[]) : [];
  }

  function selectMethod(name: string) {
    app.method = name;
    resetLoginFlow();
    deps.request("selectAuth", { name }).catch(() => {});
  }

  async function submitLogin(login: string | null, steps: StepValue[]): Promise<string | null> {
    if (login !== null) app.auth.login = login;
    const all = [...app.auth.collected, ...steps];
    try {
      const user = await deps.request("auth", { login: app.auth.login || null, steps: all });
      void signedIn(isObject(user) ? user : {}, true);
      resetLoginFlow();
      return null;
    } catch (e) {
      const text = failure(e);
      const next = nextStage(text);
      if (next) {
        app.auth.collected = all;
        app.auth.pending = next;
        return null;
      }
      deps.record("login.fail", { error: text, method: app.method || null });
      const keepStage = app.auth.pending[0] !== 0 && app.auth.collected.length > 0;
      if (!keepStage) resetLoginFlow();
      if (login !== null) app.auth.login = login;
      return text;
    }
  }

  async function startDeviceFlow(step: number): Promise<string | null> {
    try {
      const answer = await deps.request("deviceFlow.start", { method: app.method, step });
      app.auth.device = isObject(answer) ? answer : null;
      const url = app.auth.device?.url;
      if (typeof url === "string" && url) deps.openUrl(url).catch(() => {});
      return null;
    } catch (e) {
      return failure(e);
    }
  }

  /**
   * "Code entered": signs in with the device code. Only a final answer (the code expired or was
   * declined) drops the code; any other failure ("not confirmed yet", a core hiccup) keeps the
   * code and the stage, so the player can confirm on the site and press again.
   */
  async function confirmDeviceFlow(deviceCode: string): Promise<string | null> {
    const kept = { pending: [...app.auth.pending], collected: [...app.auth.collected], login: app.auth.login, device: app.auth.device };
    const text = await submitLogin(null, [{ type: "deviceFlow", value: deviceCode }]);
    if (text === null) return null;
    const code = text.replace(/^error\./, "");
    if (DEVICE_FINAL.includes(code)) app.auth.device = null;
    else Object.assign(app.auth, kept);
    return text;
  }

  /**
   * The web step: the shell's window until it catches the redirect, then "auth" with the caught
   * address. `caught` is told when the window answered with one, as the sign-in goes on without
   * the window; from then on there is nothing left to cancel.
   */
  async function webLogin(url: string, redirectUrl: string, caught?: () => void): Promise<string | null> {
    const mine = ++webAttempt;
    let address: string | null;
    webWindows += 1;
    try {
      address = await deps.webAuth(url, redirectUrl, deps.translate("login.webTitle"));
    } catch (e) {
      return mine === webAttempt ? failure(e) : "cancelled";
    } finally {
      webWindows -= 1;
    }
    if (address === null || mine !== webAttempt) return "cancelled";
    caught?.();
    return submitLogin(null, [{ type: "web", value: address }]);
  }

  /** The player gave the web sign-in up: its window closes and nothing it sends counts. */
  function cancelWebLogin(): void {
    webAttempt += 1;
    deps.webAuthCancel().catch(() => {});
  }

  async function loadSkin(): Promise<void> {
    app.skinState = "loading";
    try {
      const a = await deps.request("skin");
      const answer = isObject(a) ? a : {};
      app.skin = dataUrl(answer.skin);
      app.avatar = dataUrl(answer.avatar);
      app.cape = dataUrl(answer.cape);
      app.slim = answer.model === "slim";
      const face = app.skin ? await deps.cutFace(app.skin).catch(() => null) : null;
      app.face = face ? face.url : app.avatar;
      app.faceSize = face ? face.size : 64;
    } catch {
      // The skin members stay as they were.
    } finally {
      app.skinState = "done";
    }
  }

  async function signedIn(user: Record<string, unknown>, interactive: boolean, screen: string = "home"): Promise<void> {
    const mine = ++session;
    app.user = user;
    deps.record("login", { interactive });
    deps.after(TIMES.upload, () => {
      if (sessionUsable(app)) deps.upload();
    });

    app.skin = null;
    app.avatar = null;
    app.face = null;
    app.canAdvanced = false;
    const skin = loadSkin();
    deps.request("perm", { name: "launcher.debug.advanced" }).then(
      (a) => (app.canAdvanced = a === true),
      () => (app.canAdvanced = false),
    );

    app.boot.step = 7;
    if (!interactive) app.boot.text = deps.translate("boot.servers");
    try {
      const profiles = await deps.request("profiles");
      if (Array.isArray(profiles)) app.profiles = profiles;
    } catch {
      // The server list stays as it was; the periodic refresh tries again.
    }
    const once = deps.takeOnceHome();
    if (once) deps.after(TIMES.onceHome, once);
    // Each step starts on its own: one that throws still lets the others (and the entrance) run.
    const wanted: Promise<unknown>[] = [];
    for (const w of deps.work)
      alone(() => {
        const got = w.start();
        if (got instanceof Promise) wanted.push(got.catch(() => undefined));
      });

    if (interactive) {
      await Promise.race([skin, wait(TIMES.skinInteractive)]);
      if (deps.fx.beforeWelcome) await deps.fx.beforeWelcome();
      if (deps.fx.toWelcome) await deps.fx.toWelcome();
      app.welcome = deps.translate(`greet.${Math.min(GREETINGS - 1, Math.floor(deps.random() * GREETINGS))}`);
      await wait(TIMES.welcome);
      if (mine !== session) return;
      deps.enter("login", "home");
      if (deps.reducedMotion()) app.welcome = "";
      return;
    }
    app.boot.step = 8;
    await Promise.race([Promise.all([skin, ...wanted]), wait(TIMES.skinKept)]);
    if (mine !== session) return;
    deps.enter("boot", (screen || "home") as Screen);
  }

  /**
   * Every sign-out, asked for or pushed by the core: the windows over the page close (an open
   * question is answered "no") and what belonged to the account is forgotten, so that the next
   * player sees none of it.
   */
  function forgetAccount() {
    deps.signingOut();
    session += 1;
    app.confirm?.resolve(false, {});
    app.confirm = null;
    app.win = null;
    app.menu = null;
    app.user = null;
    app.stats = null;
    app.statsFailed = false;
    app.mail = null;
    app.lk = null;
    app.upload = null;
    app.settings = null;
    app.skin = null;
    app.cape = null;
    app.slim = false;
    app.face = null;
    app.avatar = null;
    app.skinState = "none";
    app.welcome = "";
    for (const w of deps.work) alone(() => w.stop());
    resetLoginFlow();
    app.screen = "login";
  }

  const signedOut = forgetAccount;

  async function logout(): Promise<void> {
    const state = app.game?.state;
    if (typeof state === "string" && BUSY_GAME.includes(state)) {
      deps.toast("warn", deps.translate("logout.busy"));
      return;
    }
    const yes = await deps.confirm({
      title: deps.translate("logout.title"),
      text: deps.translate("logout.text"),
      ok: deps.translate("logout.ok"),
      kind: "danger",
    });
    if (!yes) return;
    for (const w of deps.work) alone(() => w.leaving?.());
    await deps.request("logout").catch(() => {});
    if (app.screen === "home" && deps.fx.depart) await deps.fx.depart().catch(() => {});
    signedOut();
  }

  /** The core's "logout" push: signed out at once, without a question. */
  const loggedOutByCore = forgetAccount;

  return {
    resetLoginFlow,
    currentMethod,
    methodSteps,
    selectMethod,
    submitLogin,
    startDeviceFlow,
    confirmDeviceFlow,
    webLogin,
    cancelWebLogin,
    /** Whether a web sign-in window is open: a page reload now would lose its answer. */
    webAuthOpen: () => webWindows > 0,
    loadSkin,
    signedIn,
    logout,
    loggedOutByCore,
  };
}

export type LoginFlow = ReturnType<typeof createLoginFlow>;

/** Cuts the face (and the hat over it) out of a skin picture on a canvas, without smoothing. */
export function cutFaceOnCanvas(skin: string): Promise<{ url: string; size: number } | null> {
  return new Promise((done) => {
    const img = new Image();
    img.onload = () => {
      const sq = faceSquare(img.naturalWidth, img.naturalHeight);
      if (!sq) return done(null);
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = sq.size;
      const g = canvas.getContext("2d");
      if (!g) return done(null);
      g.imageSmoothingEnabled = false;
      g.drawImage(img, 8 * sq.scale, 8 * sq.scale, sq.size, sq.size, 0, 0, sq.size, sq.size);
      g.drawImage(img, 40 * sq.scale, 8 * sq.scale, sq.size, sq.size, 0, 0, sq.size, sq.size);
      done({ url: canvas.toDataURL("image/png"), size: sq.size });
    };
    img.onerror = () => done(null);
    img.src = skin;
  });
}
