// A custom dialog of arbitrary items, as a script may describe it: laid out
// directly with arbitrary sizes (every rectangle inside the client area, no
// overflow), then run headless with the user's actions taken from the input
// (clicks, typing, choices, scrolling at any range, the close box), and the
// items read back; the filter text of arbitrary filter pairs ends with its
// two zeros.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/s_custom_dialog.h"
#include "common/system/s_custom_dialog_layout.h"
#include "common/system/s_initialize.h"
#include "common/system/s_string.h"
#include "common/system/s_system_dialogs.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"

namespace {

using SSystem::SCustomDialog;
using SSystem::SCustomDialogLayout;

void CheckLayout(FuzzedDataProvider& input) {
  std::vector<SCustomDialogLayout::Cell> cells(input.ConsumeIntegralInRange<size_t>(0, 200));
  for (SCustomDialogLayout::Cell& cell : cells) {
    cell = {input.ConsumeIntegralInRange<int32_t>(-1, 11), input.ConsumeIntegral<uint32_t>(),
            input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>()};
  }
  std::vector<SCustomDialogLayout::Rect> rects(cells.size());
  int32_t client[2];
  SCustomDialogLayout::LayoutItems(cells.data(), static_cast<unsigned>(cells.size()), rects.data(), client);
  for (const SCustomDialogLayout::Rect& rect : rects) {
    if (rect.width < 0 || rect.height < 0 || rect.x < 0 || rect.y < 0 ||
        static_cast<int64_t>(rect.x) + rect.width > client[0] ||
        static_cast<int64_t>(rect.y) + rect.height > client[1]) {
      std::abort();
    }
  }
}

// Plays the user on the dialog shown, from the input.
class FuzzedUser : public ZPlatform::DialogScript {
 public:
  FuzzedUser(FuzzedDataProvider& input, SCustomDialog& dialog) : m_input(input), m_dialog(dialog) {}

  bool OnShown(int, ZPlatform::DialogHandle handle) override {
    for (int action = 0; action < 16 && m_input.remaining_bytes() > 0; ++action) {
      const std::u16string name =
          u"item" + std::u16string(1, static_cast<char16_t>(u'0' + m_input.ConsumeIntegralInRange<unsigned>(0, 9)));
      SCustomDialog::Item* item = m_dialog.FindItem(name.c_str());
      const int id = item != nullptr ? item->idControl : m_input.ConsumeIntegral<int>();
      switch (m_input.ConsumeIntegralInRange(0, 6)) {
        case 0:
          ZPlatform::ClickDialogControl(handle, id);
          break;
        case 1:
          ZPlatform::TypeDialogControlText(handle, id, m_input.ConsumeRandomLengthString(64).c_str());
          break;
        case 2:
          ZPlatform::ChooseDialogControlChoice(handle, id, m_input.ConsumeIntegral<int>());
          break;
        case 3:
          ZPlatform::ScrollDialogControl(handle, id, m_input.ConsumeIntegralInRange(0, 8),
                                         m_input.ConsumeIntegral<int>());
          break;
        case 4:
          m_dialog.SetItemInteger(name.c_str(), m_input.ConsumeIntegral<int32_t>());
          break;
        case 5:
          m_dialog.GetItemInteger(name.c_str());
          m_dialog.GetItemText(name.c_str());
          break;
        default:
          ZPlatform::CloseDialogWindow(handle);
          break;
      }
    }
    return false;
  }

 private:
  FuzzedDataProvider& m_input;
  SCustomDialog& m_dialog;
};

bool CallbackAnswer(SCustomDialog*, SCustomDialog::Item* item, int, void* data) {
  return (reinterpret_cast<uintptr_t>(data) + static_cast<uint32_t>(item->value)) % 2 == 0;
}

void RunDialog(FuzzedDataProvider& input) {
  const unsigned count = input.ConsumeIntegralInRange<unsigned>(0, 10);
  std::vector<std::u16string> names(count);
  std::vector<std::u16string> texts(count);
  std::vector<SCustomDialog::ItemDesc> items(count);
  for (unsigned i = 0; i < count; ++i) {
    names[i] = u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    const std::string text = input.ConsumeRandomLengthString(32);
    texts[i].assign(text.begin(), text.end());
    SCustomDialog::ItemDesc& item = items[i];
    item = {};
    item.name = names[i].c_str();
    item.type = input.ConsumeIntegralInRange<int32_t>(-1, 11);
    item.flags = input.ConsumeIntegral<uint32_t>();
    item.editStyle = input.ConsumeIntegral<uint32_t>();
    item.minWidth = input.ConsumeIntegral<int32_t>();
    item.text = texts[i].c_str();
    item.value = input.ConsumeIntegral<int32_t>();
    item.minimum = input.ConsumeIntegral<int32_t>();
    item.maximum = input.ConsumeIntegral<int32_t>();
    if (input.ConsumeBool()) {
      item.callback = CallbackAnswer;
      item.userData = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    }
  }
  SCustomDialog dialog;
  dialog.SetItems(items.data(), count);
  FuzzedUser user(input, dialog);
  ZPlatform::DialogScript* previous = ZPlatform::SetDialogScript(&user);
  // On the interface thread itself, as a dialog opened from a callback: no
  // dialog thread per input.
  auto run = [&] { dialog.DoModal(); };
  ZPlatform::CallOnUserInterfaceThread(run);
  ZPlatform::SetDialogScript(previous);
  for (unsigned i = 0; i < count; ++i) {
    dialog.GetItemInteger(names[i].c_str());
    dialog.GetItemText(names[i].c_str());
  }
}

void CheckFilterText(FuzzedDataProvider& input) {
  std::vector<std::u16string> texts;
  const size_t pairs = input.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < pairs * 2; ++i) {
    const std::string text = input.ConsumeRandomLengthString(16);
    texts.emplace_back(text.begin(), text.end());
  }
  std::vector<const char16_t*> list;
  for (const std::u16string& text : texts) {
    list.push_back(text.c_str());
  }
  list.push_back(nullptr);
  list.push_back(nullptr);
  SSystem::SArray<char> filter;
  SSystem::MakeFileFilterText(filter, list.data());
  const unsigned length = filter.GetLength();
  if (length == 0 || filter[length - 1] != 0 || (pairs > 0 && (length < 2 || filter[length - 2] != 0))) {
    std::abort();
  }
}

// The engine, headless, for the whole run. It lives in static memory, not on
// the engine heap, where the leak checker could not see what it holds; at
// exit it ends (the user-interface thread joined).
struct CustomDialogFuzzEngine {
  CustomDialogFuzzEngine() {
    ZPlatform::SetHeadlessUserInterface(true);
    SSystem::Initialize();
  }
  ~CustomDialogFuzzEngine() { SSystem::Finalize(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static CustomDialogFuzzEngine engine;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) {
    return 0;
  }
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      CheckLayout(input);
      break;
    case 1:
      RunDialog(input);
      break;
    default:
      CheckFilterText(input);
      break;
  }
  return 0;
}
