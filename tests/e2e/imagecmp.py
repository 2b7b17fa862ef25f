"""Reads the TGA files the renderer writes, writes PNG copies of them and
compares two images within a per-pixel and a mean tolerance.

    python3 imagecmp.py png IMAGE.tga OUT.png
    python3 imagecmp.py compare REFERENCE.tga IMAGE.tga [--pixel N] [--mean X]
"""
import argparse
import struct
import sys
import zlib


class Image:
    """An 8-bit RGB image, rows from the top; `alpha` holds the alpha bytes
    of a 32-bit file (None for 24 bits)."""

    def __init__(self, width, height, rgb, alpha=None):
        self.width, self.height, self.rgb, self.alpha = width, height, rgb, alpha


def read_tga(path):
    """Reads an uncompressed or run-length TGA file of 24 or 32 bits."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 18:
        raise ValueError("%s: too short for a TGA file" % path)
    id_len, cmap_type, kind = data[0], data[1], data[2]
    width, height, bits, desc = struct.unpack_from("<HHBB", data, 12)
    if cmap_type != 0 or kind not in (2, 10) or bits not in (24, 32):
        raise ValueError("%s: only true-colour TGA files of 24 or 32 bits are read" % path)
    size = bits // 8
    pos = 18 + id_len
    count = width * height
    pixels = bytearray()
    if kind == 2:
        pixels = data[pos:pos + count * size]
    else:
        while len(pixels) < count * size:
            head = data[pos]
            pos += 1
            n = (head & 0x7F) + 1
            if head & 0x80:
                pixels += data[pos:pos + size] * n
                pos += size
            else:
                pixels += data[pos:pos + n * size]
                pos += n * size
    if len(pixels) < count * size:
        raise ValueError("%s: pixel data ends early" % path)
    rgb = bytearray(count * 3)
    alpha = bytearray(count) if size == 4 else None
    top_down = bool(desc & 0x20)
    for y in range(height):
        src_row = y if top_down else height - 1 - y
        for x in range(width):
            s = (src_row * width + x) * size
            d = (y * width + x) * 3
            rgb[d], rgb[d + 1], rgb[d + 2] = pixels[s + 2], pixels[s + 1], pixels[s]
            if alpha is not None:
                alpha[y * width + x] = pixels[s + 3]
    return Image(width, height, bytes(rgb), None if alpha is None else bytes(alpha))


def write_png(image, path):
    """Writes the image as an 8-bit RGB PNG file."""
    raw = bytearray()
    stride = image.width * 3
    for y in range(image.height):
        raw.append(0)
        raw += image.rgb[y * stride:(y + 1) * stride]

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def compare(reference, image, pixel_tolerance, mean_tolerance, bad_fraction=0.0):
    """Returns a list of faults (empty when the images agree): a size that
    differs, more than bad_fraction of the pixels with a channel off by more
    than pixel_tolerance, or a mean absolute difference above mean_tolerance."""
    if (reference.width, reference.height) != (image.width, image.height):
        return ["size %dx%d differs from the reference's %dx%d"
                % (image.width, image.height, reference.width, reference.height)]
    faults = []
    total = 0
    bad = 0
    worst = 0
    for i in range(0, len(reference.rgb), 3):
        d = max(abs(reference.rgb[i + k] - image.rgb[i + k]) for k in range(3))
        total += sum(abs(reference.rgb[i + k] - image.rgb[i + k]) for k in range(3))
        worst = max(worst, d)
        if d > pixel_tolerance:
            bad += 1
    pixels = reference.width * reference.height
    mean = total / float(3 * pixels)
    if bad > bad_fraction * pixels:
        faults.append("%d of %d pixels differ by more than %d (worst %d)" % (bad, pixels, pixel_tolerance, worst))
    if mean > mean_tolerance:
        faults.append("mean difference %.3f is above %.3f" % (mean, mean_tolerance))
    return faults


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    png = sub.add_parser("png", help="convert a TGA file to PNG")
    png.add_argument("tga")
    png.add_argument("png")
    cmp_ = sub.add_parser("compare", help="compare an image with a reference")
    cmp_.add_argument("reference")
    cmp_.add_argument("image")
    cmp_.add_argument("--pixel", type=int, default=24)
    cmp_.add_argument("--mean", type=float, default=1.0)
    args = p.parse_args()
    try:
        if args.command == "png":
            write_png(read_tga(args.tga), args.png)
            return 0
        faults = compare(read_tga(args.reference), read_tga(args.image), args.pixel, args.mean)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
