import { describe, expect, it } from "vitest";
import { followCape } from "./cape";

/** A follower whose loads the test settles by hand. */
function rig() {
  const loads = new Map<string, { ok(v: string): void; fail(): void }>();
  const log: string[] = [];
  const f = followCape<string>({
    load: (src) => new Promise((ok, no) => loads.set(src, { ok, fail: () => no(new Error("404")) })),
    wear: (p) => void log.push(`wear ${p}`),
    ready: (on) => void log.push(on ? "shown" : "hidden"),
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { f, loads, log, settle };
}

describe("the figure's cape", () => {
  it("a cape that fails after the player chose another leaves the new one shown", async () => {
    const { f, loads, log, settle } = rig();
    f.want("a.png");
    f.want("b.png");
    loads.get("b.png")!.ok("B");
    await settle();
    loads.get("a.png")!.fail();
    await settle();
    expect(log).toEqual(["hidden", "hidden", "wear B", "shown"]);
  });

  it("a late picture of a cape given up is not worn; a failed current one hides it", async () => {
    const { f, loads, log, settle } = rig();
    f.want("a.png");
    f.want(null);
    loads.get("a.png")!.ok("A");
    await settle();
    f.want("c.png");
    loads.get("c.png")!.fail();
    await settle();
    expect(log).toEqual(["hidden", "hidden", "hidden", "hidden"]);
  });

  it("nothing arrives after the figure is gone", async () => {
    const { f, loads, log, settle } = rig();
    f.want("a.png");
    f.stop();
    loads.get("a.png")!.ok("A");
    await settle();
    expect(log).toEqual(["hidden"]);
  });
});
