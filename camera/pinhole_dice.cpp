// Dicing of the z-buffer path: the four kinds of projected piece (patch,
// triangle, surface patch, surface triangle).  One template does the work for
// three or four corners: the bucket split files pieces smaller than a bucket,
// the region dicing subdivides a filed piece below one cell and writes the
// vertices of its leaves into the cell buffer.  New points are averages of
// corner records (triangles and patches, which are flat between their
// corners) or evaluations of the surface (the surface kinds); displaced
// pieces carry their displaced corner positions beside the records.
#include <algorithm>
#include <cmath>

#include "camera/pinhole.h"
#include "foundation/poll.h"
#include "materials/material.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace {

// Coordinates become bucket and cell numbers by truncation toward zero;
// values beyond any image are held at a far number.
inline long Trunc(double v) {
  if (!(v > -1e15))
    return -1000000000000000L;
  if (v > 1e15)
    return 1000000000000000L;
  return static_cast<long>(v);
}

inline long CeilLong(double v) { return Trunc(std::ceil(v)); }

// A piece is displaced only when it has a material that displaces.
inline bool Displaces(KvMaterial *material) { return material && material->IsDisplaced(); }

// The kinds and what sets them apart.
struct TriangleKind {
  static constexpr int corners = 3;
  static constexpr unsigned char kind = 2;
  static constexpr bool evaluated = false;
};
struct PatchKind {
  static constexpr int corners = 4;
  static constexpr unsigned char kind = 1;
  static constexpr bool evaluated = false;
};
struct SurfaceTriangleKind {
  static constexpr int corners = 3;
  static constexpr unsigned char kind = 4;
  static constexpr bool evaluated = true;
};
struct SurfacePatchKind {
  static constexpr int corners = 4;
  static constexpr unsigned char kind = 3;
  static constexpr bool evaluated = true;
};

// The clipped, projected outline of a piece.
struct Outline {
  long n = 0;
  long edges[6];
  double t[6];
  KvVector3 q[6];  // X, Y in pixels, depth
  double extent = 0.0;
};

template <class Kind>
class Dicer {
 public:
  static constexpr int N = Kind::corners;
  // New points of a split: three edge midpoints of a triangle, or four edge
  // midpoints and the centre of a quadrilateral.
  static constexpr int M = N == 3 ? 3 : 5;

  explicit Dicer(KvPinholeCamera &camera_) : camera(camera_), c(camera_.samples - 1) {}

  // Bucket split; positions null for a plain piece.  Each piece is a step
  // of the work that may be stopped, as a pixel is.
  void BSplit(const KvNode **r, const KvVector3 **p, KvObject *owner, long depth) {
    KvPoll();
    camera.dicedPieces++;
    Outline o;
    if (!MakeOutline(r, p, o))
      return;
    long bx[6] = {}, by[6] = {};
    double inv = camera.bucketSideInverse;
    for (long k = 0; k < o.n; k++) {
      bx[k] = Trunc((o.q[k].x - camera.bucketColumn0) * inv);
      by[k] = Trunc((o.q[k].y - camera.bucketRow0) * inv);
    }
    long m = CeilLong(0.5 * o.extent * inv);
    long x0, x1, y0, y1;
    Box(o.n, bx, by, x0, x1, y0, y1);
    if (x1 + m < 0 || x0 - m >= camera.regionsAcross || y1 + m < 0 || y0 - m >= camera.regionsDown)
      return;
    if (o.extent * inv < 1.0 || depth > MostDepth(o)) {
      PCObject *piece = new PCObject(Kind::kind, r[0]->object, owner, N);
      for (int i = 0; i < N; i++)
        piece->data[i] = KvVector2(r[i]->u, r[i]->v);
      camera.WriteBucket(o.n, bx, by, piece);
      return;
    }
    Split(r, p, owner, depth, false, o.extent, WaysOf(o, p));
  }

