import { describe, expect, it } from "vitest";
import { loadCatalogue, setLocale, translate } from "../i18n/messages";
import { candidates, foundPlace, moveOffered, placeHint, placeName, placeWarnings, readChoice, readPlace, scanWanted, sizeText, type Place } from "./places";
import { storageView, type StorageState } from "./storage";

const GB = 1_073_741_824;
const MB = 1_048_576;

function place(path: string, kind: string, more: Partial<Place> = {}): Place {
  return { path, kind, exists: true, bad: null, roaming: false, ascii: true, free: null, clients: [], ...more };
}
const clients = (...titles: string[]) => titles.map((title) => ({ title }));

describe("the folder candidates", () => {
  const oldWithClients = { path: "/home/u/.old/updates", kind: "old", exists: true, bad: false, roaming: false, ascii: true, free: 5 * GB, clients: clients("Север") };
  const emptyDefault = { path: "/home/u/.halvoren/updates", kind: "default", exists: true, bad: false, roaming: false, ascii: true, free: 5 * GB, clients: [] };

  it("offer the old folder with clients first and, with the default chosen, the move toggle on", () => {
    const choice = readChoice({ old: oldWithClients, def: emptyDefault, suggested: emptyDefault, disks: [] });
    expect(scanWanted(choice)).toBe(false);
    const list = candidates(choice, [], []);
    expect(list.map((p) => p.kind)).toEqual(["old", "default"]);
    expect(foundPlace(list)?.path).toBe(oldWithClients.path);

    const st: StorageState = { uuid: "u", name: "Север", choice, scanning: false, scanned: [], added: [], selected: null, move: true, applying: false, bad: null, clientSize: 0 };
    expect(storageView(st).selected?.kind).toBe("old");
    st.selected = emptyDefault.path;
    expect(storageView(st)).toMatchObject({ moving: true, found: { path: oldWithClients.path } });
    st.move = false;
    expect(storageView(st).moving).toBe(false);
  });

  it("come in their order: scan finds, the default with clients, the suggested place, the three roomiest disks, the user's own; each path once", () => {
    const choice = readChoice({
      old: { ...oldWithClients, exists: false },
      def: { ...emptyDefault, clients: [{ title: "B" }] },
      suggested: "/srv/games",
      disks: [place("/a", "disk", { free: 1 }), place("/b", "disk", { free: 30 }), place("/c", "disk", { free: 20 }), place("/d", "disk", { free: 10 }), place("/srv/games", "disk", { free: 99 })] as never,
    });
    const list = candidates(choice, [place("/found", "found", { clients: clients("A") })], [place("/mine", "own"), place("/b", "own")]);
    expect(list.map((p) => p.path)).toEqual(["/found", emptyDefault.path, "/srv/games", "/b", "/c", "/mine"]);
    expect(list.find((p) => p.path === "/srv/games")?.kind).toBe("suggested");
  });

  it("ask for the scan only when neither the old nor the default folder holds clients, and never count the user's own folder as found", () => {
    expect(scanWanted(readChoice({ old: null, def: emptyDefault, suggested: null, disks: [] }))).toBe(true);
    expect(scanWanted(readChoice({ old: null, def: { ...emptyDefault, clients: [{ title: "x" }] }, suggested: null, disks: [] }))).toBe(false);
    expect(foundPlace([place("/own", "own", { clients: clients("x") }), place("/f", "found", { clients: clients("y") })])?.path).toBe("/f");
  });

  it("read a place whose members are missing or of the wrong type as one about which nothing is known", () => {
    expect(readPlace({ path: "/x", free: "lots", clients: [{}], bad: false } as never, "disk")).toEqual({
      path: "/x",
      kind: "disk",
      exists: false,
      bad: null,
      roaming: false,
      ascii: true,
      free: null,
      clients: [{ title: "?" }],
    });
    expect(readPlace({ path: "" } as never, "disk")).toBeNull();
  });
});

