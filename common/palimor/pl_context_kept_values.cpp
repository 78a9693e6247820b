// Palimor::PLContext: what a place that keeps values of its own takes of a
// value. A plain value (number, truth, String) is the place's own, so that
// `var y = x; x++;`, a push in a loop or a swap through a temporary leave
// each place its value; objects stay shared.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_parameter_cells.h"
#include "common/palimor/pl_reference.h"

namespace Palimor {

namespace {

bool IsPlainCode(int32_t code) { return code <= typeString; }
bool IsReferenceCode(int32_t code) { return code == typeReference || code == typePointer; }

}  // namespace

PLObject* PLContext::KeptValueOfHeld(PLObject* value) {
  return IsPlainCode(value->GetTypeCode()) ? value->CopyForAssign(this) : KeptReferredValue(value);
}

PLObject* PLContext::TakeKeptValueOfShared(PLObject* value) {
  PLObject* kept = KeptValueOfHeld(value);
  ReleaseObject(value);
  return kept;
}

PLObject* PLContext::KeptValueOfBorrowed(PLObject* value) {
  if (value == nullptr) {
    return nullptr;
  }
  const int32_t code = value->GetTypeCode();
  return IsPlainCode(code) || IsReferenceCode(code) ? KeptValueOfHeld(value) : PLObject::Retain(value);
}

// A reference or cell is never taken as it is, even when only the caller
// seems to hold it: a native's arguments and a variable read where its table
// holds it come without a reference of the caller's own, so a count of one
// may be a variable's.
PLObject* PLContext::KeptReferredValue(PLObject* value) { return KeptValueOfVariable(this, value); }

PLObject* PLContext::KeptValueThroughCells(PLObject* value) {
  // Chains of references have no cycle (no place keeps a cell), so the walk
  // ends. Each link's target is taken with a reference (another thread may
  // store into a cell on the way); the caller holds the first link.
  auto* link = static_cast<PLReference*>(value);
  bool linkHeld = false;
  uint32_t constant = 0;
  bool isConstant = false;
  int32_t lastCode = typeReference;
  PLObject* object = nullptr;
  for (;;) {
    lastCode = link->GetTypeCode();
    if (!isConstant && lastCode == typeReference && link->IsConst()) {
      isConstant = true;
      constant = link->GetModifiers();
    }
    object = link->AcquireTarget();
    if (linkHeld) {
      ReleaseObject(link);
    }
    if (object == nullptr || !IsReferenceCode(object->GetTypeCode())) {
      break;
    }
    link = static_cast<PLReference*>(object);
    linkHeld = true;
  }
  if (object == nullptr) {
    return lastCode == typeReference ? NewReference(nullptr) : NewPointer(nullptr, nullptr);
  }
  if (!IsPlainCode(object->GetTypeCode())) {
    if (!isConstant) {
      return object;
    }
    // The object stays reached through a const reference (members read
    // through it are const), without the cells on the way.
    PLObject* wrapped = NewReference(object);
    wrapped->SetModifiers(constant);
    return wrapped;
  }
  PLObject* copy = object->CopyForAssign(this);
  ReleaseObject(object);
  return copy;
}

}  // namespace Palimor
