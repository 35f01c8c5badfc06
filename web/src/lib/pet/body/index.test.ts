import { describe, expect, it } from "vitest";
import { loop_wake, makeLoop } from "./index";
import { makeHost, makePage, makeState } from "./testkit";

describe("the mounted body", () => {
  it("loop_wake reaches the mounted pet, and nothing once it is unmounted", () => {
    const page = makePage();
    const s = makeState();
    const h = makeHost(s);
    const body = makeLoop(h.host, page.env);
    body.mount();
    page.doc.hidden = true;
    page.frame();
    expect(page.pending).toBe(0);
    page.doc.hidden = false;
    loop_wake();
    expect(page.pending).toBe(1);

    body.unmount();
    loop_wake();
    expect(page.pending).toBe(0);
  });
});
