"""Signals, other threads and fork during a long call of vadodurivPM: the
module lets go of the interpreter lock while the library works, a signal
whose handler raises stops a render or a photon pass with that exception
and closes the scene, and a child forked while a thread renders says at
once that it cannot use the library.  Each case runs in a child process
whose stderr progress lines tell when the work is under way."""
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

# A ball filling a 64 x 64 image at 16 x 16 samples refined everywhere:
# some 20 seconds of work, which the tests stop well before its end; and a
# photon pass of 3,000,000 photons over a ball and a floor.
SCENE = r'''
import os, re, signal, sys, threading
import vadodurivPM as pm

OUT = sys.argv[1]

def build(s, name, camera, photons=0):
    if photons:
        s.newInterface("default", ["photon-count", photons])
    light = s.newLight("point", ["position", pm.vector3(-8.0, -10.0, 14.0),
                                 "color", pm.vector3(900.0, 880.0, 840.0)])
    s.lightOn(light)
    m = s.newMaterial("standard", ["kc", pm.vector3(0.8, 0.3, 0.1), "kd", 0.9])
    s.materialBegin(m)
    s.addObject(s.newObject("sphere", ["radius", 1.0]))
    if photons:
        s.addObject(s.newObject("triangle", ["points", pm.vector3(-9, -9, -1), pm.vector3(9, -9, -1),
                                             pm.vector3(0, 9, -1)]))
    s.materialEnd()
    kvt = s.newImager("saver", ["file", os.path.join(OUT, name + ".kvt")])
    s.imagerBegin(s.newImager("tga-saver", ["file", os.path.join(OUT, name + ".tga"), "imager", kvt]))
    c = s.newCamera("pinhole", camera)
    s.imagerEnd()
    return c

def slow(s, name):
    return build(s, name, ["eye", pm.vector3(0.0, -1.6, 0.0), "aim", pm.vector3(0.0, 0.0, 0.0),
                           "aa-samples", 16, 16, "aa-threshold", 0.0])

def small(name):
    s = pm.scene()
    s.render(build(s, name, ["eye", pm.vector3(0.0, -5.0, 1.0), "aim", pm.vector3(0.0, 0.0, 0.0)]), 32, 24)

def outcome(call):
    try:
        call()
        print("finished", flush=True)
    except BaseException as e:
        print("raised %s: %s" % (type(e).__name__, e), flush=True)

def files():
    print("files", sorted(n for n in os.listdir(OUT) if not n.startswith("small")),
          sorted(os.listdir(os.environ["DUZOZARUVIDEV"])), flush=True)

def holder():
    """Another thread's render that holds the library from its opening of the
    parent's FIFO "hold" in OUT, its irradiance file, until the parent closes it."""
    s = pm.scene()
    s.newInterface("default", ["radiosity-depth", 1, "radiosity-file", os.path.join(OUT, "hold"), "load"])
    c = build(s, "held", ["eye", pm.vector3(0.0, -5.0, 1.0), "aim", pm.vector3(0.0, 0.0, 0.0)])
    t = threading.Thread(target=lambda: s.render(c, 8, 8))
    t.start()
    return t

def textured():
    """A scene holding a texture's copy: a descriptor on a temporary file."""
    path = os.path.join(OUT, "tiny.tga")
    with open(path, "wb") as f:
        f.write(bytes([0, 0, 2] + [0] * 9 + [2, 0, 2, 0, 24, 0] + [0, 0, 255] * 4))
    s = pm.scene()
    s.newTexture(path)
    return s

def copies():
    """The texture copies open: temporary files named "tmp_<handle>_..."."""
    n = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            n += re.match(r"tmp_\d+_", os.path.basename(os.readlink("/proc/self/fd/" + fd))) is not None
        except OSError:
            pass
    return n
'''

