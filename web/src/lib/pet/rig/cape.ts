// The figure's cape follows the player's: each new address is loaded, and only the address still
// wanted when its picture arrives (or fails) decides whether the cape shows.

export interface CapeFollower {
  /** The cape now wanted (null: none); a change starts its load. */
  want(src: string | null): void;
  /** No load that comes back after this changes anything. */
  stop(): void;
}

export function followCape<T>(o: {
  load(src: string): Promise<T>;
  wear(picture: T): void;
  ready(on: boolean): void;
}): CapeFollower {
  let wanted: string | null = null;
  let stopped = false;
  const current = (src: string) => !stopped && wanted === src;
  return {
    want(src) {
      if (src === wanted) return;
      wanted = src;
      o.ready(false);
      if (!src) return;
      o.load(src).then(
        (picture) => {
          if (!current(src)) return;
          o.wear(picture);
          o.ready(true);
        },
        () => {
          // A cape given up for another has no say over the new one.
          if (current(src)) o.ready(false);
        },
      );
    },
    stop() {
      stopped = true;
    },
  };
}
