// The custom dialog: items, their controls, the dialog's run and what the
// user does in it.
#include "common/system/s_custom_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/system/s_custom_dialog_layout.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"

namespace SSystem {

// Turns item descriptions into live controls and carries values both ways between the two. DoModal
// leads to Run, which hands a Peer to the platform's dialog loop; the Peer makes the controls,
// turns their events into callbacks and ends the dialog through EndModal. The getters and setters
// go through AccessItems, which picks the thread by whether m_hDialog is set. m_lock guards the
// items and that handle, and it is released before a callback or the listener is called. Items
// must be set before DoModal, because SetItems refuses during a run.
VKL_IMPLEMENT_RUNTIME_CLASS(SCustomDialog, "SSystem::SCustomDialog", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SCustomDialog::Listener, "SSystem::SCustomDialog::Listener", VKLObject)

void SCustomDialog::Listener::OnInitDialog(SCustomDialog*) {}

bool SCustomDialog::Listener::OnCancel(SCustomDialog*) { return false; }

namespace {

constexpr int32_t kMaxCustomControlWidth = 0x7FFF;

// For these types the number lives in the text, so integers are parsed from and written to
// strText. Check boxes and radio buttons also have a label, but their state is kept in value.
bool HasTextValue(int32_t type) {
  return type == SCustomDialog::itemText || type == SCustomDialog::itemEdit || type == SCustomDialog::itemButton ||
         type == SCustomDialog::itemGroupBox;
}

// Relies on the control types being numbered without a gap from 1 to 9. Other types get no
// control, though they still fill a layout cell.
bool MakesControl(int32_t type) {
  return type >= SCustomDialog::itemText && type <= SCustomDialog::itemDropDownList;
}

// The stand-in's control kinds are the item types.
static_assert(SCustomDialog::itemText == ZPlatform::kControlText &&
              SCustomDialog::itemDropDownList == ZPlatform::kControlDropDown &&
              SCustomDialog::editboxStyleMultiLine == ZPlatform::kEditMultiLine &&
              SCustomDialog::editboxStyleNumber == ZPlatform::kEditDigits &&
              SCustomDialog::editboxStylePassword == ZPlatform::kEditPassword);

// The size a control wants before the layout: from its text's extent and
// the font's line height.
void MeasureCustomControl(ZPlatform::DialogHandle dialog, const SCustomDialog::Item& item, int32_t size[2]) {
  // Stays zero for progress, scroll and drop-down items, whose sizes below do not depend on text;
  // a drop-down's text is its list of choices, not a label.
  int32_t extent[2] = {0, 0};
  if (item.type >= SCustomDialog::itemText && item.type <= SCustomDialog::itemGroupBox) {
    ZPlatform::MeasureDialogText(dialog, item.strText.GetMultiByte(), extent);
  }
  const int32_t lineHeight = ZPlatform::GetDialogFontHeight(dialog);
  switch (item.type) {
    case SCustomDialog::itemText:
      size[0] = extent[0] + 8;
      size[1] = extent[1] + 2;
      break;
    case SCustomDialog::itemEdit:
      size[0] = 64;
      // The 4 is added in both cases: with a line height of 16, a multi-line field is 52 high and
      // a single-line one 20.
      size[1] = ((item.editStyle & SCustomDialog::editboxStyleMultiLine) != 0 ? 3 * lineHeight : lineHeight) + 4;
      break;
    case SCustomDialog::itemButton:
      size[0] = extent[0] + 16;
      size[1] = extent[1] + 8;
      break;
    case SCustomDialog::itemProgress:
    case SCustomDialog::itemScroll:
      size[0] = 100;
      size[1] = 16;
      break;
    case SCustomDialog::itemDropDownList:
      // As high as its closed field: the list opens below it.
      size[0] = 64;
      size[1] = lineHeight + 4;
      break;
    default:  // check box, radio button, group box
      size[0] = extent[0] + 24;
      size[1] = extent[1] + 4;
      break;
  }
  // The minimum can only widen a control: a button measured at 60 becomes 100 with minWidth 100,
  // stays 60 with minWidth 40, and a minWidth of 100000 counts as 32767.
  if ((item.flags & SCustomDialog::flagMinWidth) != 0) {
    // A script's width; no control is wider than the layout takes.
    size[0] = std::max(size[0], std::min(item.minWidth, kMaxCustomControlWidth));
  }
}

// The lines of a drop-down list's text.
std::vector<std::string> SplitChoices(const SString& text) {
  std::vector<std::string> choices;
  const std::string all = text.GetMultiByte();
  // An empty line inside the text is a choice of its own, but a final newline adds none:
  // "a\n\nb\n" gives "a", "" and "b", and an empty text gives no choices.
  size_t start = 0;
  while (start < all.size()) {
    size_t stop = all.find('\n', start);
    if (stop == std::string::npos) {
      stop = all.size();
    }
    choices.push_back(all.substr(start, stop - start));
    start = stop + 1;
  }
  return choices;
}

// The button type is a two-bit field, not two flags: neutral (0x300) contains the bits of both
// positive and negative, so the masked value is compared as a whole.
int ButtonResult(uint32_t flags) {
  switch (flags & SCustomDialog::flagMaskTypeButton) {
    case SCustomDialog::flagPositiveButton:
      return SCustomDialog::msgboxResultOk;
    case SCustomDialog::flagNegativeButton:
      return SCustomDialog::msgboxResultCancel;
    default:
      return SCustomDialog::msgboxResultUser;
  }
}

}  // namespace

// What the stand-in reports of the dialog, on the user-interface thread.
class SCustomDialog::Peer final : public ZPlatform::DialogPeer {
 public:
  explicit Peer(SCustomDialog& dialog) : m_dialog(dialog) {}

