import { describe, expect, it } from "vitest";
import type { Profile } from "../protocol";
import type { ToastAction } from "../ui/toast-timer";
import { createArchive, exportName, importChoices, importInfo, transferSources } from "./archive";
import { backupData, copyHint, createBackups, sizeText, storeOf, type BackupDeps } from "./backups";

const P: Profile = { uuid: "u-tech", name: "Техномагия", version: "1.19.2", installed: true };
const KNOWN: Record<string, string> = { "backup.reason.update": "before an update", "backup.withMods": "with mods", "transfer.err.busy": "busy client", "import.tooBig": "too big" };
const tr = (k: string, p?: Record<string, unknown>) => (KNOWN[k] ?? k) + (p ? ` ${JSON.stringify(p)}` : "");
const copy = (id: string, reason: string, o: Record<string, unknown> = {}) => ({
  id, reason, created: "2026-12-01T10:05:00Z", files: [{ path: "options.txt", size: 2048, now: true }, { path: "config/jei.cfg", size: 10, now: false }], ...o,
});

function harness(answers: Record<string, unknown> = {}, o: { confirm?: boolean; busy?: boolean } = {}) {
  const sent: Array<[string, unknown]> = [];
  const toasts: Array<{ kind: string; title: string; text?: string | null; action?: ToastAction | null; ms?: number | null }> = [];
  const records: Array<[string, unknown]> = [];
  const applied: unknown[] = [];
  const request = (async (m: string, p: unknown) => {
    sent.push([m, p]);
    const a = answers[m];
    if (a instanceof Error) throw a;
    return typeof a === "function" ? a(p) : a;
  }) as BackupDeps["request"];
  const deps: BackupDeps = {
    request,
    confirm: async () => o.confirm ?? true,
    toast: (kind, title, text, action, ms) => void toasts.push({ kind, title, text, action, ms }),
    tr,
    locale: () => "en",
    record: (k, d) => void records.push([k, d]),
    backup: () => ({ keep: 5 }),
    settingsFor: (_u, s) => void applied.push(s),
    busy: () => o.busy ?? false,
    busyText: () => "busy now",
  };
  const b = createBackups(deps);
  const a = createArchive({
    request, tr, toast: deps.toast, record: deps.record, withBackup: b.withBackup, undoAction: b.undoAction, settingsFor: deps.settingsFor,
    pickSave: async () => (answers.pickSave as string | null) ?? null,
    pickOpen: async () => (answers.pickOpen as string | null) ?? null,
    openFolder: async () => {},
    now: () => new Date("2026-12-14T23:30:00Z"),
  });
  return { b, a, sent, toasts, records, applied, m: (name: string) => sent.filter(([x]) => x === name).map(([, p]) => p) };
}

describe("backup lists", () => {
  it("takes a plain list as copies without stores and drops unusable entries", () => {
    const d = backupData([copy("a", "update"), null, { reason: "x" }]);
    expect(d.copies.map((c) => c.id)).toEqual(["a"]);
    expect(storeOf(d, "screenshots")).toEqual({ files: 0, bytes: 0, items: 0, path: "" });
    expect(backupData("nonsense")).toEqual({ copies: [], stores: {} });
  });

  it("names a copy by its files, mods and reason, an unknown reason as it stands", () => {
    const [a, b] = backupData({ copies: [copy("a", "update", { optionals: ["JEI"] }), copy("b", "odd")] }).copies;
    expect(copyHint(a, tr)).toBe('backup.files {"n":2}, with mods, before an update');
    expect(copyHint(b, tr)).toBe('backup.files {"n":2}, odd');
  });

  it.each([
    [10, "10 unit.b"], [1023, "1023 unit.b"], [1024, "1 unit.kb"], [1024 * 1024 - 1, "1023 unit.kb"], [1024 * 1024 * 2.5, "2.5 unit.mb"],
  ])("sizes %d bytes as %s", (n, text) => expect(sizeText(n, (k) => k)).toBe(text));
});