  // Region dicing; positions null for a plain piece.
  void RSplit(const KvNode **r, const KvVector3 **p, KvObject *owner, long depth) {
    if (camera.regionTraced)
      return;
    KvPoll();
    camera.dicedPieces++;
    Outline o;
    if (!MakeOutline(r, p, o))
      return;
    long cx[6] = {}, cy[6] = {};
    double cr = static_cast<double>(c);
    for (long k = 0; k < o.n; k++) {
      cx[k] = Trunc(cr * o.q[k].x);
      cy[k] = Trunc(cr * o.q[k].y);
    }
    // Patches and displaced pieces reach as far as half their extent; the
    // others one cell.
    long m = (Kind::kind == 1 || p) ? CeilLong(0.5 * o.extent * cr) : 1;
    long x0, x1, y0, y1;
    Box(o.n, cx, cy, x0, x1, y0, y1);
    if (x1 + m < camera.rectX || x0 - m >= camera.rectX + camera.rectWidth ||
        y1 + m < camera.rectY || y0 - m >= camera.rectY + camera.rectHeight)
      return;
    if (o.extent * cr < 1.0) {
      Leaf(r, p, owner, o, cx, cy);
      return;
    }
    // Past the object's allowance in this region the cells are left to
    // the ray tracer: a piece written as it stands shows its outline's
    // vertices only.
    if (camera.cutsLeft <= 0) {
      camera.regionTraced = true;
      return;
    }
    if (depth > MostDepth(o)) {
      Leaf(r, p, owner, o, cx, cy);
      return;
    }
    Split(r, p, owner, depth, true, o.extent, WaysOf(o, p));
  }

 private:
  // How deep a piece is cut, in half levels (a cut both ways is two, a cut
  // one way one).  A piece that the near plane cuts keeps a
  // projected size of about the plane's own however small it is made (its
  // cut corners lie on the plane, close to the eye): its cutting ends
  // sooner, or the pieces along the cut would double with every level.
  // Pieces close to the eye stay large however deep they are cut: after
  // kMostCuts cuts of one piece, the rest are written as they are.  All the
  // pieces of one object draw on the camera's allowance of cuts for the
  // object too (see KvPinholeCamera::cutsLeft): once it is spent, the
  // bucket split files them as they are and counts them (the region dicing
  // stops before this and leaves its region to the ray tracer).
  long MostDepth(const Outline &o) {
    if (++cuts > kMostCuts)
      return -1;
    if (camera.cutsLeft <= 0) {
      camera.uncutPieces++;
      return -1;
    }
    camera.cutsLeft--;
    return Clipped(o) ? 20 : 48;
  }
  static bool Clipped(const Outline &o) {
    bool clipped = o.n != N;
    for (long v = 0; v < o.n; v++)
      clipped = clipped || o.t[v] != 0.0;
    return clipped;
  }
  // The ways a piece is cut: both at once, or, for a plain quadrilateral
  // that the near plane does not cut, once the pieces of its object have
  // taken an eighth of their allowance, along one parameter alone when its projected
  // sides across it are more than four times as long as the others.  A
  // surface whose parametrisation crowds into a thin strip (next to a heavy
  // weight) or whose pieces are seen edge on is then cut across the strip
  // only, instead of into ever more pieces along it.
  enum Ways { kBoth = 0, kAlongU = 1, kAlongV = 2 };
  int WaysOf(const Outline &o, const KvVector3 **p) const {
    if (N != 4 || p || camera.cutsGiven - camera.cutsLeft < camera.cutsGiven / 8 || Clipped(o))
      return kBoth;
    auto side = [&](int a, int b) {
      return std::max(std::fabs(o.q[b].x - o.q[a].x), std::fabs(o.q[b].y - o.q[a].y));
    };
    const double u = std::max(side(0, 1), side(3, 2)), v = std::max(side(1, 2), side(0, 3));
    if (u > 4.0 * v)
      return kAlongU;
    if (v > 4.0 * u)
      return kAlongV;
    return kBoth;
  }
  static constexpr long kMostCuts = 1L << 16;
  long cuts = 0;