  // The handle is stored and the controls are made before the listener runs, so it can already use
  // the setters on live controls. Centring comes last, when the dialog has its size.
  void OnInitDialog(ZPlatform::DialogHandle dialog) override {
    {
      SCriticalSection::Scope scope(m_dialog.m_lock);
      m_dialog.m_hDialog = dialog;
      m_dialog.m_idNextControl = 100;
      m_dialog.m_bRadioGroupOpen = false;
      MakeControls(dialog);
      ZPlatform::SetDialogCaption(dialog, m_dialog.m_strCaption.GetMultiByte());
    }
    if (m_dialog.m_pListener != nullptr) {
      m_dialog.m_pListener->OnInitDialog(&m_dialog);
    }
    ZPlatform::CentreDialogWindow(dialog);
  }

  void OnCommand(ZPlatform::DialogHandle, int id, int event) override {
    Item* item = FindControl(id);
    if (item == nullptr) {
      return;
    }
    int code = 0;
    if (item->type == itemButton) {
      code = notifyPushed;
    } else if ((item->type == itemCheck || item->type == itemRadio) ||
               (item->type == itemEdit && event == ZPlatform::kEventFocusLost) ||
               (item->type == itemDropDownList && event == ZPlatform::kEventSelectionChanged)) {
      code = notifyChanged;
    } else {
      return;
    }
    // The callback may end the dialog or change the items: what decides
    // the button's part is read before it.
    const int32_t type = item->type;
    const uint32_t flags = item->flags;
    // The item gets the control's present value before its callback looks at it. Without a
    // callback nothing is read here; the value is picked up later by a getter or by EndModal.
    if (item->callback != nullptr) {
      {
        SCriticalSection::Scope scope(m_dialog.m_lock);
        m_dialog.ReadControl(*item);
      }
      if (item->callback(&m_dialog, item, code, item->userData)) {
        return;
      }
    }
    // A button without type bits leaves the dialog open; its callback has to call EndModal if it
    // is meant to close it.
    if (type == itemButton && (flags & flagMaskTypeButton) != 0) {
      m_dialog.EndModal(ButtonResult(flags));
    }
  }

