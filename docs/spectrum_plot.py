#!/usr/bin/env python3
"""Draws a spectrum (lines of "hertz dB") as an SVG line plot: the strongest
bin of each pixel column, so that no narrow component is lost."""
import sys

WIDTH, HEIGHT = 760, 300
LEFT, RIGHT, TOP, BOTTOM = 60, 20, 20, 40
TOP_DB, BOTTOM_DB, TOP_HZ = 0.0, -200.0, 24000.0


def columns(points):
    plot_width = WIDTH - LEFT - RIGHT
    best = [None] * plot_width
    for hz, db in points:
        column = min(plot_width - 1, int(hz / TOP_HZ * plot_width))
        if best[column] is None or db > best[column]:
            best[column] = db
    return best


def y_of(db):
    db = max(BOTTOM_DB, min(TOP_DB, db))
    return TOP + (TOP_DB - db) / (TOP_DB - BOTTOM_DB) * (HEIGHT - TOP - BOTTOM)


def svg(points, title):
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
             f'font-family="sans-serif" font-size="12">',
             f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>']
    for db in range(0, int(BOTTOM_DB) - 1, -40):
        y = y_of(db)
        parts.append(f'<line x1="{LEFT}" y1="{y:.1f}" x2="{WIDTH - RIGHT}" y2="{y:.1f}" '
                     'stroke="#ddd"/>')
        parts.append(f'<text x="{LEFT - 6}" y="{y + 4:.1f}" text-anchor="end">{db} dB</text>')
    for khz in range(0, 25, 4):
        x = LEFT + khz * 1000 / TOP_HZ * (WIDTH - LEFT - RIGHT)
        parts.append(f'<text x="{x:.1f}" y="{HEIGHT - BOTTOM + 16}" '
                     f'text-anchor="middle">{khz} kHz</text>')
    line = " ".join(f"{LEFT + i},{y_of(db):.1f}" for i, db in enumerate(columns(points))
                    if db is not None)
    parts.append(f'<polyline points="{line}" fill="none" stroke="#1f4e9a" stroke-width="1"/>')
    parts.append(f'<text x="{LEFT}" y="{TOP - 6}">{title}</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    source, target, title = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source) as lines:
        points = [tuple(map(float, line.split())) for line in lines if line.strip()]
    with open(target, "w") as out:
        out.write(svg(points, title))


if __name__ == "__main__":
    main()
