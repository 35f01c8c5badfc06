// Seasonal themes: which one is shown, and who follows the choice.

export interface ThemeDecorations {
  /** Falling particles over the page. */
  particles?: "snow";
  /** Decoration of the product sign. */
  sign?: "winter";
  /** Rune masks (25 bits as hexadecimal) that replace every third rune of the friezes. */
  runes?: readonly string[];
  /** The desktop pet's costume. */
  pet?: "winter";
}

export interface Theme {
  id: string;
  title: string;
  decorations: ThemeDecorations;
}

export const THEMES: Readonly<Record<string, Theme>> = Object.freeze({
  winter: {
    id: "winter",
    title: "Зима и Новый год",
    decorations: { particles: "snow", sign: "winter", runes: ["1576dd5", "4abaa4", "477dc4", "1151151", "ad936a"], pet: "winter" },
  },
});

/** Whether the calendar picks themes by itself; off, so a theme comes from the core or a request. */
export const SEASON_SCHEDULE = false;

export function isTheme(id: unknown): id is string {
  return typeof id === "string" && Object.prototype.hasOwnProperty.call(THEMES, id);
}

/** The theme the calendar gives a day: winter from 1 December to 14 January. */
export function themeByDate(date: Date, schedule: boolean = SEASON_SCHEDULE): string | null {
  if (!schedule) return null;
  const month = date.getMonth();
  if (month === 11) return "winter";
  if (month === 0 && date.getDate() <= 14) return "winter";
  return null;
}

export interface ThemeInputs {
  /** The page address's query value "theme", when present. */
  query?: string | null;
  /** The saved developer choice. */
  devTheme?: string | null;
  /** Whether the core has ever announced a theme (on or off). */
  coreAnnounced?: boolean;
  /** The core's theme: its id when on, else null. */
  coreTheme?: string | null;
  /** The `season` setting; false ignores the core's theme. */
  season?: boolean;
  schedule?: boolean;
  date?: Date;
}

/** The theme to show, or null for none. */
export function chooseTheme(i: ThemeInputs): string | null {
  const requested = i.query || i.devTheme || null;
  if (i.coreAnnounced && i.coreTheme && !requested && i.season !== false) {
    if (isTheme(i.coreTheme)) return i.coreTheme;
  }
  if (requested === "none") return null;
  if (isTheme(requested)) return requested;
  if (!i.coreAnnounced) return themeByDate(i.date ?? new Date(), i.schedule ?? SEASON_SCHEDULE);
  return null;
}

export type ThemeWatcher = (id: string | null) => void;

/** The current theme and its watchers. */
export interface ThemeState {
  readonly id: string | null;
  readonly decorations: ThemeDecorations;
  /** Calls back at once with the current id and after every change; returns the stop function. */
  watch(cb: ThemeWatcher): () => void;
  /** Sets the theme; true when it changed (watchers are then called). */
  set(id: string | null): boolean;
}

export function createThemeState(): ThemeState {
  let id: string | null = null;
  const watchers = new Set<ThemeWatcher>();
  return {
    get id() {
      return id;
    },
    get decorations() {
      return id && isTheme(id) ? THEMES[id].decorations : {};
    },
    watch(cb) {
      const entry: ThemeWatcher = (v) => cb(v);
      watchers.add(entry);
      cb(id);
      return () => void watchers.delete(entry);
    },
    set(next) {
      const v = next && isTheme(next) ? next : null;
      if (v === id) return false;
      id = v;
      for (const w of [...watchers]) w(v);
      return true;
    },
  };
}

export const themeState = createThemeState();
