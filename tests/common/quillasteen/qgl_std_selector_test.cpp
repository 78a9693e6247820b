// The standard selector over skin templates the test writes into a folder:
// items started one interval apart and busy until the last move ends, where
// the items come to rest, the first pressed item kept, Close disabling the
// buttons before the items move, and selectors without a factory, template
// or parent. The stopwatch runs on the test's clock; the items' moves on the
// parent's frame updates, made for the same milliseconds.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_std_message_processor.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "qgl_std_message_test_support.h"
#include "support/temp_directory.h"

namespace QuillasteenTest {

using StdSelector = QuillasteenGL::QGLStdMessageProcessor::StdSelector;
using StdSelectorConfig = QuillasteenGL::QGLStdMessageProcessor::StdSelectorConfig;
using ZorvikGL::ZGLSprite;

// Adds to the shared fixture a skin with two templates, a parent sprite and a selector the test
// owns. The template item is the plain one; read has its own place at 5, 7 and an extra text named
// seen, by which a test can tell it.
class StdSelectorTest : public StdMessageFixture {
 protected:
  void SetUp() override {
    StdMessageFixture::SetUp();
    std::ofstream(folder / "system.inf")
        << "<skin><declare_style><style id=\"pick\"><arrange type=\"check\"/></style></declare_style>"
           "<page id=\"item\" buffered=\"false\">"
           "<static_text id=\"text\" width=\"120\" height=\"20\" text=\"-\"/>"
           "<button id=\"button\" style=\"pick\" x=\"130\" width=\"24\" height=\"12\"/></page>"
           "<page id=\"read\" buffered=\"false\" x=\"5\" y=\"7\">"
           "<static_text id=\"text\" width=\"120\" height=\"20\" text=\"-\"/>"
           "<static_text id=\"seen\" x=\"0\" y=\"20\" width=\"40\" height=\"20\" text=\"read\"/>"
           "<button id=\"button\" style=\"pick\" x=\"130\" width=\"24\" height=\"12\"/></page>"
           "</skin>";
    ASSERT_EQ(0, skin.ReadSkinFile(ZorvikTest::Utf16(folder.Path()).GetString(), true));
    host = std::make_unique<ZGLSprite>();
    StdSelectorConfig& c = processor->GetSelectorConfig();
    c.SetFactory(&skin);
    c.parent = host.get();
    c.itemPriority = 900;
    c.itemTemplate = u"item";
    c.historyTemplate = u"read";
    c.textId = u"text";
    c.buttonId = u"button";
  }
  void TearDown() override {
    // The selector goes first, then the parent its items hang on, and last the processor, whose
    // configuration points to that parent.
    selector.reset();
    host.reset();
    StdMessageFixture::TearDown();
  }
  // A selector of the processor's configuration with three items, values
  // 10, 11 and 12.
  StdSelector* Make(int count = 3) {
    selector.reset(processor->CreateSelector());
    selector->Begin();
    for (int i = 0; i < count; ++i) {
      SSystem::SString label = ZorvikTest::Utf16("choice " + std::to_string(i));
      selector->AddItem(label.GetString(), 10 + i, false, nullptr);
    }
    return selector.get();
  }
  // ms pass for the stopwatch and the items' moves, then the selector's turn.
  void Tick(int ms) {
    // The moves run before Update, so an item that Update starts in this tick has had no time yet,
    // and its move begins with the next tick.
    clock.Advance(ms);
    host->FrameUpdate(static_cast<uint32_t>(ms));
    selector->Update();
  }
  static void Click(ZGLSprite* item) {
    ZGLSprite* button = item->FindChildByPath(u"button");
    ASSERT_NE(nullptr, button);
    // The point 2, 2 lies within the 24 x 12 button. Press and release make one click, which turns
    // the check style button over, so a second click lets it up again.
    button->OnLButtonDown(2.0, 2.0, 0, 0);
    button->OnLButtonUp(2.0, 2.0, 0, 0);
  }
  bool Attached(unsigned index) const { return selector->GetItem(index)->GetParent() == host.get(); }

