// KvPoly: evaluation, the closed forms, the Sturm chain and its root
// isolation, the safeguarded Newton iteration and the root split.  The
// chain steps are written once over a chain accessor, so the public
// operations on arrays of KvPoly and the allocation-free quartic path of the
// objects share them.
#include "objects/primitives/poly.h"

#include <cstdio>
#include <vector>

#include "foundation/error.h"
#include "foundation/lock.h"

namespace {

double Horner(const double *c, long d, double x) {
  if (d < 0)
    return 0.0;
  double f = c[d];
  for (long i = d - 1; i >= 0; i--)
    f = f * x + c[i];
  return f;
}

// p(x) and p'(x) together.
void Horner2(const double *c, long d, double x, double &f, double &df) {
  f = 0.0;
  df = 0.0;
  for (long i = d; i >= 0; i--) {
    df = df * x + f;
    f = f * x + c[i];
  }
}

// trunc(log2(width / eps)) + extra as a count of steps, kept finite for
// widths of 0, infinity or NaN.
long StepLimit(double width, double eps, long extra) {
  double l = std::log2(width / eps);
  if (!(l > -1e6))
    l = -1e6;
  // Beyond the widest finite interval over the smallest tolerance.
  if (l > 1100.0)
    l = 1100.0;
  return long(std::trunc(l)) + extra;
}

unsigned char BracketRaw(const double *c, long d, double a, double b, double &root, double eps) {
  double lo = a < b ? a : b, hi = a < b ? b : a;
  double fl = Horner(c, d, lo), fh = Horner(c, d, hi);
  if (std::fabs(fl) < eps) {
    root = lo;
    return 1;
  }
  if (std::fabs(fh) < eps) {
    root = hi;
    return 1;
  }
  int sl = fl >= 0.0 ? 1 : -1, sh = fh >= 0.0 ? 1 : -1;
  if (sl == sh)
    KvDefaultErrorHandler(
        KvError("no root", "KvPoly::Bracket / (KvPFloat a, KvPFloat b, KvPFloat eps)", 0));
  long limit = StepLimit(hi - lo, eps, 5), steps = 0;
  double half = (hi - lo) * 0.5, mid = lo + half;
  while (half > eps) {
    double f, df;
    Horner2(c, d, mid, f, df);
    if (std::fabs(f) <= eps) {
      root = mid;
      return 1;
    }
    if (steps > limit) {
      root = mid;
      return 0;
    }
    bool newton = false;
    if (std::fabs(df) > 1e-16) {
      double x = mid - f / df;
      if (x > lo && x < hi) {
        mid = x;
        half = std::fabs(f / df);
        newton = true;
      }
    }
    if (!newton) {
      if ((f >= 0.0 ? 1 : -1) == sl)
        lo = mid;
      else
        hi = mid;
      half = (hi - lo) * 0.5;
      mid = lo + half;
    }
    steps++;
  }
  root = mid;
  return 1;
}

// r = remainder of u (degree du) divided by v (degree dv, leading
// coefficient +1 or -1); returns r's degree, 0 for a constant or zero.
long ModRaw(const double *u, long du, const double *v, long dv, double *r) {
  for (long k = 0; k <= du; k++)
    r[k] = u[k];
  if (dv == 0) {
    // A constant divisor leaves nothing.
    r[0] = 0.0;
    return 0;
  }
  // Dividing by v or by -v leaves the same remainder: subtract multiples of
  // the divisor with a leading +1.
  double sign = v[dv] < 0.0 ? -1.0 : 1.0;
  for (long k = du - dv; k >= 0; k--)
    for (long j = dv + k - 1; j >= k; j--)
      r[j] -= r[dv + k] * sign * v[j - k];
  long k = dv - 1;
  while (k >= 0 && std::fabs(r[k]) < 1e-12) {
    r[k] = 0.0;
    k--;
  }
  return k < 0 ? 0 : k;
}

// The chain in one block: element k's coefficients at store + k * stride.
struct RawChain {
  long *deg;
  double *store;
  long stride;
  long Deg(long k) const { return deg[k]; }
  const double *Coef(long k) const { return store + k * stride; }
  double *Coef(long k) { return store + k * stride; }
};

struct PolyChain {
  const KvPoly *p;
  long Deg(long k) const { return p[k].degree; }
  const double *Coef(long k) const { return p[k].coef; }
};

// Builds the chain of p (degree n >= 1); returns its last index.
long BuildRaw(const double *p, long n, RawChain &ch) {
  for (long i = 0; i <= n; i++)
    ch.Coef(0)[i] = p[i];
  ch.deg[0] = n;
  double scale = std::fabs(n * p[n]);
  double *d1 = ch.Coef(1);
  for (long i = 1; i <= n; i++)
    d1[i - 1] = i * p[i] / scale;
  ch.deg[1] = n - 1;
  if (n == 1)
    return 1;
  for (long k = 2; k <= n; k++) {
    double *r = ch.Coef(k);
    long d = ModRaw(ch.Coef(k - 2), ch.deg[k - 2], ch.Coef(k - 1), ch.deg[k - 1], r);
    ch.deg[k] = d;
    if (d == 0) {
      r[0] = -r[0];
      return k;
    }
    double lead = -std::fabs(r[d]);
    for (long i = 0; i <= d; i++)
      r[i] /= lead;
  }
  return n;
}

template <class Chain>
long Changes(const Chain &ch, long m, double x) {
  double prev = Horner(ch.Coef(0), ch.Deg(0), x);
  long changes = 0;
  for (long k = 1; k <= m; k++) {
    double cur = Horner(ch.Coef(k), ch.Deg(k), x);
    if (prev == 0.0 || prev * cur < 0.0)
      changes++;
    prev = cur;
  }
  return changes;
}

// Sign changes of the leading coefficients, at minus (odd degrees
// negated) or plus infinity.
template <class Chain>
long ChangesAtInfinity(const Chain &ch, long m, bool minus) {
  auto lead = [&](long k) {
    long d = ch.Deg(k);
    double c = d >= 0 ? ch.Coef(k)[d] : 0.0;
    return minus && (d % 2) ? -c : c;
  };
  double prev = lead(0);
  long changes = 0;
  for (long k = 1; k <= m; k++) {
    double cur = lead(k);
    if (prev == 0.0 || prev * cur < 0.0)
      changes++;
    prev = cur;
  }
  return changes;
}

void PrecisionOverflow() {
  KvStreamLocker.Lock();
  std::fprintf(stderr, "\nKvPoly::Solve():\nprecision overflow\n\n");
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

template <class Chain>
void Roots(const Chain &ch, long m, double min, double max, long atMin, long atMax, double *roots,
           double eps) {
  long count = atMin - atMax;
  if (count <= 0)
    return;
  long depth = StepLimit(max - min, eps, 10);
  double mid = (min + max) * 0.5;
  if (count == 1) {
    if (BracketRaw(ch.Coef(0), ch.Deg(0), min, max, roots[0], 1e-8))
      return;
    for (long step = 0; step < depth; step++) {
      mid = (min + max) * 0.5;
      long c = Changes(ch, m, mid);
      if (std::fabs(max - min) < eps) {
        roots[0] = mid;
        return;
      }
      if (c == atMin)
        min = mid;
      else
        max = mid;
    }
  } else {
    for (long step = 0; step < depth; step++) {
      mid = (min + max) * 0.5;
      long c = Changes(ch, m, mid);
      // Counts that rounding put outside [atMax, atMin] would send the
      // halves' roots outside the caller's array.
      if (c > atMin)
        c = atMin;
      if (c < atMax)
        c = atMax;
      long left = atMin - c, right = c - atMax;
      if (left != 0 && right != 0) {
        Roots(ch, m, min, mid, atMin, c, roots, eps);
        Roots(ch, m, mid, max, c, atMax, roots + left, eps);
        return;
      }
      if (left == 0)
        min = mid;
      else
        max = mid;
    }
  }
  PrecisionOverflow();
  for (long i = 0; i < count; i++)
    roots[i] = mid;
}

// Workspace of a chain: on the stack up to degree 8, on the heap above.
struct ChainSpace {
  long degSmall[9];
  double storeSmall[81];
  std::vector<long> degBig;
  std::vector<double> storeBig;
  RawChain chain;
  explicit ChainSpace(long n) {
    if (n <= 8) {
      chain = RawChain{degSmall, storeSmall, n + 1};
    } else {
      degBig.resize(n + 1);
      storeBig.resize((n + 1) * (n + 1));
      chain = RawChain{degBig.data(), storeBig.data(), n + 1};
    }
  }
};

double Clean(double x) { return x == 0.0 ? 0.0 : x; }

}  // namespace

void limit(long n, const double *c, double &lo, double &hi) {
  double small[32];
  std::vector<double> big;
  double *p = small;
  if (n >= 32) {
    big.resize(n + 1);
    p = big.data();
  }
  double s = c[n] > 0.0 ? 1.0 : -1.0;
  for (long i = 0; i <= n; i++)
    p[i] = s * c[i];
  double mp = p[0];
  for (long i = 1; i <= n; i++)
    if (p[i] < mp)
      mp = p[i];
  hi = mp >= 0.0 ? 0.0 : 1.0 - mp / p[n];
  double mq = p[n];
  for (long i = n, sign = 1; i >= 0; i--, sign = -sign) {
    double v = sign * p[i];
    if (v < mq)
      mq = v;
  }
  lo = mq >= 0.0 ? 0.0 : -(1.0 - mq / p[n]);
}

long KvPolySolve(const double *c, long degree, double *roots, double a, double b, double eps) {
  if (a > b)
    return 0;
  if (degree < 0)
    return -1;
  if (degree == 0)
    return 0;
  if (degree == 1) {
    double x = -c[0] / c[1];
    if (a <= x && x <= b) {
      roots[0] = Clean(x);
      return 1;
    }
    return 0;
  }
  if (degree == 2) {
    double disc = c[1] * c[1] - 4.0 * c[2] * c[0];
    if (disc < 0.0)
      return 0;
    double s = c[1] >= 0.0 ? 1.0 : -1.0;
    double q = -0.5 * (c[1] + s * std::sqrt(disc));
    if (disc < 1e-16) {
      double x = q / c[2];
      if (a <= x && x <= b) {
        roots[0] = Clean(x);
        return 1;
      }
      return 0;
    }
    long n = 0;
    double x1 = q / c[2], x2 = c[0] / q;
    if (a <= x1 && x1 <= b)
      roots[n++] = x1;
    if (a <= x2 && x2 <= b && insert(n, roots, x2, eps))
      n++;
    return n;
  }
  ChainSpace space(degree);
  long m = BuildRaw(c, degree, space.chain);
  long va = Changes(space.chain, m, a), vb = Changes(space.chain, m, b);
  if (va <= vb)
    return 0;
  Roots(space.chain, m, a, b, va, vb, roots, eps);
  return va - vb;
}

KvPoly::KvPoly(const KvPoly &other) { *this = other; }

KvPoly &KvPoly::operator=(const KvPoly &other) {
  if (this == &other)
    return *this;
  delete[] coef;
  coef = nullptr;
  degree = other.degree;
  if (degree >= 0) {
    coef = new double[degree + 1];
    for (long i = 0; i <= degree; i++)
      coef[i] = other.coef[i];
  }
  return *this;
}

KvPoly &KvPoly::Combine(const KvPoly &q, double sign) {
  if (q.degree > degree) {
    double *grown = new double[q.degree + 1];
    for (long i = 0; i <= q.degree; i++)
      grown[i] = (i <= degree ? coef[i] : 0.0) + sign * q.coef[i];
    delete[] coef;
    coef = grown;
    degree = q.degree;
  } else {
    for (long i = 0; i <= q.degree; i++)
      coef[i] += sign * q.coef[i];
  }
  Trim();
  return *this;
}

double KvPoly::Eval(double x) const { return Horner(coef, degree, x); }

double KvPoly::Eval(double x, long k, double *w) const {
  for (long j = 0; j <= k; j++)
    w[j] = 0.0;
  if (degree < 0)
    return 0.0;
  // Repeated synthetic division leaves the Taylor coefficients in b.
  std::vector<double> b(coef, coef + degree + 1);
  for (long j = 0; j <= degree && j <= k; j++) {
    for (long i = degree - 1; i >= j; i--)
      b[i] += x * b[i + 1];
    w[j] = b[j];
  }
  return w[0];
}

KvPoly &KvPoly::Derive(KvPoly &d) const {
  delete[] d.coef;
  d.coef = nullptr;
  d.degree = -1;
  if (degree >= 1) {
    d.degree = degree - 1;
    d.coef = new double[degree];
    for (long i = 0; i < degree; i++)
      d.coef[i] = (i + 1) * coef[i + 1];
    d.Trim();
  }
  return d;
}

long KvPoly::Solve(double *roots, double eps) const {
  if (degree < 0)
    return -1;
  if (degree == 0)
    return 0;
  if (degree <= 2)
    return KvPolySolve(coef, degree, roots, -HUGE_VAL, HUGE_VAL, eps);
  ChainSpace space(degree);
  long m = BuildRaw(coef, degree, space.chain);
  long vm = ChangesAtInfinity(space.chain, m, true), vp = ChangesAtInfinity(space.chain, m, false);
  if (vm <= vp)
    return 0;
  double lo, hi;
  limit(degree, coef, lo, hi);
  Roots(space.chain, m, lo, hi, vm, vp, roots, eps);
  return vm - vp;
}

long KvPoly::Solve(double *roots, double a, double b, double eps) const {
  return KvPolySolve(coef, degree, roots, a, b, eps);
}

long KvPoly::Split(double *out, double eps) const {
  if (degree < 0)
    return -1;
  if (degree == 0)
    return 0;
  std::vector<double> roots(degree), w(degree + 1);
  long n = Solve(roots.data(), eps), written = 0;
  for (long k = 0; k < n && written < degree; k++) {
    Eval(roots[k], degree, w.data());
    out[written++] = roots[k];
    for (long i = 1; i <= degree && written < degree && std::fabs(w[i]) <= eps; i++)
      out[written++] = roots[k];
  }
  return written;
}

unsigned char KvPoly::Bracket(double a, double b, double &root, double eps) const {
  return BracketRaw(coef, degree, a, b, root, eps);
}

long KvPoly::SturmBuild(KvPoly *chain) const {
  if (degree < 1) {
    chain[0] = *this;
    return 0;
  }
  ChainSpace space(degree);
  long m = BuildRaw(coef, degree, space.chain);
  chain[0] = *this;
  for (long k = 1; k <= degree; k++) {
    delete[] chain[k].coef;
    chain[k].coef = new double[degree + 1]();
    chain[k].degree = -1;
    if (k <= m) {
      chain[k].degree = int32_t(space.chain.deg[k]);
      for (long i = 0; i <= chain[k].degree; i++)
        chain[k].coef[i] = space.chain.Coef(k)[i];
    }
  }
  return m;
}

long KvPoly::SturmMod(const KvPoly &v, KvPoly &r) const {
  if (degree < 0 || v.degree < 0 || v.degree > degree) {
    r = *this;
    return r.degree < 0 ? 0 : r.degree;
  }
  double *out = new double[degree + 1];
  long d = ModRaw(coef, degree, v.coef, v.degree, out);
  delete[] r.coef;
  r.coef = out;
  r.degree = int32_t(d);
  return d;
}

long KvPoly::SturmNumChanges(long m, KvPoly *chain, double x) const {
  return Changes(PolyChain{chain}, m, x);
}

long KvPoly::SturmNumRoots(long m, KvPoly *chain, long &atMinusInfinity,
                           long &atPlusInfinity) const {
  atMinusInfinity = ChangesAtInfinity(PolyChain{chain}, m, true);
  atPlusInfinity = ChangesAtInfinity(PolyChain{chain}, m, false);
  return atMinusInfinity - atPlusInfinity;
}

void KvPoly::SturmRoots(long m, KvPoly *chain, double min, double max, long atMin, long atMax,
                        double *roots, double eps) const {
  Roots(PolyChain{chain}, m, min, max, atMin, atMax, roots, eps);
}
