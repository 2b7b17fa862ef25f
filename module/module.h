// Shared declarations of the vadodurivPM extension module: the module error
// object, the type objects every source compares values with, the value
// constructors, and the argument helpers of the old calling convention.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <new>
#include <string>

#include "foundation/arrays.h"
#include "foundation/matrix.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;

// The module's one error object, "vadodurivPM.error".
extern PyObject *VadodurivError;

extern PyTypeObject Vector2type, Vector3type, Vector4type;
extern PyTypeObject Matrix2type, Matrix3type, Matrix4type;
extern PyTypeObject Transformtype;
extern PyTypeObject scenetype;
extern PyTypeObject intarraytype, floatarraytype, vector2arraytype, vector3arraytype,
    vector4arraytype, matrix2arraytype, matrix3arraytype, matrix4arraytype, transformarraytype;

// A script object that owns one heap value of a library type.
template <class T>
struct KvValueObject {
  PyObject_HEAD T *value;
};
typedef KvValueObject<KvVector2> vector2object;
typedef KvValueObject<KvVector3> vector3object;
typedef KvValueObject<KvVector4> vector4object;
typedef KvValueObject<KvMatrix2> matrix2object;
typedef KvValueObject<KvMatrix3> matrix3object;
typedef KvValueObject<KvMatrix4> matrix4object;
typedef KvValueObject<KvTransform> transformobject;

PyObject *newvector2object(KvVector2 v);
PyObject *newvector2object(double x, double y);
PyObject *newvector3object(KvVector3 v);
PyObject *newvector3object(double x, double y, double z);
PyObject *newvector4object(KvVector4 v);
PyObject *newvector4object(double x, double y, double z, double w);
PyObject *newmatrix2object(KvVector2 r0, KvVector2 r1);
PyObject *newmatrix2object(KvMatrix2 m);
PyObject *newmatrix3object(KvVector3 r0, KvVector3 r1, KvVector3 r2);
PyObject *newmatrix3object(KvMatrix3 m);
PyObject *newmatrix4object(KvVector4 r0, KvVector4 r1, KvVector4 r2, KvVector4 r3);
PyObject *newmatrix4object(KvMatrix4 m);
PyObject *newtransformobject();
PyObject *newtransformobject(KvTransform t);
PyObject *newsceneobject(long budget);

// Installs the library's poll hook through which a long call of the module
// runs the signal handlers and stops when one raises.
void KvInstallPollHook();
PyObject *newintarrayobject();
PyObject *newfloatarrayobject();
PyObject *newvector2arrayobject();
PyObject *newvector3arrayobject();
PyObject *newvector4arrayobject();
PyObject *newmatrix2arrayobject();
PyObject *newmatrix3arrayobject();
PyObject *newmatrix4arrayobject();
PyObject *newtransformarrayobject();

// Module functions defined next to their types.
PyObject *scene_new(PyObject *self, PyObject *args);
PyObject *vector2_new(PyObject *self, PyObject *args);
PyObject *vector3_new(PyObject *self, PyObject *args);
PyObject *vector4_new(PyObject *self, PyObject *args);
PyObject *matrix2_new(PyObject *self, PyObject *args);
PyObject *matrix3_new(PyObject *self, PyObject *args);
PyObject *matrix4_new(PyObject *self, PyObject *args);
PyObject *transform_new(PyObject *self, PyObject *args);
PyObject *compose(PyObject *self, PyObject *args);
PyObject *invert(PyObject *self, PyObject *args);
PyObject *intarray_new(PyObject *self, PyObject *args);
PyObject *floatarray_new(PyObject *self, PyObject *args);
PyObject *vector2array_new(PyObject *self, PyObject *args);
PyObject *vector3array_new(PyObject *self, PyObject *args);
PyObject *vector4array_new(PyObject *self, PyObject *args);
PyObject *matrix2array_new(PyObject *self, PyObject *args);
PyObject *matrix3array_new(PyObject *self, PyObject *args);
PyObject *matrix4array_new(PyObject *self, PyObject *args);
PyObject *transformarray_new(PyObject *self, PyObject *args);

// Fills list from the flat script list; 1 on success, 0 with the module
// error set when an element has a type the module cannot convert.
int build_arglist(KvArgList &list, PyListObject *src);

// Methods receive what the old calling convention handed them: no object for
// no argument, the argument itself for one, the tuple for several.  Every
// method table entry is METH_VARARGS; this narrows the tuple accordingly.
PyObject *KvOldArgs(PyObject *args);

// The same for methods that convert a tuple of two or more values: a single
// tuple argument is taken as that tuple, as the old convention did; anything
// else is converted as the argument tuple, so a wrong count is the usual
// TypeError.
PyObject *KvOldTupleArgs(PyObject *args);

// "O&" converter for integers: the value must fit the library's 32-bit long,
// anything wider is refused with the module error.
int KvConvertLong(PyObject *obj, void *out);

// Converts the one argument of an old-convention method into a 32-bit
// integer (an index, a count or a handle); false with the error set.
inline bool KvParseLong(PyObject *args, long *out) {
  return PyArg_Parse(KvOldArgs(args), "O&", KvConvertLong, out) != 0;
}

// Raises the module error from ENOMEM (a value could not be allocated).
void KvRaiseNoMemory();

// Returns self with one more reference, for chained calls.
inline PyObject *KvReturnSelf(PyObject *self) {
  Py_INCREF(self);
  return self;
}

// Appends printf-style text (used for the %g print forms).
void KvAppendFormat(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Shared text conversion: the print form of every value type serves both
// str() and repr().
PyObject *KvTextObject(const std::string &text);

// Raises IndexError "index out-of-bounds".
PyObject *KvIndexError();

// Allocates a value object of the given type holding a copy of v.
template <class T>
PyObject *KvNewValueObject(PyTypeObject *type, const T &v) {
  KvValueObject<T> *o = PyObject_New(KvValueObject<T>, type);
  if (o == NULL)
    return NULL;
  o->value = new (std::nothrow) T(v);
  if (o->value == NULL) {
    KvRaiseNoMemory();
    Py_DECREF(o);
    return NULL;
  }
  return (PyObject *)o;
}

// Deallocation of a value object: delete the value, then release the object.
template <class T>
void KvValueDealloc(PyObject *self) {
  KvValueObject<T> *o = (KvValueObject<T> *)self;
  delete o->value;
  o->value = NULL;
  Py_TYPE(self)->tp_free(self);
}

template <class T>
T &KvValueOf(PyObject *obj) {
  return *((KvValueObject<T> *)obj)->value;
}

// A static type object of the module: not subclassable, made only by the
// module's functions; its print form `text` (when given) serves both str()
// and repr().  Every other slot is empty.
inline PyTypeObject KvMakeType(const char *name, Py_ssize_t size, destructor dealloc,
                               PyMethodDef *methods, reprfunc text = NULL,
                               PySequenceMethods *sequence = NULL, const char *doc = NULL) {
  PyTypeObject t;
  memset(&t, 0, sizeof t);
  t.ob_base.ob_base.ob_refcnt = 1;
  t.tp_name = name;
  t.tp_basicsize = size;
  t.tp_dealloc = dealloc;
  t.tp_repr = text;
  t.tp_str = text;
  t.tp_as_sequence = sequence;
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;
  t.tp_methods = methods;
  t.tp_doc = doc;
  return t;
}
