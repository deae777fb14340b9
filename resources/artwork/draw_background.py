#!/usr/bin/env python3
"""Draws the editor's background picture as SVG (800 x 400 user units, rendered at 1600 x 800).

The editor lays its knobs and read-outs over this picture, so the elements they rely on are
placed from the window layout below: the three knob discs, the "IN:" and "OUT:" captions, the
knob captions, and plain dark wells under every text the controls draw. Captions are fitted to
their exact ink boxes by rendering each one alone first and measuring it, so the picture keeps
its layout whatever the installed font version draws.

Usage: draw_background.py OUTPUT.svg   (needs rsvg-convert and ImageMagick's convert)
"""

import math
import os
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 800, 400  # window units; the PNG has two pixels per unit

# Palette: graphite panels, warm amber accents, off-white print.
PANEL_TOP = "#22252b"
PANEL_BOTTOM = "#15171a"
PLATE = "#1c1f24"
PLATE_EDGE = "#2e323a"
WELL = "#0c0d10"
AMBER = "#e8903f"
PRINT = "#e6e1d8"
PRINT_DIM = "#8d929b"

# Knob discs as (centre x, centre y, radius x, radius y) in window units. Their image-pixel
# bounding boxes are punch 938..1241 x 333..636, speed 768..883 x 524..639 and release
# 1295..1411 x 524..639. Punch sits a quarter image pixel high so that its centre stays within
# a pixel and a half of its knob's centre (545, 241) with a margin.
DISCS = {
    "punch": (545.0, 242.375, 76.0, 76.0),
    "speed": (413.0, 291.0, 29.0, 29.0),
    "release": (676.75, 291.0, 29.25, 29.0),
}

# Where the controls draw their own text (window rectangles x, y, w, h): plain dark below.
TEXT_BOXES = [(505, 146, 80, 20), (373, 241, 80, 20), (637, 241, 80, 20)]
READOUTS = [(716, 166, 65, 20), (716, 195, 65, 20)]

# Caption ink boxes in image pixels, inclusive: (text, x0, x1, y0, y1).
READOUT_CAPTIONS = [("IN:", 1320, 1359, 341, 366), ("OUT:", 1320, 1388, 400, 425)]
KNOB_CAPTION_ROWS = (663, 695)  # image pixel rows of the knob captions, centred under each disc

CAPTION_FONT = 'font-family="Inter" font-weight="600"'


def text_svg(text, font, size, spacing, fill, x, y, extra=""):
    return (f'<text x="{x}" y="{y}" {font} font-size="{size}" letter-spacing="{spacing}" '
            f'fill="{fill}" {extra}>{text}</text>')


def measure_ink(text_element):
    """Ink bounding box of one text element, in image pixels: (x0, x1, y0, y1) inclusive,
    counting pixels covered at least half."""
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH * 2}" height="{HEIGHT * 2}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}"><rect width="100%" height="100%" fill="black"/>'
           f'{text_element}</svg>')
    with tempfile.TemporaryDirectory() as folder:
        svg_path = os.path.join(folder, "probe.svg")
        png_path = os.path.join(folder, "probe.png")
        with open(svg_path, "w") as f:
            f.write(svg)
        subprocess.run(["rsvg-convert", "-o", png_path, svg_path], check=True)
        geometry = subprocess.run(
            ["convert", png_path, "-colorspace", "gray", "-threshold", "50%", "-trim",
             "-format", "%w %h %X %Y", "info:"],
            check=True, capture_output=True, text=True).stdout.split()
    w, h, x, y = (int(v) for v in geometry)
    return x, x + w - 1, y, y + h - 1


def fitted_text(text, font, size, spacing, fill, target, uniform):
    """Text whose ink fills the target box (image pixels, inclusive x0, x1, y0, y1). With
    uniform scaling only the height is fitted and the text is centred on the box."""
    probe_x, probe_y = 100.0, 200.0
    x0, x1, y0, y1 = measure_ink(text_svg(text, font, size, spacing, "white", probe_x, probe_y))
    tx0, tx1, ty0, ty1 = target
    sy = (ty1 - ty0 + 1) / (y1 - y0 + 1)
    sx = sy if uniform else (tx1 - tx0 + 1) / (x1 - x0 + 1)
    if uniform:
        centre = (tx0 + tx1 + 1) / 2
        tx0 = centre - (x1 - x0 + 1) * sx / 2
    # Image pixels to window units: halve.
    transform = (f"translate({tx0 / 2:.4f} {ty0 / 2:.4f}) scale({sx:.5f} {sy:.5f}) "
                 f"translate({-x0 / 2:.4f} {-y0 / 2:.4f})")
    return f'<g transform="{transform}">{text_svg(text, font, size, spacing, fill, probe_x, probe_y)}</g>'


