import { afterEach, describe, expect, it, vi } from "vitest";
import { confirmations, type OpenRequest } from "./confirm";
import { acceptedPaths, dropZone, fileDropEvent } from "./filedrop";
import { flingSpeed, flingStep, sample, type Sample } from "./drag";
import { tr, useTexts } from "./texts";

describe("confirmation requests", () => {
  function place() {
    let open: OpenRequest | null = null;
    return { get: () => open, set: (r: OpenRequest | null) => (open = r) };
  }

  it("opens the request and answers with OK and the checks' states", async () => {
    const p = place();
    const { ask } = confirmations(p);
    const answer = ask({ title: "t", checks: [{ id: "keep", label: "k", checked: true }] });
    expect(p.get()?.title).toBe("t");
    p.get()!.resolve(true, { keep: false });
    await expect(answer).resolves.toEqual({ yes: true, checks: { keep: false } });
    expect(p.get()).toBeNull();
  });

  it("clears a place that keeps its own copy of the request (a reactive store)", async () => {
    let held: OpenRequest | null = null;
    const { confirm } = confirmations({ get: () => held, set: (r) => (held = r ? { ...r } : null) });
    const answer = confirm({ title: "copy" });
    held!.resolve(true, {});
    await expect(answer).resolves.toBe(true);
    expect(held).toBeNull();
  });

  it("answers an older request no when a new one opens", async () => {
    const p = place();
    const { ask, confirm } = confirmations(p);
    const first = confirm({ title: "one" });
    const second = ask({ title: "two" });
    await expect(first).resolves.toBe(false);
    expect(p.get()?.title).toBe("two");
    p.get()!.resolve(false, {});
    p.get()?.resolve(true, {}); // nothing open any more
    await expect(second).resolves.toEqual({ yes: false, checks: {} });
  });
});

describe("dropped files", () => {
  it("takes the files of the accepted kinds", () => {
    expect(acceptedPaths(["/a/skin.PNG", "/a/b.txt", "/a.png/noext", "C:\\x\\cape.png"], ["png"])).toEqual(["/a/skin.PNG", "C:\\x\\cape.png"]);
    expect(acceptedPaths(["/a/b.txt"])).toEqual(["/a/b.txt"]);
  });

  it("hands a drop to the zone registered last, and to the one before once it is gone", () => {
    const first = { files: vi.fn(), hover: vi.fn() };
    const second = { files: vi.fn(), hover: vi.fn(), accept: ["zip"] };
    const stopFirst = dropZone(first);
    const stopSecond = dropZone(second);
    fileDropEvent([], true);
    expect(second.hover).toHaveBeenCalledWith(true);
    fileDropEvent(["/x/a.png", "/x/b.zip"], false);
    expect(second.hover).toHaveBeenLastCalledWith(false);
    expect(second.files).toHaveBeenCalledWith(["/x/b.zip"]);
    expect(first.files).not.toHaveBeenCalled();
    fileDropEvent(["/x/a.png"], false); // nothing the zone takes
    expect(second.files).toHaveBeenCalledTimes(1);
    stopSecond();
    fileDropEvent(["/x/a.png"], false);
    expect(first.files).toHaveBeenCalledWith(["/x/a.png"]);
    stopFirst();
    expect(() => fileDropEvent(["/x/a.png"], false)).not.toThrow();
  });
});

describe("the fling after a drag-scroll", () => {
  it("measures the speed over the samples of the last 80 ms", () => {
    const samples = [
      { t: 0, y: 0 },
      { t: 100, y: 500 }, // older than 80 ms before the last: left out
      { t: 120, y: 510 },
      { t: 200, y: 590 },
    ];
    expect(flingSpeed(samples)).toBeCloseTo(1);
    expect(flingSpeed(samples.slice(0, 1))).toBe(0);
  });

  it("takes every move a busy page merged into one event, each at its own time", () => {
    const move = (t: number, x: number, merged: Array<[number, number]> = []) =>
      ({
        timeStamp: t,
        clientX: x,
        clientY: 0,
        getCoalescedEvents: () => merged.map(([mt, mx]) => ({ timeStamp: mt, clientX: mx, clientY: 0 })),
      }) as unknown as PointerEvent;
    const samples: Sample[] = [];
    sample(samples, move(1000, 0), "x");
    // Two moves handed over as one event a second later: a throw of 10 px in 5 ms.
    sample(samples, move(2005, 20, [[2000, 10], [2005, 20]]), "x");
    expect(samples.map((s) => s.y)).toEqual([0, 10, 20]);
    expect(flingSpeed(samples)).toBeCloseTo(2);
    for (let i = 0; i < 20; i++) sample(samples, move(3000 + i, i), "x");
    expect(samples).toHaveLength(12);
    expect(samples[11]).toEqual({ t: 3019, y: 19 });
  });

  it("scrolls by speed x time, counts at most 48 ms a frame and decays with 325 ms", () => {
    expect(flingStep(2, 16)).toEqual({ by: 32, speed: 2 * Math.exp(-16 / 325) });
    expect(flingStep(2, 500).by).toBe(96);
  });
});

describe("component texts", () => {
  afterEach(() => useTexts((k, p) => Object.entries(p ?? {}).reduce((t, [n, v]) => t.split(`{${n}}`).join(String(v)), k)));

  it("stand for their key until the catalogue is plugged in", () => {
    expect(tr("ds.close")).toBe("ds.close");
    useTexts((key, params) => (key === "ds.digit" ? `Цифра ${params?.i} из ${params?.n}` : key));
    expect(tr("ds.digit", { i: 2, n: 6 })).toBe("Цифра 2 из 6");
  });
});