  ZorvikTest::TempDirectory folder;
  ZorvikGL::ZGLSkinManager skin;
  std::unique_ptr<ZGLSprite> host;
  std::unique_ptr<StdSelector> selector;
};

TEST_F(StdSelectorTest, TheThirdItemStartsTwoIntervalsInAndKeepsTheSelectorBusyForItsMove) {
  Make();
  ASSERT_EQ(3u, selector->GetItemCount());
  EXPECT_EQ("choice 1", ZorvikTest::Utf8(selector->GetItem(1)->GetSpriteText(u"text")));
  // Items start 100 ms apart, at 0, 100 and 200, and each moves for 300. The third is therefore
  // absent at 199, starts at 200 and comes to rest at 500.
  selector->Open();
  EXPECT_EQ(StdSelector::stateOpening, selector->GetState());
  EXPECT_TRUE(Attached(0));
  EXPECT_FALSE(Attached(1));
  Tick(100);
  EXPECT_TRUE(Attached(1));
  Tick(99);
  EXPECT_FALSE(Attached(2));
  EXPECT_TRUE(selector->IsBusy());
  Tick(1);
  ASSERT_TRUE(Attached(2));
  // stateOpen means that the last item has started, not that it has arrived. IsBusy covers its
  // move as well and holds until 500.
  EXPECT_EQ(StdSelector::stateOpen, selector->GetState());
  ZGLSprite* third = selector->GetItem(2);
  EXPECT_EQ(256, third->GetParameter().nTransparency);
  EXPECT_EQ(900, third->GetPriority());
  EXPECT_TRUE(third->IsVisible());
  EXPECT_TRUE(selector->IsBusy());
  Tick(150);
  EXPECT_NEAR(128, third->GetParameter().nTransparency, 2);
  Tick(149);
  EXPECT_TRUE(selector->IsBusy());
  Tick(1);
  EXPECT_FALSE(selector->IsBusy());
  EXPECT_EQ(0, third->GetParameter().nTransparency);
}

TEST_F(StdSelectorTest, ItemsComeToRestAtTheirPlaces) {
  struct Case {
    const char* name;
    int32_t baseX, baseY, xPerItem, yPerItem, xPerIndex, yPerIndex, openX, openY;
    bool history;
    unsigned index;
    double startX, startY, endX, endY;
  } cases[] = {
      {"y per index", 100, 200, 0, 0, 0, 40, 0, 0, false, 2, 100, 280, 100, 280},
      {"per item counts every item", 100, 200, 10, -5, 0, 40, 0, 0, false, 1, 130, 225, 130, 225},
      {"the template's own place is added", 100, 200, 0, 0, 3, 0, 0, 0, true, 2, 111, 207, 111, 207},
      {"the opening offset is where the move starts", 100, 200, 0, 0, 0, 40, 50, -20, false, 2, 150, 260, 100, 280},
  };
  // An item rests at the base, plus per item times the count, plus per index times its index, plus
  // the template's own place. In the second row index 1 of 3 items gives x 100 + 10 * 3 = 130 and
  // y 200 - 5 * 3 + 40 = 225. In the third the template adds 5, so x is 100 + 3 * 2 + 5 = 111.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdSelectorConfig& config = processor->GetSelectorConfig();
    config.baseX = c.baseX;
    config.baseY = c.baseY;
    config.xPerItem = c.xPerItem;
    config.yPerItem = c.yPerItem;
    config.xPerIndex = c.xPerIndex;
    config.yPerIndex = c.yPerIndex;
    config.openX = c.openX;
    config.openY = c.openY;
    selector.reset(processor->CreateSelector());
    selector->Begin();
    for (int i = 0; i < 3; ++i) {
      selector->AddItem(u"x", i, c.history, nullptr);
    }
    selector->Open();
    // One tick starts the second and third item together, still at their starting places. The
    // first started in Open and has already moved for 200 ms, so the cases use only index 1 and 2.
    Tick(200);
    const ZGLSprite::Parameter& p = selector->GetItem(c.index)->GetParameter();
    EXPECT_EQ(c.startX, p.vDst.x);
    EXPECT_EQ(c.startY, p.vDst.y);
    // The opening offset is used up by the end of moveTime: in the last row 150, 260 becomes 100,
    // 280. p is a reference and shows the new place.
    Tick(config.moveTime);
    EXPECT_EQ(c.endX, p.vDst.x);
    EXPECT_EQ(c.endY, p.vDst.y);
    EXPECT_EQ(c.history, selector->GetItem(c.index)->FindChildByPath(u"seen") != nullptr);
  }
}