describe("restore", () => {
  it("asks, restores the chosen files with the policy, sets the copy's mods, offers the undo", async () => {
    const h = harness({ "backup.restore": { restored: 1, undo: "u-9" }, "optionals.set": { uuid: "u-tech", fresh: true } });
    const c = backupData([copy("a", "update", { optionals: ["JEI"] })]).copies[0];
    expect(await h.b.restoreBackup(P, c, ["options.txt"])).toBe(true);
    expect(h.m("backup.restore")).toEqual([{ uuid: "u-tech", id: "a", files: ["options.txt"], backup: { keep: 5 } }]);
    expect(h.m("optionals.set")).toEqual([{ uuid: "u-tech", enabled: ["JEI"] }]);
    expect(h.applied).toEqual([{ uuid: "u-tech", fresh: true }]);
    expect(h.records).toEqual([["backup.restore", { files: 1, partial: true, reason: "update" }]]);
    const t = h.toasts[0];
    expect([t.kind, t.ms]).toEqual(["ok", 12000]);
    t.action!.run();
    await Promise.resolve();
    expect(h.m("backup.restore")[1]).toEqual({ uuid: "u-tech", id: "u-9", backup: { keep: 5 } });
  });

  it("sends nothing when the player says no, and tells a failure", async () => {
    const c = backupData([copy("a", "update")]).copies[0];
    const no = harness({}, { confirm: false });
    expect(await no.b.restoreBackup(P, c)).toBe(false);
    expect(no.sent).toEqual([]);
    const bad = harness({ "backup.restore": new Error("disk full") });
    expect(await bad.b.restoreBackup(P, c, null, true, false)).toBe(false);
    expect(bad.toasts.map((t) => [t.kind, t.title, t.text])).toEqual([["err", "backup.failed", "disk full"]]);
  });

  it("after a reinstall brings back the newest kept copy (not a safety copy) and the kept stores that hold files", async () => {
    const h = harness({
      "backup.list": { copies: [copy("s", "beforeRestore"), copy("d", "delete")], stores: { screenshots: { files: 3 }, saves: { files: 0 } } },
      "backup.restore": { restored: 2 },
      "backup.store": 3,
    });
    await h.b.restoreKept(P, { settings: true, keep: ["screenshots", "saves"] });
    expect(h.sent.map(([m, p]) => `${m} ${(p as { id?: string; kind?: string }).id ?? (p as { kind?: string }).kind ?? ""}`)).toEqual([
      "backup.list ", "backup.restore d", "backup.store screenshots",
    ]);
    expect(h.toasts.filter((t) => t.title.startsWith("backup.back"))).toEqual([]);
  });
});

describe("the offer after a fresh install", () => {
  it("offers a kept copy and the screenshots in one toast and brings both back on yes", async () => {
    const h = harness({ "backup.list": { copies: [copy("d", "delete")], stores: { screenshots: { files: 6, bytes: 10 } } }, "backup.restore": { restored: 2 }, "backup.store": 6 });
    await h.b.offerRestore(P);
    const t = h.toasts[0];
    expect([t.kind, t.ms, t.text?.startsWith("backup.offerBoth2")]).toEqual(["info", 30000, true]);
    t.action!.run();
    await new Promise((r) => setTimeout(r, 0));
    expect(h.m("backup.restore")).toHaveLength(1);
    expect(h.m("backup.store")).toEqual([{ uuid: "u-tech", kind: "screenshots" }]);
  });

  it("offers nothing for a safety copy alone, and refuses to act while the client is busy", async () => {
    const none = harness({ "backup.list": [copy("s", "beforeRestore")] });
    await none.b.offerRestore(P);
    expect(none.toasts).toEqual([]);
    const busy = harness({ "backup.list": [copy("d", "delete")] }, { busy: true });
    await busy.b.offerRestore(P);
    busy.toasts[0].action!.run();
    await Promise.resolve();
    expect(busy.toasts[1]).toMatchObject({ kind: "warn", title: "busy now" });
    expect(busy.m("backup.restore")).toEqual([]);
  });

  it("makes the update copy with the policy and never fails the update, but says when the copy failed", async () => {
    const h = harness({ "backup.make": new Error("no space") });
    await expect(h.b.backupBeforeUpdate(P)).resolves.toBeUndefined();
    expect(h.m("backup.make")).toEqual([{ uuid: "u-tech", reason: "update", backup: { keep: 5 } }]);
    expect(h.toasts.map((t) => [t.kind, t.title, t.text])).toEqual([["warn", "backup.copy: before an update", "Техномагия: no space"]]);
    const fine = harness({ "backup.make": null });
    await fine.b.backupBeforeUpdate(P);
    expect(fine.toasts).toEqual([]);
  });
});

