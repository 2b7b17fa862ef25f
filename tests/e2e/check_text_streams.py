#!/usr/bin/env python3
"""Renders every example through a text scene stream and checks that every
file it writes has exactly its digest in digests.txt.

The interpreters run with PYTHONPATH on the text-replay build of the module
(tests/e2e/text_replay_proxy.cpp): each scene a script builds is written as
a text scene stream, which is read back at the script's render and replayed
on a local scene, and that scene renders.  The digests are those of the
scenes built directly, so every real the examples hand the library must
come back from its text as the very same double: a writer that drops
digits moves the geometry, most of all far from the origin.

A stream carries a file's name, not its content: the replay reads a file
the scene names (a mesh file, a texture) at the render, where the scene
built directly read it as it was made.  mesh_file removes its mesh file
once its meshes are made, so the files a script removes here go only after
its render; nothing else differs.

Each example renders at the test size in an interpreter of its own (as in
check_example.py), --jobs such processes at a time.
"""
import ctypes
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_example  # noqa: E402


def render_through_stream(name, out):
    """Runs examples/NAME.py in this interpreter with the text-replay module."""
    import vadodurivPM
    # Only the text-replay build counts its replayed streams: the module
    # built for use has no such counter, and would check nothing here.
    try:
        replayed = ctypes.c_long.in_dll(ctypes.CDLL(vadodurivPM.__file__), "g_kvTextStreamsReplayed")
    except ValueError:
        raise SystemExit("%s is not the text-replay build of the module: set PYTHONPATH to its folder"
                         % vadodurivPM.__file__)
    removed = []

    def remove_after_render(path, *, dir_fd=None):
        removed.append((path, dir_fd))

    keep_remove, os.remove = os.remove, remove_after_render
    try:
        check_example.run_example(name, out)
    finally:
        os.remove = keep_remove
        for path, dir_fd in removed:
            os.remove(path, dir_fd=dir_fd)
    if replayed.value != 1:
        raise SystemExit("%s replayed %d text streams, not the one of its render" % (name, replayed.value))


if __name__ == "__main__":
    sys.exit(check_example.check_every_example(
        os.path.abspath(__file__), render_through_stream, "through text scene streams",
        "these files differ when the scene goes through a text scene stream: a value does not "
        "come back from its text as it was written (or the stream misses a call)"))