TEST_F(StdSelectorTest, TheFirstPressedItemStaysTheSelection) {
  Make();
  selector->Open();
  Tick(500);
  int32_t value = -7;
  // Without a choice the result is false and value keeps what it held.
  EXPECT_FALSE(selector->GetSelected(value));
  EXPECT_EQ(-7, value);
  Click(selector->GetItem(1));
  ASSERT_TRUE(selector->GetSelected(value));
  EXPECT_EQ(11, value);
  Click(selector->GetItem(2));
  Click(selector->GetItem(1));
  ASSERT_TRUE(selector->GetSelected(value));
  EXPECT_EQ(11, value);
  // A new list forgets the choice; opening again forgets it too.
  selector->Open();
  // The buttons keep their state when the choice is forgotten. Item 1 was clicked twice and is up
  // again, item 2 once and is still down, so 12 is found without a new click.
  EXPECT_TRUE(selector->GetSelected(value));
  EXPECT_EQ(12, value);
  selector->Begin();
  EXPECT_FALSE(selector->GetSelected(value));
  EXPECT_EQ(0u, selector->GetItemCount());
}

TEST_F(StdSelectorTest, CloseDisablesEveryButtonBeforeTheItemsMove) {
  Make();
  selector->Open();
  // Two ticks are needed: the first starts the second and third item, the next gives their moves
  // the full 300 ms. A single Tick(500) would leave both just started and the selector busy.
  Tick(200);
  Tick(300);
  ASSERT_FALSE(selector->IsBusy());
  selector->Close();
  EXPECT_EQ(StdSelector::stateClosing, selector->GetState());
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_FALSE(selector->GetItem(i)->IsSpriteEnabled(u"button")) << i;
  }
  // Only the first item has started its closing move; the others' buttons
  // already refuse the reader.
  EXPECT_TRUE(selector->GetItem(0)->IsAction());
  EXPECT_FALSE(selector->GetItem(2)->IsAction());
  Click(selector->GetItem(2));
  int32_t value = 0;
  EXPECT_FALSE(selector->GetSelected(value));
  EXPECT_TRUE(selector->IsBusy());
  Tick(200);
  // Every item started and was taken off the parent at once: idle, and the
  // moves of the detached items no longer count.
  EXPECT_EQ(StdSelector::stateIdle, selector->GetState());
  EXPECT_EQ(0u, host->GetChildCount());
  EXPECT_TRUE(selector->GetItem(2)->IsAction());
  EXPECT_FALSE(selector->IsBusy());
}

