// KvPoly: a polynomial in one real variable with double coefficients
// (ascending powers) and its real-root solvers: closed forms for degrees 1
// and 2; for higher degrees a Sturm sequence counts the distinct real roots,
// interval halving separates them and a safeguarded Newton iteration
// (Bracket) refines each.  The torus and the blob solve their quartics with
// the interval Solve.
#pragma once

#include <cmath>
#include <cstdint>

typedef double KvPFloat;

class KvPoly {
 public:
  KvPoly() = default;
  ~KvPoly() { delete[] coef; }
  KvPoly(const KvPoly &other);
  KvPoly &operator=(const KvPoly &other);

  // Sets the coefficient of x^i; keeps the top coefficient non-zero (a
  // polynomial of zero coefficients only has degree -1).
  void SetCoefficient(long i, double value) {
    if (i < 0)
      return;
    if (i > degree) {
      if (value == 0.0)
        return;
      double *grown = new double[i + 1];
      for (long k = 0; k <= i; k++)
        grown[k] = k <= degree ? coef[k] : 0.0;
      grown[i] = value;
      delete[] coef;
      coef = grown;
      degree = int32_t(i);
      return;
    }
    coef[i] = value;
    Trim();
  }
  KvPoly &operator+=(const KvPoly &q) { return Combine(q, 1.0); }
  KvPoly &operator-=(const KvPoly &q) { return Combine(q, -1.0); }

  // p(x) by Horner's rule; 0 for the empty polynomial.
  double Eval(double x) const;
  double operator[](double x) const { return Eval(x); }
  // w[0..k]: the Taylor coefficients of p at x (w[j] = p^(j)(x) / j!).
  double Eval(double x, long k, double *w) const;
  KvPoly &Derive(KvPoly &d) const;

  // Every distinct real root, ascending; -1 for the empty polynomial.
  long Solve(double *roots, double eps) const;
  // The distinct real roots in [a, b], ascending; 0 when a > b.
  long Solve(double *roots, double a, double b, double eps) const;
  // The real roots with multiplicities, ascending, at most degree of them.
  long Split(double *out, double eps) const;
  // Refines one root between a and b; 0 when the step limit was reached.
  unsigned char Bracket(double a, double b, double &root, double eps) const;

  // Sturm sequence steps over a chain of degree + 1 polynomials.
  long SturmBuild(KvPoly *chain) const;
  long SturmMod(const KvPoly &v, KvPoly &r) const;
  long SturmNumChanges(long m, KvPoly *chain, double x) const;
  long SturmNumRoots(long m, KvPoly *chain, long &atMinusInfinity, long &atPlusInfinity) const;
  void SturmRoots(long m, KvPoly *chain, double min, double max, long atMin, long atMax,
                  double *roots, double eps) const;

  int32_t degree = -1;
  double *coef = nullptr;

 private:
  void Trim() {
    while (degree >= 0 && coef[degree] == 0.0)
      degree--;
  }
  KvPoly &Combine(const KvPoly &q, double sign);
};

// The interval root search over a caller's coefficients c[0..degree] whose
// top one is not zero (the torus and the blob solve from stack arrays, so a
// ray allocates nothing for quartics).  The same result as KvPoly::Solve.
long KvPolySolve(const double *c, long degree, double *roots, double a, double b, double eps);

// Inserts x into the n ascending roots unless one lies within eps of it.
inline bool insert(long n, double *roots, double x, double eps) {
  long i = 0;
  for (; i < n; i++) {
    if (std::fabs(roots[i] - x) < eps)
      return false;
    if (roots[i] > x)
      break;
  }
  for (long k = n; k > i; k--)
    roots[k] = roots[k - 1];
  roots[i] = x;
  return true;
}

// Bounds [lo, hi] on the real roots of the polynomial of degree n with
// coefficients c[0..n].
void limit(long n, const double *c, double &lo, double &hi);
