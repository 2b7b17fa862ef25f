// KvNesting: how the operands of an element that evaluates other elements
// of its own family nest ("not" of "not", "blend" of "blend", solids of
// solids).  Recorded when the element is made, from the operands its list
// names, so that a chain deeper than rendering's stack can take, or one
// whose shared operands double the work at each level, is refused before
// anything is rendered.
#ifndef VADODURIV_FOUNDATION_NESTING_H
#define VADODURIV_FOUNDATION_NESTING_H

#include <string>

#include "foundation/error.h"

struct KvNesting {
  // Levels of operands below the element: 0 without operands.
  long depth = 0;
  // Elements one evaluation of the element may visit, itself included: an
  // operand named twice counts twice.  Kept in a double, which saturates
  // instead of wrapping.
  double unfolded = 1.0;

  // Counts an operand the element's list names.
  void Add(const KvNesting &operand) {
    if (operand.depth + 1 > depth)
      depth = operand.depth + 1;
    unfolded += operand.unfolded;
  }
};

// The ceilings of one family, and its name in the reports.
struct KvNestingLimit {
  const char *family;
  long depth;
  double unfolded;

  // Empty when `n` is within the ceilings; otherwise the level-1 text:
  // "<family> operands nest <d> levels deep, more than the <D> allowed" or
  // "<family> operands unfold into <u> evaluations, more than the <U>
  // allowed".
  std::string Check(const KvNesting &n) const {
    if (n.depth > depth)
      return KvFormatMessage("%s operands nest %ld levels deep, more than the %ld allowed", family,
                             n.depth, depth);
    if (n.unfolded > unfolded)
      return KvFormatMessage("%s operands unfold into %.0f evaluations, more than the %.0f allowed",
                             family, n.unfolded, unfolded);
    return std::string();
  }
};

// The ceilings: chains that rendering's stack takes in every build (the
// sanitizer's frames included) and work that a tiny render finishes in
// seconds.
const KvNestingLimit KV_PATTERN_NESTING = {"pattern", 1000, 100000.0};
const KvNestingLimit KV_MATERIAL_NESTING = {"material", 64, 10000.0};
const KvNestingLimit KV_INTERIOR_NESTING = {"interior", 64, 10000.0};
const KvNestingLimit KV_OBJECT_NESTING = {"object", 1000, 100000.0};
const KvNestingLimit KV_IMAGER_NESTING = {"imager", 256, 100000.0};

#endif
