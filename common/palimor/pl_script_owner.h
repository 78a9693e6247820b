// Palimor::PLScriptOwner: the second base of generic and dynamic objects; it
// owns the tokenized script whose tokens the object's functions point into.
#pragma once

#include "common/palimor/pl_types.h"
#include "common/system/vkl_object.h"

namespace Palimor {

class ZORVIK_API PLScriptOwner : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLScriptOwner, VKLObject)

 public:
  PLScriptOwner() = default;
  PLScriptOwner(const PLScriptOwner&) = delete;
  PLScriptOwner& operator=(const PLScriptOwner&) = delete;
  // Deletes the owned script.
  ~PLScriptOwner() override;

  // Takes script over, deleting the one owned before.
  void SetOwnedScript(PLScript* script);
  PLScript* GetOwnedScript() const { return m_pScript; }

 private:
  PLScript* m_pScript = nullptr;
};

}  // namespace Palimor
