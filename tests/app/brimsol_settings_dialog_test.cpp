// The settings' one check as a table, and the settings dialog on the test
// desktop: its values from the profile, its refusals (message, focus, nothing
// written), number fields that take only digits, the device choice, and OK.
#include "app/brimsol_settings_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/brimsol_settings.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "linux/platform/pf_ui.h"
#include "support/test_sound.h"

// GTK's font lookups keep fontconfig's caches until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}

namespace {

using SSystem::SString;

constexpr char kServiceMessage[] =
    "Enter the service as http://HOST or https://HOST, with a port if needed.";

struct CheckCase {
  int setting;
  const char* text;
  const char* message;  // null: accepted
};

const CheckCase kCheckCases[] = {
    {settingPassword, "abcde", "パスワードは6文字以上必要です"},
    {settingPassword, "abcdef", nullptr},
    {settingPassword, "", "パスワードは6文字以上必要です"},
    {settingPassword, "パスワード", "パスワードは6文字以上必要です"},  // 5 characters, 15 bytes
    {settingPassword, "パスワード六", nullptr},
    {settingPassword, "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
     "パスワードは6文字以上必要です"},  // 5 characters outside the BMP, 10 UTF-16 units
    {settingTcpPort, "0", nullptr},
    {settingTcpPort, "65535", nullptr},
    {settingTcpPort, "65536", "Enter an integer between 0 and 65535."},
    {settingTcpPort, " 186 ", nullptr},
    {settingTcpPort, "", "Enter a positive integer."},
    {settingTcpPort, "-1", "Enter a positive integer."},
    {settingTcpPort, "18a", "Enter a positive integer."},
    {settingTcpPort, "99999999999", "Enter a positive integer."},
    {settingUdpPort, "65536", "Enter an integer between 0 and 65535."},
    {settingMaxConnection, "0", "Enter an integer between 1 and 256."},
    {settingMaxConnection, "1", nullptr},
    {settingMaxConnection, "256", nullptr},
    {settingMaxConnection, "257", "Enter an integer between 1 and 256."},
    {settingNoInquire, "1", nullptr},
    {settingNoInquire, "2", "Enter an integer between 0 and 1."},
    {settingRecDevice, "", nullptr},
    {settingUserId, "someone@example.com", nullptr},
    {settingServiceUrl, "", nullptr},
    {settingServiceUrl, "http://127.0.0.1:8080", nullptr},
    {settingServiceUrl, "https://accounts.example.com/", nullptr},
    {settingServiceUrl, "HTTPS://accounts.example.com", nullptr},
    {settingServiceUrl, "http://[::1]:80", nullptr},
    {settingServiceUrl, "accounts.example.com", kServiceMessage},
    {settingServiceUrl, "ftp://accounts.example.com", kServiceMessage},
    {settingServiceUrl, "https://", kServiceMessage},
    {settingServiceUrl, "https://a b.example", kServiceMessage},
    {settingServiceUrl, "https://example.com/soft", kServiceMessage},
    {settingServiceUrl, "https://example.com?x=1", kServiceMessage},
    {settingServiceUrl, "https://user:secret@example.com", kServiceMessage},
    {settingServiceUrl, "https://example.com:0", kServiceMessage},
    {settingServiceUrl, "https://example.com:65536", kServiceMessage},
    {settingServiceUrl, "https://[]", kServiceMessage},
};

TEST(BrimsolSettingsCheck, AcceptsAndRefusesAsTheDialogDoes) {
  for (const CheckCase& test : kCheckCases) {
    SCOPED_TRACE(test.text);
    SString message;
    const int result = CheckBrimsolSetting(test.setting, SString(test.text), message);
    if (test.message == nullptr) {
      EXPECT_EQ(result, 0) << message.GetMultiByte();
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(message.GetMultiByte(), test.message);
    }
  }
  SString message;
  EXPECT_EQ(CheckBrimsolSetting(settingPassword, SString(std::string(256, 'x').c_str()), message), 0);
  EXPECT_EQ(CheckBrimsolSetting(settingPassword, SString(std::string(257, 'x').c_str()), message), 1);
  EXPECT_STREQ(message.GetMultiByte(), "Enter no more than 256 characters.");
}

TEST(BrimsolSettingsCheck, AssignmentsNameSettingsByAttributeOrPath) {
  int setting = -1;
  SString text;
  SString message;
  EXPECT_EQ(ParseBrimsolAssignment("server/tcp_port=18600", setting, text, message), 0);
  EXPECT_EQ(setting, settingTcpPort);
  EXPECT_STREQ(text.GetMultiByte(), "18600");
  EXPECT_EQ(ParseBrimsolAssignment("password=a=b=c=d", setting, text, message), 0);
  EXPECT_STREQ(text.GetMultiByte(), "a=b=c=d");
  EXPECT_EQ(ParseBrimsolAssignment("account/user_id=", setting, text, message), 0);
  EXPECT_EQ(setting, settingUserId);
  EXPECT_EQ(ParseBrimsolAssignment("server/user_id=x", setting, text, message), 1);
  EXPECT_EQ(ParseBrimsolAssignment("tcp_port", setting, text, message), 1);
}

// Message boxes recorded instead of shown; each is answered OK.
class RecordedBoxes : public ZPlatform::UserInterfaceSink {
 public:
  int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
    boxes.push_back(std::string(caption) + ": " + text);
    return ZPlatform::kAnswerOK;
  }
  std::vector<std::string> boxes;
};

class SettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bDisplay = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    if (!s_bDisplay) {
      GTEST_SKIP() << "needs a display (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_profile.Reset(u"");
    m_previous = ZPlatform::SetUserInterfaceSink(&m_boxes);
  }
  void TearDown() override {
    if (s_bDisplay) {
      ZPlatform::SetUserInterfaceSink(m_previous);
      SSystem::Finalize();
    }
  }

  std::string Server(const char16_t* attribute) {
    const SSystem::SXMLDocument::AttributeValue* value =
        m_profile.GetElement(u"server")->FindAttribute(attribute);
    return value != nullptr ? value->m_strText.GetMultiByte() : "(missing)";
  }

  static inline bool s_bDisplay = false;
  ZorvikGL::ZGLAppProfile m_profile;
  RecordedBoxes m_boxes;
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
};

TEST_F(SettingsDialogTest, ProfileWithoutServerShowsTheDefaults) {
  CBrimSolServerDlg dialog(m_profile);
  dialog.SetDevices({});
  dialog.Create();
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_PASSWORD), "");
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_TCP_PORT), "186");
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_UDP_PORT), "187");
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_MAX_CONNECTION), "3");
  EXPECT_EQ(dialog.GetSelectedDevice(), -1);
}

struct RefusalCase {
  int control;
  const char* text;
  const char* box;
};

TEST_F(SettingsDialogTest, RefusedValueIsNamedFocusedAndNothingIsWritten) {
  m_profile.GetElement(u"server")->SetAttrString(u"password", u"old password");
  const RefusalCase cases[] = {
      {CBrimSolServerDlg::IDC_PASSWORD, "abcde", "エラー: パスワードは6文字以上必要です"},
      {CBrimSolServerDlg::IDC_TCP_PORT, "65536", "BrimsolServer: Enter an integer between 0 and 65535."},
      {CBrimSolServerDlg::IDC_UDP_PORT, "", "BrimsolServer: Enter a positive integer."},
      {CBrimSolServerDlg::IDC_MAX_CONNECTION, "0", "BrimsolServer: Enter an integer between 1 and 256."},
      {CBrimSolServerDlg::IDC_MAX_CONNECTION, "257", "BrimsolServer: Enter an integer between 1 and 256."},
  };
  for (const RefusalCase& test : cases) {
    SCOPED_TRACE(test.text);
    CBrimSolServerDlg dialog(m_profile);
    dialog.Create();
    // Valid values before the refused one, so a dialog that wrote fields
    // before its checks held would show here.
    dialog.SetControlText(CBrimSolServerDlg::IDC_PASSWORD, "new password");
    dialog.SetControlText(CBrimSolServerDlg::IDC_TCP_PORT, "18600");
    dialog.SetControlText(test.control, test.text);
    m_boxes.boxes.clear();
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0], test.box);
    EXPECT_EQ(dialog.GetFocusedControl(), test.control);
    EXPECT_EQ(Server(u"password"), "old password");
    EXPECT_EQ(Server(u"tcp_port"), "(missing)");
  }
}

