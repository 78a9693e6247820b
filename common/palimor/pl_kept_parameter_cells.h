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

#include "common/palimor/pl_function_prototype.h"

namespace Palimor {

class PLContext;
class PLMemberTable;
class PLObject;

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
