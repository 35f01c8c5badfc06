import { afterEach, expect, it, vi } from "vitest";

vi.mock("../design/roles", () => ({ role: () => "#ff0000" }));

import { app } from "../app.svelte";
import type { HvBridge } from "../hv";
import { signedInWork } from "../login/login.svelte";
import type { Profile } from "../protocol";
import "./page";

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

it("asks for the servers' pictures when the player is signed in, before any card is drawn", async () => {
  const asked: string[] = [];
  const bridge = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd.startsWith("emblem_")) asked.push(`${cmd} ${String(args.url)}`);
      return new Promise(() => {});
    },
  };
  (globalThis as { window?: unknown }).window = { __HV__: bridge as unknown as HvBridge };
  app.launcher = {} as typeof app.launcher;
  app.profiles = [
    { uuid: "a", name: "North", properties: { "hv.emblem": "https://pics.example/north.png" } },
    { uuid: "b", name: "South", properties: {} },
  ] as unknown as Profile[];
  for (const w of signedInWork) w.start();
  for (let i = 0; i < 5; i++) await Promise.resolve();
  expect(asked).toEqual(["emblem_get https://pics.example/north.png"]);
});
