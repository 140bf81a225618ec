#!/usr/bin/env python3
# Draws the program's small pictures as 16x16 PNG files (and the 32x32
# program icon) with nothing but the standard library. Run it again after
# changing a picture; the build takes pictures.rgba, which holds the same
# pixels.
import struct
import zlib

OUT = "#3c3c3c"     # outlines
PAPER = "#fbfbf6"
LINE = "#5a7fb8"    # text lines
FOLDER = "#f0c24a"
FOLDER_DARK = "#b8891d"
GREEN = "#3c9a3c"
RED = "#c83c32"
BLUE = "#2f6fc0"
BOX = "#c6935a"
GREY = "#9a9a9a"


def rgba(c):
    return (int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16), 255)


class Canvas:
    def __init__(self, n=16):
        self.n = n
        self.px = [[(0, 0, 0, 0)] * n for _ in range(n)]

    def dot(self, x, y, c):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[y][x] = rgba(c)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def box(self, x0, y0, x1, y1, c, inside=None):
        if inside:
            self.fill(x0, y0, x1, y1, inside)
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.n, self.n, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(name, "wb") as f:
            f.write(png)


def page(c, lines=True, color=LINE):
    c.box(3, 1, 12, 14, OUT, PAPER)
    if lines:
        for y in range(4, 13, 2):
            c.line(5, y, 10 if y % 4 else 9, y, color)


def folder(c, body=FOLDER, open_=False):
    c.box(1, 3, 6, 5, FOLDER_DARK, body)
    c.box(1, 5, 14, 13, FOLDER_DARK, body)
    if open_:
        c.fill(3, 8, 15, 13, "#f7d97a")
        c.line(3, 8, 15, 8, FOLDER_DARK)
        c.line(1, 13, 14, 13, FOLDER_DARK)


def check(c, x, y, col=GREEN):
    c.line(x, y + 2, x + 2, y + 4, col)
    c.line(x + 2, y + 4, x + 6, y, col)
    c.line(x, y + 3, x + 2, y + 5, col)
    c.line(x + 2, y + 5, x + 6, y + 1, col)


def news(c, color=LINE):
    c.box(1, 2, 14, 13, OUT, PAPER)
    c.fill(3, 4, 12, 5, color)
    for y in (7, 9, 11):
        c.line(3, y, 7, y, GREY)
        c.line(9, y, 12, y, GREY)


def img_group():
    c = Canvas(); news(c, GREY); return c


def img_group_subscribed():
    c = Canvas(); news(c); check(c, 8, 8); return c


def img_folder_closed():
    c = Canvas(); folder(c); return c


def img_articles():
    c = Canvas(); news(c, BLUE); return c


def img_outbox():
    c = Canvas()
    c.box(1, 8, 14, 14, OUT, "#d9e4f2")
    c.fill(5, 10, 10, 11, "#ffffff")
    c.line(5, 10, 10, 10, OUT)
    for dy in range(0, 3):
        c.line(8 - dy, 3 + dy, 8 + dy, 3 + dy, RED)
    c.fill(7, 5, 9, 8, RED)
    return c


def img_folder_open():
    c = Canvas(); folder(c, open_=True); return c


def img_article():
    c = Canvas(); page(c); return c


def img_folder():
    c = Canvas(); folder(c); c.fill(3, 8, 12, 9, BLUE); return c


def img_archive():
    c = Canvas()
    c.box(1, 3, 14, 6, OUT, BOX)
    c.box(2, 6, 13, 14, OUT, "#d8ab72")
    c.box(6, 8, 9, 10, OUT, PAPER)
    return c


def img_mail():
    c = Canvas()
    c.box(1, 3, 14, 12, OUT, PAPER)
    c.line(1, 3, 7, 8, OUT); c.line(14, 3, 8, 8, OUT)
    return c


def img_post():
    c = Canvas(); page(c)
    c.line(9, 13, 14, 8, BLUE); c.line(10, 13, 14, 9, BLUE); c.dot(9, 14, OUT)
    return c


def img_attachment():
    c = Canvas()
    c.box(5, 1, 10, 12, OUT)
    c.box(7, 3, 10, 14, OUT)
    c.px[14][5] = (0, 0, 0, 0)
    return c


def img_overlay_killed():
    c = Canvas()
    c.line(0, 9, 6, 15, RED); c.line(1, 9, 7, 15, RED)
    c.line(6, 9, 0, 15, RED); c.line(7, 9, 1, 15, RED)
    return c


def img_overlay_kept():
    c = Canvas(); check(c, 0, 9); return c


def img_overlay_marked():
    c = Canvas()
    c.fill(1, 11, 5, 13, BLUE); c.fill(2, 10, 4, 14, BLUE)
    return c


