// The engine object of a script "Dialog".
#include "common/palimor/classes/pl_dialog_window.h"

#include "common/palimor/classes/pl_dialog_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_platform_services.h"

namespace Palimor {

// Connects a modal dialog to the script object that describes it. Events arrive through the
// listener or the item callback, and both routes end in CallHandler, which takes a counted
// reference to the script object, runs the named handler in the window's own context and clears
// what exception it leaves. The link to the script object is shared with the detach and release
// notices, so it is read and cleared under m_linkLock; once it is null, events answer false.
VKL_IMPLEMENT_RUNTIME_CLASS(PLDialogWindow, "Palimor::PLDialogWindow",
                            ZorvikGL::ZGLAbstractWindow)

// The dialog's listener: its notifications go to the window.
class PLDialogWindow::Listener final : public SSystem::SCustomDialog::Listener {
public:
  explicit Listener(PLDialogWindow &window) : m_window(window) {}
  void OnInitDialog(SSystem::SCustomDialog *) override {
    m_window.OnInitDialog();
  }
  bool OnCancel(SSystem::SCustomDialog *) override {
    return m_window.OnCancel();
  }

private:
  PLDialogWindow &m_window;
};

PLDialogWindow::PLDialogWindow(PLVirtualMachine *machine,
                               PLNativeObject *script)
    : m_pMachine(machine), m_pContext(new PLContext(machine)),
      m_pListener(new Listener(*this)), m_pScript(script) {
  // Balanced by the Release that ends the destructor, so the machine outlives the context made on
  // it.
  PLObject::Retain(machine);
  m_dialog.m_pListener = m_pListener;
}

PLDialogWindow::~PLDialogWindow() {
  // The order matters: the dialog ends while its listener is still set, and the listener is
  // unhooked before it is deleted, so the dialog never points at a freed one. The context goes
  // before the machine reference it depends on.
  m_dialog.EndModal(SSystem::SCustomDialog::msgboxResultCancel);
  m_dialog.m_pListener = nullptr;
  delete m_pListener;
  delete m_pContext;
  PLObject::Release(m_pMachine);
}

int PLDialogWindow::SetItems(SSystem::SCustomDialog::ItemDesc *items,
                             unsigned count) {
  // Replaces the callback and user data the caller may have set. The two belong together, since
  // ItemCallback casts userData straight back to this window.
  for (unsigned i = 0; i < count; ++i) {
    items[i].callback = &ItemCallback;
    items[i].userData = this;
  }
  return m_dialog.SetItems(items, count);
}

int PLDialogWindow::DoModal(ZorvikGL::ZGLAbstractWindow *owner) {
  return m_dialog.DoModal(owner);
}

void *PLDialogWindow::GetWindowHandle() const {
  return const_cast<SSystem::SCustomDialog &>(m_dialog).GetOwnerHandle();
}

PLNativeObject *PLDialogWindow::RetainScript() {
  // Reading the link and adding the reference happen under one lock; otherwise Unlink could run
  // between them and the object might be gone before it is counted.
  SSystem::SCriticalSection::Scope scope(m_linkLock);
  return static_cast<PLNativeObject *>(PLObject::Retain(m_pScript));
}

bool PLDialogWindow::CallHandler(
    const char16_t *name,
    const std::function<int(PLContext *, PLObject **)> &makeArguments) {
  // This reference keeps the script object alive through the call, even if the handler drops the
  // last other one; ReleaseObject below gives it back.
  PLNativeObject *script = RetainScript();
  if (script == nullptr) {
    return false;
  }
  const bool result =
      CallListenerHandlerIn(m_pContext, script, name, makeArguments);
  if (m_pContext->HasException()) {
    // The dialog goes on; the script's author finds the failure in the trace.
    SSystem::SString message;
    PLObject *exception = m_pContext->GetException();
    if (exception != nullptr) {
      exception->ToString(message);
    }
    SSystem::Trace("Dialog.%s: %s\n", SSystem::SString(name).GetMultiByte(),
                   message.GetMultiByte());
    m_pContext->ClearException();
  }
  m_pContext->ReleaseObject(script);
  return result;
}

void PLDialogWindow::OnInitDialog() { CallHandler(u"onInitDialog", nullptr); }

bool PLDialogWindow::OnCancel() { return CallHandler(u"onCancel", nullptr); }

bool PLDialogWindow::OnItemNotify(SSystem::SCustomDialog::Item *item,
                                  int code) {
  // The lambda returns how many arguments it stored, here 2. The other two events have none and
  // pass null instead.
  return CallHandler(u"onItemCallback",
                     [item, code](PLContext *context, PLObject **args) {
                       args[0] = PLDialogClass::NewElementInfo(context, *item);
                       args[1] = context->NewInteger(code, integerInt64);
                       return 2;
                     });
}

bool PLDialogWindow::ItemCallback(SSystem::SCustomDialog *,
                                  SSystem::SCustomDialog::Item *item, int code,
                                  void *userData) {
  return static_cast<PLDialogWindow *>(userData)->OnItemNotify(item, code);
}

// A second notice for the same object finds the link already null and returns before EndModal. The
// inner block closes first so that the lock is not held while the dialog ends.
void PLDialogWindow::Unlink(PLNativeObject *object) {
  {
    SSystem::SCriticalSection::Scope scope(m_linkLock);
    if (m_pScript != object) {
      return;
    }
    m_pScript = nullptr;
  }
  m_dialog.EndModal(SSystem::SCustomDialog::msgboxResultCancel);
}

void PLDialogWindow::OnNativeObjectDetached(PLNativeObject *object) {
  Unlink(object);
}

void PLDialogWindow::OnNativeObjectReleased(PLNativeObject *object) {
  Unlink(object);
}

} // namespace Palimor
