#!/usr/bin/env python3
"""Renders one example at a small size in a fresh interpreter and compares
its TGA image with the stored reference in references/; with --update it
stores the new image as the reference instead.

The renderer's random numbers restart with every process, so a render is
repeatable; the tolerances absorb the last-bit differences that another
compiler or processor may make at antialiased edges and in photon noise,
while a change to a material, a light, the camera or the shading moves far
more pixels than they allow.

With --digests FILE it also checks that every file the example writes has
exactly the SHA-256 digest FILE gives (digests.txt: the build that made
them writes them byte for byte); --update-digests FILE stores the
example's digests there instead.
"""
import argparse
import concurrent.futures
import hashlib
import os
import runpy
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import imagecmp  # noqa: E402

# The size the e2e tests render the examples at: the size of digests.txt.
WIDTH, HEIGHT = 96, 72

# A channel may differ by PIXEL levels of 255 on at most BAD_FRACTION of the
# pixels, and the mean difference over all channels may be at most MEAN.  A
# render whose random numbers run differently (another seed) stays within
# these; a changed colour, light or camera leaves them far behind.
PIXEL, BAD_FRACTION, MEAN = 24, 0.01, 2.0

# Alpha values (transparencies, 0 opaque) that an example's KVT file must
# hold: (x, y) as fractions of the image's width and height, the alpha, and
# the tolerance.  They are read from the KVT file through kvttotga, whose
# alpha byte is 255 - 255 alpha.
ALPHA_PROBES = {
    # The "matte" hold-out ball keeps its own alpha 0.6; the toon ball, the
    # geom-view torus and the sky are opaque.
    "toon": [(0.51, 0.33, 0.6, 0.02), (0.30, 0.54, 0.0, 0.02), (0.60, 0.52, 0.0, 0.02),
             (0.5, 0.05, 0.0, 0.02)],
}


def check_alpha(name, image):
    """The faults of the probed alpha values of a kvttotga image."""
    probes = ALPHA_PROBES.get(name, [])
    if probes and image.alpha is None:
        return ["the KVT file of %s has no alpha channel" % name]
    faults = []
    for fx, fy, expected, tolerance in probes:
        x, y = int(fx * image.width), int(fy * image.height)
        alpha = 1.0 - image.alpha[y * image.width + x] / 255.0
        if abs(alpha - expected) > tolerance:
            faults.append("KVT alpha at (%d, %d) is %.3f, not %.3f" % (x, y, alpha, expected))
    return faults


def render(name, width, height, out):
    """Runs examples/NAME.py; returns the TGA and KVT paths it wrote."""
    script = os.path.join(TOP, "examples", name + ".py")
    p = subprocess.run([sys.executable, script, "--width", str(width), "--height", str(height), "--out", out],
                       capture_output=True, text=True, timeout=600)
    if p.returncode != 0:
        sys.stderr.write(p.stderr)
        raise SystemExit("%s ended with status %d" % (script, p.returncode))
    files = [line.split(" ", 1)[1] for line in p.stdout.splitlines() if line.startswith("wrote ")]
    tga = [f for f in files if f.endswith(".tga")]
    kvt = [f for f in files if f.endswith(".kvt")]
    if len(tga) != 1 or len(kvt) != 1:
        raise SystemExit("%s did not report one TGA and one KVT file: %r" % (script, files))
    return tga[0], kvt[0]


def digests_of(name, out):
    """{"NAME/file": sha256} of every file in the example's output folder."""
    found = {}
    for f in sorted(os.listdir(out)):
        path = os.path.join(out, f)
        if os.path.isfile(path):
            with open(path, "rb") as data:
                found[name + "/" + f] = hashlib.sha256(data.read()).hexdigest()
    return found


