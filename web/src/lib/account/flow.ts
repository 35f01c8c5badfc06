// The account's operations against the core: the cabinet's skin state, uploads, resets, presets,
// the catalogue and the texture cache. Every operation answers null on success or the text to show.
import { toLk, texCheck, type Kind, type Lk, type Picture, type Tr } from "./rules";

export interface AccountStore {
  user: Record<string, unknown> | null;
  skin: string | null;
  cape: string | null;
  slim: boolean;
  face: string | null;
  faceSize: number;
  avatar: string | null;
  upload: Record<string, unknown> | null;
  lk: Record<string, unknown> | null;
}

export interface AccountDeps {
  app: AccountStore;
  request(method: string, params?: unknown): Promise<unknown>;
  tr: Tr;
  /** The failure of a request as the text to show. */
  failText(e: unknown): string;
  toast(kind: "ok" | "info" | "warn" | "err", title: string, text?: string): void;
  loadSkin(): Promise<void>;
  cutFace(skin: string): Promise<{ url: string; size: number } | null>;
  pickPng(title: string): Promise<string | null>;
  openWin(tab: string): void;
}

export interface CatalogItem {
  id: string | number;
  title?: string;
  url?: string;
  sha256?: string;
  slim?: boolean;
  users?: number;
}
export interface Catalog {
  items: CatalogItem[];
  current: { sha256?: string; slim?: boolean } | null;
}

export type PresetOp =
  | { op: "save"; slot: number; name: string }
  | { op: "apply"; slot: number }
  | { op: "edit"; slot: number; name?: string; slim?: boolean; dropCloak?: true }
  | { op: "delete"; slot: number };

export const TEXTURE_CACHE_MAX = 64;
const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