def defs():
    return f"""<defs>
  <linearGradient id="panel" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="{PANEL_TOP}"/><stop offset="1" stop-color="{PANEL_BOTTOM}"/>
  </linearGradient>
  <linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#20232a"/><stop offset="1" stop-color="{PLATE}"/>
  </linearGradient>
  <linearGradient id="header" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#101114"/><stop offset="1" stop-color="#0d0e11"/>
  </linearGradient>
  <radialGradient id="face" cx="0.38" cy="0.30" r="0.85">
    <stop offset="0" stop-color="#4c515a"/><stop offset="0.55" stop-color="#30343b"/>
    <stop offset="1" stop-color="#1f2227"/>
  </radialGradient>
  <filter id="shadow" x="-30%" y="-30%" width="160%" height="160%">
    <feGaussianBlur stdDeviation="4"/>
  </filter>
  <filter id="soft" x="-10%" y="-10%" width="120%" height="120%">
    <feGaussianBlur stdDeviation="1.6"/>
  </filter>
</defs>"""


def background():
    return (f'<rect width="{WIDTH}" height="{HEIGHT}" fill="url(#panel)"/>'
            f'<rect x="0" y="0" width="{WIDTH}" height="58" fill="url(#header)"/>'
            f'<rect x="0" y="58" width="{WIDTH}" height="1" fill="#2a2d34"/>'
            f'<rect x="0" y="59" width="{WIDTH}" height="1" fill="#000000" opacity="0.35"/>')


def header():
    title = text_svg("Corvath", 'font-family="League Spartan" font-weight="700"', 30, 0.6, PRINT, 28, 40)
    subtitle = text_svg("TRANSIENT DESIGNER", 'font-family="Inter" font-weight="600"', 11, 3.2, AMBER,
                        160, 38)
    maker = text_svg("TAMSINOR", 'font-family="Inter" font-weight="600"', 11, 4.2, PRINT_DIM, 772, 38,
                     'text-anchor="end"')
    mark_x, mark_y = 662, 34  # a small maker's mark: two rising bars like a transient
    mark = (f'<rect x="{mark_x}" y="{mark_y - 4}" width="3" height="8" rx="1" fill="{PRINT_DIM}"/>'
            f'<rect x="{mark_x + 5}" y="{mark_y - 10}" width="3" height="14" rx="1" fill="{AMBER}"/>')
    return title + subtitle + mark + maker


def plate(x, y, w, h):
    return (f'<rect x="{x}" y="{y + 2}" width="{w}" height="{h}" rx="10" fill="#000" opacity="0.35" '
            f'filter="url(#soft)"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="10" fill="url(#plate)" '
            f'stroke="{PLATE_EDGE}" stroke-width="1"/>'
            f'<rect x="{x + 10}" y="{y + 0.5}" width="{w - 20}" height="0.8" fill="#ffffff" opacity="0.05"/>')


def well(x, y, w, h, pad=3):
    """A recessed flat display window; the control's own text goes inside it."""
    return (f'<rect x="{x - pad}" y="{y - pad}" width="{w + 2 * pad}" height="{h + 2 * pad}" rx="4" '
            f'fill="{WELL}" stroke="#2b2f36" stroke-width="0.8"/>')