describe("the names and hints of the candidates", () => {
  const t = translate;
  it.each([
    [place("x", "old"), () => t("storage.oldName")],
    [place("x", "found"), () => t("storage.foundName")],
    [place("x", "own"), () => t("storage.ownName")],
    [place("C:\\Games\\HALVOREN", "disk"), () => t("storage.disk", { d: "C" })],
    [place("d:\\games", "disk"), () => t("storage.disk", { d: "D" })],
    [place("E:/GAMES/x", "suggested"), () => `${t("storage.disk", { d: "E" })} (${t("storage.best")})`],
    [place("D:\\Users\\me\\Games", "disk"), () => t("storage.user")],
    [place("D:\\Gamesroom", "disk"), () => t("storage.user")],
    [place("/home/me/Games", "suggested"), () => `${t("storage.home")} (${t("storage.best")})`],
  ])("%o", (p, name) => expect(placeName(p, translate)).toBe(name()));

  it("name at most four clients, then three and how many more, with the free space unbroken", () => {
    const p = place("/g", "disk", { clients: clients("A", "B", "C", "D", "E", "F"), free: 1536 * MB });
    expect(placeHint(p, translate)).toBe(
      `/g, ${translate("storage.has", { names: `A, B, C, ${translate("storage.more", { n: 3 })}` })}, ${translate("storage.free", { size: "1,5\u00a0ГБ" })}`,
    );
    expect(placeHint(place("/g", "disk", { clients: clients("A", "B", "C", "D") }), translate)).toContain("A, B, C, D");
    expect(placeHint(place("/g", "disk"), translate)).toBe("/g");
  });
});

describe("the warnings about the selected folder", () => {
  it.each([
    ["a Cyrillic path", place("/home/юзер/games", "own", { free: 100 * GB }), 2 * GB, ["storage.nonAscii"]],
    ["500 MB free for a 2 GB client", place("/g", "own", { free: 500 * MB }), 2 * GB, ["storage.short"]],
    ["2.5 GB free for a 2 GB client (1 GiB spare is wanted too)", place("/g", "own", { free: 2.5 * GB }), 2 * GB, ["storage.short"]],
    ["3 GB free for a 2 GB client", place("/g", "own", { free: 3 * GB }), 2 * GB, []],
    ["a folder that holds clients needs only the spare", place("/g", "own", { free: 1.5 * GB, clients: clients("A") }), 2 * GB, []],
    ["an unknown free space", place("/g", "own"), 2 * GB, []],
  ])("%s", (_name, p, size, keys) => {
    expect(placeWarnings(p, size).map((w) => w.key)).toEqual(keys);
  });

  it("give the free and the needed space in the short warning", () => {
    expect(placeWarnings(place("/g", "own", { free: 500 * MB }), 2 * GB)[0].params).toEqual({ free: "500\u00a0МБ", need: "3,0\u00a0ГБ" });
  });

  it("speak the player's locale: English units and a decimal point", async () => {
    await loadCatalogue("en");
    setLocale("en");
    try {
      expect(placeWarnings(place("/g", "own", { free: 500 * MB }), 2 * GB)[0].params).toEqual({ free: "500\u00a0MB", need: "3.0\u00a0GB" });
      expect(placeHint(place("/g", "disk", { free: 1536 * MB }), translate)).toBe(`/g, ${translate("storage.free", { size: "1.5\u00a0GB" })}`);
      expect(sizeText(1536 * MB)).toBe("1.5\u00a0GB");
    } finally {
      setLocale("ru");
    }
  });

  it("offer the move only away from the found folder into an empty one", () => {
    const found = place("/old", "old", { clients: clients("A") });
    expect(moveOffered(found, place("/new", "own"))).toBe(true);
    expect(moveOffered(found, found)).toBe(false);
    expect(moveOffered(found, place("/other", "found", { clients: clients("B") }))).toBe(false);
    expect(moveOffered(null, place("/new", "own"))).toBe(false);
  });
});