TEST_F(SettingsDialogTest, NumberFieldsTakeOnlyDigits) {
  CBrimSolServerDlg dialog(m_profile);
  dialog.Create();
  dialog.SetControlText(CBrimSolServerDlg::IDC_TCP_PORT, "1-8a6 0");
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_TCP_PORT), "1860");
  dialog.SetControlText(CBrimSolServerDlg::IDC_PASSWORD, "any text 1-8a6");
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_PASSWORD), "any text 1-8a6");
}

TEST_F(SettingsDialogTest, OKWritesEveryValueAndTheChosenDevice) {
  m_profile.GetElement(u"server")->SetAttrString(u"rec_device", u"Second");
  CBrimSolServerDlg dialog(m_profile);
  dialog.SetDevices({"First", "Second"});
  dialog.Create();
  EXPECT_EQ(dialog.GetSelectedDevice(), 1);
  dialog.SetControlText(CBrimSolServerDlg::IDC_PASSWORD, "パスワード六");
  dialog.SetControlText(CBrimSolServerDlg::IDC_TCP_PORT, "0");
  dialog.SetControlText(CBrimSolServerDlg::IDC_UDP_PORT, "65535");
  dialog.SetControlText(CBrimSolServerDlg::IDC_MAX_CONNECTION, "256");
  EXPECT_TRUE(dialog.OnOK());
  EXPECT_TRUE(m_boxes.boxes.empty());
  EXPECT_EQ(Server(u"password"), "パスワード六");
  EXPECT_EQ(Server(u"tcp_port"), "0");
  EXPECT_EQ(Server(u"udp_port"), "65535");
  EXPECT_EQ(Server(u"max_connection"), "256");
  EXPECT_EQ(Server(u"rec_device"), "Second");
}

TEST_F(SettingsDialogTest, TheRecordersDevicesAreOffered) {
  if (!ZorvikTest::HasTestSoundServer()) {
    GTEST_SKIP() << "needs the test desktop's sound server";
  }
  m_profile.GetElement(u"server")->SetAttrString(u"rec_device", ZorvikTest::kTestSinkMonitor16);
  CBrimSolServerDlg dialog(m_profile);
  dialog.Create();
  EXPECT_GE(dialog.GetSelectedDevice(), 0);
  EXPECT_EQ(dialog.GetControlText(CBrimSolServerDlg::IDC_REC_DEVICE), ZorvikTest::kTestSinkMonitor);
}

TEST_F(SettingsDialogTest, UnknownStoredDeviceSelectsTheFirstAndNoDeviceKeepsTheStoredName) {
  m_profile.GetElement(u"server")->SetAttrString(u"rec_device", u"Gone");
  m_profile.GetElement(u"server")->SetAttrString(u"password", u"abcdef");
  {
    CBrimSolServerDlg dialog(m_profile);
    dialog.SetDevices({"First", "Second"});
    dialog.Create();
    EXPECT_EQ(dialog.GetSelectedDevice(), 0);
  }
  CBrimSolServerDlg dialog(m_profile);
  dialog.SetDevices({});
  dialog.Create();
  EXPECT_TRUE(dialog.OnOK());
  EXPECT_EQ(Server(u"rec_device"), "Gone");
}

}  // namespace