def read_digests(path):
    """The header lines and the {"example/file": sha256} entries of a digest file."""
    header, entries = [], {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                header.append(line)
                continue
            digest, file = line.split()
            entries[file] = digest
    return header, entries


def check_digests(name, found, path):
    """The faults of the example's files against the digest file."""
    _, entries = read_digests(path)
    stored = {f: d for f, d in entries.items() if f.split("/", 1)[0] == name}
    faults = []
    for f in sorted(set(stored) | set(found)):
        if f not in found:
            faults.append("%s was not written" % f)
        elif f not in stored:
            faults.append("%s has no stored digest" % f)
        elif stored[f] != found[f]:
            faults.append("%s differs from its digest" % f)
    return faults


def update_digests(name, found, path):
    """Replaces the example's entries of the digest file; entries of
    examples that no longer exist are dropped."""
    header, entries = read_digests(path) if os.path.exists(path) else ([], {})
    entries = {f: d for f, d in entries.items()
               if f.split("/", 1)[0] != name
               and os.path.exists(os.path.join(TOP, "examples", f.split("/", 1)[0] + ".py"))}
    entries.update(found)
    with open(path, "w") as f:
        f.writelines(header)
        for file in sorted(entries):
            f.write("%s  %s\n" % (entries[file], file))
    print("stored the digests of %s in %s" % (name, path))


def examples():
    """The names of the example scripts, in order."""
    return sorted(f[:-3] for f in os.listdir(os.path.join(TOP, "examples"))
                  if f.endswith(".py") and not f.startswith("example_"))


def run_example(name, out):
    """Runs examples/NAME.py at the test size in this interpreter, writing into OUT."""
    script = os.path.join(TOP, "examples", name + ".py")
    sys.argv = [script, "--width", str(WIDTH), "--height", str(HEIGHT), "--out", out]
    runpy.run_path(script, run_name="__main__")


def check_every_example(checker, render, how, failed):
    """The main of a checker script that renders every example in an
    interpreter of its own and compares the files it writes with their
    digests.  The script runs itself with --render NAME OUT for each
    example, --jobs of them at a time, each into a temporary folder of its
    own; that run calls render(NAME, OUT), which renders the example (with
    run_example) in the way the script checks, `how` in words.  failed
    explains what a file that differs means; returns the exit status."""
    p = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__.split("\n")[0])
    p.add_argument("--digests", default=os.path.join(HERE, "digests.txt"))
    p.add_argument("--jobs", type=int, default=4, help="examples rendered at a time")
    p.add_argument("--render", nargs=2, metavar=("NAME", "OUT"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.render:
        render(*args.render)
        return 0

    def check(name):
        with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as out:
            run = subprocess.run([sys.executable, checker, "--render", name, out], capture_output=True, text=True)
            if run.returncode != 0:
                return ["%s ended with status %d:\n%s" % (name, run.returncode, run.stderr)]
            return check_digests(name, digests_of(name, out), args.digests)

    names = examples()
    # No more processes at a time than the processors this run may use.
    jobs = max(1, min(args.jobs, len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        faults = [f for found in pool.map(check, names) for f in found]
    for fault in faults:
        print(fault)
    if faults:
        print(failed)
        return 1
    print("the %d examples write their digests %s" % (len(names), how))
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("name")
    p.add_argument("--width", type=int, default=WIDTH)
    p.add_argument("--height", type=int, default=HEIGHT)
    p.add_argument("--update", action="store_true", help="store the render as the new reference")
    p.add_argument("--kvttotga", help="the kvttotga tool: the KVT file must then hold the TGA file's picture")
    p.add_argument("--digests", help="a digest file every written file must match exactly")
    p.add_argument("--update-digests", metavar="FILE", help="store the written files' digests in FILE")
    args = p.parse_args()
    reference = os.path.join(HERE, "references", args.name + ".tga")
    with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as out:
        tga, kvt = render(args.name, args.width, args.height, out)
        written = digests_of(args.name, out)
        if args.update_digests:
            update_digests(args.name, written, args.update_digests)
            return 0
        with open(kvt, "rb") as f:
            if f.read(3) != b"KVT":
                raise SystemExit("%s is not a KVT file" % kvt)
        image = imagecmp.read_tga(tga)
        if args.kvttotga:
            # Both savers got the same pixels: only the 8-bit rounding differs.
            converted = os.path.join(out, "from_kvt.tga")
            # A sanitizer build's programs bring their own runtime: the one
            # preloaded for the interpreter is not for them.
            env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
            subprocess.run([args.kvttotga, "-i" + kvt, "-o" + converted], check=True, capture_output=True,
                           timeout=120, env=env)
            from_kvt = imagecmp.read_tga(converted)
            faults = imagecmp.compare(image, from_kvt, 2, 0.5) + check_alpha(args.name, from_kvt)
            if faults:
                raise SystemExit("%s and %s differ: %s" % (kvt, tga, "; ".join(faults)))
        if (image.width, image.height) != (args.width, args.height):
            raise SystemExit("%s is %dx%d, not %dx%d" % (tga, image.width, image.height, args.width, args.height))
        if args.update:
            os.makedirs(os.path.dirname(reference), exist_ok=True)
            shutil.copyfile(tga, reference)
            print("stored %s" % reference)
            return 0
        faults = imagecmp.compare(imagecmp.read_tga(reference), image, PIXEL, MEAN, BAD_FRACTION)
        exact = check_digests(args.name, written, args.digests) if args.digests else []
        if exact:
            print("%s: %s" % (args.name, "; ".join(exact)))
            print("the files of %s are not the ones %s pins; if the change is intended, regenerate them "
                  "(cmake --build build --target update_digests) and say why in the commit message"
                  % (args.name, args.digests))
        if faults or exact:
            kept = os.path.join(os.environ.get("DUZOZARUVIDEV", tempfile.gettempdir()), args.name + "_failed.png")
            imagecmp.write_png(image, kept)
            for fault in faults:
                print("%s: %s" % (args.name, fault))
            if faults:
                print("if the change is intended, regenerate the references")
            print("the render is kept as %s" % kept)
            return 1
    print("%s matches its reference" % args.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