export function createAccount(d: AccountDeps) {
  const { app } = d;
  const textures = new Map<string, string>();

  const lk = (): Lk | null => app.lk as unknown as Lk | null;

  // An answer that arrives after the player signed out (or another signed in) changes nothing.
  const sameUser = (user: unknown) => app.user !== null && app.user === user;

  async function loadLk(): Promise<void> {
    const user = app.user;
    let lk: Record<string, unknown> | null = null;
    try {
      lk = toLk(await d.request("lk.skin", {})) as unknown as Record<string, unknown> | null;
    } catch {
      lk = null;
    }
    if (sameUser(user)) app.lk = lk;
  }

  async function openUpload(tab: string = "SKIN"): Promise<void> {
    const user = app.user;
    const info = d.request("upload.info", {}).then(
      (a) => (isObj(a) ? a : null),
      () => null,
    );
    const cabinet = tab === "PRESETS" || tab === "CATALOG" ? loadLk() : null;
    const upload = await info;
    await cabinet;
    if (!sameUser(user)) return;
    app.upload = upload;
    d.openWin(tab);
    if (!cabinet) void loadLk();
  }

  const pickAsset = (kind: Kind) => d.pickPng(kind === "CAPE" ? d.tr("upload.pickCape") : d.tr("upload.pickSkin"));

  /** Reads a picture through the core: its data address, size and dimensions. */
  async function readPng(path: string): Promise<Picture & { path: string; data: string }> {
    const a = await d.request("upload.read", { path });
    if (!isObj(a) || typeof a.data !== "string" || !a.data.startsWith("data:")) throw "upload.notPng";
    return { path, data: a.data, size: Number(a.size), w: Number(a.w), h: Number(a.h) };
  }

  /** Reads and checks one file; the picture, or the text of why it cannot be sent. */
  async function readChecked(kind: Kind, path: string): Promise<{ picture: Picture & { path: string; data: string } } | { error: string }> {
    try {
      const picture = await readPng(path);
      const error = texCheck(kind, picture, lk(), d.tr);
      return error ? { error } : { picture };
    } catch (e) {
      return { error: d.failText(e) };
    }
  }

  async function uploadAsset(kind: Kind, path: string, slim: boolean, data: string | null): Promise<string | null> {
    const user = app.user;
    try {
      await d.request("upload", { name: kind, path, slim });
    } catch (e) {
      return d.failText(e);
    }
    if (!sameUser(user)) return null;
    d.toast("ok", d.tr(kind === "CAPE" ? "up.doneCape" : "up.doneSkin"), d.tr("up.doneText"));
    if (data) {
      if (kind === "CAPE") app.cape = data;
      else {
        app.skin = data;
        app.slim = slim;
        const face = await d.cutFace(data).catch(() => null);
        app.face = face ? face.url : app.avatar;
        app.faceSize = face ? face.size : 64;
      }
    }
    await d.loadSkin();
    await loadLk();
    return null;
  }

  async function resetTexture(kind: Kind): Promise<string | null> {
    const user = app.user;
    try {
      await d.request("lk.reset", { name: kind });
    } catch (e) {
      return d.failText(e);
    }
    if (!sameUser(user)) return null;
    if (kind === "CAPE") app.cape = null;
    else {
      app.skin = null;
      app.slim = false;
      app.face = app.avatar;
      app.faceSize = 64;
    }
    d.toast("ok", d.tr(kind === "CAPE" ? "up.resetCapeDone" : "up.resetSkinDone"), d.tr("up.doneText"));
    await loadLk();
    return null;
  }

  async function presetOp(op: PresetOp): Promise<string | null> {
    try {
      await d.request("lk.preset", op);
    } catch (e) {
      return d.failText(e);
    }
    await loadLk();
    if (op.op === "apply") {
      await d.loadSkin();
      d.toast("ok", d.tr("pre.applied"), d.tr("up.doneText"));
    }
    return null;
  }

  async function presetFile(kind: Kind, slot: number, path: string, slim: boolean): Promise<string | null> {
    try {
      await d.request("lk.presetFile", { name: kind, slot, path, slim });
    } catch (e) {
      return d.failText(e);
    }
    await loadLk();
    return null;
  }

  /** The catalogue, null for a null answer; throws the text to show. */
  async function loadCatalog(): Promise<Catalog | null> {
    let a: unknown;
    try {
      a = await d.request("lk.skins", {});
    } catch {
      throw d.tr("cat.failed");
    }
    if (a === null || a === undefined) return null;
    const answer = isObj(a) ? a : {};
    const value = isObj(answer.value) ? answer.value : null;
    if (answer.ok !== true || !value || !Array.isArray(value.items)) {
      throw typeof answer.message === "string" && answer.message ? answer.message : d.tr("cat.failed");
    }
    return { items: value.items.filter(isObj) as unknown as CatalogItem[], current: isObj(value.current) ? value.current : null };
  }

  async function applyCatalog(item: CatalogItem): Promise<string | null> {
    let a: unknown;
    try {
      a = await d.request("lk.skinApply", { id: item.id });
    } catch (e) {
      return d.failText(e);
    }
    const answer = isObj(a) ? a : {};
    if (answer.ok !== true) {
      if (typeof answer.message === "string" && answer.message) return answer.message;
      return d.failText(typeof answer.code === "string" && answer.code ? answer.code : "lk.failed");
    }
    const value = isObj(answer.value) ? answer.value : {};
    if (value.changed === false) d.toast("info", d.tr("cat.same"));
    else {
      await d.loadSkin();
      const title = typeof value.title === "string" && value.title ? value.title : (item.title ?? "");
      d.toast("ok", d.tr("cat.applied", { title }), d.tr("up.doneText"));
    }
    await loadLk();
    return null;
  }

  /** A texture of the cabinet as a "data:" address, through the page-wide cache. */
  async function lkTexture(address: string | null | undefined): Promise<string | null> {
    if (!address) return null;
    const hit = textures.get(address);
    if (hit !== undefined) return hit;
    let a: unknown;
    try {
      a = await d.request("lk.texture", { url: address });
    } catch {
      return null;
    }
    if (typeof a !== "string" || !a.startsWith("data:")) return null;
    if (textures.size >= TEXTURE_CACHE_MAX) textures.clear();
    textures.set(address, a);
    return a;
  }

  return { loadLk, openUpload, pickAsset, readPng, readChecked, uploadAsset, resetTexture, presetOp, presetFile, loadCatalog, applyCatalog, lkTexture };
}

export type Account = ReturnType<typeof createAccount>;