  static void Box(long n, const long *xs, const long *ys, long &x0, long &x1, long &y0, long &y1) {
    x0 = x1 = xs[0];
    y0 = y1 = ys[0];
    for (long k = 1; k < n; k++) {
      x0 = std::min(x0, xs[k]);
      x1 = std::max(x1, xs[k]);
      y0 = std::min(y0, ys[k]);
      y1 = std::max(y1, ys[k]);
    }
  }

  bool MakeOutline(const KvNode **r, const KvVector3 **p, Outline &o) const {
    // The corners as seen from the eye.
    KvVector3 seen[N];
    const KvVector3 *P[N];
    for (int i = 0; i < N; i++) {
      seen[i] = (p ? *p[i] : r[i]->point) - camera.zbEye;
      P[i] = &seen[i];
    }
    o.n = N == 3 ? camera.ClipTriangle(P, o.edges, o.t) : camera.ClipPatch(P, o.edges, o.t);
    if (o.n == 0)
      return false;
    double k = camera.imageScaleY, a = camera.pixelAspect;
    double hw = 0.5 * camera.imageWidthReal, hh = 0.5 * camera.imageHeightReal;
    for (long v = 0; v < o.n; v++) {
      long i = o.edges[v], j = i + 1 == N ? 0 : i + 1;
      KvVector3 Q = *P[i] + (*P[j] - *P[i]) * o.t[v];
      o.q[v] = KvVector3(hw + k * Q.x / (a * Q.y), hh - k * Q.z / Q.y, Q.y);
    }
    o.extent = camera.AreaPoly(o.n, o.q);
    return true;
  }

  // Record fields that are linear over a flat piece: (1 - t) a + t b.
  static void Interpolate(const KvNode &a, const KvNode &b, double t, KvNode &out) {
    out.point = a.point + (b.point - a.point) * t;
    out.geometricPoint = a.geometricPoint + (b.geometricPoint - a.geometricPoint) * t;
    out.normal = a.normal + (b.normal - a.normal) * t;
    out.geometricNormal = a.geometricNormal + (b.geometricNormal - a.geometricNormal) * t;
  }

  // The surface fills a record at its own (u, v), keeping what the piece set.
  static void Evaluate(KvNode &node) {
    KvObject *surface = node.object;
    if (!surface || !surface->IsSurface())
      return;
    KvMaterial *material = node.material;
    double u = node.u, v = node.v;
    surface->Parametrize(u, v, node);
    node.object = surface;
    node.material = material;
    node.u = u;
    node.v = v;
  }

  // The point alone, for a record that only the outline reads: the middle
  // records of an undisplaced piece (its leaves' vertices are evaluated
  // afresh, see Leaf).  Where the surface cannot give its point alone, the
  // whole record.
  static void EvaluatePoint(KvNode &node) {
    KvObject *surface = node.object;
    if (!surface || !surface->IsSurface())
      return;
    if (!surface->PointsAlone()) {
      Evaluate(node);
      return;
    }
    surface->PParametrize(node.u, node.v, node.point);
    node.geometricPoint = node.point;
  }

  void Located(KvNode &node) const {
    node.origin = camera.zbEye;
    node.distance = node.point.y - camera.zbEye.y;
  }