  void OnScroll(ZPlatform::DialogHandle dialog, int id, int request, int position) override {
    Item* item = FindControl(id);
    if (item == nullptr || item->type != itemScroll) {
      return;
    }
    {
      SCriticalSection::Scope scope(m_dialog.m_lock);
      // Ranges come from scripts: the steps are taken in 64 bits.
      const int64_t page = (static_cast<int64_t>(item->maximum) - item->minimum) >> 4;
      // A page is a sixteenth of the range, rounded down: 0 to 100 gives 6, so a page right from
      // 98 reaches 104 and is cut to 100 below.
      int64_t value = item->value;
      switch (request) {
        case ZPlatform::kScrollLineLeft:
          value -= 1;
          break;
        case ZPlatform::kScrollLineRight:
          value += 1;
          break;
        case ZPlatform::kScrollPageLeft:
          value -= page;
          break;
        case ZPlatform::kScrollPageRight:
          value += page;
          break;
        case ZPlatform::kScrollThumb:
          value = position;
          break;
        case ZPlatform::kScrollLeft:
          value = item->minimum;
          break;
        case ZPlatform::kScrollRight:
          value = item->maximum;
          break;
        // Other requests keep the value, yet the position is still written back and the callback
        // still called.
        default:
          break;
      }
      // A range may be given with its ends swapped, and std::clamp needs the lower bound first.
      // The clamped result also fits 32 bits again.
      item->value = static_cast<int32_t>(std::clamp<int64_t>(value, std::min(item->minimum, item->maximum),
                                                               std::max(item->minimum, item->maximum)));
      ZPlatform::SetControlValue(dialog, id, item->value);
    }
    if (item->callback != nullptr) {
      item->callback(&m_dialog, item, notifyChanged, item->userData);
    }
  }

  // Cancelling goes through EndModal, so the controls are read into the items here too. A negative
  // button gives the same result without asking the listener.
  void OnClose(ZPlatform::DialogHandle) override {
    if (m_dialog.m_pListener != nullptr && m_dialog.m_pListener->OnCancel(&m_dialog)) {
      return;
    }
    m_dialog.EndModal(msgboxResultCancel);
  }

 private:
  // Tests hControl as well as the id, because idControl is left over from an earlier run while
  // hControl is cleared. The item stays valid after the lock is dropped, since SetItems refuses
  // while DoModal runs.
  Item* FindControl(int id) {
    SCriticalSection::Scope scope(m_dialog.m_lock);
    for (Item* item : m_dialog.m_items) {
      if (item != nullptr && item->hControl != 0 && item->idControl == id) {
        return item;
      }
    }
    return nullptr;
  }

  // Makes every item's control, lays them out and sizes the dialog around
  // them.
  void MakeControls(ZPlatform::DialogHandle dialog) {
    // Works in two passes, as the place of one control depends on the sizes of the others. Cells
    // and rectangles share the items' indexes, so items without a control keep a cell of size
    // zero.
    const unsigned count = m_dialog.m_items.GetLength();
    std::vector<SCustomDialogLayout::Cell> cells(count);
    for (unsigned i = 0; i < count; ++i) {
      Item& item = *m_dialog.m_items[i];
      cells[i] = {item.type, item.flags, 0, 0};
      if (MakesControl(item.type) && MakeControl(dialog, item)) {
        int32_t rect[4];
        // The layout uses the size the control really has, not the one that was asked for.
        ZPlatform::GetDialogControlRect(dialog, item.idControl, rect);
        cells[i].width = rect[2];
        cells[i].height = rect[3];
      }
    }
    std::vector<SCustomDialogLayout::Rect> rects(count);
    int32_t client[2];
    SCustomDialogLayout::LayoutItems(cells.data(), count, rects.data(), client);
    for (unsigned i = 0; i < count; ++i) {
      Item& item = *m_dialog.m_items[i];
      if (item.hControl != 0) {
        const int32_t rect[4] = {rects[i].x, rects[i].y, rects[i].width, rects[i].height};
        ZPlatform::PlaceDialogControl(dialog, item.idControl, rect);
      }
    }
    ZPlatform::SetDialogClientSize(dialog, client[0], client[1]);
  }

