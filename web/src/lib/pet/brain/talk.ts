// What the pet says about the servers: how many play on one of them, in proper Russian plural.

/** "игрок", "игрока" or "игроков" for a count. */
export function playersWord(n: number): string {
  const m10 = n % 10;
  const m100 = n % 100;
  if (m10 === 1 && m100 !== 11) return "игрок";
  if (m10 >= 2 && m10 <= 4 && (m100 < 10 || m100 >= 20)) return "игрока";
  return "игроков";
}

export const NOBODY = "Сейчас на серверах никого… все спят?";

/**
 * One server with players, chosen at random, in a sentence; the "nobody" line when none has any;
 * null without servers.
 */
export function serverPhrase(
  profiles: readonly { uuid: string; name: string }[],
  pings: Record<string, unknown>,
  random: () => number = Math.random,
): string | null {
  if (profiles.length === 0) return null;
  const live = profiles
    .map((p) => ({ p, ping: pings[p.uuid] }))
    .filter(({ ping }) => ping !== undefined && ping !== null && ping !== "off" && typeof ping === "object")
    .map(({ p, ping }) => ({ name: p.name, n: Number((ping as { online?: unknown }).online) }))
    .filter(({ n }) => Number.isFinite(n) && n > 0);
  if (live.length === 0) return NOBODY;
  const one = live[Math.min(live.length - 1, Math.floor(random() * live.length))];
  return `На ${one.name} сейчас ${one.n} ${playersWord(one.n)}`;
}
