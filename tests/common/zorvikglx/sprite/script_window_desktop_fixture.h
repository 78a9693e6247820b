// A script machine beside a window sprite of the test desktop: scripts run
// on the test's thread while the window's thread delivers events. Tests on
// it are named OwnDesktop*, as the window fixture's.
#pragma once

#include <algorithm>
#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "script_result.h"
#include "support/string_conversions.h"
#include "window_sprite_desktop_fixture.h"

namespace sprite_desktop_test {

class OwnDesktopScriptWindowTest : public OwnDesktopWindowSpriteTest {
 protected:
  void SetUp() override {
    OwnDesktopWindowSpriteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    m_machine = new Palimor::PLVirtualMachine;
    // The core, file and stream classes, the 2D and the sprite classes.
    ASSERT_EQ(0, m_machine->RegisterBuiltinClasses(0x51));
    m_context = new Palimor::PLContext(m_machine);
    Run("var result;");
  }
  void TearDown() override {
    if (m_context != nullptr) {
      // The window's thread stops before the script objects go.
      if (m_window != nullptr) {
        m_window->CloseWindow();
        BeforeScriptObjectsGo();
      }
      delete m_context;
      m_machine->Shutdown();
      Palimor::PLObject::Release(m_machine);
    }
    OwnDesktopWindowSpriteTest::TearDown();
  }
  // What a test undoes once the window's thread has stopped.
  virtual void BeforeScriptObjectsGo() {}

  // Runs source (its single quotes stand for the double quotes of Palimor
  // strings) and answers the text of `result`, or "!" and the message of an
  // exception.
  std::string Run(std::string source) {
    return ZorvikTest::RunScriptForResult(m_machine, m_context, std::move(source));
  }

  Palimor::PLVirtualMachine* m_machine = nullptr;
  Palimor::PLContext* m_context = nullptr;
};

}  // namespace sprite_desktop_test
