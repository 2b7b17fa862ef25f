// Script type "transform": a 4 x 4 affine transform, row by row, translation
// in the fourth column.  Builders replace the whole value; "compose" and
// "invert" (methods and module functions) multiply and invert it.
#include "module/module.h"

namespace {

KvTransform *Value(PyObject *self) { return ((transformobject *)self)->value; }

bool Guard(PyObject *self) {
  if (Value(self) != NULL)
    return true;
  PyErr_SetString(VadodurivError, "Transform object has not been initialized");
  return false;
}

// The inverse through the library's shared rule; a singular transform is
// refused rather than handed back undivided.
bool Invert(const KvTransform &t, KvTransform &out) {
  if (KvInvertTransform(t, out))
    return true;
  PyErr_SetString(VadodurivError, "transform is singular and has no inverse");
  return false;
}

PyObject *transform_get(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  long i;
  if (!KvParseLong(args, &i))
    return NULL;
  if ((unsigned long)i > 3)
    return KvIndexError();
  const KvTransform &t = *Value(self);
  return newvector4object(KvVector4(t(i, 0), t(i, 1), t(i, 2), t(i, 3)));
}

PyObject *transform_matrix(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  KvMatrix4 m;
  for (int k = 0; k < 16; k++)
    m.m[k] = Value(self)->m[k];
  return newmatrix4object(m);
}

PyObject *transform_zero(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  Value(self)->Zero();
  return KvReturnSelf(self);
}

PyObject *transform_identity(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  Value(self)->Identity();
  return KvReturnSelf(self);
}

// Builders from one vector3 argument.
template <KvTransform &(KvTransform::*Build)(const KvVector3 &)>
PyObject *VectorBuilder(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *v;
  if (!PyArg_Parse(KvOldArgs(args), "O!", &Vector3type, &v))
    return NULL;
  (Value(self)->*Build)(KvValueOf<KvVector3>(v));
  return KvReturnSelf(self);
}

// Builders from one angle in radians.
template <KvTransform &(KvTransform::*Build)(double)>
PyObject *AngleBuilder(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  double a;
  if (!PyArg_Parse(KvOldArgs(args), "d", &a))
    return NULL;
  (Value(self)->*Build)(a);
  return KvReturnSelf(self);
}

PyObject *transform_alignment_to(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *a, *b;
  if (!PyArg_ParseTuple(KvOldTupleArgs(args), "O!O!", &Vector3type, &a, &Vector3type, &b))
    return NULL;
  Value(self)->AlignmentTo(KvValueOf<KvVector3>(a), KvValueOf<KvVector3>(b));
  return KvReturnSelf(self);
}

PyObject *transform_rotation_around_axis(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *p, *d;
  double angle;
  if (!PyArg_ParseTuple(KvOldTupleArgs(args), "O!O!d", &Vector3type, &p, &Vector3type, &d, &angle))
    return NULL;
  Value(self)->RotationAroundAxis(KvValueOf<KvVector3>(p), KvValueOf<KvVector3>(d), angle);
  return KvReturnSelf(self);
}

PyObject *transform_reflection_on_xy(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  Value(self)->ReflectionOnXY();
  return KvReturnSelf(self);
}

// value := value x other; the product is formed before it is stored, so a
// transform composed with itself is squared.
PyObject *transform_compose(PyObject *self, PyObject *args) {
  if (!Guard(self))
    return NULL;
  PyObject *other;
  if (!PyArg_Parse(KvOldArgs(args), "O!", &Transformtype, &other))
    return NULL;
  KvTransform product = *Value(self) * KvValueOf<KvTransform>(other);
  *Value(self) = product;
  return KvReturnSelf(self);
}

PyObject *transform_invert(PyObject *self, PyObject *) {
  if (!Guard(self))
    return NULL;
  KvTransform inverse;
  if (!Invert(*Value(self), inverse))
    return NULL;
  *Value(self) = inverse;
  return KvReturnSelf(self);
}

PyObject *transform_text(PyObject *self) {
  const KvTransform &t = *Value(self);
  std::string s("transform( ");
  for (int i = 0; i < 4; i++)
    KvAppendFormat(s, i < 3 ? "(%g, %g, %g, %g), " : "(%g, %g, %g, %g)", t(i, 0), t(i, 1), t(i, 2),
                   t(i, 3));
  s += " )";
  return KvTextObject(s);
}

PyMethodDef transformmethods[] = {
    {"get", transform_get, METH_VARARGS, "get($self, i, /)\n--\n\nRow i as a vector4."},
    {"matrix", transform_matrix, METH_VARARGS,
     "matrix($self, /)\n--\n\nThe transform as a matrix4."},
    {"zero", transform_zero, METH_VARARGS,
     "zero($self, /)\n--\n\nSets every entry to 0; returns the transform."},
    {"identity", transform_identity, METH_VARARGS,
     "identity($self, /)\n--\n\nSets the identity; returns the transform."},
    {"scaling", VectorBuilder<&KvTransform::Scaling>, METH_VARARGS,
     "scaling($self, factors, /)\n--\n\nSets a scaling by a vector3 of factors; returns the "
     "transform."},
    {"translation", VectorBuilder<&KvTransform::Translation>, METH_VARARGS,
     "translation($self, offset, /)\n--\n\nSets a translation by a vector3; returns the "
     "transform."},
    {"alignmentToZ", VectorBuilder<&KvTransform::AlignmentToZ>, METH_VARARGS,
     "alignmentToZ($self, direction, /)\n--\n\nSets the rotation that turns a vector3 direction "
     "onto +z; returns the transform."},
    {"alignmentTo", transform_alignment_to, METH_VARARGS,
     "alignmentTo($self, a, b, /)\n--\n\nSets the rotation that turns vector3 a onto b; returns "
     "the transform."},
    {"rotationAroundX", AngleBuilder<&KvTransform::RotationAroundX>, METH_VARARGS,
     "rotationAroundX($self, angle, /)\n--\n\nSets a rotation about the x axis, in radians; "
     "returns the transform."},
    {"rotationAroundY", AngleBuilder<&KvTransform::RotationAroundY>, METH_VARARGS,
     "rotationAroundY($self, angle, /)\n--\n\nSets a rotation about the y axis, in radians; "
     "returns the transform."},
    {"rotationAroundZ", AngleBuilder<&KvTransform::RotationAroundZ>, METH_VARARGS,
     "rotationAroundZ($self, angle, /)\n--\n\nSets a rotation about the z axis, in radians; "
     "returns the transform."},
    {"rotationAroundAxis", transform_rotation_around_axis, METH_VARARGS,
     "rotationAroundAxis($self, point, direction, angle, /)\n--\n\nSets a rotation by angle "
     "(radians) about the axis through point along direction."},
    {"reflectionOnXY", transform_reflection_on_xy, METH_VARARGS,
     "reflectionOnXY($self, /)\n--\n\nSets the reflection on the xy plane; returns the transform."},
    {"compose", transform_compose, METH_VARARGS,
     "compose($self, other, /)\n--\n\nMakes the transform self x other (other applied first); "
     "returns it."},
    {"invert", transform_invert, METH_VARARGS,
     "invert($self, /)\n--\n\nReplaces the transform by its inverse; error when it is singular."},
    {NULL, NULL, 0, NULL}};

}  // namespace

PyTypeObject Transformtype =
    KvMakeType("vadodurivPM.transform", sizeof(transformobject), KvValueDealloc<KvTransform>,
               transformmethods, transform_text, NULL,
               "An affine 4 x 4 transform of floats (translation in the fourth column); its "
               "builders set it and return it.");

PyObject *newtransformobject() { return KvNewValueObject(&Transformtype, KvTransform()); }
PyObject *newtransformobject(KvTransform t) { return KvNewValueObject(&Transformtype, t); }

PyObject *transform_new(PyObject *, PyObject *) { return newtransformobject(); }

PyObject *compose(PyObject *, PyObject *args) {
  PyObject *a, *b;
  if (!PyArg_ParseTuple(args, "O!O!", &Transformtype, &a, &Transformtype, &b))
    return NULL;
  return newtransformobject(KvValueOf<KvTransform>(a) * KvValueOf<KvTransform>(b));
}

PyObject *invert(PyObject *, PyObject *args) {
  PyObject *a;
  if (!PyArg_ParseTuple(args, "O!", &Transformtype, &a))
    return NULL;
  KvTransform inverse;
  if (!Invert(KvValueOf<KvTransform>(a), inverse))
    return NULL;
  return newtransformobject(inverse);
}
