package net.halvoren.standin;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import javax.imageio.ImageIO;

/**
 * The demo's pictures, drawn here: player skins in the standard 64 x 64 layout from a small palette
 * (hair, skin, shirt, trousers, shoes and an accent), and capes in the 64 x 32 layout.
 */
final class DemoSkins {
    private DemoSkins() {}

    /** The colours of one skin. */
    record Palette(int hair, int skin, int eye, int shirt, int accent, int trousers, int shoes, boolean hood) {}

    static final Palette PLAYER = new Palette(0x2b2b33, 0xd2a17c, 0x2f7d4a, 0x7a2f2f, 0xd9a441, 0x2f3a4f, 0x3b2a1e, false);
    static final Palette FORESTER = new Palette(0x5b3a1c, 0xc58e66, 0x3a5f2a, 0x3f6b2a, 0x8fbf4a, 0x4d3b26, 0x2a1f14, true);
    static final Palette SMITH = new Palette(0x9c9c9c, 0xb07a55, 0x4a4a9a, 0x5a5a64, 0xe07a2a, 0x33333a, 0x1e1e22, false);
    static final Palette SAILOR = new Palette(0xe0c060, 0xe3b38f, 0x2a6ab0, 0xf0f0f0, 0x2a5aa8, 0x24367a, 0x202020, false);
    static final Palette MYSTIC = new Palette(0x2a1a3a, 0xbfa0c8, 0xd04ad0, 0x4a2a6a, 0xe0c0ff, 0x2a1a3a, 0x140a1e, true);

    private static void rect(BufferedImage img, int x, int y, int w, int h, int rgb) {
        for (int j = y; j < y + h; j++) for (int i = x; i < x + w; i++) img.setRGB(i, j, 0xff000000 | rgb);
    }

    private static int shade(int rgb, double f) {
        int r = (int) Math.min(255, ((rgb >> 16) & 255) * f);
        int g = (int) Math.min(255, ((rgb >> 8) & 255) * f);
        int b = (int) Math.min(255, (rgb & 255) * f);
        return (r << 16) | (g << 8) | b;
    }

    /** A skin in the 64 x 64 layout; `slim` arms leave their fourth column empty. */
    static BufferedImage skin(Palette p, boolean slim) {
        BufferedImage img = new BufferedImage(64, 64, BufferedImage.TYPE_INT_ARGB);
        // Head: hair all round, a face on the front with eyes, brows and a mouth.
        rect(img, 0, 8, 32, 8, p.hair());
        rect(img, 8, 0, 16, 8, p.hair());
        rect(img, 8, 10, 8, 6, p.skin());
        rect(img, 9, 12, 2, 1, 0xf4f4f4);
        rect(img, 13, 12, 2, 1, 0xf4f4f4);
        rect(img, 10, 12, 1, 1, p.eye());
        rect(img, 13, 12, 1, 1, p.eye());
        rect(img, 9, 11, 2, 1, shade(p.hair(), 0.8));
        rect(img, 13, 11, 2, 1, shade(p.hair(), 0.8));
        rect(img, 11, 14, 2, 1, shade(p.skin(), 0.7));
        rect(img, 16, 8, 8, 8, p.skin());
        if (p.hood()) {
            // A hood over the head, in the hat layer.
            rect(img, 32, 8, 32, 8, p.shirt());
            rect(img, 40, 0, 16, 8, p.shirt());
            for (int x = 41; x < 47; x++) img.setRGB(x, 8, 0);
            for (int y = 9; y < 16; y++) for (int x = 41; x < 47; x++) img.setRGB(x, y, 0);
            rect(img, 40, 15, 8, 1, p.accent());
        }
        // Body: shirt with a belt and a collar in the accent colour.
        rect(img, 16, 20, 24, 12, p.shirt());
        rect(img, 20, 16, 16, 4, p.shirt());
        rect(img, 20, 20, 8, 1, p.accent());
        rect(img, 16, 29, 24, 1, shade(p.accent(), 0.8));
        rect(img, 23, 21, 2, 6, shade(p.shirt(), 0.85));
        // Arms: sleeves, bare hands.
        int aw = slim ? 3 : 4;
        for (int[] at : new int[][] {{40, 16}, {32, 48}}) {
            int x = at[0];
            int y = at[1];
            rect(img, x + aw, y, 2 * aw, 4, p.shirt());
            rect(img, x, y + 4, 4 * aw - (slim ? 0 : 0), 8, p.shirt());
            rect(img, x, y + 12, 4 * aw, 4, p.skin());
            rect(img, x, y + 10, 4 * aw, 1, p.accent());
        }
        // Legs: trousers, boots.
        for (int[] at : new int[][] {{0, 16}, {16, 48}}) {
            int x = at[0];
            int y = at[1];
            rect(img, x + 4, y, 8, 4, p.trousers());
            rect(img, x, y + 4, 16, 9, p.trousers());
            rect(img, x, y + 13, 16, 3, p.shoes());
            rect(img, x, y + 8, 16, 1, shade(p.trousers(), 0.8));
        }
        return img;
    }

    /** A cape in the 64 x 32 layout: a field, a border and a diamond on its back. */
    static BufferedImage cape(int field, int border, int mark) {
        BufferedImage img = new BufferedImage(64, 32, BufferedImage.TYPE_INT_ARGB);
        rect(img, 0, 0, 22, 17, border);
        rect(img, 1, 1, 10, 16, field);
        rect(img, 12, 1, 10, 16, shade(field, 0.8));
        for (int d = 0; d < 3; d++) {
            rect(img, 6 - d, 6 + d, 2 * d + 1 - 1 + 1, 1, mark);
            rect(img, 6 - d, 12 - d, 2 * d + 1, 1, mark);
        }
        return img;
    }

    static byte[] png(BufferedImage img) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            ImageIO.write(img, "png", out);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return out.toByteArray();
    }
}