def img_folders_window():
    c = Canvas()
    c.box(4, 1, 8, 3, FOLDER_DARK, FOLDER); c.box(4, 3, 15, 9, FOLDER_DARK, FOLDER)
    c.box(0, 6, 4, 8, FOLDER_DARK, "#f7d97a"); c.box(0, 8, 11, 14, FOLDER_DARK, "#f7d97a")
    return c


def img_server():
    c = Canvas()
    for y0 in (1, 6, 11):
        c.box(2, y0, 13, y0 + 3, OUT, "#c9d3de")
        c.dot(4, y0 + 1, GREEN); c.dot(4, y0 + 2, GREEN)
        c.line(7, y0 + 2, 11, y0 + 2, GREY)
    return c


def img_queue():
    c = Canvas()
    for i, y in enumerate((2, 5, 8)):
        c.box(1, y, 9, y + 2, OUT, "#d9e4f2" if i != 1 else "#f2e3c6")
    c.fill(12, 2, 13, 9, GREEN)
    for dy in range(0, 4):
        c.line(12 - 3 + dy, 10 + dy, 13 + 3 - dy, 10 + dy, GREEN)
    c.line(1, 14, 9, 14, OUT)
    return c


def img_composer():
    c = Canvas(); page(c)
    c.line(7, 12, 14, 5, RED); c.line(8, 12, 15, 5, RED); c.line(7, 13, 8, 12, OUT)
    return c


def img_program():
    c = Canvas(32)
    c.box(1, 1, 30, 30, "#1f4f8f", "#2f6fc0")
    c.box(6, 6, 25, 25, OUT, PAPER)
    c.fill(9, 9, 22, 11, BLUE)
    for y in (14, 17, 20, 23):
        c.line(9, y, 14, y, GREY); c.line(17, y, 22, y, GREY)
    return c


def img_title_close():
    c = Canvas()
    for d in (0, 1):
        c.line(4 + d, 4, 11, 11 - d, OUT); c.line(4, 4 + d, 11 - d, 11, OUT)
        c.line(11 - d, 4, 4, 11 - d, OUT); c.line(11, 4 + d, 4 + d, 11, OUT)
    return c


def img_title_max():
    c = Canvas(); c.box(3, 3, 12, 12, OUT); c.line(3, 4, 12, 4, OUT); return c


def img_title_min():
    c = Canvas(); c.fill(4, 10, 11, 11, OUT); return c


def img_title_normal():
    c = Canvas()
    c.box(6, 3, 12, 9, OUT); c.line(6, 4, 12, 4, OUT)
    c.box(3, 6, 9, 12, OUT, "#ffffff"); c.line(3, 7, 9, 7, OUT)
    return c


def img_extension():
    c = Canvas()
    for x0 in (4, 8):
        c.line(x0, 4, x0 + 3, 7, OUT); c.line(x0 + 3, 8, x0, 11, OUT)
    return c


# The title-bar buttons of the child windows and the tool bar's extension
# arrow, in the order the style reads them after the program icon.
STYLE_PICTURES = [("title-close", img_title_close), ("title-max", img_title_max),
                  ("title-min", img_title_min), ("title-normal", img_title_normal),
                  ("toolbar-more", img_extension)]

PICTURES = [
    ("00-group", img_group), ("01-group-subscribed", img_group_subscribed),
    ("02-folder-closed", img_folder_closed), ("03-articles", img_articles),
    ("04-outbox", img_outbox), ("05-folder-open", img_folder_open), ("06-article", img_article),
    ("07-folder", img_folder), ("08-archive", img_archive), ("09-mail", img_mail),
    ("10-post", img_post), ("11-attachment", img_attachment), ("12-overlay-killed", img_overlay_killed),
    ("13-overlay-kept", img_overlay_kept), ("14-overlay-marked", img_overlay_marked),
    ("15-folders", img_folders_window), ("16-server", img_server), ("17-queue", img_queue),
    ("18-composer", img_composer),
]

if __name__ == "__main__":
    # The PNG files are for people; the program reads the same pixels from
    # one raw RGBA file in its resources (no decoder at start): the list
    # images in index order, 16x16 each, then the 32x32 program icon, then
    # the style's pictures, 16x16 each.
    blob = b""
    for name, draw in PICTURES:
        c = draw()
        c.save(name + ".png")
        blob += b"".join(bytes(p) for row in c.px for p in row)
    icon = img_program()
    icon.save("dovra.png")
    blob += b"".join(bytes(p) for row in icon.px for p in row)
    for name, draw in STYLE_PICTURES:
        c = draw()
        c.save(name + ".png")
        blob += b"".join(bytes(p) for row in c.px for p in row)
    with open("pictures.rgba", "wb") as f:
        f.write(blob)
    with open("../shell.qrc", "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/images\">\n")
        f.write("    <file alias=\"pictures.rgba\">images/pictures.rgba</file>\n")
        f.write("  </qresource>\n</RCC>\n")
