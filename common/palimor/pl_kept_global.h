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
    m_pValue = kept;
  }
  // Lets go of the value; the holder is emptied first, so an end the
  // release runs never finds it still here.
  void Drop() {
    PLObject* kept = m_pValue;
    m_pValue = nullptr;
    PLObject::Release(kept);
  }
  PLObject* Get() const { return m_pValue; }
  // The value with its reference, the holder emptied.
  PLObject* Take() {
    PLObject* kept = m_pValue;
    m_pValue = nullptr;
    return kept;
  }

 private:
  PLObject* m_pValue = nullptr;  // one reference
};

}  // namespace Palimor
