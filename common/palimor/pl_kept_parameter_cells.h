// The arguments of a call given straight to the parameter cells its kept
// scope still holds, when every argument is of a kind its cell takes without
// conversion: a Number into a Number variable, an Integer into an Integer
// variable, an object of the declared class itself into a typed Pointer, a
// structure pointer into a structure pointer of its class, any argument
// into an untyped cell. Host calls hand values of exactly these
// kinds (the event's numbers, the sprite's wrapper), so their parameters are
// bound without the generic assignment and its checks.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_reference.h"

namespace Palimor {

class PLMemberTable;

// A cell whose target is an Integer (a variable's usual value, an argument
// `i` to an untyped parameter): the copy CopyForAssign makes, from what the
// target holds read under the cell's lock, without a reference taken on
// the target and let go of again. Null, with nothing made, for any other
// target. Inline, the look and the pool's take too: every argument that is
// a variable alone comes here.
[[gnu::always_inline]] inline PLObject* CopyOfCellInteger(PLContext* context, PLReference* cell) {
  int64_t value = 0;
  int32_t integerType = 0;
  PLClass* type = nullptr;
  const bool integer = cell->LookAtTarget([&](PLObject* target) __attribute__((always_inline)) {
    PLInteger* held = PLIntegerOperation::AsInteger(target);
    if (held == nullptr) {
      return false;
    }
    value = held->GetValue();
    integerType = held->GetIntegerType();
    type = held->GetClass();
    return true;
  });
  if (!integer) {
    return nullptr;
  }
  PLObject* copy = context->NewPooledInteger(value, integerType);
  // As WithOwnClass leaves the copy: the class of the value copied.
  if (copy != nullptr && copy->GetClass() != type) {
    copy->SetClass(type);
  }
  return copy;
}

// What a place keeps of value, a reference or cell (KeptValue's answer,
// with its look at the target for an Integer inline: an argument that is a
// variable alone, given to an untyped parameter's cell, `f(i)`).
[[gnu::always_inline]] inline PLObject* KeptValueOfVariable(PLContext* context, PLObject* value) {
  if (PLObject* copy = CopyOfCellInteger(context, static_cast<PLReference*>(value))) {
    return copy;
  }
  return context->KeptValueThroughCells(value);
}

// Gives each of the count arguments (one per parameter of layout) to its
// cell in scope, the kept scope's table whose entries carry the layout's
// names; typedKept: the places whose typed variable was kept. The cells stay
// the entries' and the table's version does not move, as the generic binding
// of a kept scope leaves them; typedPlaces gets the places of typed
// parameters (each given its argument). False with nothing done when an
// exception is pending or any place does not fit: the generic binding then
// runs and gives the same result.
bool AssignKeptParameterCells(PLContext* context, const PLFunctionPrototype* prototype,
                              const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                              uint32_t typedKept, PLObject* const* args, int count, uint32_t& typedPlaces);

}  // namespace Palimor
