// The text input of SSystem::MessageEditBox: a prompt above an edit field,
// OK and Cancel, run on a dialog thread of its own while the caller waits.
#pragma once

#include <cstdint>

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace SSystem {

class ZORVIK_API SMessageEditBoxDialog : public VKLObject, public SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(SMessageEditBoxDialog, VKLObject, SProcedure)

 public:
  // Edit field styles.
  enum Style : uint32_t {
    styleMultiLine = 1,  // five lines high; Enter starts a new line
    styleNumber = 2,     // digits only
    stylePassword = 4,   // what is typed is hidden
  };

  SMessageEditBoxDialog() = default;
  // Ends a dialog that is still open and waits for its thread.
  ~SMessageEditBoxDialog() override;
  SMessageEditBoxDialog(const SMessageEditBoxDialog&) = delete;
  SMessageEditBoxDialog& operator=(const SMessageEditBoxDialog&) = delete;

  // Shows the dialog owned by window (null: the engine's main window) and
  // waits for it: 0 after OK with text set to the field's contents; 1 when
  // cancelled or not shown, text unchanged. An empty caption is "文字列入力".
  int DoModal(SString& text, const char16_t* prompt, const char16_t* caption, uint32_t style,
              ZorvikGL::ZGLAbstractWindow* window);

  // The dialog, on the dialog thread (or on the user-interface thread).
  void Run() override;

 private:
  class Peer;
  friend class Peer;

  uint64_t m_hDialog = 0;  // while the dialog shows
  void* m_hOwner = nullptr;
  SThread m_thread;
  SSignalEvent m_evReady;
  SString m_strCaption;
  SString m_strPrompt;
  SString m_strText;
  uint32_t m_nStyle = 0;
  int m_nResult = 1;  // 0 OK, 1 cancelled
};

}  // namespace SSystem
