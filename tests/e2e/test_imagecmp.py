"""The image comparison that guards the reference renders, and its TGA
reader and PNG writer."""
import os
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imagecmp  # noqa: E402


def gradient(width=8, height=6):
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            rgb += bytes((x * 30 % 256, y * 40 % 256, 100))
    return imagecmp.Image(width, height, bytes(rgb))


def changed(image, pixels, delta):
    """A copy of image with the red channel of the given pixels raised."""
    rgb = bytearray(image.rgb)
    for i in pixels:
        rgb[3 * i] = min(255, rgb[3 * i] + delta)
    return imagecmp.Image(image.width, image.height, bytes(rgb))


class CompareTest(unittest.TestCase):
    def test_cases(self):
        ref = gradient()
        every = range(ref.width * ref.height)
        cases = [
            ("identical", ref, 0.0, 0),
            ("small noise everywhere", changed(ref, every, 3), 0.0, 0),
            ("one pixel far off, none allowed", changed(ref, [5], 100), 0.0, 1),
            ("one pixel far off, 1 in 40 allowed", changed(ref, [5], 100), 1 / 40.0, 0),
            ("a brighter picture", changed(ref, every, 10), 1.0, 1),
            ("another size", gradient(6, 8), 1.0, 1),
        ]
        for label, image, fraction, faults in cases:
            with self.subTest(label):
                found = imagecmp.compare(ref, image, 24, 2.0, fraction)
                self.assertEqual(len(found), faults, found)


class FileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV"))

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_tga_forms_read_alike(self):
        # A 2 x 2 image: red, green on the top row; blue, white below.
        top = [(255, 0, 0), (0, 255, 0)]
        bottom = [(0, 0, 255), (255, 255, 255)]
        want = bytes(c for px in top + bottom for c in px)

        def bgr(px, alpha):
            return bytes((px[2], px[1], px[0])) + (b"\x80" if alpha else b"")

        def header(kind, bits, desc):
            return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, 2, 2, bits, desc)

        top_down = header(2, 24, 0x20) + b"".join(bgr(p, False) for p in top + bottom)
        bottom_up = header(2, 32, 0x08) + b"".join(bgr(p, True) for p in bottom + top)
        # Run-length: a repeat packet of the two white pixels would be wrong
        # here, so the bottom row is one raw packet and the top row two repeats.
        rle = (header(10, 24, 0x00) + bytes((0x01,)) + bgr(bottom[0], False) + bgr(bottom[1], False)
               + bytes((0x80,)) + bgr(top[0], False) + bytes((0x80,)) + bgr(top[1], False))
        for label, data in (("top-down", top_down), ("bottom-up 32-bit", bottom_up), ("run-length", rle)):
            with self.subTest(label):
                image = imagecmp.read_tga(self.write(label + ".tga", data))
                self.assertEqual((image.width, image.height, image.rgb), (2, 2, want))

    def test_bad_tga_files_are_refused(self):
        for label, data in (("short", b"\0" * 10), ("colour-mapped", struct.pack("<BBBHHBHHHHBB", 0, 1, 1, 0, 0, 0,
                                                                                 0, 0, 2, 2, 8, 0)),
                            ("truncated", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 24, 0) + b"\0")):
            with self.subTest(label):
                with self.assertRaises(ValueError):
                    imagecmp.read_tga(self.write(label + ".tga", data))

    def test_png_holds_the_pixels(self):
        image = gradient()
        path = os.path.join(self.dir.name, "g.png")
        imagecmp.write_png(image, path)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack_from(">II", data, 16)
        self.assertEqual((width, height), (8, 6))
        start = data.index(b"IDAT") + 4
        length = struct.unpack_from(">I", data, start - 8)[0]
        raw = zlib.decompress(data[start:start + length])
        rows = [raw[y * 25 + 1:(y + 1) * 25] for y in range(6)]
        self.assertEqual(b"".join(rows), image.rgb)


if __name__ == "__main__":
    unittest.main()
