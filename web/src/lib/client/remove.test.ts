import { describe, expect, it } from "vitest";
import type { Profile } from "../protocol";
import { createRemove, keepChecks, type RemoveDeps } from "./remove";

const P: Profile = { uuid: "u-tech", name: "Техномагия", installed: true };
const POLICY = { keep: 3 };

function harness(o: { install?: boolean; deleteFails?: boolean; checks?: Record<string, boolean> } = {}) {
  const steps: string[] = [];
  const sent: Array<[string, unknown]> = [];
  const toasts: string[] = [];
  let remove!: ReturnType<typeof createRemove>;
  const deps: RemoveDeps = {
    request: (async (method: string, params: unknown) => {
      sent.push([method, params]);
      if (method === "deleteClient" && o.deleteFails) throw new Error("locked");
      return method === "deleteClient" ? { backup: 1, shots: 0 } : { groups: {} };
    }) as RemoveDeps["request"],
    ask: async () => ({ yes: true, checks: o.checks ?? { settings: true, screenshots: true, saves: false } }),
    toast: (kind, title) => void toasts.push(`${kind} ${title}`),
    tr: (k) => k,
    formatSize: (b) => `${b}B`,
    record: (kind) => void steps.push(`record ${kind}`),
    backup: () => POLICY,
    forget: (p) => void steps.push(`forget ${p.uuid}`),
    busyRun: () => false,
    busyText: () => "busy",
    install: async (p) => {
      steps.push(`install ${p.uuid}, reinstalling ${remove.reinstalling(p.uuid)}`);
      return o.install ?? true;
    },
    restore: async (p, kept) => void steps.push(`restore ${p.uuid} ${JSON.stringify(kept)}`),
  };
  remove = createRemove(deps);
  return { remove, steps, sent, toasts };
}

describe("reinstall", () => {
  it("deletes with the policy and the choices, installs again as a reinstall, then restores what was kept", async () => {
    const h = harness();
    expect(await h.remove.reinstallClient(P)).toBe(true);
    expect(h.sent).toEqual([
      ["settings.scan", { uuid: "u-tech", backup: POLICY }],
      ["deleteClient", { uuid: "u-tech", backup: POLICY, keepSettings: true, keep: ["screenshots"] }],
    ]);
    expect(h.steps).toEqual([
      "forget u-tech",
      "record client.reinstall",
      "install u-tech, reinstalling true",
      'restore u-tech {"settings":true,"keep":["screenshots"]}',
    ]);
    expect(h.remove.reinstalling("u-tech")).toBe(false);
    expect(h.toasts).toEqual([]);
  });

  it("an install that does not complete says so, restores nothing and ends the reinstall state", async () => {
    const h = harness({ install: false });
    expect(await h.remove.reinstallClient(P)).toBe(false);
    expect(h.steps.filter((s) => s.startsWith("restore"))).toEqual([]);
    expect(h.toasts).toEqual(["warn reinstall.notDone"]);
    expect(h.remove.reinstalling("u-tech")).toBe(false);
  });

  it("a refused deletion installs nothing", async () => {
    const h = harness({ deleteFails: true });
    expect(await h.remove.reinstallClient(P)).toBe(false);
    expect(h.steps).toEqual([]);
    expect(h.toasts).toEqual(["err folder.deleteFailed"]);
  });
});

describe("the deletion's keep checks", () => {
  it("sets the count apart from the hint and counts whole KB as the game tab does", () => {
    const tr = (k: string, p?: Record<string, unknown>) => (p ? `${k} ${JSON.stringify(p)}` : k);
    const scan = { groups: { settings: { files: 4, bytes: 537 }, screenshots: { files: 3, bytes: 466_500 }, saves: { files: 2, bytes: 98_344 } } };
    const hints = Object.fromEntries(keepChecks(scan, tr, (b) => `${b}B`).map((c) => [c.id, c.hint]));
    expect(hints).toEqual({
      settings: 'backup.keepSettingsHint · backup.count {"n":4,"size":"1 unit.kb"}',
      screenshots: 'backup.keep.screenshots.hint · backup.count {"n":3,"size":"455 unit.kb"}',
      saves: 'backup.keep.saves.hint · backup.count {"n":2,"size":"96 unit.kb"}',
    });
  });
});