  bool MakeControl(ZPlatform::DialogHandle dialog, Item& item) {
    int style = static_cast<int>(item.editStyle);
    if (item.type == itemRadio) {
      // Only the first button of a group gets the style. With four radio buttons and
      // flagEndOfRadio on the third, the first and fourth start groups and the second and third
      // join the first.
      style = m_dialog.m_bRadioGroupOpen ? 0 : ZPlatform::kRadioStartsGroup;
      m_dialog.m_bRadioGroupOpen = (item.flags & flagEndOfRadio) == 0;
    }
    int32_t size[2];
    MeasureCustomControl(dialog, item, size);
    // The id is used up even when creation fails; the item then keeps hControl 0, and the placing
    // pass and later writes skip it.
    const int32_t id = m_dialog.m_idNextControl++;
    const char* text = item.type <= itemGroupBox ? item.strText.GetMultiByte() : "";
    if (!ZPlatform::CreateDialogControl(dialog, id, item.type, style, text, size)) {
      return false;
    }
    item.idControl = id;
    item.hControl = dialog;
    if (item.type == itemDropDownList) {
      for (const std::string& choice : SplitChoices(item.strText)) {
        ZPlatform::AddControlChoice(dialog, id, choice.c_str());
      }
    } else if (item.type == itemProgress) {
      // The bar's range is sixteen bits.
      ZPlatform::SetControlRange(dialog, id, item.minimum & 0xFFFF, item.maximum & 0xFFFF);
    } else if (item.type == itemScroll) {
      ZPlatform::SetControlRange(dialog, id, item.minimum, item.maximum);
    }
    // Comes after the choices and the range, because a chosen index or a position refers to them.
    m_dialog.WriteControlValue(item);
    return true;
  }

