// The class "Dialog": element records, the script's handlers, the dialog
// driven as a user drives it (through the dialog stand-in's script) with
// the headless back end and, as OwnDesktop tests, with GTK on the test
// desktop; the message box and the choosers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_dialog_window.h"
#include "common/palimor/classes/pl_window_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"
#include "pl_script_support.h"
#include "support/headless_dialogs.h"

// GTK keeps its font, theme and type caches until the process ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libgio-2.0.so\n"
         "leak:libdbus-1.so\nleak:libcairo.so\nleak:libXext.so\n";
}

namespace DialogClassTest {

using ZPlatform::DialogHandle;

// Records the message boxes asked for, answering each with answer.
class RecordingBoxes : public ZPlatform::UserInterfaceSink {
 public:
  int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
    texts.push_back(std::string(caption != nullptr ? caption : "") + "|" + (text != nullptr ? text : ""));
    kinds.push_back(kind);
    owners.push_back(owner);
    return answer;
  }
  int answer = ZPlatform::kAnswerOK;
  std::vector<std::string> texts;
  std::vector<int> kinds;
  std::vector<void*> owners;
};

// A script class of dialogs whose handlers log what they see; keepOpen
// decides what onItemCallback and onCancel answer.
constexpr const char* kLoggingDialog =
    "var log = ''; var keepOpen = false;"
    "class Logged extends Dialog {"
    "  function onInitDialog() { log = log + 'init;'; }"
    "  function onCancel() { log = log + 'cancel;'; return keepOpen; }"
    "  function onItemCallback(item, code) {"
    "    log = log + item.strID + ':' + code + ':' + item.type + ':' + item.nValue + ';';"
    "    return keepOpen;"
    "  }"
    "}"
    "var d = new Logged();"
    "d.setCustomItems((Dialog.ElementInfo[]) ["
    "  new Dialog.ElementInfo('label', Dialog.itemText, 0, 0, 0, 'Amount'),"
    "  new Dialog.ElementInfo('amount', Dialog.itemEdit, Dialog.flagEndOfLine, Dialog.editboxStyleNumber, 0, '7'),"
    "  new Dialog.ElementInfo('loud', Dialog.itemCheck, Dialog.flagEndOfLine, 0, 0, 'Loud', 1),"
    "  new Dialog.ElementInfo('ok', Dialog.itemButton, Dialog.flagPositiveButton, 0, 0, 'OK'),"
    "  new Dialog.ElementInfo('cancel', Dialog.itemButton, Dialog.flagNegativeButton | Dialog.flagEndOfLine,"
    "                         0, 0, 'Cancel')]);"
    "d.setCaption('Script dialog');";

class PLDialogClassTest : public PalimorTest::ScriptTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    m_backend = std::make_unique<ZorvikTest::HeadlessDialogs>(!GetParam());
    if (GetParam()) {
      ASSERT_EQ(ZPlatform::StartUserInterface(), ZPlatform::kInterfaceGtk);
    }
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x2 | 0x4));
    context = new Palimor::PLContext(machine);
    Run("");
  }
  // Runs more of the script on the same machine.
  std::string More(const std::string& source) { return Run(source, false); }
  void TearDown() override {
    if (machine != nullptr) {
      ScriptTest::TearDown();
    }
    m_backend.reset();
  }

  // The dialog window of the script variable name.
  Palimor::PLDialogWindow* WindowOf(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(context, name);
    auto* window = vkl_cast<Palimor::PLDialogWindow>(Palimor::GetNativeEngineObject(value));
    context->ReleaseObject(value);
    return window;
  }
  // The control of the item of that name in window's dialog.
  static int ControlOf(Palimor::PLDialogWindow* window, const char16_t* item) {
    SSystem::SCustomDialog::Item* found = window->GetDialog().FindItem(item);
    return found != nullptr ? found->idControl : -1;
  }
  // While the dialog of d is shown, act(handle, window) plays the user.
  void WhenShown(const std::function<void(DialogHandle, Palimor::PLDialogWindow*)>& act) {
    Palimor::PLDialogWindow* window = WindowOf(u"d");
    ASSERT_NE(window, nullptr);
    m_backend->user.onShown = [act, window](int, DialogHandle dialog) {
      act(dialog, window);
      return true;
    };
  }

  std::unique_ptr<ZorvikTest::HeadlessDialogs> m_backend;
};

