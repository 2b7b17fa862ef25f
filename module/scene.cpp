// Script type "scene": owns a local scene proxy, and with it a whole scene,
// and forwards its 25 methods to the proxy's scene-building operations.
// Every call into the library lets go of the interpreter lock while the
// library works (or waits for its process lock), and a long one stops when
// a signal's handler raises: the library asks the module's poll hook, which
// takes the interpreter lock back for a moment and runs the handlers.  No
// path waits for the process lock holding the interpreter lock: a scene
// dropped while another call holds the process lock is deleted by that
// call as it ends.
#include <unistd.h>

#include <atomic>
#include <new>

#include "foundation/arg_list.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/resource.h"
#include "module/module.h"
#include "scene/scene_proxy.h"

namespace {

// A scene dropped while its deletion could not take the process lock at
// once, in the list of those that the lock's holder deletes.
struct DroppedScene {
  KvSceneProxy *proxy;
  DroppedScene *next;
};

}  // namespace

struct sceneobject {
  // Read and changed under the library's process lock once the scene is
  // made; null when the scene was never made or was closed.
  PyObject_HEAD KvSceneProxy *proxy;
  // Set when an interrupted call closed the scene.
  bool closed;
  // Made with the scene, so that dropping it allocates nothing.
  DroppedScene *dropped;
};

namespace {

// Pushed by any thread, taken whole by the holder of the process lock.
std::atomic<DroppedScene *> g_dropped{nullptr};

void Drop(DroppedScene *d) {
  d->next = g_dropped.load(std::memory_order_relaxed);
  while (!g_dropped.compare_exchange_weak(d->next, d, std::memory_order_seq_cst))
    continue;
}

// Deletes the dropped scenes; the caller holds the process lock.  In a
// child forked while a thread was in the library they are the parent's and
// are left (the callers look first).
void DeleteDropped() {
  for (DroppedScene *d = g_dropped.exchange(nullptr, std::memory_order_seq_cst); d != NULL;) {
    DroppedScene *next = d->next;
    delete d->proxy;
    delete d;
    d = next;
  }
}

// Deletes the dropped scenes when the process lock is free, after a scene
// was dropped or the caller let go of the lock.  A thread that holds the
// lock now finds, after letting go of it, what was dropped before this
// found it held: no dropped scene is left behind unseen.
void DeleteDroppedIfFree() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  while (g_dropped.load(std::memory_order_seq_cst) != nullptr && !KvForkedInsideLibrary()) {
    KvProcessLockIfFree hold;
    if (!hold.Held())
      return;
    DeleteDropped();
  }
}

const char kInterruptedCall[] = "the call was interrupted";

const char kForkedInside[] =
    "the library cannot be used in this process: it was forked while a thread was inside the "
    "library";

// The call of the module this thread has in the library, with the thread
// state the poll hook takes the interpreter lock back with.
struct LibraryCall {
  PyThreadState *thread;
  pid_t pid;
};
thread_local LibraryCall *t_call = NULL;

// The poll hook: runs the Python signal handlers (on the main thread) and
// stops the work when one raised.  The work stops too in a child that a
// handler forked, whose library state is the parent's.
bool PollSignals() {
  LibraryCall *call = t_call;
  if (call == NULL)
    return false;
  PyEval_RestoreThread(call->thread);
  bool stop = false;
  if (getpid() != call->pid) {
    PyErr_SetString(VadodurivError, kForkedInside);
    stop = true;
  } else {
    stop = PyErr_CheckSignals() != 0;
  }
  call->thread = PyEval_SaveThread();
  return stop;
}

// False, with the module error set, where no call may enter the library:
// from a signal handler run while this thread is in it, or in a child forked
// while a thread was in it.
bool MayEnter() {
  if (t_call != NULL) {
    PyErr_SetString(VadodurivError,
                    "the library is busy in this thread: a signal handler cannot call it while a "
                    "call of the module runs");
    return false;
  }
  if (KvForkedInsideLibrary()) {
    PyErr_SetString(VadodurivError, kForkedInside);
    return false;
  }
  return true;
}

