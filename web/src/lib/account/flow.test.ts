import { describe, expect, it } from "vitest";
import { TEXTURE_CACHE_MAX, createAccount, type AccountStore } from "./flow";

type Answers = Record<string, unknown | ((p: unknown) => unknown)>;

function harness(answers: Answers) {
  const app: AccountStore = { user: { username: "Steve" }, skin: "data:old", cape: null, slim: false, face: "data:face", faceSize: 16, avatar: "data:av", upload: null, lk: null };
  const sent: Array<[string, unknown]> = [];
  const toasts: string[] = [];
  const log: string[] = [];
  const account = createAccount({
    app,
    async request(m, p) {
      sent.push([m, p]);
      const a = answers[m];
      if (a instanceof Error) throw a.message;
      return typeof a === "function" ? (a as (p: unknown) => unknown)(p) : a;
    },
    tr: (k, p) => (p ? `${k} ${JSON.stringify(p)}` : k),
    failText: (e) => `fail:${e}`,
    toast: (kind, title) => void toasts.push(`${kind}:${title}`),
    loadSkin: async () => void log.push("loadSkin"),
    cutFace: async (s) => ({ url: `face of ${s}`, size: 8 }),
    pickPng: async () => "/p.png",
    openWin: (tab) => void log.push(`open ${tab}`),
  });
  return { app, sent, toasts, log, account };
}

const LK = { skin: { presets: [] }, rights: {} };

describe("the catalogue", () => {
  it("reads a good answer and fails with the right text otherwise", async () => {
    const cases: Array<[unknown, unknown]> = [
      [{ ok: true, value: { items: [{ id: 1 }, 7], current: null } }, { items: [{ id: 1 }], current: null }],
      [null, null],
      [{ ok: false, message: "closed for today" }, "closed for today"],
      [{ ok: true, value: {} }, "cat.failed"],
      [new Error("disconnected"), "cat.failed"],
    ];
    for (const [answer, want] of cases) {
      const { account } = harness({ "lk.skins": answer });
      const got = await account.loadCatalog().then(
        (v) => v,
        (e) => e,
      );
      expect(got).toEqual(want);
    }
  });

  it("toasts that the skin is already on without reloading it, and reloads it after a change", async () => {
    const same = harness({ "lk.skinApply": { ok: true, value: { changed: false } }, "lk.skin": LK });
    expect(await same.account.applyCatalog({ id: "a", title: "Smith" })).toBeNull();
    expect(same.toasts).toEqual(["info:cat.same"]);
    expect(same.log).toEqual([]);
    const changed = harness({ "lk.skinApply": { ok: true, value: { changed: true } }, "lk.skin": LK });
    expect(await changed.account.applyCatalog({ id: "a", title: "Smith" })).toBeNull();
    expect(changed.toasts).toEqual(['ok:cat.applied {"title":"Smith"}']);
    expect(changed.log).toEqual(["loadSkin"]);
    const refused = harness({ "lk.skinApply": { ok: false, code: "rules" } });
    expect(await refused.account.applyCatalog({ id: "a" })).toBe("fail:rules");
    expect(await harness({ "lk.skinApply": { ok: false } }).account.applyCatalog({ id: "a" })).toBe("fail:lk.failed");
  });
});

describe("uploads and resets", () => {
  it("shows an uploaded skin at once with a new face, then reloads the skin and the cabinet", async () => {
    const h = harness({ upload: null, "lk.skin": LK });
    expect(await h.account.uploadAsset("SKIN", "/s.png", true, "data:new")).toBeNull();
    expect(h.sent.map(([m]) => m)).toEqual(["upload", "lk.skin"]);
    expect([h.app.skin, h.app.slim, h.app.face, h.app.faceSize]).toEqual(["data:new", true, "face of data:new", 8]);
    expect(h.app.lk).not.toBeNull();
    expect(h.log).toEqual(["loadSkin"]);
  });

  it("keeps everything as it was when the upload fails", async () => {
    const h = harness({ upload: new Error("upload.tooLarge") });
    expect(await h.account.uploadAsset("SKIN", "/s.png", true, "data:new")).toBe("fail:upload.tooLarge");
    expect([h.app.skin, h.app.slim, h.toasts]).toEqual(["data:old", false, []]);
  });

  it("drops the skin to the default model and the avatar's face on a reset", async () => {
    const h = harness({ "lk.reset": null, "lk.skin": { skin: {} } });
    h.app.slim = true;
    expect(await h.account.resetTexture("SKIN")).toBeNull();
    expect([h.app.skin, h.app.slim, h.app.face, h.app.faceSize]).toEqual([null, false, "data:av", 64]);
    expect(h.app.lk).toBeNull(); // an answer without rights keeps no cabinet state
  });

  it("refuses a read that does not give a data address", async () => {
    const h = harness({ "upload.read": { data: "https://example.test/x.png", size: 10, w: 64, h: 64 } });
    expect(await h.account.readChecked("SKIN", "/x.png")).toEqual({ error: "fail:upload.notPng" });
  });
});

describe("late answers", () => {
  it("open no window and change no skin or cabinet state once the player signed out", async () => {
    const h = harness({ "upload.info": { available: ["SKIN"] }, "lk.skin": LK, upload: null });
    const opening = h.account.openUpload("PRESETS");
    const uploading = h.account.uploadAsset("SKIN", "/s.png", true, "data:new");
    h.app.user = null;
    await opening;
    expect(await uploading).toBeNull();
    expect([h.log, h.app.upload, h.app.lk, h.app.skin, h.toasts]).toEqual([[], null, null, "data:old", []]);
  });

  it("open the window on the asked tab with the cabinet state loaded first for presets", async () => {
    const h = harness({ "upload.info": { available: ["SKIN"] }, "lk.skin": LK });
    await h.account.openUpload("PRESETS");
    expect(h.log).toEqual(["open PRESETS"]);
    expect(h.app.upload).toEqual({ available: ["SKIN"] });
    expect(h.app.lk).not.toBeNull();
  });
});

describe("the texture cache", () => {
  it("reuses answers, keeps only data addresses and starts again past its limit", async () => {
    const h = harness({ "lk.texture": (p: unknown) => ((p as { url: string }).url === "bad" ? "https://x" : `data:${(p as { url: string }).url}`) });
    expect(await h.account.lkTexture("t0")).toBe("data:t0");
    expect(await h.account.lkTexture("t0")).toBe("data:t0");
    expect(await h.account.lkTexture("bad")).toBeNull();
    expect(await h.account.lkTexture("")).toBeNull();
    expect(h.sent).toHaveLength(2);
    for (let i = 1; i <= TEXTURE_CACHE_MAX; i++) await h.account.lkTexture(`t${i}`);
    const count = h.sent.length;
    await h.account.lkTexture("t0");
    expect(h.sent.length).toBe(count + 1);
  });
});
