// Small formatters of the design library.

/** A memory amount given in MB: whole multiples of 512 as GB with a decimal comma, else MB. */
export function gb(mb: number): string {
  if (mb % 512 !== 0) return `${mb} МБ`;
  return `${String(mb / 1024).replace(".", ",")} ГБ`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** A duration in seconds as h:mm:ss, or m:ss under an hour. */
export function clock(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

/** Text made safe for HTML markup and attribute values. */
export function esc(text: unknown): string {
  return String(text ?? "").replace(/[&<>"]/g, (c) => ENTITIES[c]);
}
