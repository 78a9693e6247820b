// Palimor: `array[index]` read from its parse where the value is copied at
// once (a declaration's value): the index from its Integer steps and the
// element from the array's slot, without the general reading's objects.
// Defined with the other element access of parsed expressions
// (pl_parsed_element_access.cpp).
#pragma once

#include <cstdint>

namespace Palimor {

class PLClass;
class PLObject;

// An element read: an object with a reference of the reader's own, or,
// object null, a packed slot's Integer value and the class its Integer is of.
struct PLElementRead {
  PLObject* pObject = nullptr;
  int64_t nPacked = 0;
  PLClass* pPackedClass = nullptr;
};

// PLParsedEvaluator::ReadElementOfParse(context, symbol, index, read): the
// element of the array that symbol names at the Integer index gives, when
// the general reading of `symbol[index]` would read that very slot and
// raise nothing: symbol a variable (no class, no constant) found by the
// kept answers and holding a plain array that is no constant, the index an
// Integer of 0 up to the count of elements it holds, and the slot not
// empty. False with nothing held otherwise; the general reading then
// answers (the index's steps read names only, so reading them twice
// changes nothing).

}  // namespace Palimor
