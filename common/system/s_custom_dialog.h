// A modal dialog built at run time from a list of item descriptions: texts,
// edit fields, buttons, check boxes, radio buttons, group boxes, progress
// bars, scroll bars and drop-down lists, laid out in rows
// (SCustomDialogLayout), reporting through per-item callbacks and a listener.
//
// Threads: DoModal runs the dialog on the user-interface thread
// (ZPlatform, pf_ui.h) and waits; called from another thread it waits on a
// dialog thread of its own. Item callbacks and the listener are called on the
// user-interface thread, with no lock held. The get and set operations may be
// called from any thread: while the dialog runs they act on the user-interface
// thread (waiting for it), otherwise on the items under the dialog's lock.
// The items keep the last values read from the controls, so the owner reads
// the user's input after DoModal.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace SSystem {

class ZORVIK_API SCustomDialog : public VKLObject, public SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(SCustomDialog, VKLObject, SProcedure)

 public:
  enum ItemType : int32_t {
    itemNull = 0,  // no control; takes a place in its row
    itemText = 1,
    itemEdit = 2,
    itemButton = 3,
    itemCheck = 4,
    itemRadio = 5,
    itemGroupBox = 6,
    itemProgress = 7,
    itemScroll = 8,
    itemDropDownList = 9,  // the choices are the text's lines
  };
  enum ItemFlag : uint32_t {
    flagEndOfLine = 0x1,
    flagEndOfRadio = 0x2,     // the next radio button starts a new group
    flagEndOfGroupBox = 0x4,  // the last member of the group box before it
    flagLineCenter = 0x8,     // on the item ending a row
    flagLineRight = 0x10,     // on the item ending a row
    flagFullWidth = 0x20,
    flagMaskTypeButton = 0x300,
    flagPositiveButton = 0x100,  // ends the dialog with msgboxResultOk
    flagNegativeButton = 0x200,  // ... msgboxResultCancel
    flagNeutralButton = 0x300,   // ... msgboxResultUser
    flagMinWidth = 0x400,
    flagArrangeCol1 = 0x1000,  // controls of one column group share their left edge
    flagArrangeCol2 = 0x2000,
    flagArrangeCol3 = 0x4000,
    flagArrangeCol4 = 0x8000,
  };
  enum EditStyle : uint32_t {
    editboxStyleMultiLine = 1,
    editboxStyleNumber = 2,
    editboxStylePassword = 4,
  };
  enum Result : int {
    msgboxResultOk = 0,
    msgboxResultCancel = 1,
    msgboxResultUser = 7,
  };
  // Notification codes of the callbacks.
  enum Notification : int {
    notifyPushed = 1,   // a push button
    notifyChanged = 2,  // check box, radio button, edit field left, choice, scroll bar
  };

  struct Item;
  // true: handled (a button then does not end the dialog).
  using Callback = bool (*)(SCustomDialog* dialog, Item* item, int code, void* userData);

  // What SetItems takes; the texts are copied.
  struct ItemDesc {
    const char16_t* name;
    int32_t type;
    uint32_t flags;
    uint32_t editStyle;
    int32_t minWidth;       // with flagMinWidth
    const char16_t* text;   // label or first text; a drop-down list's choices, one per line
    int32_t value;          // check state, position, chosen index
    int32_t minimum;        // progress and scroll range
    int32_t maximum;
    Callback callback;      // null for none
    void* userData;
  };

  // An item of the dialog: name and text point at its own copies.
  struct Item : ItemDesc {
    SString strName;
    SString strText;
    int32_t idControl;
    uint64_t hControl;  // the dialog its control lives in, 0 while it has none
  };

  // The owner's view of the dialog.
  class ZORVIK_API Listener : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(Listener, VKLObject)

   public:
    // The controls exist.
    virtual void OnInitDialog(SCustomDialog* dialog);
    // The close box, Escape: true keeps the dialog open.
    virtual bool OnCancel(SCustomDialog* dialog);
  };

  SCustomDialog() = default;
  ~SCustomDialog() override = default;
  SCustomDialog(const SCustomDialog&) = delete;
  SCustomDialog& operator=(const SCustomDialog&) = delete;

  // Replaces every item: 0, or 1 (nothing changed) while the dialog runs,
  // when its controls and callbacks still use the items.
  int SetItems(const ItemDesc* descriptions, unsigned count);
  // The caption the next run shows.
  void SetCaption(const char16_t* caption);
  // Shows the dialog owned by window (null: the engine's main window) and
  // waits: msgboxResult... as the user ended it, 1 when the dialog thread
  // cannot start, -1 when the dialog cannot be shown.
  int DoModal(ZorvikGL::ZGLAbstractWindow* window = nullptr);
  // The first item of that name, or null.
  Item* FindItem(const char16_t* name);
  // 0 for an unknown name or a type outside 1 to 9; a text-carrying item's
  // text read as a decimal integer.
  int32_t GetItemInteger(const char16_t* name);
  // The text of a text, edit, button or group box item; null otherwise.
  const char16_t* GetItemText(const char16_t* name);
  void SetItemInteger(const char16_t* name, int32_t value);
  void SetItemText(const char16_t* name, const char16_t* text);
  // Reads every control into its item and ends the dialog with code.
  void EndModal(int code);
  // Enables or disables the control of the first item of that name while
  // the dialog runs; nothing otherwise (the next run starts enabled).
  void EnableItem(const char16_t* name, bool enable);
  // The running dialog's window as the owner of boxes and dialogs shown
  // over it; null while it does not run (and headless).
  void* GetOwnerHandle();

  // The dialog itself, on the user-interface thread or the dialog thread.
  void Run() override;

  // Set by the owner before DoModal.
  SString m_strCaption;
  Listener* m_pListener = nullptr;

 private:
  class Peer;
  friend class Peer;

  // Runs access(lock held) on the items, on the user-interface thread while
  // the dialog runs.
  template <class Access>
  void AccessItems(Access access);
  void SetRunning(bool running);
  Item* FindItemLocked(const char16_t* name);
  void ReadControl(Item& item);
  void WriteControlValue(Item& item);
  void WriteControlText(Item& item);

  SObjectArray<Item> m_items;
  bool m_bRunning = false;  // set while DoModal waits; under m_lock
  SThread m_thread;
  uint64_t m_hDialog = 0;   // while the dialog's window exists; under m_lock
  void* m_hOwner = nullptr;
  int m_nResult = 1;
  int32_t m_idNextControl = 100;
  bool m_bRadioGroupOpen = false;
  SCriticalSection m_lock;
};

}  // namespace SSystem