def scope():
    """A display on the left that shows what the plug-in does: a drum hit and the same hit
    with its attack lifted."""
    x, y, w, h = 24, 78, 308, 300
    parts = [plate(x - 10, y - 2, w + 20, h + 8)]
    sx, sy, sw, sh = x + 8, y + 30, w - 16, h - 62
    parts.append(f'<rect x="{sx}" y="{sy}" width="{sw}" height="{sh}" rx="5" fill="{WELL}" '
                 f'stroke="#2b2f36" stroke-width="0.8"/>')
    for i in range(1, 8):  # grid
        gx = sx + sw * i / 8
        parts.append(f'<line x1="{gx:.2f}" y1="{sy + 4}" x2="{gx:.2f}" y2="{sy + sh - 4}" '
                     f'stroke="#ffffff" stroke-opacity="0.04" stroke-width="0.8"/>')
    for i in range(1, 6):
        gy = sy + sh * i / 6
        parts.append(f'<line x1="{sx + 4}" y1="{gy:.2f}" x2="{sx + sw - 4}" y2="{gy:.2f}" '
                     f'stroke="#ffffff" stroke-opacity="{0.09 if i == 3 else 0.04}" stroke-width="0.8"/>')

    mid, amp = sy + sh / 2, sh * 0.44
    left, right = sx + 10, sx + sw - 10
    onset = 0.07

    def envelope(t, lifted):
        if t < onset:
            return 0.0
        u = t - onset
        level = 0.5 * (1 - math.exp(-u / 0.004)) * math.exp(-u / 0.24)
        if lifted:  # the attack lifted, the way the plug-in shapes it
            level *= 1 + 1.3 * math.exp(-u / 0.06)
        return min(1.0, level)

    def carrier(t):
        u = max(0.0, t - onset)
        return math.sin(2 * math.pi * (16 * u + 5 * (1 - math.exp(-u / 0.06))))

    def curve(level_at):
        steps = 700
        return [(left + (right - left) * i / steps, level_at(i / steps)) for i in range(steps + 1)]

    def points(samples, sign=1.0):
        return " ".join(f"{px:.2f},{mid - sign * amp * level:.2f}" for px, level in samples)

    shaped = curve(lambda t: envelope(t, True))
    area = points(shaped) + " " + points(reversed(shaped), -1.0)
    parts.append(f'<polygon points="{area}" fill="{AMBER}" fill-opacity="0.13"/>')
    for sign in (1.0, -1.0):
        parts.append(f'<polyline points="{points(shaped, sign)}" fill="none" stroke="{AMBER}" '
                     f'stroke-width="3" stroke-opacity="0.3" filter="url(#soft)"/>')
        parts.append(f'<polyline points="{points(shaped, sign)}" fill="none" stroke="{AMBER}" '
                     f'stroke-width="1.3" stroke-linejoin="round"/>')
    dry = curve(lambda t: envelope(t, False) * carrier(t))
    parts.append(f'<polyline points="{points(dry)}" fill="none" stroke="#c9ccd2" stroke-opacity="0.75" '
                 f'stroke-width="1" stroke-linejoin="round"/>')

    legend_y = y + 18
    font = 'font-family="Inter" font-weight="600"'
    parts.append(text_svg("ENVELOPE", font, 9, 2.4, PRINT_DIM, sx + 2, legend_y))
    parts.append(f'<rect x="{sx + sw - 118}" y="{legend_y - 4}" width="12" height="2" fill="#c9ccd2" '
                 f'opacity="0.6"/>')
    parts.append(text_svg("DRY", font, 8, 1.6, PRINT_DIM, sx + sw - 102, legend_y - 0.5))
    parts.append(f'<rect x="{sx + sw - 72}" y="{legend_y - 4}" width="12" height="2" fill="{AMBER}"/>')
    parts.append(text_svg("SHAPED", font, 8, 1.6, PRINT_DIM, sx + sw - 56, legend_y - 0.5))
    parts.append(text_svg("ATTACK", font, 8, 2.4, PRINT_DIM, sx + 2, sy + sh + 20))
    parts.append(text_svg("SUSTAIN", font, 8, 2.4, PRINT_DIM, sx + sw - 2, sy + sh + 20,
                          'text-anchor="end"'))
    parts.append(f'<line x1="{sx + 48}" y1="{sy + sh + 17}" x2="{sx + sw - 56}" y2="{sy + sh + 17}" '
                 f'stroke="{PRINT_DIM}" stroke-opacity="0.4" stroke-width="0.8" stroke-dasharray="2 3"/>')
    return "".join(parts)


