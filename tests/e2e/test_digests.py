"""The exact check of the examples' files against digests.txt, and its
update."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_example  # noqa: E402

HEADER = "# header line\n#\n"


class DigestTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV"))
        self.out = os.path.join(self.dir.name, "out")
        os.mkdir(self.out)
        for name, data in (("room.tga", b"pixels"), ("room.kvt", b"KVT..."), ("room_tiles.tga", b"tiles")):
            with open(os.path.join(self.out, name), "wb") as f:
                f.write(data)
        self.file = os.path.join(self.dir.name, "digests.txt")
        with open(self.file, "w") as f:
            f.write(HEADER)
            f.write("%s  spheres/spheres.tga\n" % ("a" * 64))
            f.write("%s  gone/gone.tga\n" % ("b" * 64))
        with contextlib.redirect_stdout(io.StringIO()):
            check_example.update_digests("room", check_example.digests_of("room", self.out), self.file)

    def tearDown(self):
        self.dir.cleanup()

    def test_update_keeps_the_header_and_the_other_examples(self):
        with open(self.file) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:2], HEADER.splitlines())
        files = [line.split()[1] for line in lines[2:]]
        # The example that no longer exists is dropped; the list stays sorted.
        self.assertEqual(files, ["room/room.kvt", "room/room.tga", "room/room_tiles.tga", "spheres/spheres.tga"])
        self.assertEqual(check_example.check_digests("room", check_example.digests_of("room", self.out), self.file),
                         [])

    def test_every_changed_missing_or_new_file_is_a_fault(self):
        cases = [
            ("room.kvt", b"KVT..!", "room/room.kvt differs from its digest"),
            ("room_tiles.tga", None, "room/room_tiles.tga was not written"),
            ("room_depth.tga", b"new", "room/room_depth.tga has no stored digest"),
        ]
        for name, data, fault in cases:
            with self.subTest(name=name):
                path = os.path.join(self.out, name)
                kept = self.replace(path, data)
                found = check_example.digests_of("room", self.out)
                self.assertEqual(check_example.check_digests("room", found, self.file), [fault])
                self.replace(path, kept)

    @staticmethod
    def replace(path, data):
        """Writes data into path (None removes it); returns what it held."""
        kept = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                kept = f.read()
            os.remove(path)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return kept


if __name__ == "__main__":
    unittest.main()
