// The engine's dialogs without a display: the headless back end, with a
// script that plays the user.
#pragma once

#include <functional>
#include <string>

#include "common/system/s_custom_dialog.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"
#include "support/scoped_env.h"

namespace ZorvikTest {

// A custom dialog's item description (range 0 to 100).
inline SSystem::SCustomDialog::ItemDesc DialogItem(const char16_t* name, int32_t type, uint32_t flags = 0,
                                                   const char16_t* text = u"", int32_t value = 0) {
  SSystem::SCustomDialog::ItemDesc item{};
  item.name = name;
  item.type = type;
  item.flags = flags;
  item.text = text;
  item.value = value;
  item.maximum = 100;
  return item;
}

// Calls come on the user-interface thread.
class ScriptedUser : public ZPlatform::DialogScript {
 public:
  // true keeps the dialog open for the test to end later.
  std::function<bool(int kind, ZPlatform::DialogHandle dialog)> onShown;
  // true chooses path.
  std::function<bool(const ZPlatform::BrowseSpec& spec, std::string& path)> onBrowse;

  bool OnShown(int kind, ZPlatform::DialogHandle dialog) override {
    return onShown ? onShown(kind, dialog) : false;
  }
  bool OnBrowse(const ZPlatform::BrowseSpec& spec, std::string& path) override {
    return onBrowse ? onBrowse(spec, path) : false;
  }
};

// The engine started with the headless back end (or, asked for, the GTK
// back end of the desktop the test runs in) and the script installed, for
// one test.
class HeadlessDialogs {
 public:
  explicit HeadlessDialogs(bool headless = true) : m_headless("ZORVIK_HEADLESS", headless ? "1" : "0") {
    ZPlatform::SetHeadlessUserInterface(headless);
    SSystem::Initialize();
    m_previous = ZPlatform::SetDialogScript(&user);
  }
  ~HeadlessDialogs() {
    ZPlatform::SetDialogScript(m_previous);
    SSystem::Finalize();
    // Also where the engine stays started for other tests.
    ZPlatform::ShutdownUserInterface();
    ZPlatform::SetHeadlessUserInterface(false);
  }
  HeadlessDialogs(const HeadlessDialogs&) = delete;
  HeadlessDialogs& operator=(const HeadlessDialogs&) = delete;

  ScriptedUser user;

 private:
  ScopedEnv m_headless;
  ZPlatform::DialogScript* m_previous = nullptr;
};

}  // namespace ZorvikTest
