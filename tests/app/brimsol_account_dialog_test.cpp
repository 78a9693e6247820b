// The account dialog's flow and the tray's account commands as tables over
// their logic, against the scripted account service, with every box
// recorded and answered by the test; and the dialog on the test desktop,
// with a screenshot for a person to look at.
#include "app/brimsol_account_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/brimsol_account.h"
#include "app/brimsol_server_app.h"
#include "brimsol_account_service.h"
#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_ui.h"
#include "support/wait_until.h"

// (GTK's fontconfig caches are suppressed for the whole binary in
// brimsol_settings_dialog_test.cpp.)

namespace {

using BrimsolTest::AccountReply;
using SSystem::SString;

constexpr char kMailSent[] =
    "確認: メールが送信されました。\nメールに記載された URL にアクセスし、\n"
    "登録を完了してから OK ボタンを押してください。";

// Boxes recorded as "caption: text"; answered from a script, else OK.
class ScriptedBoxes : public ZPlatform::UserInterfaceSink {
 public:
  int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
    boxes.push_back(std::string(caption) + ": " + text);
    kinds.push_back(kind);
    if (answers.empty()) {
      return ZPlatform::kAnswerOK;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<std::string> boxes;
  std::vector<int> kinds;
  std::deque<int> answers;
};

struct FlowCase {
  const char* name;
  const char* mail;
  // Replies set before the flow, by command.
  std::vector<std::pair<std::string, std::vector<AccountReply>>> replies;
  std::deque<int> answers;
  int result;  // of Register: 0 stays open
  std::vector<std::string> boxes;
  std::vector<std::string> commands;  // the requests' cmd, in order
  const char* userId;                 // afterwards
  bool registered;
};

const AccountReply kLoginFails = {"<brimsol code=\"7\" err=\"later\"/>"};
const AccountReply kLoginWorks = {"<brimsol code=\"0\" sid=\"S1\"/>"};

class AccountDialogFlowTest : public BrimsolTest::AccountServiceTest {
 protected:
  void SetUp() override {
    AccountServiceTest::SetUp();
    SSystem::Initialize();
    m_previous = ZPlatform::SetUserInterfaceSink(&m_boxes);
  }
  void TearDown() override {
    m_app.reset();
    ZPlatform::SetUserInterfaceSink(m_previous);
    SSystem::Finalize();
  }

  // A new application with the service and the account (empty: none).
  SBrimsolServerApp& NewApp(const char* userId) {
    m_app = std::make_unique<SBrimsolServerApp>();
    m_app->m_profile.Reset(u"");
    SSystem::SXMLDocument* account = m_app->m_profile.GetElement(u"account");
    account->SetAttrString(u"user_id", SString(userId));
    account->SetAttrString(u"service_url", SString(s_service->Address().c_str()));
    m_app->ReadAccountValues();
    m_boxes = ScriptedBoxes();
    EXPECT_TRUE(s_service->Reset());
    return *m_app;
  }

  std::vector<std::string> Commands() { return s_service->Commands(); }

