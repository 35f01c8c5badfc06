import { describe, expect, it } from "vitest";
import { NOBODY, playersWord, serverPhrase } from "./talk";

describe("the server phrase", () => {
  it.each([
    [1, "игрок"], [21, "игрок"], [101, "игрок"], [2, "игрока"], [22, "игрока"], [104, "игрока"],
    [11, "игроков"], [12, "игроков"], [14, "игроков"], [25, "игроков"], [111, "игроков"], [5, "игроков"],
  ])("%i %s", (n, word) => {
    expect(playersWord(n)).toBe(word);
  });

  const servers = [{ uuid: "a", name: "Alpha" }, { uuid: "b", name: "Beta" }, { uuid: "c", name: "Gamma" }];

  it("names one server with players, chosen at random", () => {
    const pings = { a: { online: 21 }, b: "off", c: { online: 22 } };
    expect(serverPhrase(servers, pings, () => 0)).toBe("На Alpha сейчас 21 игрок");
    expect(serverPhrase(servers, pings, () => 0.99)).toBe("На Gamma сейчас 22 игрока");
  });

  it("says nobody plays when no server has players, and nothing without servers", () => {
    expect(serverPhrase(servers, { a: "off", b: "off", c: "off" })).toBe(NOBODY);
    expect(NOBODY).toBe("Сейчас на серверах никого… все спят?");
    expect(serverPhrase(servers, { a: { online: 0 } })).toBe(NOBODY);
    expect(serverPhrase([], { a: { online: 5 } })).toBeNull();
  });
});
