// Palimor::PLPreparedScript: script text tokenized once and run or evaluated
// many times (RunCode, EvaluateCode) by its owner's context; a scene's script
// controller keeps one per script. The owner resets the code stream before
// each run.
#pragma once

#include <memory>

#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_script.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLPreparedScript {
 public:
  PLPreparedScript() = default;
  PLPreparedScript(const PLPreparedScript&) = delete;
  PLPreparedScript& operator=(const PLPreparedScript&) = delete;

  // Tokenizes text under the machine's lock with its preprocessor context,
  // replacing the script held before. 0 with the code stream over the new
  // script's tokens; nonzero after a syntax error (traced), which leaves no
  // script.
  int Prepare(PLVirtualMachine* machine, const char16_t* text);

  bool IsReady() const { return m_bReady; }
  PLScript* GetScript() const { return m_pScript.get(); }
  // Over the script's top-level tokens; the owner resets its cursor.
  PLCodeStream& GetCode() { return m_code; }

 private:
  std::unique_ptr<PLScript> m_pScript;
  bool m_bReady = false;
  PLCodeStream m_code;
};

}  // namespace Palimor