bool Guard(PyObject *) { return MayEnter(); }

// Runs work() in the library without the interpreter lock, holding the
// process lock, and deletes the scenes dropped meanwhile before letting go
// of it.  A signal's exception stops the wait for that lock: false then,
// work not run, the Python error set once the interpreter lock is back.
template <class Work>
bool InLibrary(Work work) {
  LibraryCall call = {NULL, getpid()};
  t_call = &call;
  call.thread = PyEval_SaveThread();
  bool entered = true;
  try {
    KvPolledProcessLock hold(PollSignals);
    work();
    // The deletions run no handler.
    t_call = NULL;
    if (!KvForkedInsideLibrary())
      DeleteDropped();
  } catch (const KvInterrupted &) {
    entered = false;
  }
  t_call = NULL;
  DeleteDroppedIfFree();
  PyEval_RestoreThread(call.thread);
  return entered;
}

// Runs work(proxy) in the library (InLibrary); a wait stopped by a signal's
// exception leaves the scene as it was.  A call interrupted by a signal's
// exception closes the scene: the work it had under way is deleted as after
// a fault (its temporary and output files with it), then the scene; the
// exception is raised.  False with the Python error set when the call did
// not complete.
template <class Work>
bool RunOnScene(PyObject *self, Work work) {
  sceneobject *o = (sceneobject *)self;
  enum { kDone, kNone, kClosed, kInterrupted, kStoppedWaiting, kNoMemory } outcome = kDone;
  bool entered = InLibrary([&] {
    if (o->proxy == NULL) {
      outcome = o->closed ? kClosed : kNone;
    } else {
      try {
        work(o->proxy);
      } catch (const KvInterrupted &) {
        outcome = kInterrupted;
      } catch (const std::bad_alloc &) {
        outcome = kNoMemory;
      }
    }
    if (outcome == kInterrupted) {
      // In a child forked during the call everything under way is the
      // parent's: it is left alone.
      if (!KvForkedInsideLibrary()) {
        KvFreeCutShortWork();
        delete o->proxy;
      }
      o->proxy = NULL;
      o->closed = true;
    }
  });
  if (!entered)
    outcome = kStoppedWaiting;
  switch (outcome) {
    case kDone:
      return true;
    case kNone:
      PyErr_SetString(VadodurivError, "scene object has not been initialized");
      return false;
    case kClosed:
      PyErr_SetString(VadodurivError,
                      "the scene was closed by an interrupted call; make a new scene");
      return false;
    case kNoMemory:
      PyErr_NoMemory();
      return false;
    case kInterrupted:
    case kStoppedWaiting:
      if (!PyErr_Occurred())
        PyErr_SetString(VadodurivError, kInterruptedCall);
      return false;
  }
  return false;
}

// Converts a name given to "z": None is refused rather than handed on as a
// null name.
bool CheckName(const char *name, const char *what) {
  if (name != NULL)
    return true;
  PyErr_Format(VadodurivError, "%s must be a string, not None", what);
  return false;
}

typedef long (KvSceneProxy::*Creator)(char *, const KvArgList &);

// Creation from a type name and a flat parameter list (methods 1 to 8, 10).
template <Creator Create>
PyObject *NewElement(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  const char *name;
  PyObject *params;
  if (!PyArg_ParseTuple(KvOldTupleArgs(args), "zO!", &name, &PyList_Type, &params))
    return NULL;
  if (!CheckName(name, "type name"))
    return NULL;
  try {
    KvArgList list(0, 0);
    if (!build_arglist(list, (PyListObject *)params))
      return NULL;
    long handle = 0;
    if (!RunOnScene(self, [&](KvSceneProxy *proxy) {
          handle = (proxy->*Create)(const_cast<char *>(name), list);
        }))
      return NULL;
    return PyLong_FromLong(handle);
  } catch (const std::bad_alloc &) {
    return PyErr_NoMemory();
  }
}

