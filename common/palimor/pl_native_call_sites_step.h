// Palimor::PLNativeMethodStep: the statement `name.member(arguments);` run
// as one step from its parse. It applies when name is a variable holding an
// array or a structure (whose member path the statement never walks),
// member a public native method of that value's class, every argument a
// plain name or a literal, and the call site keeps its overload choice
// (pl_native_call_sites.h). The receiver and the named arguments are then
// read borrowed where a frame's table holds them (it holds them through the
// call; globals found by the full look-up are held as before), the method
// comes from the site's kept member while the class stamp holds, and a
// native callee runs without the call-state save a script callee needs (a
// statement starts with no control state and no pending return value).
// Everything else, and any first call at a site, takes the general reading,
// which leaves the site's choices for the next call.
#pragma once

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCodeStream;
class PLCodeSymbol;
class PLParsedExpression;

class PLNativeMethodStep {
 public:
  // The statement at code (its first name symbol, rest the parse of what
  // follows it): true when it ran, with code moved past it; false with
  // nothing done that the general reading would not do again.
  static bool Run(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol, const PLParsedExpression& rest);
};

}  // namespace Palimor