TEST_P(PLDialogClassTest, ButtonsEndByTheirKindUnlessTheHandlerKeepsTheDialog) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  // The handler declines: the positive button ends with 0.
  WhenShown([](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
  });
  EXPECT_EQ(More("result = d.doModal();"), "0");
  EXPECT_EQ(More("result = log;"), "init;ok:1:3:0;");
  // The handler keeps it open: the clicks and the close box leave it
  // running until the script ends it from the last click.
  More("log = ''; keepOpen = true;");
  WhenShown([](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"cancel"));
    ZPlatform::CloseDialogWindow(dialog);
    window->GetDialog().EndModal(5);
  });
  EXPECT_EQ(More("result = d.doModal();"), "5");
  EXPECT_EQ(More("result = log;"), "init;ok:1:3:0;cancel:1:3:0;cancel;");
  // Declining again: the negative button ends with 1, the close box with 1.
  More("log = ''; keepOpen = false;");
  WhenShown([](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"cancel"));
  });
  EXPECT_EQ(More("result = d.doModal();"), "1");
  WhenShown([](DialogHandle dialog, Palimor::PLDialogWindow*) { ZPlatform::CloseDialogWindow(dialog); });
  EXPECT_EQ(More("result = d.doModal();"), "1");
  EXPECT_EQ(More("result = log;"), "init;cancel:1:3:0;init;cancel;");
}

TEST_P(PLDialogClassTest, InputsAreReadBackAndChangesReachTheHandler) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  WhenShown([](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    ZPlatform::TypeDialogControlText(dialog, ControlOf(window, u"amount"), "42");
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"loud"));
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
  });
  EXPECT_EQ(More("result = d.doModal();"), "0");
  EXPECT_EQ(More("result = log;"), "init;amount:2:2:0;loud:2:4:0;ok:1:3:0;");
  EXPECT_EQ(More("result = d.getInputIntegerAs('amount') + ',' + d.getInputStringAs('amount') + ',' +"
                "  d.getInputIntegerAs('loud') + ',' + d.getInputIntegerAs('none') + ',[' +"
                "  d.getInputStringAs('none') + ']';"),
            "42,42,0,0,[]");
  // Set before the next run, the values show in the controls.
  More("d.setItemIntegerAs('amount', 1234); d.setItemIntegerAs('loud', 1); d.setItemStringAs('label', 'Sum');"
      "d.setItemStringAs('none', 'x');");
  std::string seen;
  WhenShown([&seen](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    std::string text;
    int value = -1;
    ZPlatform::GetControlText(dialog, ControlOf(window, u"amount"), text);
    ZPlatform::GetControlValue(dialog, ControlOf(window, u"loud"), value);
    seen = text + "," + std::to_string(value);
    ZPlatform::GetControlText(dialog, ControlOf(window, u"label"), text);
    seen += "," + text;
    window->GetDialog().EndModal(0);
  });
  EXPECT_EQ(More("result = d.doModal();"), "0");
  EXPECT_EQ(seen, "1234,1,Sum");
}

TEST_P(PLDialogClassTest, EnablingActsOnTheRunningDialogOnly) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  // Before the run it has no lasting effect; in onInitDialog it disables
  // the button, which then takes no click.
  More("d.enableItemAs('ok', false);"
      "class Disabling extends Logged { function onInitDialog() { this.enableItemAs('ok', false); } }"
      "var e = new Disabling(); e.setCustomItems((Dialog.ElementInfo[]) [new Dialog.ElementInfo('ok', Dialog.itemButton,"
      "  Dialog.flagPositiveButton, 0, 0, 'OK')]);");
  std::vector<bool> enabled;
  WhenShown([&enabled](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    enabled.push_back(ZPlatform::IsDialogControlEnabled(dialog, ControlOf(window, u"ok")));
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
  });
  EXPECT_EQ(More("result = d.doModal();"), "0");
  Palimor::PLDialogWindow* other = WindowOf(u"e");
  m_backend->user.onShown = [&enabled, other](int, DialogHandle dialog) {
    enabled.push_back(ZPlatform::IsDialogControlEnabled(dialog, ControlOf(other, u"ok")));
    ZPlatform::ClickDialogControl(dialog, ControlOf(other, u"ok"));
    ZPlatform::CloseDialogWindow(dialog);
    return true;
  };
  EXPECT_EQ(More("result = e.doModal();"), "1");
  EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
  EXPECT_EQ(More("result = log;"), "init;ok:1:3:0;cancel;");
}

