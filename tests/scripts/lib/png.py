"""PNG reading for the script tests, in plain Python: 8-bit RGB or RGBA, not interlaced (what fxhost writes).

    from png import read_png      # with tests/scripts/lib on sys.path or PYTHONPATH
    width, height, rows = read_png(path)

rows holds one bytes object a row, 4 * width long: R, G, B, A for each pixel, left to right; an RGB picture
gets alpha 255. pixels(row) splits a row into (r, g, b, a) tuples.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGB, RGBA = 2, 6


def read_png(path, colour_types=(RGB, RGBA)):
    """(width, height, rows) of the PNG at path; colour_types narrows the kinds of picture it accepts."""
    data = open(path, "rb").read()
    if data[:8] != SIGNATURE:
        raise ValueError(f"{path} is not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body[:13])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if header is None:
        raise ValueError(f"{path} has no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in colour_types or interlace != 0:
        wanted = " or ".join(str(c) for c in colour_types)
        raise ValueError(f"{path} is not an 8-bit, non-interlaced PNG of colour type {wanted} "
                         f"(bit depth {depth}, colour type {colour}, interlace {interlace})")
    channels = 4 if colour == RGBA else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        # Each line is its filter type, then the bytes it filtered (against the pixel to the left, a; the one
        # above, b; and the one above that, c).
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:  # Paeth
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 4:
            rows.append(bytes(line))
        else:
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = line[0::3], line[1::3], line[2::3], b"\xff" * width
            rows.append(bytes(rgba))
    return width, height, rows


def pixels(row):
    """A row of read_png as a list of (r, g, b, a) tuples."""
    return [tuple(row[i:i + 4]) for i in range(0, len(row), 4)]
