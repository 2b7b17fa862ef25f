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
     "last change and before render."},
    {"render", scene_render, METH_VARARGS,
     "render($self, camera, width, height, x0=0.0, y0=0.0, x1=1.0, y1=1.0, /)\n--\n\nRenders an "
     "image of width x height pixels through the camera and its imagers; x0, y0, x1, y1 crop it "
     "(up to 1: fractions of the size, above 1: pixels); a window holding no pixel warns, a NaN "
     "or infinite value is refused."},
    {NULL, NULL, 0, NULL}};

// Deleting the proxy deletes its scene with every element in it, the
// cameras included.
void scene_dealloc(PyObject *self) {
  sceneobject *o = (sceneobject *)self;
  delete o->proxy;
  o->proxy = NULL;
  Py_TYPE(self)->tp_free(self);
}

}  // namespace

PyTypeObject scenetype =
    KvMakeType("vadodurivPM.scene", sizeof(sceneobject), scene_dealloc, scenemethods, NULL, NULL,
               "A scene: elements are made by type name from flat parameter lists and come\n"
               "back as integer handles; see help(vadodurivPM.scene) for every method.");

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