PyObject *scene_new_texture(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  const char *name;
  if (!PyArg_Parse(KvOldArgs(args), "z", &name))
    return NULL;
  if (!CheckName(name, "file name"))
    return NULL;
  long handle = 0;
  if (!RunOnScene(self, [&](KvSceneProxy *proxy) {
        handle = proxy->NewTexture(const_cast<char *>(name));
      }))
    return NULL;
  return PyLong_FromLong(handle);
}

// Methods taking one handle.
template <void (KvSceneProxy::*Call)(long)>
PyObject *WithHandle(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  long handle;
  if (!KvParseLong(args, &handle))
    return NULL;
  if (!RunOnScene(self, [&](KvSceneProxy *proxy) { (proxy->*Call)(handle); }))
    return NULL;
  Py_RETURN_NONE;
}

// Methods without arguments: whatever is passed is ignored.
template <void (KvSceneProxy::*Call)()>
PyObject *NoArgs(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  if (!RunOnScene(self, [&](KvSceneProxy *proxy) { (proxy->*Call)(); }))
    return NULL;
  Py_RETURN_NONE;
}

PyObject *scene_transform_begin(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *t;
  if (!PyArg_Parse(KvOldArgs(args), "O!", &Transformtype, &t))
    return NULL;
  KvTransform copy = KvValueOf<KvTransform>(t);
  if (!RunOnScene(self, [&](KvSceneProxy *proxy) { proxy->TransformBegin(copy); }))
    return NULL;
  Py_RETURN_NONE;
}

// camera, width, height and an optional crop window (default: whole image).
PyObject *scene_render(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  long camera, width, height;
  double x0 = 0.0, y0 = 0.0, x1 = 1.0, y1 = 1.0;
  if (!PyArg_ParseTuple(KvOldTupleArgs(args), "O&O&O&|dddd", KvConvertLong, &camera, KvConvertLong,
                        &width, KvConvertLong, &height, &x0, &y0, &x1, &y1))
    return NULL;
  if (!RunOnScene(self, [&](KvSceneProxy *proxy) {
        proxy->Render(camera, width, height, x0, y0, x1, y1);
      }))
    return NULL;
  Py_RETURN_NONE;
}

