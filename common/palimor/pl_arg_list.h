// Palimor::PLContext::SArgList: the view a native callback puts over the
// argument vector it receives: arguments by index with defaults, and the
// arguments one after another for printf-style formatting
// (SString::FormatList). It owns nothing and is used on the thread of the
// native call that made it.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/system/s_string_format.h"

namespace Palimor {

class ZORVIK_API PLContext::SArgList : public SSystem::SStringFormatSupplier {
 public:
  SArgList(PLObject* const* args, int count) : m_ppArgs(args), m_nCount(count) {}

  // The argument's integer value, else the default (sign-extended).
  int64_t GetIntegerArg(int index, int32_t fallback) const;
  // The argument's text form into out, else a copy of the default (empty
  // for null); answers out.
  SSystem::SString& GetStringArg(SSystem::SString& out, int index, const char16_t* fallback) const;
  // The engine object the argument stands for (a native object's, taken
  // out of its holder when it owns it), else null.
  SSystem::SObject* GetNativeObjectArg(int index) const;

  // The formatter's arguments: each takes the argument at the cursor and
  // moves on; past the count it gives the empty result and stays. A missing
  // or unconvertible value is 0, 0.0, the zero character or "(null)".
  int64_t NextInteger() override;
  double NextReal() override;
  char16_t NextCharacter() override;
  const char16_t* NextString(SSystem::SString& out) override;

  int GetCount() const { return m_nCount; }

 private:
  // The argument at index when present and referring to an object.
  PLObject* ObjectAt(int index) const;
  // The argument at the cursor (moved on), or null past the count.
  PLObject* Take(bool& present);

  PLObject* const* m_ppArgs;
  int m_nCount;
  int m_nCursor = 0;
};

}  // namespace Palimor