BODIES = {
    # The parent sends SIGINT once the render is under way.
    "render": "s = pm.scene()\nc = slow(s, 'slow')\noutcome(lambda: s.render(c, 64, 64))\nfiles()\n"
              "outcome(lambda: s.render(c, 8, 8))\nsmall('small')\n",
    "photons": "s = pm.scene()\nbuild(s, 'slow', [], 3000000)\noutcome(s.radiosity)\nfiles()\nsmall('small')\n",
    # An alarm whose handler raises, set just before the render.
    "alarm": "class Alarm(Exception): pass\n"
             "def ring(*a): raise Alarm('rang')\n"
             "signal.signal(signal.SIGALRM, ring)\n"
             "s = pm.scene()\nc = slow(s, 'slow')\nsignal.setitimer(signal.ITIMER_REAL, 0.3)\n"
             "outcome(lambda: s.render(c, 64, 64))\nfiles()\n",
    # Another thread counts 200,000 steps once the parent says the render
    # is under way; the parent stops the render when the count is done.
    "thread": "def count():\n    sys.stdin.readline()\n    n = 0\n    while n < 200000:\n        n += 1\n"
              "    print('counted', n, flush=True)\n"
              "threading.Thread(target=count, daemon=True).start()\n"
              "s = pm.scene()\nc = slow(s, 'slow')\noutcome(lambda: s.render(c, 64, 64))\n",
    # Another thread renders; once the parent says that render is under way
    # a render of this thread waits for it, and the parent stops the wait.
    # "waits" is printed inside the call that reports the outcome, so that a
    # signal coming before the render call is entered is reported the same.
    "waiting": "s = pm.scene()\nc = slow(s, 'waiting')\n"
               "def other():\n    o = pm.scene()\n    o.render(slow(o, 'other'), 64, 64)\n"
               "threading.Thread(target=other, daemon=True).start()\n"
               "sys.stdin.readline()\n"
               "outcome(lambda: (print('waits', flush=True), s.render(c, 8, 8)))\n",
    # While another thread's render holds the library, a SIGUSR1 handler run
    # during this thread's wait for it drops one scene and collects another
    # held by a cycle (collected then only); once the render has ended, the wait ends and every
    # dropped scene is gone.
    "drop-waiting": "import gc\ngc.disable()\nvictims = [textured()]\ncycle = [textured()]\ncycle.append(cycle)\n"
                    "del cycle\nprint('copies', copies(), flush=True)\n"
                    "def drop(*a):\n    victims.clear()\n    gc.collect()\n    print('dropped', flush=True)\n"
                    "signal.signal(signal.SIGUSR1, drop)\n"
                    "s = pm.scene()\nc = s.newCamera('pinhole', [])\nt = holder()\nsys.stdin.readline()\n"
                    "outcome(lambda: (print('waits', flush=True), s.render(c, 8, 6)))\n"
                    "t.join()\nprint('copies', copies(), flush=True)\n",
    # While another thread's render holds the library, a scene is dropped
    # without waiting and the making of one waits until the parent stops it;
    # the dropped scene is gone once the render has ended.
    "make-and-drop": "victim = textured()\nprint('copies', copies(), flush=True)\nt = holder()\n"
                     "sys.stdin.readline()\n"
                     "del victim\nprint('dropped', flush=True)\n"
                     "outcome(lambda: (print('waits', flush=True), pm.scene()))\n"
                     "t.join()\nprint('copies', copies(), flush=True)\n",
    # Another thread forks once the parent says the render is under way; the
    # child tries to make and render a scene and reports how it went.
    "fork": "def fork():\n    sys.stdin.readline()\n    pid = os.fork()\n    if pid == 0:\n"
            "        code = 0\n        try:\n            small('forked')\n        except pm.error as e:\n"
            "            print('child refused:', e, flush=True)\n            code = 3\n"
            "        os._exit(code)\n"
            "    print('child status', os.waitpid(pid, 0)[1] >> 8, flush=True)\n"
            "threading.Thread(target=fork, daemon=True).start()\n"
            "s = pm.scene()\nc = slow(s, 'slow')\noutcome(lambda: s.render(c, 64, 64))\n",
    # A fork with no call under way: the child renders as the parent would.
    "fork-idle": "s = pm.scene()\nsmall('small')\npid = os.fork()\nif pid == 0:\n"
                 "    small('forked')\n    os._exit(0)\nprint('child status', os.waitpid(pid, 0)[1] >> 8, flush=True)\n",
}


