// The text input on its dialog thread.
#include "common/system/s_message_edit_box_dialog.h"

#include <string>

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SMessageEditBoxDialog, "SSystem::SMessageEditBoxDialog", VKLObject)

static_assert(SMessageEditBoxDialog::styleMultiLine == ZPlatform::kEditMultiLine &&
              SMessageEditBoxDialog::styleNumber == ZPlatform::kEditDigits &&
              SMessageEditBoxDialog::stylePassword == ZPlatform::kEditPassword);

// What the stand-in reports of the dialog, on the user-interface thread,
// which alone touches the dialog's handle.
class SMessageEditBoxDialog::Peer final : public ZPlatform::DialogPeer {
 public:
  explicit Peer(SMessageEditBoxDialog& dialog) : m_dialog(dialog) {}

  void OnInitDialog(ZPlatform::DialogHandle dialog) override {
    m_dialog.m_hDialog = dialog;
    m_dialog.m_evReady.SetSignal();
  }
  void OnCommand(ZPlatform::DialogHandle dialog, int id, int event) override {
    if (event != ZPlatform::kEventClicked) {
      return;
    }
    if (id == ZPlatform::kControlIdOK) {
      std::string text;
      if (ZPlatform::GetControlText(dialog, ZPlatform::kControlIdEdit, text)) {
        m_dialog.m_strText = SString(text.c_str());
        m_dialog.m_nResult = 0;
      }
      End(dialog, ZPlatform::kControlIdOK);
    } else if (id == ZPlatform::kControlIdCancel) {
      OnClose(dialog);
    }
  }
  void OnClose(ZPlatform::DialogHandle dialog) override {
    m_dialog.m_nResult = 1;
    End(dialog, ZPlatform::kControlIdCancel);
  }

 private:
  void End(ZPlatform::DialogHandle dialog, int code) {
    m_dialog.m_hDialog = 0;
    ZPlatform::EndDialogWindow(dialog, code);
  }

  SMessageEditBoxDialog& m_dialog;
};

SMessageEditBoxDialog::~SMessageEditBoxDialog() {
  auto end = [this] {
    if (m_hDialog != 0) {
      ZPlatform::EndDialogWindow(m_hDialog, ZPlatform::kControlIdCancel);
      m_hDialog = 0;
    }
  };
  ZPlatform::CallOnUserInterfaceThread(end, false);
  if (m_thread.GetHandle() != nullptr) {
    m_thread.Wait(WAIT_INFINITE);
    m_thread.Close();
  }
}

int SMessageEditBoxDialog::DoModal(SString& text, const char16_t* prompt, const char16_t* caption,
                                   uint32_t style, ZorvikGL::ZGLAbstractWindow* window) {
  m_hOwner = GetOwnerWindowHandle(window);
  m_strCaption = caption != nullptr && caption[0] != 0 ? caption : u"文字列入力";
  m_strPrompt = prompt != nullptr ? prompt : u"";
  m_strText = text;
  m_nStyle = style;
  m_nResult = 1;
  if (ZPlatform::IsUserInterfaceThread()) {
    // A dialog thread would wait for this very thread: run it here.
    Run();
  } else {
    m_evReady.Create(false);
    if (m_thread.Begin(this) != 0) {
      return 1;
    }
    m_evReady.Wait(WAIT_INFINITE);
    m_thread.Wait(WAIT_INFINITE);
    m_thread.Close();
  }
  if (m_nResult == 0) {
    text = m_strText;
  }
  return m_nResult;
}

void SMessageEditBoxDialog::Run() {
  const std::string caption = m_strCaption.GetMultiByte();
  const std::string prompt = m_strPrompt.GetMultiByte();
  const std::string text = m_strText.GetMultiByte();
  ZPlatform::DialogSpec spec;
  spec.kind = ZPlatform::kDialogTextInput;
  spec.owner = m_hOwner;
  spec.caption = caption.c_str();
  spec.text = prompt.c_str();
  spec.editText = text.c_str();
  spec.editStyle = static_cast<int>(m_nStyle);
  Peer peer(*this);
  ZPlatform::RunDialogWindow(peer, spec);
  m_evReady.SetSignal();
}

}  // namespace SSystem
