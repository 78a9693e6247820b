// Palimor::PLConstantNames: the constant names and the count of entries
// named so.
#include "common/palimor/pl_constant_names.h"

#include <cstring>

namespace Palimor {

int64_t PLConstantNames::s_nNamed = 0;

namespace {

bool TextIs(const char16_t* text, const char16_t* constant, unsigned length) {
  return std::memcmp(text, constant, length * sizeof(char16_t)) == 0;
}

}  // namespace

PLConstantName PLConstantNames::Of(const char16_t* text, unsigned length) {
  switch (length) {
    case 4:
      return TextIs(text, u"null", 4)   ? PLConstantName::null
             : TextIs(text, u"true", 4) ? PLConstantName::truth
                                        : PLConstantName::none;
    case 5:
      return TextIs(text, u"false", 5) ? PLConstantName::falsehood : PLConstantName::none;
    case 9:
      return TextIs(text, u"undefined", 9) ? PLConstantName::undefined : PLConstantName::none;
    default:
      return PLConstantName::none;
  }
}

void PLConstantNames::Count(bool before, bool after) {
  // Raised with a full fence before the entry is shown under the name, let
  // down only once it is out of every table.
  if (after && !before) {
    __atomic_add_fetch(&s_nNamed, 1, __ATOMIC_SEQ_CST);
  } else if (before && !after) {
    __atomic_sub_fetch(&s_nNamed, 1, __ATOMIC_RELEASE);
  }
}

}  // namespace Palimor
