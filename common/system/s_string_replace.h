// Replacement of a text's keys by a sorted table (SString::ReplaceByTable)
// with a bound on the result, for callers that build texts from outside
// input.
#pragma once

#include "common/system/s_string.h"

namespace SSystem {

// text with every occurrence of a key of the sorted pairs replaced. A result
// that grows past maxLength units stops there: empty, with *exceeded set.
ZORVIK_API SString ReplaceByTableWithin(const SString& text, const SString::REPLACE_PAIR* pairs, unsigned count,
                                        unsigned maxLength, bool* exceeded);

}  // namespace SSystem
