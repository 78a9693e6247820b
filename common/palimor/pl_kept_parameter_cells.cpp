// Arguments given straight to a kept call scope's parameter cells.
#include "common/palimor/pl_kept_parameter_cells.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

namespace {

// How one cell takes its argument; none: not without the generic binding.
enum class CellFit { none, aim, number, integer, view };

// The type codes of Numbers and Integers are theirs alone (a Boolean has
// its own): the code tells the runtime class without a virtual call.
bool IsNumberCode(int32_t code) { return code == typeNumber; }
bool IsIntegerCode(int32_t code) { return code == typeInteger; }

// An untyped parameter's cell: the Pointer without declared class the last
// call's end left, aimed at any argument.
CellFit FitUntyped(PLObject* cell) {
  return cell->GetTypeCode() == typePointer && static_cast<PLPointer*>(cell)->GetDeclaredClass() == nullptr
             ? CellFit::aim
             : CellFit::none;
}

// Whether a typed Pointer's assignment stores arg itself: it is of the
// declared class (no reference stands between; only references answer the
// instance test with another object) or answers the test with itself.
bool IsStoredAsItself(PLObject* arg, PLClass* type) {
  const int32_t code = arg->GetTypeCode();
  if (arg->GetClass() == type && code != typeReference && code != typePointer) {
    return true;
  }
  return arg->IsInstanceOf(type) == arg;
}

// Whether a structure pointer's assignment of arg cannot raise: arg is a
// pointer of the same structure class (its view is taken, or none when it
// views too few bytes).
bool IsViewOfItsClass(PLStructuredPointer* cell, PLStructuredPointer* arg) {
  PLStructuredPointerClass* own = cell->GetStructureClass();
  return own != nullptr && arg->GetStructureClass() == own;
}

// A typed parameter's own variable of type and the argument it is to take
// as its assignment would: a Number or an Integer into a Number (whose
// assignment copies the value and its mode), an Integer into an Integer (the
// value reduced to the variable's integer type), an object the class takes
// as itself into a typed Pointer (no conversion), a structure pointer of
// the variable's structure class into a structure pointer (its view).
CellFit FitTyped(PLObject* cell, PLClass* type, PLObject* arg) {
  const int32_t code = cell->GetTypeCode();
  if (code == typePointer) {
    return static_cast<PLPointer*>(cell)->GetDeclaredClass() == type && IsStoredAsItself(arg, type) ? CellFit::aim
                                                                                                     : CellFit::none;
  }
  if (cell->GetClass() != type) {
    return CellFit::none;
  }
  const int32_t argCode = arg->GetTypeCode();
  if (IsNumberCode(code) && PLNumber::IsNumeric(arg)) {
    return CellFit::number;
  }
  if (code == typeStructuredPointer && argCode == typeStructuredPointer) {
    return IsViewOfItsClass(static_cast<PLStructuredPointer*>(cell), static_cast<PLStructuredPointer*>(arg))
               ? CellFit::view
               : CellFit::none;
  }
  return IsIntegerCode(code) && IsIntegerCode(argCode) ? CellFit::integer : CellFit::none;
}

void GiveCell(PLContext* context, CellFit fit, PLObject* cell, PLObject* arg) {
  switch (fit) {
    case CellFit::aim:
      // What an assignment to the cell keeps: a plain value as its own.
      context->ReleaseObject(static_cast<PLPointer*>(cell)->ExchangeOwnTarget(context->KeptValue(arg)));
      return;
    case CellFit::number:
      static_cast<PLNumber*>(cell)->AssignNumeric(arg);
      return;
    case CellFit::integer: {
      auto* integer = static_cast<PLInteger*>(cell);
      integer->SetValue(static_cast<PLInteger*>(arg)->GetValue(), integer->GetIntegerType());
      return;
    }
    case CellFit::view:
      context->ReleaseObject(cell->Assign(context, arg));
      return;
    case CellFit::none:
      return;
  }
}

}  // namespace

bool AssignKeptParameterCells(PLContext* context, const PLFunctionPrototype* prototype,
                              const PLFunctionPrototype::ParameterLayout& layout, PLMemberTable& scope,
                              uint32_t typedKept, PLObject* const* args, int count, uint32_t& typedPlaces) {
  const unsigned names = layout.nCount;
  PLMemberTable::Entry* const* entries = scope.GetSmallEntries(names);
  if (entries == nullptr || count != static_cast<int>(names) || context->HasException()) {
    return false;
  }
  const int32_t typed = prototype->GetParameterCount();
  CellFit fits[PLFunctionPrototype::kLayoutParameters];
  uint32_t places = 0;
  // Every place is tested before any is given: a failure changes nothing.
  for (unsigned p = 0; p < names; ++p) {
    const int32_t index = layout.order[p];
    PLClass* type = index < typed ? prototype->m_paramTypes[index] : nullptr;
    PLObject* cell = entries[p]->m_pValue;
    PLObject* arg = args[index];
    if (cell == nullptr) {
      return false;
    }
    if (type == nullptr) {
      fits[p] = FitUntyped(cell);
    } else {
      fits[p] = (typedKept >> p & 1u) != 0 && arg != nullptr ? FitTyped(cell, type, arg) : CellFit::none;
      places |= 1u << p;
    }
    if (fits[p] == CellFit::none) {
      return false;
    }
  }
  for (unsigned p = 0; p < names; ++p) {
    GiveCell(context, fits[p], entries[p]->m_pValue, args[layout.order[p]]);
  }
  typedPlaces = places;
  return true;
}

}  // namespace Palimor
