// Palimor::PLPreparedScript: tokenizing once for many runs.
#include "common/palimor/pl_prepared_script.h"

#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

int PLPreparedScript::Prepare(PLVirtualMachine* machine, const char16_t* text) {
  m_code = PLCodeStream();
  m_pScript = std::make_unique<PLScript>();
  m_bReady = true;
  // Reports are traced as they come; the count decides.
  SSystem::SParserErrorLogger logger;
  {
    SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
    m_pScript->TokenizeText(machine->GetPreprocessorContext(), text != nullptr ? text : u"", &logger);
  }
  if (logger.m_arrayErrors.GetLength() > 0) {
    m_pScript.reset();
    m_bReady = false;
    return 1;
  }
  m_code.Attach(m_pScript.get());
  return 0;
}

}  // namespace Palimor
