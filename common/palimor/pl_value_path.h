// Palimor::PLValuePath: the objects on the current path of a walk over a
// value graph (text forms, dumps, deep copies, comparisons), so that every
// walk meets each object once and ends: an object met again on its own path,
// or a path as deep as kMaxScriptValueNestingDepth, is not walked into.
//
// A walk enters an object with a PLValuePath on its stack frame and leaves it
// when the frame ends. Paths are per thread and per kind of walk.
#pragma once

#include "common/palimor/pl_object.h"
#include "common/palimor/pl_types.h"

namespace Palimor {

class ZORVIK_API PLValuePath {
 public:
  enum Kind { kindText, kindDump, kindCopy, kindEquals, kindWrite };

  // Enters (kind, object, other) unless the same triple is already on the
  // path or the path is at the depth cap.
  PLValuePath(Kind kind, const void* object, const void* other = nullptr);
  ~PLValuePath();
  PLValuePath(const PLValuePath&) = delete;
  PLValuePath& operator=(const PLValuePath&) = delete;

  // False when the object was met again or the path is too deep: the caller
  // writes "..." (texts), counts the pair as equal, or shares the object.
  bool IsEntered() const { return m_bEntered; }
  // Deep copies: the copy made for this entry, found by later meetings.
  void SetCopy(PLObject* copy);
  // The copy made for object on the current copy path (borrowed), or null.
  static PLObject* FindCopy(const void* object);

 private:
  void* m_pPath;  // the thread's path the entry is on
  bool m_bEntered;
};

// For a dump: true when path was entered; otherwise "..." is written to out.
bool EnteredOrCut(const PLValuePath& path, SSystem::SOutputStream& out);

// A copy of object that walks into its parts, met once per copy path: the
// copy already made for object on the path, object itself (shared) beyond the
// cap, else make() filled by fill(copy).
template <class Make, class Fill>
PLObject* CopyOnce(PLObject* object, Make make, Fill fill) {
  if (PLObject* made = PLValuePath::FindCopy(object)) {
    return PLObject::Retain(made);
  }
  PLValuePath path(PLValuePath::kindCopy, object);
  if (!path.IsEntered()) {
    return PLObject::Retain(object);
  }
  auto* copy = make();
  path.SetCopy(copy);
  fill(copy);
  return copy;
}

}  // namespace Palimor
