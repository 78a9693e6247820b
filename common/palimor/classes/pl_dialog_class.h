// Palimor::PLDialogClass: the script class "Dialog", a modal dialog built
// from a list of "Dialog.ElementInfo" records (texts, edit fields, buttons,
// check boxes, radio buttons, group boxes, progress and scroll bars,
// drop-down lists), whose events reach the script's "onInitDialog",
// "onCancel" and "onItemCallback"; and the class functions "messageBox",
// "browseDirectory", "browseOpenFile" and "browseSaveFile". Its base class is
// "Window"; its engine object is a Palimor::PLDialogWindow.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/system/s_custom_dialog.h"

namespace Palimor {

class ZORVIK_API PLDialogClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLDialogClass, PLClass)

public:
  // "Dialog.ElementInfo": a plain class whose instances hold one element's
  // nine members.
  class ZORVIK_API ElementInfoClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ElementInfoClass, PLClass)

  public:
    ElementInfoClass(PLClass *classClass, const char16_t *name)
        : PLClass(classClass, name) {}
    void DefineMembers(PLContext *context) override;
  };

  PLDialogClass(PLClass *classClass, const char16_t *name)
      : PLClass(classClass, name) {}

  // "Window" as base class (when registered), then the members.
  void Initialize(PLContext *context) override;
  // The nested class, the constants, an empty native object as the
  // template, "<init>" and the members.
  void DefineMembers(PLContext *context) override;

  // A new "Dialog.ElementInfo" holding an item's nine values (null after
  // raising when the class is missing).
  static PLObject *NewElementInfo(PLContext *context,
                                  const SSystem::SCustomDialog::Item &item);
};

PLClass *MakeDialogClass(PLClass *classClass, const char16_t *name);

} // namespace Palimor