  SCustomDialog& m_dialog;
};

int SCustomDialog::SetItems(const ItemDesc* descriptions, unsigned count) {
  SCriticalSection::Scope scope(m_lock);
  if (m_bRunning) {
    return 1;
  }
  m_items.RemoveAll();
  for (unsigned i = 0; i < count; ++i) {
    Item* item = new Item{};
    // This also copies the caller's name and text pointers, which are then redirected to the
    // item's own strings. Null becomes an empty string, so neither pointer depends on the caller's
    // memory afterwards.
    static_cast<ItemDesc&>(*item) = descriptions[i];
    item->strName = descriptions[i].name != nullptr ? descriptions[i].name : u"";
    item->strText = descriptions[i].text != nullptr ? descriptions[i].text : u"";
    item->name = item->strName.GetString();
    item->text = item->strText.GetString();
    item->idControl = 0;
    item->hControl = 0;
    m_items.Add(item);
  }
  return 0;
}

void SCustomDialog::SetCaption(const char16_t* caption) {
  SCriticalSection::Scope scope(m_lock);
  m_strCaption = caption != nullptr ? caption : u"";
}

void SCustomDialog::SetRunning(bool running) {
  SCriticalSection::Scope scope(m_lock);
  m_bRunning = running;
}

int SCustomDialog::DoModal(ZorvikGL::ZGLAbstractWindow* window) {
  m_hOwner = window != nullptr ? window->GetWindowHandle() : nullptr;
  m_nResult = 1;
  // Set before the dialog or its thread starts, so the items cannot be replaced between here and
  // the making of the controls.
  SetRunning(true);
  if (ZPlatform::IsUserInterfaceThread()) {
    Run();
    SetRunning(false);
    return m_nResult;
  }
  if (m_thread.Begin(this) != 0) {
    SetRunning(false);
    // Equals msgboxResultCancel, so a thread that cannot start looks like a cancelled dialog to
    // the caller.
    return 1;
  }
  // Run writes m_nResult on the other thread, so the result is read only after this wait.
  m_thread.Wait(WAIT_INFINITE);
  SetRunning(false);
  m_thread.Close();
  return m_nResult;
}

void SCustomDialog::Run() {
  ZPlatform::DialogSpec spec;
  spec.kind = ZPlatform::kDialogCustom;
  spec.owner = m_hOwner != nullptr ? m_hOwner : GetOwnerWindowHandle(nullptr);
  // A copy: the caption may change while the dialog runs.
  std::string caption;
  {
    SCriticalSection::Scope scope(m_lock);
    caption = m_strCaption.GetMultiByte();
  }
  spec.caption = caption.c_str();
  Peer peer(*this);
  m_nResult = ZPlatform::RunDialogWindow(peer, spec);
  // With the handles cleared, AccessItems works directly on the items and ReadControl returns at
  // once, so later getters give the values stored last.
  SCriticalSection::Scope scope(m_lock);
  m_hDialog = 0;
  for (Item* item : m_items) {
    if (item != nullptr) {
      item->hControl = 0;
    }
  }
}

// The lock is released before the work is handed over: the user-interface thread takes it itself,
// and waiting for that thread while holding it would deadlock.
template <class Access>
void SCustomDialog::AccessItems(Access access) {
  {
    SCriticalSection::Scope scope(m_lock);
    if (m_hDialog == 0) {
      access();
      return;
    }
  }
  // The controls belong to the user-interface thread; a dialog that ends
  // meanwhile leaves the items alone there.
  auto locked = [&] {
    SCriticalSection::Scope scope(m_lock);
    access();
  };
  // If the hand-over fails, access runs on the calling thread, so the request still reaches the
  // items.
  if (!ZPlatform::CallOnUserInterfaceThread(locked)) {
    locked();
  }
}

// The caller holds m_lock and passes no null. Callers turn a null name into "", which is also what
// SetItems stores for a missing name, so null finds the first unnamed item.
SCustomDialog::Item* SCustomDialog::FindItemLocked(const char16_t* name) {
  for (Item* item : m_items) {
    if (item != nullptr && item->strName == name) {
      return item;
    }
  }
  return nullptr;
}

SCustomDialog::Item* SCustomDialog::FindItem(const char16_t* name) {
  SCriticalSection::Scope scope(m_lock);
  return FindItemLocked(name != nullptr ? name : u"");
}

// An item without a live control, or whose control cannot be read, keeps its last value. Scroll
// bars are not read here, because OnScroll already keeps their value current.
void SCustomDialog::ReadControl(Item& item) {
  if (item.hControl == 0 || item.hControl != m_hDialog) {
    return;
  }
  const ZPlatform::DialogHandle dialog = item.hControl;
  if (item.type == itemEdit) {
    std::string text;
    if (ZPlatform::GetControlText(dialog, item.idControl, text)) {
      item.strText = SString(text.c_str());
      // Taken again because the assignment may have replaced the string's buffer.
      item.text = item.strText.GetString();
    }
  } else if (item.type == itemCheck || item.type == itemRadio || item.type == itemDropDownList) {
    int value = 0;
    if (ZPlatform::GetControlValue(dialog, item.idControl, value)) {
      item.value = value;
    }
  }
}

void SCustomDialog::WriteControlValue(Item& item) {
  if (item.hControl == 0) {
    return;
  }
  switch (item.type) {
    case itemCheck:
    case itemRadio:
      // The control gets only checked or unchecked: a value of 5 checks the box, while the item
      // holds 5 until the control is next read.
      ZPlatform::SetControlValue(item.hControl, item.idControl, item.value != 0);
      break;
    case itemProgress:
    case itemScroll:
    case itemDropDownList:
      ZPlatform::SetControlValue(item.hControl, item.idControl, item.value);
      break;
    default:
      break;
  }
}

void SCustomDialog::WriteControlText(Item& item) {
  if (item.hControl != 0) {
    ZPlatform::SetControlText(item.hControl, item.idControl, item.strText.GetMultiByte());
  }
}

int32_t SCustomDialog::GetItemInteger(const char16_t* name) {
  int32_t value = 0;
  AccessItems([&] {
    Item* item = FindItemLocked(name != nullptr ? name : u"");
    if (item == nullptr || !MakesControl(item->type)) {
      return;
    }
    ReadControl(*item);
    if (HasTextValue(item->type)) {
      // The parsed number is stored as well, so an edit field showing "42" leaves 42 in the item's
      // value.
      item->value = static_cast<int32_t>(item->strText.AsInteger());
    }
    value = item->value;
  });
  return value;
}

const char16_t* SCustomDialog::GetItemText(const char16_t* name) {
  const char16_t* text = nullptr;
  AccessItems([&] {
    Item* item = FindItemLocked(name != nullptr ? name : u"");
    if (item == nullptr || !HasTextValue(item->type)) {
      return;
    }
    ReadControl(*item);
    // This is the item's own text, not a copy, so a later read or write of that text may replace
    // it.
    text = item->text;
  });
  return text;
}

void SCustomDialog::SetItemInteger(const char16_t* name, int32_t value) {
  AccessItems([&] {
    Item* item = FindItemLocked(name != nullptr ? name : u"");
    if (item == nullptr) {
      return;
    }
    // Only the text changes for these types; value stays as it was until GetItemInteger parses the
    // text again.
    if (HasTextValue(item->type)) {
      item->strText.FromInteger(value);
      item->text = item->strText.GetString();
      WriteControlText(*item);
      return;
    }
    item->value = value;
    WriteControlValue(*item);
  });
}

void SCustomDialog::SetItemText(const char16_t* name, const char16_t* text) {
  AccessItems([&] {
    Item* item = FindItemLocked(name != nullptr ? name : u"");
    // Accepts more types than GetItemText: the labels of check boxes and radio buttons can be set
    // too. A drop-down list is refused, as its text holds the choices.
    if (item == nullptr || item->type < itemText || item->type > itemGroupBox) {
      return;
    }
    item->strText = text != nullptr ? text : u"";
    item->text = item->strText.GetString();
    WriteControlText(*item);
  });
}

void SCustomDialog::EnableItem(const char16_t* name, bool enable) {
  AccessItems([&] {
    Item* item = FindItemLocked(name != nullptr ? name : u"");
    if (item != nullptr && item->hControl != 0) {
      ZPlatform::EnableDialogControl(item->hControl, item->idControl, enable);
    }
  });
}

void* SCustomDialog::GetOwnerHandle() {
  void* handle = nullptr;
  AccessItems([&] {
    // Checked again under the lock, as the dialog may have ended since AccessItems looked.
    if (m_hDialog != 0) {
      handle = ZPlatform::GetDialogOwnerHandle(m_hDialog);
    }
  });
  return handle;
}

void SCustomDialog::EndModal(int code) {
  {
    SCriticalSection::Scope scope(m_lock);
    if (m_hDialog == 0) {
      return;
    }
  }
  // Reading comes before ending, because the controls go away with the window and these values are
  // what the owner finds after DoModal.
  auto end = [this, code] {
    ZPlatform::DialogHandle dialog = 0;
    {
      SCriticalSection::Scope scope(m_lock);
      dialog = m_hDialog;
      for (Item* item : m_items) {
        if (item != nullptr) {
          ReadControl(*item);
        }
      }
    }
    // The handle was fetched anew on this thread, so a dialog that ended in the meantime gives 0
    // and is not ended twice. The lock is already released for the call.
    if (dialog != 0) {
      ZPlatform::EndDialogWindow(dialog, code);
    }
  };
  ZPlatform::CallOnUserInterfaceThread(end);
}

}  // namespace SSystem
