// Palimor::PLKeptGlobal: a value of the global namespace that a kept look-up
// answer holds one reference to. Another thread may replace or remove a
// global and let go of its value at any time, so an answer that only
// remembered the value's address could hand out a freed object; one that
// holds it can give it out without the engine-wide lock, for as long as the
// global table's version says the value is still the name's (the version is
// read with acquire ordering, and every change of the table moves it on).
//
// The holder is the answer's: one context's, used by its thread only.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"

namespace Palimor {

class PLKeptGlobal {
 public:
  PLKeptGlobal() = default;
  ~PLKeptGlobal() { Drop(); }
  PLKeptGlobal(const PLKeptGlobal&) = delete;
  PLKeptGlobal& operator=(const PLKeptGlobal&) = delete;

  // Holds value (null: nothing), which must be alive: found under the lock
  // or held by the caller.
  void Hold(PLObject* value) {
    PLObject* kept = PLObject::Retain(value);
    Drop();
    m_nValue = reinterpret_cast<uintptr_t>(kept);
  }
  // Lets go of the held value but keeps naming it: a native object, whose
  // end its host sees (a file it writes is completed), is held by a kept
  // answer only while its context runs scripts, so that it ends when its
  // global goes. A named value is never lent (Get answers null); it is taken
  // with a reference of the taker's own under the engine-wide lock, while
  // the table's version says it is the name's (Named).
  void Unhold() {
    PLObject* kept = Take();
    // Named before the release: an end it runs that keeps a new value here
    // finds nothing held to replace, and its value stays.
    m_nValue = kept != nullptr ? reinterpret_cast<uintptr_t>(kept) | kNamed : 0;
    PLObject::Release(kept);
  }
  // Whether the holder names a value it does not hold.
  bool IsNamed() const { return (m_nValue & kNamed) != 0; }
  // The named value, valid only while its table's version holds, read
  // under the engine-wide lock.
  PLObject* Named() const { return IsNamed() ? reinterpret_cast<PLObject*>(m_nValue & ~kNamed) : nullptr; }
  // Lets go of the value; the holder is emptied first, so an end the
  // release runs never finds it still here.
  void Drop() {
    PLObject* kept = Take();
    PLObject::Release(kept);
  }
  // The held value (null for none or a named one).
  PLObject* Get() const { return IsNamed() ? nullptr : reinterpret_cast<PLObject*>(m_nValue); }
  // The held value with its reference, the holder emptied.
  PLObject* Take() {
    PLObject* kept = Get();
    m_nValue = 0;
    return kept;
  }

 private:
  static constexpr uintptr_t kNamed = 1;  // objects are aligned: the low bit is free

  uintptr_t m_nValue = 0;  // one reference, or a named value's address with kNamed set
};

}  // namespace Palimor