PyMethodDef scenemethods[] = {
    {"newCamera", NewElement<&KvSceneProxy::NewCamera>, METH_VARARGS,
     "newCamera($self, type, params, /)\n--\n\nMakes a camera (\"pinhole\") from a parameter list; "
     "returns its handle. It takes the imager chain current now."},
    {"newImager", NewElement<&KvSceneProxy::NewImager>, METH_VARARGS,
     "newImager($self, type, params, /)\n--\n\nMakes an imager (\"saver\", \"tga-saver\", \"dof\", "
     "...) from a parameter list; returns its handle."},
    {"newInterface", NewElement<&KvSceneProxy::NewInterface>, METH_VARARGS,
     "newInterface($self, type, params, /)\n--\n\nReplaces the scene's interface of that type "
     "(\"default\", \"surface-engine\", \"volumetric-engine\") with one made from the list; "
     "returns its handle."},
    {"newInterior", NewElement<&KvSceneProxy::NewInterior>, METH_VARARGS,
     "newInterior($self, type, params, /)\n--\n\nMakes an interior (a medium: \"fog\", \"cloud\", "
     "\"dust\", ...) from a parameter list; returns its handle."},
    {"newLight", NewElement<&KvSceneProxy::NewLight>, METH_VARARGS,
     "newLight($self, type, params, /)\n--\n\nMakes a light (\"point\", \"soft-conic\", ...) from "
     "a parameter list, in the current transform; returns its handle. Switch it on with lightOn."},
    {"newMaterial", NewElement<&KvSceneProxy::NewMaterial>, METH_VARARGS,
     "newMaterial($self, type, params, /)\n--\n\nMakes a material (\"standard\", \"physical\", "
     "...) with the lights switched on now; returns its handle."},
    {"newObject", NewElement<&KvSceneProxy::NewObject>, METH_VARARGS,
     "newObject($self, type, params, /)\n--\n\nMakes an object (\"sphere\", \"mesh\", ...) in the "
     "current transform and material; returns its handle. Add it with addObject."},
    {"newPattern", NewElement<&KvSceneProxy::NewPattern>, METH_VARARGS,
     "newPattern($self, type, params, /)\n--\n\nMakes a pattern (\"marble\", \"gradient\", ...) in "
     "the current transform; returns its handle."},
    {"newTexture", scene_new_texture, METH_VARARGS,
     "newTexture($self, file, /)\n--\n\nLoads an image file (TGA or KVT) as a texture for the "
     "\"map\" pattern; returns its handle."},
    {"newTrimmer", NewElement<&KvSceneProxy::NewTrimmer>, METH_VARARGS,
     "newTrimmer($self, type, params, /)\n--\n\nMakes a trimmer (\"nurbs-loop\", "
     "\"nurbs-loop-set\") from a parameter list; returns its handle."},
    {"imagerBegin", WithHandle<&KvSceneProxy::ImagerBegin>, METH_VARARGS,
     "imagerBegin($self, imager, /)\n--\n\nMakes the imager the head of the chain that cameras "
     "created from now on use."},
    {"imagerEnd", NoArgs<&KvSceneProxy::ImagerEnd>, METH_VARARGS,
     "imagerEnd($self, /)\n--\n\nEnds the imager chain begun by the last imagerBegin."},
    {"interiorBegin", WithHandle<&KvSceneProxy::InteriorBegin>, METH_VARARGS,
     "interiorBegin($self, interior, /)\n--\n\nMaterials created from now on fill their objects "
     "with this medium."},
    {"interiorEnd", NoArgs<&KvSceneProxy::InteriorEnd>, METH_VARARGS,
     "interiorEnd($self, /)\n--\n\nEnds the interior begun by the last interiorBegin."},
    {"lightOn", WithHandle<&KvSceneProxy::LightOn>, METH_VARARGS,
     "lightOn($self, light, /)\n--\n\nSwitches the light on in the current light set: materials "
     "created from now on take it."},
    {"lightOff", WithHandle<&KvSceneProxy::LightOff>, METH_VARARGS,
     "lightOff($self, light, /)\n--\n\nSwitches the light off in the current light set."},
    {"lightBegin", NoArgs<&KvSceneProxy::LightBegin>, METH_VARARGS,
     "lightBegin($self, /)\n--\n\nOpens a light set that starts as a copy of the current one."},
    {"lightEnd", NoArgs<&KvSceneProxy::LightEnd>, METH_VARARGS,
     "lightEnd($self, /)\n--\n\nCloses the light set opened by the last lightBegin."},
    {"materialBegin", WithHandle<&KvSceneProxy::MaterialBegin>, METH_VARARGS,
     "materialBegin($self, material, /)\n--\n\nMakes the material the one of the objects created "
     "from now on."},
    {"materialEnd", NoArgs<&KvSceneProxy::MaterialEnd>, METH_VARARGS,
     "materialEnd($self, /)\n--\n\nEnds the material begun by the last materialBegin."},
    {"addObject", WithHandle<&KvSceneProxy::AddObject>, METH_VARARGS,
     "addObject($self, object, /)\n--\n\nAdds the object to the rendered scene."},
    {"transformBegin", scene_transform_begin, METH_VARARGS,
     "transformBegin($self, transform, /)\n--\n\nComposes the transform with the current one for "
     "what is created from now on."},
    {"transformEnd", NoArgs<&KvSceneProxy::TransformEnd>, METH_VARARGS,
     "transformEnd($self, /)\n--\n\nReturns to the transform before the last transformBegin."},
    {"radiosity", NoArgs<&KvSceneProxy::Radiosity>, METH_VARARGS,
     "radiosity($self, /)\n--\n\nRuns the photon pass on the scene as it is now; call it after the "
     "last change and before render. Other threads run meanwhile; a signal whose handler raises "
     "(Ctrl-C) stops the pass and closes the scene, and the call raises that exception."},
    {"render", scene_render, METH_VARARGS,
     "render($self, camera, width, height, x0=0.0, y0=0.0, x1=1.0, y1=1.0, /)\n--\n\nRenders an "
     "image of width x height pixels through the camera and its imagers; x0, y0, x1, y1 crop it "
     "(up to 1: fractions of the size, above 1: pixels); a window holding no pixel warns, a NaN "
     "or infinite value is refused. Other threads run meanwhile; a signal whose handler raises "
     "(Ctrl-C, an alarm) stops the render within a fraction of a second: the call raises that "
     "exception, the files it was writing are removed and the scene is closed (every later "
     "call raises vadodurivPM.error: make a new scene)."},
    {NULL, NULL, 0, NULL}};