TEST_F(StdSelectorTest, WithoutFactoryTemplateOrParentNothingShowsAndNothingIsChosen) {
  struct Case {
    const char* name;
    bool factory;
    const char16_t* itemTemplate;
    bool parent;
    unsigned items;
  } cases[] = {
      {"no factory", false, u"item", true, 0},
      {"unknown template", true, u"nothing", true, 0},
      {"no parent", true, u"item", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdSelectorConfig& config = processor->GetSelectorConfig();
    config.SetFactory(c.factory ? &skin : nullptr);
    config.parent = c.parent ? host.get() : nullptr;
    config.itemTemplate = c.itemTemplate;
    Make();
    // Without a factory or a known template AddItem makes nothing, so the count stays 0. Without a
    // parent the three items exist but are attached nowhere, so they never show and no move keeps
    // the selector busy.
    EXPECT_EQ(c.items, selector->GetItemCount());
    // Opening and closing still take their intervals.
    selector->Open();
    Tick(200);
    EXPECT_EQ(StdSelector::stateOpen, selector->GetState());
    EXPECT_EQ(0u, host->GetChildCount());
    EXPECT_FALSE(selector->IsBusy());
    int32_t value = 0;
    EXPECT_FALSE(selector->GetSelected(value));
    selector->Close();
    for (unsigned i = 0; i < selector->GetItemCount(); ++i) {
      EXPECT_FALSE(selector->GetItem(i)->IsSpriteEnabled(u"button")) << "even without a parent";
    }
    Tick(200);
    EXPECT_EQ(StdSelector::stateIdle, selector->GetState());
  }
}

TEST_F(StdSelectorTest, AParentDeletedWhileOpenIsPassedOver) {
  Make();
  selector->Open();
  Tick(100);
  host->FrameUpdate(0);
  host.reset();
  // Tick would call the deleted parent, so the clock and the selector are moved by hand.
  clock.Advance(100);
  selector->Update();
  EXPECT_EQ(StdSelector::stateOpen, selector->GetState());
  // The third item came due after the parent was gone. It counts as started, so the list is open,
  // but it hangs on nothing and its move is not waited for.
  EXPECT_EQ(nullptr, selector->GetItem(2)->GetParent());
  EXPECT_FALSE(selector->IsBusy());
  selector->Close();
  clock.Advance(200);
  selector->Update();
  EXPECT_EQ(StdSelector::stateIdle, selector->GetState());
  host = std::make_unique<ZGLSprite>();
}

// The host's click that ends a line.
class StdClick : public QuillasteenGL::QGLStdMessageProcessor::ClickSource {
 public:
  bool IsClicked() override { return clicked; }
  // Lowers the flag, so one click ends one line and does not carry over to whatever asks next.
  void Reset(int) override { clicked = false; }
  bool clicked = false;
};

// A scenario's line and choice shown through the standard window and
// selector by the message commands, the line ended by the host's click.
TEST_F(StdSelectorTest, AScenarioShowsItsLineAndTakesTheReadersChoice) {
  auto source = std::make_unique<StdClick>();
  StdClick* click = source.get();
  processor->SetClickSource(0, std::move(source));
  kernel->InitializeProcessors();
  // CreateMember hands back a reference, which is released at once. chosen begins at -5, so a
  // choice that was not stored would show at the end.
  kernel->GetContext()->ReleaseObject(
      machine->CreateMember(kernel->GetContext(), u"chosen", kernel->GetContext()->NewNumber(-5)));
  // The item north jumps to its label, while stay has no jump and would run on to trace stayed.
  // The traces thus tell which way the script went.
  manager.files["scene"] = Module(
      "<msg name='Ann' name_en='Ann' text='hello there'/>"
      "<begin_selector result_target='chosen'/>"
      "<add_menu_item text='north' jump='north'/><add_menu_item text='stay'/>"
      "<end_selector/><trace text='stayed'/><jump label='end'/>"
      "<label id='north'/><trace text='went north'/><label id='end'/>");
  ASSERT_NE(nullptr, kernel->CreateThread(u"scene", nullptr, nullptr, u"scene"));
  // The same order as in Tick, with the kernel running the script and its processors in place of
  // the direct Update call.
  auto frameOf = [this](int ms) {
    clock.Advance(ms);
    host->FrameUpdate(static_cast<uint32_t>(ms));
    kernel->ExecuteThreads();
    kernel->OnFrame();
  };
  frameOf(0);
  frameOf(100);
  EXPECT_EQ("Ann", ZorvikTest::Utf8(name->GetText()));
  EXPECT_TRUE(name->IsVisible());
  EXPECT_EQ(10u, text->GetMessageCharacterCount()) << "the letters of 'hello there'";
  EXPECT_TRUE(parts[QuillasteenGL::QGLStdMessageProcessor::partClickMark]->IsVisible());
  EXPECT_EQ(0u, host->GetChildCount()) << "the choice waits for the line";
  click->clicked = true;
  for (int i = 0; i < 6; ++i) {
    frameOf(100);
  }
  auto* standard = vkl_cast<StdSelector>(processor->GetSelector());
  ASSERT_NE(nullptr, standard);
  ASSERT_EQ(2u, standard->GetItemCount());
  EXPECT_EQ(2u, host->GetChildCount());
  EXPECT_EQ("stay", ZorvikTest::Utf8(standard->GetItem(1)->GetSpriteText(u"text")));
  Click(standard->GetItem(0));
  // The limit of ten frames turns a script that does not end into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 10 && kernel->GetThreadCount() > 0; ++i) {
    frameOf(100);
  }
  EXPECT_EQ(0u, kernel->GetThreadCount());
  EXPECT_EQ("went north", Traces());
  EXPECT_EQ(0u, host->GetChildCount()) << "the items left the parent when the selector closed";
  Palimor::PLObject* chosen = machine->GetMember(kernel->GetContext(), u"chosen");
  int64_t value = -100;
  ASSERT_NE(nullptr, chosen);
  ASSERT_NE(nullptr, chosen->Dereference());
  chosen->Dereference()->GetInteger(value);
  kernel->GetContext()->ReleaseObject(chosen);
  // The first menu item, north, stores 0. That differs from the -5 chosen began with and from the
  // -100 left in value if nothing was read.
  EXPECT_EQ(0, value);
}

}  // namespace QuillasteenTest