  ScriptedBoxes m_boxes;
  ZPlatform::UserInterfaceSink* m_previous = nullptr;
  std::unique_ptr<SBrimsolServerApp> m_app;
};

TEST_F(AccountDialogFlowTest, RegisterFollowsTheServicesAnswers) {
  const int retry = ZPlatform::kAnswerRetry;
  const int cancel = ZPlatform::kAnswerCancel;
  const FlowCase cases[] = {
      {"empty address", "", {}, {}, 0, {"エラー: メールアドレスを入力してください"}, {}, "", false},
      {"no at sign", "someone.example", {}, {}, 0, {"エラー: メールアドレスを入力してください"}, {}, "", false},
      {"mail sent, host registered",
       "a@b.example", {}, {}, CRegAccountDialog::IDOK, {kMailSent},
       {"account", "login", "reg_host"}, "a@b.example", true},
      {"already an account: kept and registered",
       "a@b.example", {{"account", {{"<brimsol code=\"1\" err=\"already\"/>"}}}}, {},
       CRegAccountDialog::IDOK, {"エラー: already"}, {"account"}, "a@b.example", true},
      {"refused: stays open without an account",
       "a@b.example", {{"account", {{"<brimsol code=\"4\" err=\"bad\"/>"}}}}, {}, 0,
       {"エラー: bad"}, {"account"}, "", false},
      {"no service answer: stays open",
       "a@b.example", {{"account", {{"", "drop"}}}}, {}, 0,
       {"エラー: サーバに接続できませんでした"}, {"account"}, "", false},
      {"retried twice, then registered",
       "a@b.example", {{"login", {kLoginFails, kLoginFails, kLoginWorks}}}, {retry, retry},
       CRegAccountDialog::IDOK, {kMailSent, "エラー: later", "エラー: later"},
       {"account", "login", "login", "login", "reg_host"}, "a@b.example", true},
      {"retry cancelled: no account",
       "a@b.example", {{"login", {kLoginFails}}}, {retry, cancel}, CRegAccountDialog::IDCANCEL,
       {kMailSent, "エラー: later", "エラー: later"}, {"account", "login", "login"}, "", false},
  };
  for (const FlowCase& test : cases) {
    SCOPED_TRACE(test.name);
    SBrimsolServerApp& app = NewApp("");
    for (const auto& [command, replies] : test.replies) {
      ASSERT_TRUE(s_service->SetReplies(command, replies));
    }
    m_boxes.answers.push_front(ZPlatform::kAnswerOK);  // the error or mail-sent box
    m_boxes.answers.insert(m_boxes.answers.end(), test.answers.begin(), test.answers.end());
    CRegAccountDialog dialog(app);
    EXPECT_EQ(dialog.Register(SString(test.mail)), test.result);
    EXPECT_EQ(m_boxes.boxes, test.boxes);
    EXPECT_EQ(Commands(), test.commands);
    EXPECT_STREQ(app.m_strUserId.GetMultiByte(), test.userId);
    EXPECT_EQ(app.m_bRegistered, test.registered);
    EXPECT_FALSE(app.m_bNoInquire) << "only キャンセル declines the offer";
  }
}

TEST_F(AccountDialogFlowTest, TheAccountFormCarriesTheMailAndItsMachineHash) {
  SBrimsolServerApp& app = NewApp("");
  CRegAccountDialog dialog(app);
  ASSERT_TRUE(s_service->SetReplies("account", {{"<brimsol code=\"4\" err=\"bad\"/>"}}));
  EXPECT_EQ(dialog.Register(u"a+b@x"), 0);
  const std::vector<std::string> bodies = s_service->Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  NewApp("a+b@x");
  EXPECT_EQ(bodies[0], std::string("cmd=account&uid=a%2Bb%40x&mid=") + m_app->GetMID().GetMultiByte());
}

TEST_F(AccountDialogFlowTest, BoxesHaveTheirButtonsAndIcons) {
  SBrimsolServerApp& app = NewApp("");
  ASSERT_TRUE(s_service->SetReplies("login", {kLoginFails}));
  m_boxes.answers = {ZPlatform::kAnswerOK, ZPlatform::kAnswerCancel};
  CRegAccountDialog dialog(app);
  dialog.Register(u"a@b.example");
  ASSERT_EQ(m_boxes.kinds.size(), 2u);
  EXPECT_EQ(m_boxes.kinds[0], SSystem::MB_KIND_OK | SSystem::MB_ICON_INFORMATION);
  EXPECT_EQ(m_boxes.kinds[1], SSystem::MB_KIND_RETRY_CANCEL | SSystem::MB_ICON_ERROR);
}

TEST_F(AccountDialogFlowTest, CancelDeclinesTheOffer) {
  SBrimsolServerApp& app = NewApp("");
  EXPECT_TRUE(app.ShouldOfferAccount());
  CRegAccountDialog dialog(app);
  dialog.OnCancel();
  EXPECT_TRUE(app.m_bNoInquire);
  EXPECT_FALSE(app.ShouldOfferAccount());
  EXPECT_TRUE(Commands().empty());
}

struct CommandCase {
  const char* name;
  bool remove;  // else delete
  int confirm;  // the answer to the question
  std::vector<std::pair<std::string, std::vector<AccountReply>>> replies;
  std::vector<std::string> boxes;  // after the question
  std::vector<std::string> commands;
  bool accountKept;
};

TEST_F(AccountDialogFlowTest, TrayCommandsAskThenForgetTheAccountAsTheServiceSays) {
  const std::string program = GetBrimsolProgramName().GetMultiByte();
  const int ok = ZPlatform::kAnswerOK;
  const CommandCase cases[] = {
      {"remove host", true, ok, {}, {}, {"login", "del_client"}, false},
      {"remove host, not confirmed", true, ZPlatform::kAnswerCancel, {}, {}, {}, true},
      {"remove host refused: forgotten all the same", true, ok,
       {{"del_client", {{"<brimsol code=\"5\" err=\"unknown host\"/>"}}}},
       {program + ": unknown host"}, {"login", "del_client"}, false},
      {"remove host without an answer: kept", true, ok, {{"login", {{"", "drop"}}}},
       {program + ": サーバに接続できませんでした"}, {"login"}, true},
      {"delete account", false, ok, {},
       {program + ": 登録アドレスにメールが送信されました。\n記載されている URL にアクセスすると"
                  "アカウントが削除されます。"},
       {"del_account"}, false},
      {"delete account, not confirmed", false, ZPlatform::kAnswerCancel, {}, {}, {}, true},
      {"delete account refused: kept", false, ok,
       {{"del_account", {{"<brimsol code=\"2\" err=\"no\"/>"}}}}, {program + ": no"},
       {"del_account"}, true},
  };
  for (const CommandCase& test : cases) {
    SCOPED_TRACE(test.name);
    SBrimsolServerApp& app = NewApp("a@b.example");
    for (const auto& [command, replies] : test.replies) {
      ASSERT_TRUE(s_service->SetReplies(command, replies));
    }
    m_boxes.answers = {test.confirm};
    if (test.remove) {
      RunBrimsolRemoveHostCommand(app);
    } else {
      RunBrimsolDeleteAccountCommand(app);
    }
    ASSERT_GE(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0],
              program + ": " +
                  SString(test.remove ? kBrimsolTextConfirmRemoveHost : kBrimsolTextConfirmDelete)
                      .GetMultiByte());
    EXPECT_EQ(m_boxes.kinds[0], SSystem::MB_KIND_OK_CANCEL | SSystem::MB_ICON_QUESTION);
    EXPECT_EQ(std::vector<std::string>(m_boxes.boxes.begin() + 1, m_boxes.boxes.end()), test.boxes);
    EXPECT_EQ(Commands(), test.commands);
    EXPECT_EQ(app.m_strUserId.IsEmpty(), !test.accountKept);
    EXPECT_EQ(app.m_bRegistered, test.accountKept);
  }
  // Without an account neither command asks or sends anything.
  SBrimsolServerApp& app = NewApp("");
  RunBrimsolRemoveHostCommand(app);
  RunBrimsolDeleteAccountCommand(app);
  EXPECT_TRUE(m_boxes.boxes.empty());
  EXPECT_TRUE(Commands().empty());
}

// The dialog on the test desktop.

class AccountDialogWindowTest : public AccountDialogFlowTest {
 protected:
  static void SetUpTestSuite() {
    AccountServiceTest::SetUpTestSuite();
    s_bDisplay = std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    if (!s_bDisplay) {
      GTEST_SKIP() << "needs a display (scripts/desktop-session.sh)";
    }
    AccountDialogFlowTest::SetUp();
  }
  void TearDown() override {
    if (s_bDisplay) {
      // The destroyed dialogs leave the display now, not when the process
      // ends: other tests look for windows by their title.
      while (gtk_events_pending()) {
        gtk_main_iteration();
      }
      gdk_display_sync(gdk_display_get_default());
      AccountDialogFlowTest::TearDown();
    }
  }

