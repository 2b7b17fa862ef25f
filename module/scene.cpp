// Script type "scene": owns a local scene proxy, and with it a whole scene,
// and forwards its 25 methods to the proxy's scene-building operations.
#include "foundation/arg_list.h"
#include "module/module.h"
#include "scene/scene_proxy.h"

struct sceneobject {
  PyObject_HEAD KvSceneProxy *proxy;
};

namespace {

KvSceneProxy *Proxy(PyObject *self) { return ((sceneobject *)self)->proxy; }

bool Guard(PyObject *self) {
  if (Proxy(self) != NULL)
    return true;
  PyErr_SetString(VadodurivError, "scene object has not been initialized");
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
    return PyLong_FromLong((Proxy(self)->*Create)(const_cast<char *>(name), list));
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
  return PyLong_FromLong(Proxy(self)->NewTexture(const_cast<char *>(name)));
}

// Methods taking one handle.
template <void (KvSceneProxy::*Call)(long)>
PyObject *WithHandle(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  long handle;
  if (!KvParseLong(args, &handle))
    return NULL;
  (Proxy(self)->*Call)(handle);
  Py_RETURN_NONE;
}

// Methods without arguments: whatever is passed is ignored.
template <void (KvSceneProxy::*Call)()>
PyObject *NoArgs(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  (Proxy(self)->*Call)();
  Py_RETURN_NONE;
}

PyObject *scene_transform_begin(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *t;
  if (!PyArg_Parse(KvOldArgs(args), "O!", &Transformtype, &t))
    return NULL;
  KvTransform copy = KvValueOf<KvTransform>(t);
  Proxy(self)->TransformBegin(copy);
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
  Proxy(self)->Render(camera, width, height, x0, y0, x1, y1);
  Py_RETURN_NONE;
}

PyMethodDef scenemethods[] = {
    {"newCamera", NewElement<&KvSceneProxy::NewCamera>, METH_VARARGS, NULL},
    {"newImager", NewElement<&KvSceneProxy::NewImager>, METH_VARARGS, NULL},
    {"newInterface", NewElement<&KvSceneProxy::NewInterface>, METH_VARARGS, NULL},
    {"newInterior", NewElement<&KvSceneProxy::NewInterior>, METH_VARARGS, NULL},
    {"newLight", NewElement<&KvSceneProxy::NewLight>, METH_VARARGS, NULL},
    {"newMaterial", NewElement<&KvSceneProxy::NewMaterial>, METH_VARARGS, NULL},
    {"newObject", NewElement<&KvSceneProxy::NewObject>, METH_VARARGS, NULL},
    {"newPattern", NewElement<&KvSceneProxy::NewPattern>, METH_VARARGS, NULL},
    {"newTexture", scene_new_texture, METH_VARARGS, NULL},
    {"newTrimmer", NewElement<&KvSceneProxy::NewTrimmer>, METH_VARARGS, NULL},
    {"imagerBegin", WithHandle<&KvSceneProxy::ImagerBegin>, METH_VARARGS, NULL},
    {"imagerEnd", NoArgs<&KvSceneProxy::ImagerEnd>, METH_VARARGS, NULL},
    {"interiorBegin", WithHandle<&KvSceneProxy::InteriorBegin>, METH_VARARGS, NULL},
    {"interiorEnd", NoArgs<&KvSceneProxy::InteriorEnd>, METH_VARARGS, NULL},
    {"lightOn", WithHandle<&KvSceneProxy::LightOn>, METH_VARARGS, NULL},
    {"lightOff", WithHandle<&KvSceneProxy::LightOff>, METH_VARARGS, NULL},
    {"lightBegin", NoArgs<&KvSceneProxy::LightBegin>, METH_VARARGS, NULL},
    {"lightEnd", NoArgs<&KvSceneProxy::LightEnd>, METH_VARARGS, NULL},
    {"materialBegin", WithHandle<&KvSceneProxy::MaterialBegin>, METH_VARARGS, NULL},
    {"materialEnd", NoArgs<&KvSceneProxy::MaterialEnd>, METH_VARARGS, NULL},
    {"addObject", WithHandle<&KvSceneProxy::AddObject>, METH_VARARGS, NULL},
    {"transformBegin", scene_transform_begin, METH_VARARGS, NULL},
    {"transformEnd", NoArgs<&KvSceneProxy::TransformEnd>, METH_VARARGS, NULL},
    {"radiosity", NoArgs<&KvSceneProxy::Radiosity>, METH_VARARGS, NULL},
    {"render", scene_render, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL}};

// Deleting the proxy deletes its scene with every element in it; the scene
// leaves its cameras to whoever made them, here the scene object.
void scene_dealloc(PyObject *self) {
  sceneobject *o = (sceneobject *)self;
  if (KvLocalSceneProxy *local = dynamic_cast<KvLocalSceneProxy *>(o->proxy))
    KvDeleteCameras(local->GetScene());
  delete o->proxy;
  o->proxy = NULL;
  Py_TYPE(self)->tp_free(self);
}

}  // namespace

PyTypeObject scenetype =
    KvMakeType("vadodurivPM.scene", sizeof(sceneobject), scene_dealloc, scenemethods);

PyObject *newsceneobject(long budget) {
  sceneobject *o = PyObject_New(sceneobject, &scenetype);
  if (o == NULL)
    return NULL;
  o->proxy = NULL;
  try {
    o->proxy = new KvLocalSceneProxy(budget);
  } catch (const std::bad_alloc &) {
  }
  if (o->proxy == NULL) {
    KvRaiseNoMemory();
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
