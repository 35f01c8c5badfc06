#!/usr/bin/python3
"""Makes the sheets of the emblem test page: a still 48 px emblem and a 3 x 3 sheet of nine 48 px
frames whose bar moves right. Run: /usr/bin/python3 web/tests/emblems/make_sheets.py"""
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "public", "sheets")

still = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
d = ImageDraw.Draw(still)
d.polygon([(6, 4), (42, 4), (42, 26), (24, 44), (6, 26)], fill=(217, 144, 0, 255), outline=(255, 210, 90, 255))
d.rectangle([20, 12, 28, 32], fill=(122, 78, 0, 255))
still.save(os.path.join(OUT, "aaaaaaaaaaaaaaaa-em48.png"))
sheet = Image.new("RGBA", (144, 144), (0, 0, 0, 0))
for n in range(9):
    cell = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(cell)
    d.ellipse([4, 4, 43, 43], fill=(22, 144, 192, 255), outline=(122, 216, 240, 255), width=3)
    x = 8 + n * 3
    d.rectangle([x, 12, x + 6, 36], fill=(255, 255, 255, 255))
    sheet.paste(cell, ((n % 3) * 48, (n // 3) * 48))
sheet.save(os.path.join(OUT, "bbbbbbbbbbbbbbbb-em48.png"))