  static inline bool s_bDisplay = false;
};

TEST_F(AccountDialogWindowTest, OKTakesTheEditsTextAndItsBoxesOwnTheDialog) {
  SBrimsolServerApp& app = NewApp("");
  CRegAccountDialog dialog(app);
  dialog.Create();
  EXPECT_EQ(dialog.GetControlText(CRegAccountDialog::IDC_MAIL), "");
  dialog.SetControlText(CRegAccountDialog::IDC_MAIL, "no-address");
  EXPECT_EQ(dialog.OnOK(), 0);
  ASSERT_EQ(m_boxes.boxes.size(), 1u);
  dialog.SetControlText(CRegAccountDialog::IDC_MAIL, "a@b.example");
  EXPECT_EQ(dialog.OnOK(), CRegAccountDialog::IDOK);
  EXPECT_STREQ(app.m_strUserId.GetMultiByte(), "a@b.example");
  EXPECT_TRUE(app.m_bRegistered);
}

// The shown dialog, drawn, saved as artifacts/account_dialog.png in the
// build folder (the one above the program's own, whatever the working folder)
// for a person to look at.
TEST_F(AccountDialogWindowTest, ScreenshotOfTheShownDialog) {
  SBrimsolServerApp& app = NewApp("");
  CRegAccountDialog dialog(app);
  dialog.Create();
  dialog.SetControlText(CRegAccountDialog::IDC_MAIL, "someone@example.com");
  GtkWidget* window = static_cast<GtkWidget*>(dialog.GetWindow());
  gtk_widget_show_all(window);
  bool drawn = false;
  g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                           *static_cast<bool*>(flag) = true;
                           return FALSE;
                         }),
                         &drawn);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    while (gtk_events_pending()) {
      gtk_main_iteration();
    }
    return drawn && gtk_widget_get_mapped(window);
  }));
  GdkWindow* surface = gtk_widget_get_window(window);
  const int width = gdk_window_get_width(surface);
  const int height = gdk_window_get_height(surface);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(surface, 0, 0, width, height);
  ASSERT_NE(shot, nullptr);
  const std::filesystem::path folder =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "artifacts";
  std::filesystem::create_directories(folder);
  const std::string picture = (folder / "account_dialog.png").string();
  EXPECT_TRUE(gdk_pixbuf_save(shot, picture.c_str(), "png", nullptr, nullptr));
  // Text and controls: far more than one colour.
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      differing += pixel[0] != pixels[0] || pixel[1] != pixels[1] || pixel[2] != pixels[2];
    }
  }
  EXPECT_GT(differing, width * height / 50);
  g_object_unref(shot);
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
