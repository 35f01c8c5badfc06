import { describe, expect, it } from "vitest";
import { emoteIcon, fillBubble, type BubbleDoc } from "./speech";
import { giftItem, giftLook, giftSpot } from "./gifts";

// The least of a document: elements keep children; text nodes keep their text as it is.
class El {
  children: (El | { text: string })[] = [];
  className = "";
  innerHTML = "";
  constructor(public tag: string) {}
  replaceChildren() {
    this.children = [];
  }
  appendChild(n: El | { text: string }) {
    this.children.push(n);
    return n;
  }
}
const doc = { createElement: (tag: string) => new El(tag), createTextNode: (text: string) => ({ text }) } as unknown as BubbleDoc;

describe("speech", () => {
  it("puts text in as text, with a heart between the pieces", () => {
    const el = new El("span");
    const name = "<img src=x onerror=alert(1)>".repeat(20);
    fillBubble(el as unknown as HTMLElement, `Добро пожаловать, ${name}! 💜`, doc, () => new El("svg") as unknown as Node);
    expect(el.innerHTML).toBe("");
    expect(el.children).toHaveLength(2);
    expect(el.children[0]).toEqual({ text: `Добро пожаловать, ${name}! ` });
    const heart = el.children[1] as El;
    expect(heart.className).toBe("pet-heart");
    expect((heart.children[0] as El).tag).toBe("svg");
  });

  it("shows the spiral for sick with its own class", () => {
    expect(emoteIcon("sick")).toEqual({ icon: "spiral", cls: "e-sick" });
    expect(emoteIcon("zz")).toEqual({ icon: "zz", cls: "e-zz" });
  });
});

describe("gifts", () => {
  it("chooses among the foods and the diamond twice", () => {
    const foods = ["a", "b"];
    expect([0, 0.3, 0.5, 0.99].map((r) => giftItem(foods, () => r))).toEqual(["a", "b", "diamond", "diamond"]);
  });

  it("tries up to 8 spots for one more than 60u from the anchor", () => {
    const rs = [0.5, 0.5, 0.5, 0.5, 0.9, 0.9];
    const at = giftSpot(1000, 600, 2, 4, { x: 500, y: 0.25 * 600 + 0.55 * 300 }, () => rs.shift() ?? 0.5);
    expect(at.x).toBeCloseTo(820);
    expect(at.y).toBeCloseTo(447);
    // Never above 40P.
    expect(giftSpot(1000, 100, 2, 4, { x: 0, y: 0 }, () => 0).y).toBe(80);
  });

  it("bobs, turns and blinks in its last 4 s, and stands still with reduced motion", () => {
    expect(giftLook(0.5, false)).toEqual({ lift: 0, flip: false, opacity: 1, dying: false });
    expect(giftLook(1.3, false).lift).toBe(2);
    expect(giftLook(3.3, false).flip).toBe(true);
    expect(giftLook(21.2, false)).toMatchObject({ opacity: 1, dying: true });
    expect(giftLook(21.6, false)).toMatchObject({ opacity: 0.25, dying: true });
    expect(giftLook(21.6, true)).toEqual({ lift: 0, flip: false, opacity: 1, dying: true });
  });
});