class Child:
    """A child process running one of the BODIES in the directory out, in a
    session of its own, so that whatever it leaves running is ended with it.
    Every wait is guarded by 120 s against a hang, and never needs it."""

    def __init__(self, body, out, temp):
        env = dict(os.environ, DUZOZARUVIDEV=temp)
        self.p = subprocess.Popen([sys.executable, "-c", SCENE + BODIES[body], out], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  start_new_session=True, env=env)
        self.err = ""
        self.changed = threading.Condition()
        self.lines = queue.Queue()
        self.readers = [threading.Thread(target=self.read_lines, daemon=True),
                        threading.Thread(target=self.read_errors, daemon=True)]
        for r in self.readers:
            r.start()

    def read_lines(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def read_errors(self):
        while True:
            text = self.p.stderr.read(1)
            with self.changed:
                self.err += text
                self.changed.notify_all()
            if not text:
                return

    def wait_for_stderr(self, text):
        """Waits for `text` on stderr."""
        with self.changed:
            if not self.changed.wait_for(lambda: text in self.err or self.p.poll() is not None, 120) \
                    or text not in self.err:
                self.end()
                raise AssertionError("no %r from the child; stderr: %s" % (text, self.err))

    def line(self):
        """The next stdout line."""
        try:
            return self.lines.get(timeout=120)
        except queue.Empty:
            self.end()
            raise AssertionError("child hangs; stderr: %s" % self.err)

    def finish(self):
        """Waits for the end and returns (status, the stdout lines not read)."""
        try:
            self.p.wait(timeout=120)
        finally:
            self.end()
        for r in self.readers:
            r.join(120)
        for f in (self.p.stdin, self.p.stdout, self.p.stderr):
            f.close()
        rest = []
        while not self.lines.empty():
            line = self.lines.get()
            if line is not None:
                rest.append(line)
        return self.p.returncode, "\n".join(rest) + "\n"

    def end(self):
        try:
            os.killpg(self.p.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def hold(self, fifo):
        """Opens the child's FIFO for writing, which its render's opening of
        it to read waits for: the render then holds the library until the
        descriptor returned is closed."""
        opened = []
        opener = threading.Thread(target=lambda: opened.append(os.open(fifo, os.O_WRONLY)), daemon=True)
        opener.start()
        opener.join(120)
        if not opened:
            # A reader of the parent's own lets the opening end.
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
            opener.join(120)
            for fd in opened:
                os.close(fd)
            self.end()
            raise AssertionError("the render never opened its FIFO; stderr: %s" % self.err)
        return opened[0]


def kvt_digest(path):
    with open(path, "rb") as f:
        return f.read()


class InterruptTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV"))
        self.addCleanup(self.tmp.cleanup)
        # The pictures go to out, the library's temporary files to temp.
        self.out = os.path.join(self.tmp.name, "out")
        self.temp = os.path.join(self.tmp.name, "temp")
        os.mkdir(self.out)
        os.mkdir(self.temp)

    def fresh_small(self):
        """The small picture rendered by a fresh process."""
        with tempfile.TemporaryDirectory(dir=os.environ.get("DUZOZARUVIDEV")) as d:
            code = SCENE + "small('small')\n"
            p = subprocess.run([sys.executable, "-c", code, d], capture_output=True, text=True, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr)
            return [kvt_digest(os.path.join(d, "small" + ext)) for ext in (".kvt", ".tga")]

    def assertStoppedEarly(self, child, first, out, exception):
        """The call raised `exception` before the work's end (its progress
        never reached it) and left no temporary file."""
        self.assertIn("raised %s" % exception, first, out + child.err)
        work = child.err.split("Rendering 32 x 24")[0]
        self.assertNotIn("100.0%", work)
        self.assertIsNone(re.search(r"photon (\d+) / \1\b", work), work)
        self.assertRegex(out, r"files \[.*\] \[\]")

    def test_a_signal_stops_a_render_and_a_photon_pass(self):
        fresh = self.fresh_small()
        for body, started_by, exception in (("render", "Rendering 64 x 64", "KeyboardInterrupt"),
                                            ("photons", "KvPointLight::Spawn()", "KeyboardInterrupt"),
                                            ("alarm", "Rendering 64 x 64", "Alarm: rang")):
            with self.subTest(body):
                for name in os.listdir(self.out):
                    os.unlink(os.path.join(self.out, name))
                child = Child(body, self.out, self.temp)
                child.wait_for_stderr(started_by)
                if body != "alarm":
                    child.p.send_signal(signal.SIGINT)
                first = child.line()
                status, out = child.finish()
                self.assertEqual(status, 0, child.err)
                self.assertStoppedEarly(child, first, out, exception)
                if body == "render":
                    # The scene is closed; a new one renders as a fresh process does.
                    self.assertIn("raised error: the scene was closed by an interrupted call", out)
                if body != "alarm":
                    self.assertEqual([kvt_digest(os.path.join(self.out, "small" + ext)) for ext in (".kvt", ".tga")],
                                     fresh)
                self.assertEqual(os.listdir(self.temp), [])

    def test_an_interrupted_render_leaves_no_picture(self):
        # The files the render was writing go with its work.
        child = Child("render", self.out, self.temp)
        child.wait_for_stderr("Rendering 64 x 64")
        child.p.send_signal(signal.SIGINT)
        status, out = child.finish()
        self.assertEqual(status, 0, child.err)
        self.assertIn("raised KeyboardInterrupt", out)
        self.assertIn("files [] []", out)

    def test_another_thread_runs_during_a_render(self):
        child = Child("thread", self.out, self.temp)
        child.wait_for_stderr("Rendering 64 x 64")
        child.p.stdin.write("go\n")
        child.p.stdin.flush()
        self.assertEqual(child.line(), "counted 200000")
        child.p.send_signal(signal.SIGINT)
        status, out = child.finish()
        self.assertEqual(status, 0, child.err)
        self.assertIn("raised KeyboardInterrupt", out)
        self.assertNotIn("100.0%", child.err)

    def test_a_signal_stops_the_wait_for_another_threads_render(self):
        child = Child("waiting", self.out, self.temp)
        child.wait_for_stderr("Rendering 64 x 64")
        child.p.stdin.write("go\n")
        child.p.stdin.flush()
        self.assertEqual(child.line(), "waits")
        child.p.send_signal(signal.SIGINT)
        self.assertEqual(child.line(), "raised KeyboardInterrupt: ")
        with child.changed:
            self.assertNotIn("100.0%", child.err)
        child.end()
        child.finish()

    def test_scenes_dropped_and_made_while_another_thread_holds_the_library(self):
        # A drop from a handler or a collection during a wait, and one from
        # outside a call, never wait for the library; the making of a scene
        # is stopped as a call's wait is.  Each step is a line the child
        # prints, a signal sent to it, or the end of the hold.
        release = "release"
        for body, steps, rest in (
                ("drop-waiting", ["copies 2", "waits", signal.SIGUSR1, "dropped", release],
                 "finished\ncopies 0\n"),
                ("make-and-drop", ["copies 1", "dropped", "waits", signal.SIGINT, "raised KeyboardInterrupt: ",
                                   release], "copies 0\n")):
            with self.subTest(body):
                for name in os.listdir(self.out):
                    os.unlink(os.path.join(self.out, name))
                fifo = os.path.join(self.out, "hold")
                os.mkfifo(fifo)
                child = Child(body, self.out, self.temp)
                held = child.hold(fifo)
                child.p.stdin.write("go\n")
                child.p.stdin.flush()
                for step in steps:
                    if step == release:
                        os.close(held)
                    elif isinstance(step, str):
                        self.assertEqual(child.line(), step)
                    else:
                        child.p.send_signal(step)
                status, out = child.finish()
                self.assertEqual((status, out), (0, rest), child.err)

    def test_fork_during_a_render_and_between_calls(self):
        child = Child("fork", self.out, self.temp)
        child.wait_for_stderr("Rendering 64 x 64")
        child.p.stdin.write("go\n")
        child.p.stdin.flush()
        self.assertEqual(child.line(), "child refused: the library cannot be used in this process: it was "
                                       "forked while a thread was inside the library")
        self.assertEqual(child.line(), "child status 3")
        child.p.send_signal(signal.SIGINT)
        status, out = child.finish()
        self.assertEqual(status, 0, child.err)
        self.assertIn("raised KeyboardInterrupt", out)
        self.assertNotIn("100.0%", child.err)

        child = Child("fork-idle", self.out, self.temp)
        status, out = child.finish()
        self.assertEqual((status, out), (0, "child status 0\n"), child.err)
        self.assertEqual(kvt_digest(os.path.join(self.out, "forked.kvt")),
                         kvt_digest(os.path.join(self.out, "small.kvt")))


if __name__ == "__main__":
    unittest.main()
