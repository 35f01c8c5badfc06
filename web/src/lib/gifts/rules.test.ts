import { describe, expect, it } from "vitest";
import type { Gift } from "./gifts.svelte";
import { buttonView, countdown, cooldownOver } from "./rules";

const tr = (k: string, p?: Record<string, unknown>) => (p ? `${k} ${JSON.stringify(p)}` : k);
const T = Date.UTC(2026, 11, 14, 12, 0, 0);
const MIN = 60_000;
const H = 60 * MIN;
const iso = (ms: number) => new Date(ms).toISOString();

describe("countdown to a cooldown's end", () => {
  // [case, local now, skew, nextAt, expected]
  const cases: Array<[string, number, number, unknown, ReturnType<typeof countdown>]> = [
    ["59.5 minutes count as a full hour", T, 0, iso(T + 59.5 * MIN), { key: "gift.inH", n: 1 }],
    ["59 minutes stay minutes", T, 0, iso(T + 59 * MIN), { key: "gift.inM", n: 59 }],
    ["30 seconds round up to a minute", T, 0, iso(T + 30_000), { key: "gift.inM", n: 1 }],
    ["47 hours", T, 0, iso(T + 47 * H), { key: "gift.inH", n: 47 }],
    ["48 hours are two days", T, 0, iso(T + 48 * H), { key: "gift.inD", n: 2 }],
    ["71 hours are three days", T, 0, iso(T + 71 * H), { key: "gift.inD", n: 3 }],
    ["local clock 5 min fast, the cabinet right", T + 5 * MIN, -5 * MIN, iso(T + 3 * MIN), { key: "gift.inM", n: 3 }],
    ["local clock 2 h slow, the cabinet right", T - 2 * H, 2 * H, iso(T + 90 * MIN), { key: "gift.inH", n: 2 }],
    ["in the past", T, 0, iso(T - MIN), { key: "gift.soon" }],
    ["exactly now", T, 0, iso(T), { key: "gift.soon" }],
    ["milliseconds since the epoch", T, 0, T + 10 * MIN, { key: "gift.inM", n: 10 }],
    ["no time", T, 0, undefined, null],
    ["unreadable time", T, 0, "next tuesday-ish", null],
  ];
  it.each(cases)("%s", (_name, now, skew, nextAt, expected) => {
    expect(countdown(nextAt, now, skew)).toEqual(expected);
  });

  it("a cooldown is over when its end has come by the cabinet's time", () => {
    const g: Gift = { id: "g", state: "cooldown", nextAt: iso(T + 2 * MIN) };
    expect(cooldownOver(g, T, 0)).toBe(false);
    expect(cooldownOver(g, T, 3 * MIN)).toBe(true);
    expect(cooldownOver({ ...g, state: "available" }, T, 3 * MIN)).toBe(false);
  });
});

describe("gift button by state", () => {
  const cases: Array<[string, Gift, Partial<ReturnType<typeof buttonView>>]> = [
    ["available with its own label", { id: "a", state: "available", button: "Take it" }, { label: "Take it", kind: "gold", disabled: false, check: false }],
    ["available without a label", { id: "a", state: "available" }, { label: "gift.take", kind: "gold", disabled: false }],
    ["claimed", { id: "c", state: "claimed" }, { label: "gift.taken", disabled: true, check: true }],
    ["cooldown", { id: "d", state: "cooldown", nextAt: iso(T + 3 * H) }, { label: 'gift.inH {"n":3}', disabled: true }],
    ["cooldown without an end", { id: "d", state: "cooldown" }, { label: "gift.closed", disabled: true }],
    ["locked for the e-mail", { id: "e", state: "locked", why: "email" }, { label: "gift.mail", kind: "go", disabled: false, mail: true }],
    ["locked by a refusal", { id: "f", state: "locked", why: "sold_out" }, { label: "gift.closed", disabled: true, mail: false }],
    ["an unknown state", { id: "g", state: "strange" }, { label: "gift.closed", disabled: true }],
  ];
  it.each(cases)("%s", (_name, gift, expected) => {
    expect(buttonView(gift, T, 0, tr)).toMatchObject(expected);
  });
});
