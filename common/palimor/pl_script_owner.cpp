// Palimor::PLScriptOwner: the owner of a tokenized script.
#include "common/palimor/pl_script_owner.h"

#include "common/palimor/pl_script.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLScriptOwner, "Palimor::PLScriptOwner", VKLObject)

PLScriptOwner::~PLScriptOwner() { delete m_pScript; }

void PLScriptOwner::SetOwnedScript(PLScript* script) {
  if (script != m_pScript) {
    delete m_pScript;
    m_pScript = script;
  }
}

}  // namespace Palimor
