import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The lookup module afresh for each test, with the English texts behind a gate the test opens.
let gate: { open: () => void; fail: (e: Error) => void };
let loads = 0;

async function freshLookup() {
  vi.resetModules();
  vi.doMock("./catalogue.en", async () => {
    loads++;
    await new Promise<void>((resolve, reject) => (gate = { open: resolve, fail: reject }));
    return { en: { "boot.retry": "Retry" } };
  });
  return import("./lookup");
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

beforeEach(() => {
  loads = 0;
});
afterEach(() => vi.doUnmock("./catalogue.en"));

describe("the English texts on demand", () => {
  it("switches only once the texts are there, loading them once", async () => {
    const { loadCatalogue, switchLocale, translate } = await freshLookup();
    const { getLocale } = await import("./locale");
    const switched = switchLocale("en");
    void loadCatalogue("en");
    await settle();
    expect([getLocale(), translate("boot.retry")]).toEqual(["ru", "Повторить"]);
    gate.open();
    await switched;
    expect([getLocale(), translate("boot.retry")]).toEqual(["en", "Retry"]);
    expect(loads).toBe(1);
  });

  it("keeps a later switch that finished before the earlier one", async () => {
    const { switchLocale } = await freshLookup();
    const { getLocale } = await import("./locale");
    const toEnglish = switchLocale("en");
    await settle();
    await switchLocale("ru");
    gate.open();
    await toEnglish;
    expect(getLocale()).toBe("ru");
  });

  it("switches with the Russian texts standing in when the texts cannot be loaded, and tries again later", async () => {
    const { loadCatalogue, switchLocale, translate } = await freshLookup();
    const { getLocale, setLocale } = await import("./locale");
    const switched = switchLocale("en");
    await settle();
    gate.fail(new Error("gone"));
    await switched;
    expect([getLocale(), translate("boot.retry")]).toEqual(["en", "Повторить"]);
    setLocale("ru");
    const again = loadCatalogue("en");
    await settle();
    gate.open();
    await again;
    expect(loads).toBe(2);
  });
});
