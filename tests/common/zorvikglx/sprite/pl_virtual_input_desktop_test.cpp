// A script's VirtualInput on a window sprite of the test desktop: a filter
// document the test writes maps keys (with and without the Shift context
// bits) and mouse buttons to commands, XTest types and clicks into the
// window, and the script reads the commands and the raw events in the order
// they happened.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>

#include "common/palimor/pl_native_class.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "script_window_desktop_fixture.h"

namespace pl_virtual_input_desktop_test {

using ZorvikGL::ZGLVirtualInput;

class OwnDesktopVirtualInputTest : public sprite_desktop_test::OwnDesktopScriptWindowTest {
 protected:
  ZGLVirtualInput* InputOf(const char16_t* global) {
    Palimor::PLObject* value = m_machine->GetMember(m_context, global);
    auto* input = vkl_cast<ZGLVirtualInput>(Palimor::GetNativeEngineObject(value));
    m_context->ReleaseObject(value);
    return input;
  }
  void Type(uint32_t keysym) {
    m_display.Key(keysym, true);
    m_display.Key(keysym, false);
  }

  ZorvikTest::TempDirectory m_folder;
};

std::string Assign(const std::string& input, const std::string& command) {
  return "<key_assign><input " + input + "/><output device=\"command\" command=\"" + command +
         "\"/></key_assign>";
}

TEST_F(OwnDesktopVirtualInputTest, KeysAndClicksBecomeTheFilterDocumentsCommandsInOrder) {
  // A (65), Return (13) and Shift (16) by their virtual-key numbers; Shift+A
  // carries the Shift context bit and has an entry of its own, the Shift key
  // itself (pressed with its own bit set) falls back to the plain key.
  const std::string document =
      "<?xml version=\"1.0\"?><filter>" + Assign("device=\"keyboard\" key=\"code:65\"", "ID_A") +
      Assign("device=\"keyboard\" key=\"code:13\"", "ID_RETURN") +
      Assign("device=\"keyboard\" key=\"code:16\"", "ID_SHIFT") +
      Assign("device=\"keyboard\" key=\"code:0x100041\"", "ID_SHIFT_A") +
      Assign("device=\"mouse\" key=\"LClick\"", "ID_LEFT") + Assign("device=\"mouse\" key=\"RClick\"", "ID_RIGHT") +
      "</filter>";
  std::ofstream(m_folder / "keys.xml") << document;
  Open();
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_EQ(Run("var vi = new VirtualInput(); result = vi.loadPostfilter('" + m_folder.Path() + "/keys.xml');"),
            "true");
  ZGLVirtualInput* input = InputOf(u"vi");
  ASSERT_NE(input, nullptr);
  // The script side takes the window through "WindowSprite" objects, which
  // this folder's tests do not make; the engine's attachment is the same one.
  input->AttachPostListenerToWindow(m_window.get());
  Type(XK_a);
  Type(XK_Return);
  m_display.Key(XK_Shift_L, true);
  Type(XK_a);
  m_display.Key(XK_Shift_L, false);
  PointAt(60, 50);
  Click(1);
  Click(3);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return input->GetCommandCount() >= 6; }))
      << input->GetCommandCount() << " commands";
  EXPECT_EQ(Run("var c = new VirtualInput.Command(); result = '';"
                "while (vi.getCommand(c)) result = result + c.strFullID + ';';"
                "var e = new VirtualInput.InputEvent();"
                "while (vi.getInputEvent(e)) result = result + e.typeDevice + '/' + e.codeKey + ';';"),
            "ID_A;ID_RETURN;ID_SHIFT;ID_SHIFT_A;ID_LEFT;ID_RIGHT;"
            "0/65;0/13;0/1048592;0/1048641;1/1;1/2;");
  input->DetachPostListenerFromWindow(m_window.get());
}

}  // namespace pl_virtual_input_desktop_test