describe("transfer, export and import", () => {
  it("lists other installed clients, the same version first", () => {
    const ps: Profile[] = [P, { uuid: "a", name: "A", version: "1.20.1" }, { uuid: "b", name: "B", version: "1.19.2" }, { uuid: "c", name: "C", version: "1.19.2", installed: false }];
    expect(transferSources(ps, P).map((p) => p.uuid)).toEqual(["b", "a"]);
  });

  it("names the archive after the server, safe for a file, with the UTC date", () => {
    expect(exportName("Tech/*Magic", "settings", new Date("2026-12-14T23:30:00Z"))).toBe("Tech Magic settings 2026-12-14.zip");
    expect(exportName(' :"| ', "settings", new Date("2026-01-02T00:00:00Z"))).toBe("client settings 2026-01-02.zip");
  });

  it("keeps only the game, screenshots and packs open for an archive of another version", () => {
    const all = Object.fromEntries(["game", "video", "maps", "recipes", "extra", "saves", "screenshots"].map((g) => [g, { files: 1, bytes: 1 }]));
    const other = importChoices(importInfo({ version: "1.12.2", groups: all }), P);
    expect(other.filter((c) => !c.allowed).map((c) => c.group)).toEqual(["video", "maps", "recipes", "extra", "saves"]);
    expect(importChoices(importInfo({ version: "1.19.2", groups: all }), P).every((c) => c.allowed)).toBe(true);
  });

  it("exports to the picked path and does nothing when the save dialog is cancelled", async () => {
    const cancelled = harness({ pickSave: null });
    expect(await cancelled.a.exportSettings(P, ["game"])).toBe(false);
    expect(cancelled.sent).toEqual([]);
    const h = harness({ pickSave: "/home/m/x.zip", "settings.export": { path: "/home/m/x.zip", files: 3, bytes: 900 } });
    expect(await h.a.exportSettings(P, ["game", "saves"])).toBe(true);
    expect(h.m("settings.export")).toEqual([{ uuid: "u-tech", groups: ["game", "saves"], path: "/home/m/x.zip" }]);
    expect(h.records).toEqual([["settings.export", { groups: ["game", "saves"], files: 3, bytes: 900 }]]);
  });

  it("tells the size of a small archive in the tab's units, not rounded up to a megabyte", async () => {
    const sizes: Array<[number, string]> = [[99_195, '"size":"96 unit.kb"'], [900, '"size":"900 unit.b"'], [5 * 1024 * 1024, '"size":"5.0 unit.mb"']];
    for (const [bytes, size] of sizes) {
      const h = harness({ pickSave: "/home/m/x.zip", "settings.export": { path: "/home/m/x.zip", files: 6, bytes } });
      expect(await h.a.exportSettings(P, ["game", "saves"])).toBe(true);
      expect(h.toasts.map((t) => t.title)).toEqual([`export.done {"n":6,${size}}`]);
    }
  });

  it("reads an archive's info before anything is written and shows the core's refusal", async () => {
    const h = harness({ pickOpen: "/tmp/a.zip", "settings.importInfo": { version: "1.19.2", groups: { game: { files: 2, bytes: 5 } } } });
    const got = await h.a.pickImport();
    expect(got?.info.groups).toEqual({ game: { files: 2, bytes: 5 } });
    expect(h.sent.map(([m]) => m)).toEqual(["settings.importInfo"]);
    const bad = harness({ pickOpen: "/tmp/b.zip", "settings.importInfo": new Error("import.notZip") });
    expect(await bad.a.pickImport()).toBeNull();
    expect(bad.toasts.map((t) => [t.title, t.text])).toEqual([["import.failed", "import.notZip"]]);
  });

  it("imports with the policy, applies the archive's mods, and names a known failure code", async () => {
    const h = harness({ "settings.import": { files: 2, changed: 1, undo: "u1", optionals: ["JEI"], skipped: ["x"] }, "optionals.set": { s: 1 } });
    expect(await h.a.importSettings(P, "/tmp/a.zip", ["game", "optionals"])).toBe(true);
    expect(h.m("settings.import")).toEqual([{ uuid: "u-tech", path: "/tmp/a.zip", groups: ["game", "optionals"], backup: { keep: 5 } }]);
    expect(h.m("optionals.set")).toEqual([{ uuid: "u-tech", enabled: ["JEI"] }]);
    expect(h.records[0]).toEqual(["settings.import", { groups: ["game", "optionals"], files: 2, changed: 1, same: 0, skipped: 1 }]);
    const bad = harness({ "settings.transfer": new Error("busy") });
    expect(await bad.a.transferSettings(P, { uuid: "b", name: "B" }, ["binds"])).toBe(false);
    expect(bad.toasts[0]).toMatchObject({ kind: "err", title: "transfer.failed", text: "busy client" });
    const big = harness({ "settings.import": new Error("import.tooBig") });
    expect(await big.a.importSettings(P, "/tmp/a.zip", ["saves"])).toBe(false);
    expect(big.toasts[0]).toMatchObject({ kind: "err", title: "import.failed", text: "too big" });
  });
});