TEST_P(PLDialogClassTest, HandlerExceptionsStayInTheDialog) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  More("class Failing extends Logged {"
      "  function onItemCallback(item, code) { log = log + 'item;'; throw new Exception('handler broke'); }"
      "  function onInitDialog() { log = log + 'init;'; null.missing(); }"
      "}"
      "var f = new Failing(); f.setCustomItems((Dialog.ElementInfo[]) [new Dialog.ElementInfo('ok', Dialog.itemButton,"
      "  Dialog.flagPositiveButton, 0, 0, 'OK')]);");
  Palimor::PLDialogWindow* window = WindowOf(u"f");
  m_backend->user.onShown = [window](int, DialogHandle dialog) {
    // The first click's exception leaves the dialog running: the handler
    // raised, so the button ends it by its kind.
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
    return true;
  };
  EXPECT_EQ(More("result = f.doModal();"), "0");
  EXPECT_EQ(More("result = log;"), "init;item;");
  EXPECT_FALSE(context->HasException());
}

// A handler that replaces the items or the caption of its running dialog:
// the items stay (the click still ends the dialog by the button's kind),
// the caption takes effect.
TEST_P(PLDialogClassTest, RunningDialogKeepsItsItemsAgainstTheHandler) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  More("class Replacing extends Logged {"
      "  function onItemCallback(item, code) {"
      "    this.setCaption('Renamed');"
      "    try { this.setCustomItems((Dialog.ElementInfo[]) []); } catch (e) { log = log + 'refused;'; }"
      "    return false;"
      "  }"
      "}"
      "var r = new Replacing(); r.setCustomItems((Dialog.ElementInfo[]) [new Dialog.ElementInfo('ok', Dialog.itemButton,"
      "  Dialog.flagPositiveButton, 0, 0, 'OK')]);");
  Palimor::PLDialogWindow* window = WindowOf(u"r");
  m_backend->user.onShown = [window](int, DialogHandle dialog) {
    ZPlatform::ClickDialogControl(dialog, ControlOf(window, u"ok"));
    return true;
  };
  EXPECT_EQ(More("result = r.doModal();"), "0");
  EXPECT_EQ(More("result = log;"), "init;refused;");
  EXPECT_EQ(window->GetDialog().m_strCaption, u"Renamed");
  // Once the dialog has ended, the items can be replaced again.
  EXPECT_EQ(More("r.setCustomItems((Dialog.ElementInfo[]) []); result = r.getInputIntegerAs('ok');"), "0");
}

// The script object lets go of its window while the dialog runs (as a
// machine's shut-down does): the dialog ends, no handler runs after, and the
// window goes once doModal is done with it.
TEST_P(PLDialogClassTest, ScriptObjectLettingGoOfItsWindowEndsTheRunningDialog) {
  ASSERT_EQ(More(kLoggingDialog), "null");
  Palimor::PLObject* value = machine->GetMember(context, u"d");
  auto* native = vkl_cast<Palimor::PLNativeObject>(value->Dereference());
  ASSERT_NE(native, nullptr);
  WhenShown([native](DialogHandle dialog, Palimor::PLDialogWindow* window) {
    const int ok = ControlOf(window, u"ok");
    native->ReleaseNativeObject();
    ZPlatform::ClickDialogControl(dialog, ok);
  });
  EXPECT_EQ(More("result = d.doModal();"), "1");
  EXPECT_EQ(More("result = log;"), "init;");
  EXPECT_EQ(Palimor::GetNativeEngineObject(value), nullptr);
  EXPECT_EQ(More("d.setCaption('gone');"), "!this が Dialog ではありません");
  EXPECT_EQ(More("result = d.getInputIntegerAs('ok');"), "!this が Dialog ではありません");
  context->ReleaseObject(value);
}

