import type { Emote } from "../src/lib/pet/types";
export declare const SOURCES: Record<string, unknown>;
export declare function emotes(): Record<string, Emote>;
export declare function format(e: Emote): string;