  // The midpoint record of corners a and b.
  void Middle(const KvNode &a, const KvNode &b, const KvNode &first, bool evaluate, bool locate,
              bool pointOnly, KvNode &out) const {
    out = KvNode();
    out.object = first.object;
    out.material = first.material;
    out.u = (a.u + b.u) * 0.5;
    out.v = (a.v + b.v) * 0.5;
    if (Kind::evaluated) {
      if (evaluate) {
        if (pointOnly)
          EvaluatePoint(out);
        else
          Evaluate(out);
        if (locate)
          Located(out);
      }
      return;
    }
    out.point = (a.point + b.point) * 0.5;
    out.geometricPoint = (a.geometricPoint + b.geometricPoint) * 0.5;
    out.normal = (a.normal + b.normal) * 0.5;
    out.geometricNormal = (a.geometricNormal + b.geometricNormal) * 0.5;
    if (locate)
      Located(out);
  }

  void Split(const KvNode **r, const KvVector3 **p, KvObject *owner, long depth, bool region,
             double extent, int ways) {
    bool displaced = p != nullptr;
    // Exact displacement only in the first ten levels (and, dicing a region,
    // while the piece spans more than S - 1 pixels).
    bool exact = displaced && depth <= 19 && (!region || extent > static_cast<double>(c));
    // Surface points are evaluated except in the deep displaced bucket split,
    // which keeps only their (u, v).
    bool evaluate = !displaced || region || depth <= 19;
    if (ways != kBoth) {
      SplitOneWay(r, owner, depth, region, ways, evaluate);
      return;
    }
    bool locate = Kind::evaluated ? displaced : (Kind::kind == 1 || displaced);
    // Edges of the new points: triangle m01, m02, m12; quadrilateral M0..M3.
    static const int tri[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    static const int quad[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    KvNode mid[M];
    KvVector3 pos[M];
    int edges = N == 3 ? 3 : 4;
    for (int k = 0; k < edges; k++) {
      int a = N == 3 ? tri[k][0] : quad[k][0], b = N == 3 ? tri[k][1] : quad[k][1];
      Middle(*r[a], *r[b], *r[0], evaluate, locate, !displaced, mid[k]);
      if (displaced && !exact)
        pos[k] = (*p[a] + *p[b]) * 0.5;
    }
    if (N == 4) {
      Middle(mid[0], mid[2], *r[0], evaluate, locate, !displaced, mid[4]);
      if (displaced && !exact)
        pos[4] = (pos[0] + pos[2]) * 0.5;
    }
    if (exact)
      for (int k = 0; k < M; k++) {
        if (Kind::evaluated)
          Located(mid[k]);
        mid[k].Displace(camera.scene, pos[k]);
      }
    // The children, in the order of the split tables.
    const KvNode *R[4][4];
    const KvVector3 *P[4][4];
    auto child = [&](int ch, int i, const KvNode *node, const KvVector3 *point) {
      R[ch][i] = node;
      P[ch][i] = point;
    };
    if (N == 3) {
      // m01 = 0, m02 = 1, m12 = 2
      child(0, 0, r[0], p ? p[0] : nullptr), child(0, 1, &mid[0], &pos[0]),
          child(0, 2, &mid[1], &pos[1]);
      child(1, 0, r[1], p ? p[1] : nullptr), child(1, 1, &mid[0], &pos[0]),
          child(1, 2, &mid[2], &pos[2]);
      child(2, 0, r[2], p ? p[2] : nullptr), child(2, 1, &mid[1], &pos[1]),
          child(2, 2, &mid[2], &pos[2]);
      child(3, 0, &mid[0], &pos[0]), child(3, 1, &mid[1], &pos[1]), child(3, 2, &mid[2], &pos[2]);
    } else {
      // Child k starts at corner k: corner k, M_k, K, M_(k-1).
      for (int k = 0; k < 4; k++) {
        int before = (k + 3) % 4;
        child(k, 0, r[k], p ? p[k] : nullptr);
        child(k, 1, &mid[k], &pos[k]);
        child(k, 2, &mid[4], &pos[4]);
        child(k, 3, &mid[before], &pos[before]);
      }
    }
    for (int ch = 0; ch < 4; ch++) {
      const KvVector3 **cp = displaced ? P[ch] : nullptr;
      if (region)
        RSplit(R[ch], cp, owner, depth + 2);
      else
        BSplit(R[ch], cp, owner, depth + 2);
    }
  }

  // The cut of a plain quadrilateral along one parameter: the midpoints of
  // its sides 0-1 and 3-2 (along u) or 1-2 and 0-3 (along v), two children.
  void SplitOneWay(const KvNode **r, KvObject *owner, long depth, bool region, int ways,
                   bool evaluate) {
    const bool alongU = ways == kAlongU;
    const int a0 = alongU ? 0 : 1, b0 = alongU ? 1 : 2, a1 = alongU ? 3 : 0, b1 = alongU ? 2 : 3;
    const bool locate = !Kind::evaluated && Kind::kind == 1;
    KvNode mid[2];
    Middle(*r[a0], *r[b0], *r[0], evaluate, locate, true, mid[0]);
    Middle(*r[a1], *r[b1], *r[0], evaluate, locate, true, mid[1]);
    const KvNode *R[2][4];
    if (alongU) {
      const KvNode *first[4] = {r[0], &mid[0], &mid[1], r[3]};
      const KvNode *second[4] = {&mid[0], r[1], r[2], &mid[1]};
      std::copy(first, first + 4, R[0]);
      std::copy(second, second + 4, R[1]);
    } else {
      const KvNode *first[4] = {r[0], r[1], &mid[0], &mid[1]};
      const KvNode *second[4] = {&mid[1], &mid[0], r[2], r[3]};
      std::copy(first, first + 4, R[0]);
      std::copy(second, second + 4, R[1]);
    }
    for (int ch = 0; ch < 2; ch++) {
      if (region)
        RSplit(R[ch], nullptr, owner, depth + 1);
      else
        BSplit(R[ch], nullptr, owner, depth + 1);
    }
  }

  void Leaf(const KvNode **r, const KvVector3 **p, KvObject *owner, const Outline &o,
            const long *cx, const long *cy) {
    bool flags[N];
    bool any = false;
    for (int i = 0; i < N; i++) {
      flags[i] = !owner || owner->IsContaining(r[i]->point);
      any = any || flags[i];
    }
    if (!any)
      return;
    double du = 0.0, dv = 0.0;
    for (int a = 0; a < N; a++)
      for (int b = a + 1; b < N; b++) {
        if (N == 4 && b == a + 2)
          continue;  // the diagonals of a quadrilateral are not edges
        du = std::max(du, std::fabs(r[b]->u - r[a]->u));
        dv = std::max(dv, std::fabs(r[b]->v - r[a]->v));
      }
    // Each outline vertex writes the cell it falls in.
    KvNode written[6];
    bool kept[6], pending[6];
    for (long k = 0; k < o.n; k++) {
      kept[k] = pending[k] = false;
      long i = o.edges[k], j = i + 1 == N ? 0 : i + 1;
      double t = o.t[k];
      if (!(t < 0.5 ? flags[i] : flags[j]))
        continue;
      KvNode &w = written[k];
      w = KvNode();
      w.origin = camera.zbEye;
      w.object = r[i]->object;
      w.material = r[i]->material;
      w.u = r[i]->u + t * (r[j]->u - r[i]->u);
      w.v = r[i]->v + t * (r[j]->v - r[i]->v);
      if (!w.object || !w.object->IsContaining(w.u, w.v))
        continue;
      // A surface's own record at the vertex is left to the cell that keeps
      // it (KvPinholeCamera::ResolveCell).
      pending[k] = Kind::evaluated && !p && w.object->IsSurface();
      if (!pending[k])
        Interpolate(*r[i], *r[j], t, w);
      w.distance = o.q[k].z;
      w.du = du;
      w.dv = dv;
      kept[k] = true;
      camera.WriteCell(cx[k], cy[k], w, pending[k]);
    }
    Cover(o, written, kept, pending);
  }

  // Cell sample points (whole cell numbers) that lie on the leaf take the
  // record of its nearest written vertex, so that pieces sharing an edge leave
  // no sample along it unwritten, whichever side its vertices fall on.
  void Cover(const Outline &o, const KvNode *written, const bool *kept, const bool *pending) {
    double cr = static_cast<double>(c);
    double X[6], Y[6];
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    bool anyKept = false;
    for (long k = 0; k < o.n; k++) {
      X[k] = o.q[k].x * cr;
      Y[k] = o.q[k].y * cr;
      x0 = std::min(x0, X[k]);
      x1 = std::max(x1, X[k]);
      y0 = std::min(y0, Y[k]);
      y1 = std::max(y1, Y[k]);
      anyKept = anyKept || kept[k];
    }
    // Leaves written at the depth limit may be large: they keep their
    // vertices only.
    if (!anyKept || o.n < 3 || x1 - x0 >= 1.0 || y1 - y0 >= 1.0)
      return;
    for (double gy = std::ceil(y0); gy <= y1; gy += 1.0)
      for (double gx = std::ceil(x0); gx <= x1; gx += 1.0) {
        if (!Inside(o.n, X, Y, gx, gy))
          continue;
        long best = -1;
        double bestDistance = 0.0;
        for (long k = 0; k < o.n; k++) {
          if (!kept[k])
            continue;
          double d = (X[k] - gx) * (X[k] - gx) + (Y[k] - gy) * (Y[k] - gy);
          if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
          }
        }
        camera.WriteCell(static_cast<long>(gx), static_cast<long>(gy), written[best],
                         pending[best]);
      }
  }

  // Point (x, y) in the closed polygon, tested as a fan of triangles from
  // vertex 0 (a twisted quadrilateral is covered by its fan too).
  static bool Inside(long n, const double *X, const double *Y, double x, double y) {
    for (long k = 1; k + 1 < n; k++) {
      double ax = X[0], ay = Y[0], bx = X[k], by = Y[k], qx = X[k + 1], qy = Y[k + 1];
      double area = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
      if (area == 0.0)
        continue;
      double s = area > 0.0 ? 1.0 : -1.0;
      double eps = 1e-9 * std::fabs(area);
      double e0 = s * ((bx - ax) * (y - ay) - (by - ay) * (x - ax));
      double e1 = s * ((qx - bx) * (y - by) - (qy - by) * (x - bx));
      double e2 = s * ((ax - qx) * (y - qy) - (ay - qy) * (x - qx));
      if (e0 >= -eps && e1 >= -eps && e2 >= -eps)
        return true;
    }
    return false;
  }

  KvPinholeCamera &camera;
  long c;
};

// The corner records of a stored or handed-in piece of a surface: evaluated
// at their (u, v), displaced when the surface's material displaces.
template <int N>
bool SurfaceCorners(KvPinholeCamera &camera, const KvVector2 *uv, KvObject *surface,
                    KvNode *records, KvVector3 *positions) {
  KvMaterial *material = surface->GetMaterial();
  bool displaced = Displaces(material);
  for (int i = 0; i < N; i++) {
    records[i] = KvNode();
    surface->Parametrize(uv[i].x, uv[i].y, records[i]);
    records[i].object = surface;
    records[i].material = material;
    records[i].u = uv[i].x;
    records[i].v = uv[i].y;
    records[i].origin = camera.zbEye;
    records[i].distance = records[i].point.y - camera.zbEye.y;
    if (displaced)
      records[i].Displace(camera.scene, positions[i]);
  }
  return displaced;
}

// Displaced positions of handed-in corner records.
template <int N>
bool DisplacedCorners(KvPinholeCamera &camera, const KvNode *corners, KvVector3 *positions) {
  if (!Displaces(corners[0].material))
    return false;
  for (int i = 0; i < N; i++) {
    KvNode copy = corners[i];
    copy.origin = camera.zbEye;
    copy.distance = copy.point.y - camera.zbEye.y;
    copy.Displace(camera.scene, positions[i]);
  }
  return true;
}

template <class Kind>
void Start(KvPinholeCamera &camera, const KvNode *records, const KvVector3 *positions,
           bool displaced, KvObject *owner, bool region) {
  const int N = Kind::corners;
  const KvNode *r[N];
  const KvVector3 *p[N];
  for (int i = 0; i < N; i++) {
    r[i] = &records[i];
    p[i] = &positions[i];
  }
  Dicer<Kind> dicer(camera);
  if (region)
    dicer.RSplit(r, displaced ? p : nullptr, owner, 0);
  else
    dicer.BSplit(r, displaced ? p : nullptr, owner, 0);
}

}  // namespace

