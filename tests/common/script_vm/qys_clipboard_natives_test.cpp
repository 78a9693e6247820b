// The clipboard calls of scripts on a desktop of the test's own (the test's
// name starts with OwnDesktop: no other test binary owns the clipboard
// meanwhile): a module sets a text, reads it back and sees it there, and a
// second X client pastes the same UTF-8.
#include "common/script_vm/qys_clipboard_natives.h"

#include <cstdlib>

#include "linux/platform/pf_clipboard.h"
#include "qys_host_fixture.h"
#include "support/x_clipboard_reader.h"

namespace {

constexpr uint64_t kTrue = ~uint64_t{0};

class OwnDesktopScriptClipboard : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    ZPlatform::ShutdownClipboard();
    HostTest::SetUp();
    Forward("ZorvikGL::UI::Clipboard::SetPlaneText", 2);
    Forward("ZorvikGL::UI::Clipboard::GetPlaneText", 1);
    Forward("ZorvikGL::UI::Clipboard::HasPlaneText", 0);
    Load();
  }
  void TearDown() override {
    HostTest::TearDown();
    ZPlatform::ShutdownClipboard();
  }
  static bool HaveDisplay() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0';
  }
};

TEST_F(OwnDesktopScriptClipboard, TextsGoRoundAndReachAnotherClient) {
  if (!HaveDisplay()) {
    GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
  }
  // Nobody owns the clipboard of a fresh desktop: nothing to read, the
  // record stays as it was.
  const uint64_t record = StringRecord();
  EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::HasPlaneText", {}), 0u);
  EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::GetPlaneText", {record}), 0u);
  EXPECT_EQ(RecordAt(record).buffer, 0u);

  struct Case {
    std::u16string text;
    std::string utf8;
  };
  const Case cases[] = {
      {u"A\u3042\U0001F600", "A\xE3\x81\x82\xF0\x9F\x98\x80"},
      {u"", ""},
      {u"line 1\r\nline 2\t\u00E9", "line 1\r\nline 2\t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::SetPlaneText", {0x5EEDu, ScriptText(c.text)}), kTrue);
    EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::HasPlaneText", {}), kTrue);
    EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::GetPlaneText", {record}), kTrue);
    EXPECT_EQ(StringAt(record), c.text);
    std::string pasted;
    ASSERT_TRUE(ZorvikTest::ReadClipboardAsOtherClient("UTF8_STRING", pasted));
    EXPECT_EQ(pasted, c.utf8);
  }
  // A result record of 0: read, nothing written.
  EXPECT_EQ(Call("ZorvikGL::UI::Clipboard::GetPlaneText", {0}), kTrue);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(OwnDesktopScriptClipboard, BadArgumentsRaiseAndChangeNothing) {
  ASSERT_TRUE(ZPlatform::SetClipboardText("kept"));
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_UI_Clipboard_GetPlaneText, {BlockAtEnd(15)})),
            "invalid pointer for strText at UI::Clipboard::GetPlaneText");
  EXPECT_EQ(Acc(), kUntouched);
  // A text address of 0, one past script memory, one whose text runs to
  // the end of its block without a terminator.
  const uint64_t unterminated = BlockAtEnd(8);
  std::memset(Host(unterminated, 8), 'x', 8);
  for (const uint64_t text : {uint64_t{0}, uint64_t{0xFFFF000000000000ull}, unterminated}) {
    EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_UI_Clipboard_SetPlaneText, {0, text})),
              "invalid pointer for pszText at UI::Clipboard::SetPlaneText");
    EXPECT_EQ(Acc(), kUntouched);
  }
  std::string read;
  ASSERT_TRUE(ZPlatform::GetClipboardText(read));
  EXPECT_EQ(read, "kept");
}

}  // namespace
