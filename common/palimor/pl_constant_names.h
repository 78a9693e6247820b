// Palimor::PLConstantNames: the names a name found nowhere reads as a
// constant by (`true`, `false`, `null`, `undefined`), and how many member
// table entries anywhere hold one of them.
//
// A script may give these names a meaning (a variable, parameter, member,
// global or class of that name), so a read of `true` is a look-up that
// must find nothing first. Every meaning a look-up can find outside a
// frame's own objects is a member table's entry, and every entry of such a
// name is counted from before it is named until it is renamed or gone: an
// entry is named before a table shows it, so a thread that can see a
// definition sees the count above zero too. While the count is zero a
// context whose frames answer names only from member tables (see
// PLContext::ReadsConstantsPlainly) reads the constants as constants
// without asking anything.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/system/zorvik_api.h"

namespace Palimor {

// The constants a name found nowhere reads as; none for any other name.
enum class PLConstantName : uint8_t { none, null, truth, falsehood, undefined };

class ZORVIK_API PLConstantNames {
 public:
  // Which constant name text is. The length tells the four apart before any
  // character is compared.
  static PLConstantName Of(const char16_t* text, unsigned length);
  static PLConstantName Of(const SSystem::SString& text) { return Of(text.GetString(), text.GetLength()); }
  // Whether a name of length units may be one of them.
  static bool MayBe(unsigned length) { return length < 32 && ((kLengths >> length) & 1) != 0; }

  // Whether no entry holds such a name now.
  static bool NoneNamed() { return __atomic_load_n(&s_nNamed, __ATOMIC_ACQUIRE) == 0; }
  // An entry's name changes from before to after (either may be empty);
  // called before the entry is shown with its new name.
  static void NoteRename(const SSystem::SString& before, const char16_t* after, unsigned length) {
    if (MayBe(before.GetLength()) || MayBe(length)) {
      Count(Counts(before.GetString(), before.GetLength()), Counts(after, length));
    }
  }
  // An entry named name goes, out of any table.
  static void NoteGone(const SSystem::SString& name) {
    if (MayBe(name.GetLength())) {
      Count(Counts(name.GetString(), name.GetLength()), false);
    }
  }

 private:
  static constexpr uint32_t kLengths = (1u << 4) | (1u << 5) | (1u << 9);

  static bool Counts(const char16_t* text, unsigned length) { return Of(text, length) != PLConstantName::none; }
  static void Count(bool before, bool after);

  static int64_t s_nNamed;
};

}  // namespace Palimor