def knob(name):
    cx, cy, rx, ry = DISCS[name]
    ring = 2.5 if name == "punch" else 2.0
    parts = [
        # a soft shadow and a dark bezel that the disc sits in
        f'<ellipse cx="{cx}" cy="{cy + 3}" rx="{rx + 4}" ry="{ry + 4}" fill="#000" opacity="0.55" '
        f'filter="url(#shadow)"/>',
        f'<ellipse cx="{cx}" cy="{cy}" rx="{rx + 3.5}" ry="{ry + 3.5}" fill="{WELL}"/>',
        # the disc: an amber rim around a graphite face
        # The rim is one flat colour: the tests find each disc's centre from the rim's
        # coverage, which a shaded rim would bias towards its lighter side.
        f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{AMBER}"/>',
        f'<ellipse cx="{cx}" cy="{cy}" rx="{rx - ring}" ry="{ry - ring}" fill="url(#face)"/>',
        f'<ellipse cx="{cx}" cy="{cy}" rx="{rx - ring - 0.6}" ry="{ry - ring - 0.6}" fill="none" '
        f'stroke="#000" stroke-opacity="0.45" stroke-width="1.2"/>',
    ]
    if name == "punch":
        for r in (20, 34, 48):  # faint machining rings
            parts.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#ffffff" '
                         f'stroke-opacity="0.035" stroke-width="0.8"/>')
        parts.append(f'<circle cx="{cx}" cy="{cy}" r="9" fill="#1a1c20" stroke="#ffffff" '
                     f'stroke-opacity="0.08" stroke-width="0.8"/>')
    parts.append(scale_marks(name))
    return "".join(parts)


def scale_marks(name):
    """Dots along the knob's travel (the framework's default rotary travel, 0.6 pi either
    side of straight up), left out where a text box sits above the knob."""
    cx, cy, rx, _ = DISCS[name]
    r = rx + 8.5 if name == "punch" else rx + 7.5
    count = 11 if name == "punch" else 7
    parts = []
    for i in range(count):
        angle = -0.8 * math.pi + 1.6 * math.pi * i / (count - 1)
        x, y = cx + r * math.sin(angle), cy - r * math.cos(angle)
        if any(bx - 4 <= x <= bx + bw + 4 and by - 4 <= y <= by + bh + 4 for bx, by, bw, bh in TEXT_BOXES):
            continue
        end = i in (0, count - 1)
        size = 1.6 if end else 1.1
        colour = AMBER if end else "#6d727b"
        parts.append(f'<circle cx="{x:.3f}" cy="{y:.3f}" r="{size}" fill="{colour}"/>')
    return "".join(parts)


def knob_caption(name, text):
    cx = DISCS[name][0]
    y0, y1 = KNOB_CAPTION_ROWS
    target = (round(cx * 2) - 1, round(cx * 2), y0, y1)
    return fitted_text(text, CAPTION_FONT, 22, 2.4, PRINT, target, uniform=True)


def readout_section():
    parts = []
    for text, x0, x1, y0, y1 in READOUT_CAPTIONS:
        parts.append(fitted_text(text, CAPTION_FONT, 18, 0.6, PRINT, (x0, x1, y0, y1), uniform=False))
    font = 'font-family="Inter" font-weight="600"'
    heading = text_svg("TRIM", font, 9, 3, AMBER, 660, 150)
    rule = f'<rect x="694" y="146" width="87" height="0.8" fill="{AMBER}" opacity="0.45"/>'
    shape_heading = text_svg("SHAPE", font, 9, 3, AMBER, 373, 150)
    shape_rule = f'<rect x="421" y="146" width="69" height="0.8" fill="{AMBER}" opacity="0.45"/>'
    return heading + rule + shape_heading + shape_rule + "".join(parts)


def main():
    out = sys.argv[1]
    body = [defs(), background(), header(), scope(), plate(356, 76, 432, 304)]
    body += [well(*box) for box in TEXT_BOXES + READOUTS]
    body += [knob(name) for name in DISCS]
    body += [knob_caption("punch", "PUNCH"), knob_caption("speed", "SPEED"),
             knob_caption("release", "RELEASE"), readout_section()]
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH * 2}" height="{HEIGHT * 2}" '
           f'viewBox="0 0 {WIDTH} {HEIGHT}">\n' + "\n".join(body) + "\n</svg>\n")
    with open(out, "w") as f:
        f.write("<!-- Generated by draw_background.py: edit that program, not this file. -->\n" + svg)


if __name__ == "__main__":
    main()