TEST_P(PLDialogClassTest, DialogsAreWindowsThatOwnTheBoxesShownOverThem) {
  RecordingBoxes boxes;
  ZPlatform::UserInterfaceSink* previous = ZPlatform::SetUserInterfaceSink(&boxes);
  ASSERT_EQ(More(kLoggingDialog), "null");
  More("class Asking extends Logged {"
      "  function onInitDialog() {"
      "    log = log + Dialog.messageBox('Sure?', 'Question', Dialog.msgboxStyleYesNo, this) + ';';"
      "    log = log + Dialog.messageBox('Odd style', null, 9) + ';';"
      "    log = log + (this.getRenderDevice() != null) + ';';"
      "  }"
      "}"
      "var h = new Asking();");
  Palimor::PLDialogWindow* window = WindowOf(u"h");
  void* owner = nullptr;
  m_backend->user.onShown = [&owner](int, DialogHandle dialog) {
    owner = ZPlatform::GetDialogOwnerHandle(dialog);
    ZPlatform::CloseDialogWindow(dialog);
    return true;
  };
  boxes.answer = ZPlatform::kAnswerYes;
  EXPECT_EQ(More("result = h.doModal();"), "1");
  EXPECT_EQ(More("result = log;"), "2;2;true;cancel;");
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Question|Sure?", "|Odd style"}));
  // Style 9 asks for a box with OK alone.
  ASSERT_EQ(boxes.kinds.size(), 2u);
  EXPECT_EQ(boxes.kinds[0] & ZPlatform::kBoxButtonsMask, ZPlatform::kBoxYesNo);
  EXPECT_EQ(boxes.kinds[1] & ZPlatform::kBoxButtonsMask, ZPlatform::kBoxOK);
  // The running dialog owns the box (a headless dialog has no window).
  ASSERT_EQ(boxes.owners.size(), 2u);
  EXPECT_EQ(boxes.owners[0], owner);
  EXPECT_EQ(GetParam(), owner != nullptr);
  Palimor::PLObject* value = machine->GetMember(context, u"h");
  EXPECT_EQ(Palimor::PLWindowClass::LookUpWindow(value), window);
  context->ReleaseObject(value);
  EXPECT_EQ(window->GetWindowHandle(), nullptr);  // not running
  ZPlatform::SetUserInterfaceSink(previous);
}

INSTANTIATE_TEST_SUITE_P(Headless, PLDialogClassTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(OwnDesktop, PLDialogClassTest, ::testing::Values(true));

// What needs no dialog shown: the records, the defaults and the checks.
class PLDialogRecordsTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    m_dialogs = std::make_unique<ZorvikTest::HeadlessDialogs>();
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x2 | 0x4));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    m_dialogs.reset();
  }
  std::unique_ptr<ZorvikTest::HeadlessDialogs> m_dialogs;
};

