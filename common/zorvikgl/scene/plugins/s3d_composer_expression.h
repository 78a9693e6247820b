// ZorvikGL::S3DComposerExpression: one scene-script expression that a
// document gives a controller (a timeline condition, a visibility flag),
// compiled in the composition manager's script machine and evaluated, as
// often as its user wants, in a context the user owns.
//
// Texts are the document's, so outside input: they run under the machine's
// document policy and the manager's time limit for scripts, and every
// diagnostic goes to the composition's tracer. A text that holds a function
// literal is refused when it is compiled: the function would keep pointing
// into the tokens of a text that the next compilation frees, and a script
// that called it later would run freed code.
#pragma once

#include <cstdint>

#include "common/palimor/pl_prepared_script.h"
#include "common/system/zorvik_api.h"

namespace Palimor {
class PLContext;
class PLObject;
class PLVirtualMachine;
}

namespace ZorvikGL {

class ZORVIK_API S3DComposerExpression {
 public:
  S3DComposerExpression() = default;
  S3DComposerExpression(const S3DComposerExpression&) = delete;
  S3DComposerExpression& operator=(const S3DComposerExpression&) = delete;

  // Compiles text on machine (null: nothing compiles), replacing what was
  // compiled before. 0; 1 after a syntax error (traced) or a refused
  // function literal (reported to the tracer of hostValue), which leaves
  // nothing to evaluate.
  int Prepare(Palimor::PLVirtualMachine* machine, const char16_t* text, void* hostValue);
  bool IsReady() const { return m_bReady; }

  // The value of the compiled expression in context (one reference, which
  // the caller releases through context), or null without one or when
  // evaluation raised; a raised exception is reported to the tracer of
  // hostValue and cleared. timeLimitMs: 0 for none.
  Palimor::PLObject* Evaluate(Palimor::PLContext* context, void* hostValue, uint32_t timeLimitMs);

 private:
  Palimor::PLPreparedScript m_prepared;
  bool m_bReady = false;
};

}  // namespace ZorvikGL
