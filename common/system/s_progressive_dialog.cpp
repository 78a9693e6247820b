// The progress dialog on its dialog thread.
#include "common/system/s_progressive_dialog.h"

#include <algorithm>
#include <string>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"

namespace SSystem {

// Shows a progress dialog that worker code can update and poll for a cancel. Create runs the
// dialog on its own thread, or opens it directly when called on the user-interface thread, and
// returns once it is shown or has failed. The Peer reports back through the stored handle, the
// ready event and the cancel flag, while changes to the shown dialog go through
// CallOnUserInterfaceThread. Close ends the dialog and waits for it before the Peer is deleted.
VKL_IMPLEMENT_RUNTIME_CLASS(SProgressiveUserInterface, "SSystem::SProgressiveUserInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SProgressiveDialog, "SSystem::SProgressiveDialog", SProgressiveUserInterface)

// What the stand-in reports of the dialog, on the user-interface thread.
class SProgressiveDialog::Peer final : public ZPlatform::DialogPeer {
 public:
  explicit Peer(SProgressiveDialog& dialog) : m_dialog(dialog) {}

  void OnInitDialog(ZPlatform::DialogHandle dialog) override {
    // The handle is stored before the event is set, so a Create woken by it finds the dialog open.
    m_dialog.m_hDialog.store(dialog, std::memory_order_release);
    m_dialog.m_evReady.SetSignal();
  }
  // The Cancel button and the close box only ask to cancel; the dialog stays
  // until Close.
  void OnCommand(ZPlatform::DialogHandle, int id, int) override {
    if (id == ZPlatform::kControlIdCancel) {
      m_dialog.m_bCanceled.store(true, std::memory_order_release);
    }
  }
  void OnClose(ZPlatform::DialogHandle) override { m_dialog.m_bCanceled.store(true, std::memory_order_release); }

 private:
  SProgressiveDialog& m_dialog;
};

SProgressiveDialog::SProgressiveDialog() { m_evReady.Create(false); }

// The Peer and the dialog thread use this object's members, so both must be finished with before
// those are destroyed.
SProgressiveDialog::~SProgressiveDialog() { Close(); }

int SProgressiveDialog::Create(ZorvikGL::ZGLAbstractWindow* window) {
  // A Peer without an open dialog means that another Create or Close is still under way.
  if (IsOpen() || m_pPeer != nullptr) {
    return 1;
  }
  m_hOwner = window != nullptr ? window->GetWindowHandle() : nullptr;
  m_bCanceled.store(false, std::memory_order_release);
  m_evReady.Create(false);
  // Made before Run can start, because Run dereferences it.
  m_pPeer = new Peer(*this);
  m_bOnThread = !ZPlatform::IsUserInterfaceThread();
  if (!m_bOnThread) {
    // The dialog thread would wait for this very thread: show it here.
    Run();
  } else if (m_thread.Begin(this) != 0) {
    delete m_pPeer;
    m_pPeer = nullptr;
    return 1;
  } else {
    m_evReady.Wait(WAIT_INFINITE);
  }
  // Both ways of showing are judged by the handle that OnInitDialog stored.
  if (IsOpen()) {
    return 0;
  }
  // It could not be shown: the thread has ended or is ending.
  if (m_bOnThread) {
    // The thread may still be using the Peer, so it has to end before the Peer is deleted.
    m_thread.Wait(WAIT_INFINITE);
    m_thread.Close();
  }
  delete m_pPeer;
  m_pPeer = nullptr;
  return 1;
}

int SProgressiveDialog::Open() { return Create(m_pOwnerWindow); }

void SProgressiveDialog::Run() {
  // These copies outlive the dialog call, as spec holds only pointers into them. The texts are
  // read once, so later changes must go to the controls.
  const std::string caption = m_strCaption.GetMultiByte();
  const std::string message = m_strMessage.GetMultiByte();
  ZPlatform::DialogSpec spec;
  spec.kind = ZPlatform::kDialogProgress;
  spec.owner = m_hOwner != nullptr ? m_hOwner : GetOwnerWindowHandle(nullptr);
  spec.caption = caption.c_str();
  spec.text = message.c_str();
  if (m_bOnThread) {
    ZPlatform::RunDialogWindow(*m_pPeer, spec);
  } else {
    ZPlatform::OpenDialogWindow(*m_pPeer, spec);
  }
  // A Create still waiting is released even when nothing could be shown.
  m_evReady.SetSignal();
}

void SProgressiveDialog::Close() {
  const ZPlatform::DialogHandle dialog = m_hDialog.load(std::memory_order_acquire);
  if (dialog == 0) {
    return;
  }
  auto end = [dialog] { ZPlatform::EndDialogWindow(dialog, ZPlatform::kControlIdOK); };
  // The end is requested before the wait below, which would otherwise have nothing to finish it.
  ZPlatform::CallOnUserInterfaceThread(end, false);
  if (m_bOnThread) {
    m_thread.Wait(WAIT_INFINITE);
    m_thread.Close();
    m_evReady.Close();
  } else {
    ZPlatform::WaitDialogWindow(dialog);
  }
  // Cleared only once the dialog is gone; the Peer goes last because the dialog could call it
  // until then.
  m_hDialog.store(0, std::memory_order_release);
  delete m_pPeer;
  m_pPeer = nullptr;
}

void SProgressiveDialog::SetShownText(int control, const SString& text) {
  const ZPlatform::DialogHandle dialog = m_hDialog.load(std::memory_order_acquire);
  const std::string shown = text.GetMultiByte();
  // Captures locals by reference, so this relies on the call having run before
  // CallOnUserInterfaceThread returns.
  auto set = [&] {
    // Control 0 stands for the dialog's caption.
    if (control == 0) {
      ZPlatform::SetDialogCaption(dialog, shown.c_str());
    } else {
      ZPlatform::SetControlText(dialog, control, shown.c_str());
    }
  };
  ZPlatform::CallOnUserInterfaceThread(set, false);
}

int SProgressiveDialog::SetCaption(const char16_t* text) {
  if (IsOpen()) {
    SetShownText(0, SString(text));
  } else {
    // Kept for the next Run. A caption set while the dialog is open changes only what is shown, so
    // a later opening starts with the stored one.
    m_strCaption = text != nullptr ? text : u"";
  }
  return 0;
}

int SProgressiveDialog::SetMessage(const char16_t* text) {
  if (IsOpen()) {
    SetShownText(ZPlatform::kControlIdProgressMessage, SString(text));
  } else {
    m_strMessage = text != nullptr ? text : u"";
  }
  return 0;
}

int SProgressiveDialog::SetStatus(uint32_t position, uint32_t range) {
  const ZPlatform::DialogHandle dialog = m_hDialog.load(std::memory_order_acquire);
  if (dialog == 0) {
    return 1;
  }
  // The bar counts in sixteen bits.
  while (range > 0x7FFF) {
    // Both values are halved together to keep their ratio: 50000 of 100000 becomes 25000 of 50000,
    // then 12500 of 25000, which fits.
    range >>= 1;
    position >>= 1;
  }
  auto set = [&] {
    ZPlatform::SetControlRange(dialog, ZPlatform::kControlIdProgressBar, 0, static_cast<int>(range));
    // The position may exceed the range; the cap keeps the cast to int from turning negative.
    ZPlatform::SetControlValue(dialog, ZPlatform::kControlIdProgressBar, static_cast<int>(std::min<uint32_t>(position, 0x7FFFFFFF)));
  };
  ZPlatform::CallOnUserInterfaceThread(set, false);
  return 0;
}

bool SProgressiveDialog::IsCanceled() { return m_bCanceled.load(std::memory_order_acquire); }

int SProgressiveDialog::MessageBox(const char16_t* text, const char16_t* caption, int style) {
  const ZPlatform::DialogHandle dialog = m_hDialog.load(std::memory_order_acquire);
  if (dialog == 0) {
    // The qualifier is needed, since the plain name would find this member function. Without a
    // dialog, the engine's main window becomes the owner.
    return SSystem::MessageBox(text, caption, style);
  }
  void* owner = nullptr;
  auto find = [&] { owner = ZPlatform::GetDialogOwnerHandle(dialog); };
  ZPlatform::CallOnUserInterfaceThread(find, false);
  // Passing a void* selects the overload that takes a platform handle.
  return SSystem::MessageBox(text, caption, style, owner);
}

}  // namespace SSystem