void KvPinholeCamera::ProjectTriangle(const KvNode *corners, KvObject *owner) {
  if (!corners || !bucketLists)
    return;
  KvVector3 positions[3];
  bool displaced = DisplacedCorners<3>(*this, corners, positions);
  Start<TriangleKind>(*this, corners, positions, displaced, owner, false);
}

void KvPinholeCamera::ProjectPatch(const KvNode *corners, KvObject *owner) {
  if (!corners || !bucketLists)
    return;
  KvVector3 positions[4];
  bool displaced = DisplacedCorners<4>(*this, corners, positions);
  Start<PatchKind>(*this, corners, positions, displaced, owner, false);
}

void KvPinholeCamera::ProjectSurfaceTriangle(const KvVector2 *corners, KvObject *surface,
                                             KvObject *owner) {
  if (!corners || !surface || !bucketLists)
    return;
  KvNode records[3];
  KvVector3 positions[3];
  bool displaced = SurfaceCorners<3>(*this, corners, surface, records, positions);
  Start<SurfaceTriangleKind>(*this, records, positions, displaced, owner, false);
}

void KvPinholeCamera::ProjectSurfacePatch(const KvVector2 *corners, KvObject *surface,
                                          KvObject *owner) {
  if (!corners || !surface || !bucketLists)
    return;
  KvNode records[4];
  KvVector3 positions[4];
  bool displaced = SurfaceCorners<4>(*this, corners, surface, records, positions);
  Start<SurfacePatchKind>(*this, records, positions, displaced, owner, false);
}