// Deleting the proxy deletes its scene with every element in it, the
// cameras included.  The deletion never waits for the process lock: while
// another thread holds it, or from a signal handler (or a collection) run
// during a call of this thread, the scene goes to the dropped ones, which
// the call holding the lock deletes as it ends.  In a child forked while a
// thread was in the library the scene is left as it is: the library refuses
// every call there.
void scene_dealloc(PyObject *self) {
  sceneobject *o = (sceneobject *)self;
  DroppedScene *d = o->dropped;
  if (o->proxy != NULL && d != NULL && !KvForkedInsideLibrary()) {
    d->proxy = o->proxy;
    Drop(d);
    d = NULL;
    if (t_call == NULL) {
      PyThreadState *thread = PyEval_SaveThread();
      DeleteDroppedIfFree();
      PyEval_RestoreThread(thread);
    }
  }
  delete d;
  o->dropped = NULL;
  o->proxy = NULL;
  Py_TYPE(self)->tp_free(self);
}

}  // namespace

void KvInstallPollHook() { KvSetPollHook(PollSignals); }

PyTypeObject scenetype =
    KvMakeType("vadodurivPM.scene", sizeof(sceneobject), scene_dealloc, scenemethods, NULL, NULL,
               "A scene: elements are made by type name from flat parameter lists and come\n"
               "back as integer handles; see help(vadodurivPM.scene) for every method.");

#ifdef VADODURIV_MODULE_SCENE_FACTORY
// A test-only build of the module (tests/e2e) defines this as the name of a
// factory of its own, which makes every scene's proxy in place of a local
// one; the module that is built for use always makes local scenes.
KvSceneProxy *VADODURIV_MODULE_SCENE_FACTORY(long textureCacheKiB);
#endif

PyObject *newsceneobject(long budget) {
  sceneobject *o = PyObject_New(sceneobject, &scenetype);
  if (o == NULL)
    return NULL;
  o->proxy = NULL;
  o->closed = false;
  o->dropped = new (std::nothrow) DroppedScene();
  if (o->dropped == NULL) {
    Py_DECREF(o);
    return PyErr_NoMemory();
  }
  if (!MayEnter()) {
    Py_DECREF(o);
    return NULL;
  }
  // Waiting for another thread's call is stopped as a call's is.
  KvSceneProxy *proxy = NULL;
  bool entered = InLibrary([&] {
    try {
#ifdef VADODURIV_MODULE_SCENE_FACTORY
      proxy = VADODURIV_MODULE_SCENE_FACTORY(budget);
#else
      proxy = new KvLocalSceneProxy(budget);
#endif
    } catch (const std::bad_alloc &) {
    }
  });
  o->proxy = proxy;
  if (o->proxy == NULL) {
    if (entered)
      KvRaiseNoMemory();
    else if (!PyErr_Occurred())
      PyErr_SetString(VadodurivError, kInterruptedCall);
    Py_DECREF(o);
    return NULL;
  }
  return (PyObject *)o;
}

PyObject *scene_new(PyObject *, PyObject *args) {
  long budget = 10240;
  if (!PyArg_ParseTuple(args, "|O&", KvConvertLong, &budget))
    return NULL;
  return newsceneobject(budget);
}
