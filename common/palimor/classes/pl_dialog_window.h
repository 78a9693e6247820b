// Palimor::PLDialogWindow: the engine object of one script "Dialog": a
// custom dialog built from the script's element list, and the window a
// Dialog stands for where a script asks for a "Window" (its handle is the
// running dialog's, so boxes and dialogs opened over it belong to it; it is
// never opened as a window of its own).
//
// The dialog's events call the script object's handlers ("onInitDialog",
// "onCancel", "onItemCallback") by name, on the user-interface thread, in
// the window's own context; an exception a handler leaves is traced and
// cleared there and never reaches the caller of DoModal.
//
// The script object owns the window through its holder and is linked back
// without a reference. When the script object lets go of the window (it is
// deleted or disposed of), the link is cleared under the window's lock and a
// running dialog ends with 1: no handler sees the script object after that.
// DoModal's caller keeps the holder referenced for the run, so the window
// itself outlives its dialog.
#pragma once

#include <functional>

#include "common/palimor/pl_native_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_custom_dialog.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace Palimor {

class PLContext;
class PLVirtualMachine;

class ZORVIK_API PLDialogWindow : public ZorvikGL::ZGLAbstractWindow,
                                  public PLNativeObject::ObjectListener {
  VKL_DECLARE_RUNTIME_CLASS(PLDialogWindow, ZorvikGL::ZGLAbstractWindow,
                            PLNativeObject::ObjectListener)

public:
  // For a script object of machine (one machine reference held), linked
  // back to script (no reference).
  PLDialogWindow(PLVirtualMachine *machine, PLNativeObject *script);
  // Ends a dialog still running, then the context and the machine reference.
  ~PLDialogWindow() override;
  PLDialogWindow(const PLDialogWindow &) = delete;
  PLDialogWindow &operator=(const PLDialogWindow &) = delete;

  SSystem::SCustomDialog &GetDialog() { return m_dialog; }
  // The script's items: each item's callback is the item notification with
  // this window as its user data. 1 (nothing changed) while the dialog runs.
  int SetItems(SSystem::SCustomDialog::ItemDesc *items, unsigned count);
  // Runs the dialog over owner (may be null) and waits: its end code.
  int DoModal(ZorvikGL::ZGLAbstractWindow *owner);

  // --- what the dialog reports, on the user-interface thread
  virtual void OnInitDialog();
  // true keeps the dialog open.
  virtual bool OnCancel();
  // true: handled (a button then does not end the dialog).
  virtual bool OnItemNotify(SSystem::SCustomDialog::Item *item, int code);

  // --- ZorvikGL::ZGLAbstractWindow: a window that is never opened
  int CaptureMouse() override { return 1; }
  int ReleaseMouse() override { return 1; }
  ZorvikGL::S3DRenderContextInterface *GetRenderContext(void *) override {
    return nullptr;
  }
  void ReleaseRenderContext(ZorvikGL::S3DRenderContextInterface *) override {}
  VKLObject *GetViewProducer() override { return nullptr; }
  // The running dialog's window; null while it does not run.
  void *GetWindowHandle() const override;

  // --- PLNativeObject::ObjectListener
  void OnNativeObjectDetached(PLNativeObject *object) override;
  void OnNativeObjectReleased(PLNativeObject *object) override;

private:
  class Listener;

  // The linked script object with one reference added, or null.
  PLNativeObject *RetainScript();
  // Calls the script's handler name (arguments made by makeArguments in the
  // window's context): its truth, false when there is no script object.
  bool CallHandler(
      const char16_t *name,
      const std::function<int(PLContext *, PLObject **)> &makeArguments);
  void Unlink(PLNativeObject *object);
  static bool ItemCallback(SSystem::SCustomDialog *dialog,
                           SSystem::SCustomDialog::Item *item, int code,
                           void *userData);

  PLVirtualMachine *m_pMachine; // one reference
  PLContext *m_pContext;        // owned; handlers only, one at a time
  Listener *m_pListener;        // owned
  SSystem::SCustomDialog m_dialog;
  SSystem::SCriticalSection m_linkLock;
  PLNativeObject *m_pScript; // no reference; under m_linkLock
};

} // namespace Palimor