// A stored piece of the flat kinds is rebuilt through its object's own
// parametrisation at the stored corners; so is one of the surface kinds.
void KvPinholeCamera::RProjectTriangle(PCObject *piece) {
  if (!piece || !piece->object)
    return;
  KvNode records[3];
  KvVector3 positions[3];
  bool displaced = SurfaceCorners<3>(*this, piece->data, piece->object, records, positions);
  Start<TriangleKind>(*this, records, positions, displaced, piece->owner, true);
}

void KvPinholeCamera::RProjectPatch(PCObject *piece) {
  if (!piece || !piece->object)
    return;
  KvNode records[4];
  KvVector3 positions[4];
  bool displaced = SurfaceCorners<4>(*this, piece->data, piece->object, records, positions);
  Start<PatchKind>(*this, records, positions, displaced, piece->owner, true);
}

void KvPinholeCamera::RProjectSurfaceTriangle(PCObject *piece) {
  if (!piece || !piece->object)
    return;
  KvNode records[3];
  KvVector3 positions[3];
  bool displaced = SurfaceCorners<3>(*this, piece->data, piece->object, records, positions);
  Start<SurfaceTriangleKind>(*this, records, positions, displaced, piece->owner, true);
}

void KvPinholeCamera::RProjectSurfacePatch(PCObject *piece) {
  if (!piece || !piece->object)
    return;
  KvNode records[4];
  KvVector3 positions[4];
  bool displaced = SurfaceCorners<4>(*this, piece->data, piece->object, records, positions);
  Start<SurfacePatchKind>(*this, records, positions, displaced, piece->owner, true);
}