TEST_F(PLDialogRecordsTest, ElementInfoRecordsAndConstants) {
  const Row rows[] = {
      {"var e = new Dialog.ElementInfo(); result = '[' + e.strID + ']' + e.type + e.nFlags + e.optFlags +"
       "  e.nMinWidth + '[' + e.strText + ']' + e.nValue + e.minRange + e.maxRange;",
       "[]0000[]000"},
      {"var e = new Dialog.ElementInfo('v', Dialog.itemScroll, Dialog.flagMinWidth, 0, 80, 'Volume', 40, -5, 90);"
       "result = e.strID + ',' + e.type + ',' + e.nFlags + ',' + e.nMinWidth + ',' + e.strText + ',' + e.nValue + ','"
       "  + e.minRange + ',' + e.maxRange;",
       "v,8,1024,80,Volume,40,-5,90"},
      {"var e = new Dialog.ElementInfo('id', Dialog.itemEdit); result = (e.strText == null) + ',' + e.nValue;",
       "true,0"},
      {"result = Dialog.msgboxResultUser + ',' + Dialog.flagNeutralButton + ',' + Dialog.flagArrangeCol4 + ','"
       "  + Dialog.itemDropDownList + ',' + Dialog.editboxStylePassword + ',' + Dialog.msgboxStyleAbortRetryIgnore;",
       "7,768,32768,9,4,5"},
      {"var d = new Dialog(); result = d.onCancel() + ','"
       "  + d.onItemCallback(new Dialog.ElementInfo(), 1) + ',' + d.setCaption(null);",
       "false,false,true"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLDialogRecordsTest, HeadlessDialogWithoutItemsEndsWithOneAfterInit) {
  // "Dialog" derives from "Window", so a Dialog goes where a Window is asked for.
  EXPECT_EQ(machine->FindClass(u"Dialog")->GetBaseClass(), machine->FindClass(u"Window"));
  EXPECT_EQ(Run("var inits = 0; class Counted extends Dialog { function onInitDialog() { inits = inits + 1; } }"
                "var d = new Counted(); result = d.doModal() + ',' + d.doModal(0, null) + ',' + inits;"),
            "1,1,2");
}

TEST_F(PLDialogRecordsTest, ThisChecksAndCappedElementLists) {
  const Row rows[] = {
      {"var d = new Dialog(); var items = []; var i = 0;"
       "while (i < 1025) { items.push(new Dialog.ElementInfo('b', Dialog.itemButton)); i = i + 1; }"
       "d.setCustomItems((Dialog.ElementInfo[]) items);",
       "!Dialog.setCustomItems 関数の引数が不正です"},
      {"var d = new Dialog(); var text = 'x'; var i = 0; while (i < 17) { text = text + text; i = i + 1; }"
       "d.setCustomItems((Dialog.ElementInfo[]) [new Dialog.ElementInfo('t', Dialog.itemText, 0, 0, 0, text)]);",
       "!Dialog.setCustomItems 関数の引数が不正です"},
      // Elements that are no records give empty items; what is set stays.
      {"var d = new Dialog(); d.setCustomItems((Dialog.ElementInfo[]) [null, new Dialog.ElementInfo('n', Dialog.itemEdit, 0, 0, 0, '5')]);"
       "result = d.getInputIntegerAs('n');",
       "5"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLDialogRecordsTest, ChoosersPassTheirFiltersAndWriteThePathIntoTheString) {
  std::string filter;
  std::string title;
  bool choose = false;
  m_dialogs->user.onBrowse = [&](const ZPlatform::BrowseSpec& spec, std::string& path) {
    filter.assign(spec.filter != nullptr ? spec.filter : "", spec.filter != nullptr ? spec.filterLength : 0);
    title = spec.title != nullptr ? spec.title : "";
    path = spec.kind == ZPlatform::kBrowseFolder ? "/tmp/chosen" : "/tmp/chosen/file.png";
    return choose;
  };
  Run("var path; var code; var many = []; var i = 0; while (i < 257) { many.push('x'); i = i + 1; }");
  const char* open =
      "path = 'old'; code = Dialog.browseOpenFile(path, 'Pick', '/tmp', ['Images', 'png;bmp', 'Text', 'txt']);"
      "result = code + ',[' + path + ']';";
  EXPECT_EQ(Run(open, false), "1,[]");
  static constexpr char kFilter[] = "Images\0*.png;*.bmp\0Text\0*.txt\0";  // and the final zero
  EXPECT_EQ(filter, std::string(kFilter, sizeof kFilter));
  EXPECT_EQ(title, "Pick");
  choose = true;
  EXPECT_EQ(Run(open, false), "0,[/tmp/chosen/file.png]");
  EXPECT_EQ(Run("path = ''; result = Dialog.browseSaveFile(path) + ',' + path;", false), "0,/tmp/chosen/file.png");
  EXPECT_EQ(Run("path = ''; result = Dialog.browseDirectory(path, 'Folder') + ',' + path;", false), "0,/tmp/chosen");
  EXPECT_EQ(title, "Folder");
  // A const String is left as it is.
  EXPECT_EQ(Run("const var kept = 'keep'; result = Dialog.browseSaveFile(kept) + ',' + kept;", false), "0,keep");
  // A list of filters past the cap is refused before anything is shown.
  title.clear();
  EXPECT_EQ(Run("Dialog.browseOpenFile('', null, null, (String[]) many);", false), "!Dialog.browseOpenFile 関数の引数が不正です");
  EXPECT_EQ(title, "");
}

TEST_F(PLDialogRecordsTest, HeadlessMessageBoxTakesTheDecliningAnswer) {
  EXPECT_EQ(Run("result = Dialog.messageBox('Hello') + ',' + Dialog.messageBox('Sure?', 'Q', Dialog.msgboxStyleYesNo)"
                "  + ',' + Dialog.messageBox('Odd', 'Q', 9);"),
            "0,3,0");
}

}  // namespace DialogClassTest
