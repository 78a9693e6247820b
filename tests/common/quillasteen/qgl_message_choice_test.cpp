// Choices: the items a scenario adds (values, conditions, read history), the
// selector's life from open to release, the jump and the value stored for
// the reader's choice, a time-out, and a choice open when the game saves.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "qgl_message_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLMessageProcessor;

// Three items that take three ways out. The first two jump to their labels; "stay" has no jump, so
// its thread falls through past end_selector to the "stayed" trace. The second text is an
// expression that yields "south", and that item alone carries a msg_index for the read history.
const char kThreeChoices[] =
    "<begin_selector result_target='chosen'/>"
    "<add_menu_item text='north' jump='north'/>"
    "<add_menu_item text='%(\"so\" + \"uth\")' jump='south' msg_index='7'/>"
    "<add_menu_item text='stay'/>"
    "<end_selector/><trace text='stayed'/><jump label='end'/>"
    "<label id='north'/><trace text='went north'/><jump label='end'/>"
    "<label id='south'/><trace text='went south'/>"
    "<label id='end'/>";

class QuillasteenChoice : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // Seeds the script variable with a number that none of the choices store, so a test can tell
    // "nothing was written" (-5) from a stored 0, 1 or -1.
    SetChosen(-5);
  }
  void SetChosen(int64_t value) {
    kernel->GetContext()->ReleaseObject(
        machine->CreateMember(kernel->GetContext(), u"chosen", kernel->GetContext()->NewNumber(static_cast<int32_t>(value))));
  }
  // Returns -100 when the member is missing or holds no integer, which keeps that case apart from
  // the seeded -5. The object from GetMember is released here, so only the plain number leaves the
  // method.
  int64_t Chosen() {
    Palimor::PLObject* value = machine->GetMember(kernel->GetContext(), u"chosen");
    int64_t number = -100;
    if (value != nullptr && value->Dereference() != nullptr) {
      value->Dereference()->GetInteger(number);
    }
    kernel->GetContext()->ReleaseObject(value);
    return number;
  }
  // A borrowed pointer that the window owns. It becomes null once the selector is released, so ask
  // again after each frame instead of keeping it.
  RecordingSelector* Selector() { return Window().selector.get(); }
};

TEST_F(QuillasteenChoice, ItemsAreNumberedInOrderAndTheChoiceJumps) {
  Window().record.Take();
  Start(kThreeChoices, "scene");
  Frame();
  ASSERT_NE(nullptr, Selector());
  EXPECT_EQ("Begin() AddItem(north,0,0,element) AddItem(south,1,0,element) AddItem(stay,2,0,element) Open() Update()",
            Selector()->record.Take());
  EXPECT_TRUE(message->IsSelectorOpen());
  Frame();
  EXPECT_EQ("", Traces());
  Selector()->chosen = true;
  Selector()->choice = 1;
  // The choice is already set, but two busy frames must pass first: the next frame records no
  // Close(), and the two after it bring exactly one.
  Selector()->busyTurns = 2;
  Frame();
  EXPECT_EQ(0, Selector()->record.Count("Close()")) << "no choice is taken while the selector is busy";
  Frame();
  Frame();
  EXPECT_EQ(1, Selector()->record.Count("Close()"));
  // Set after Close() was recorded, so this turn delays the closing and not the choice: one frame
  // passes without a trace, and the next one jumps.
  Selector()->busyTurns = 1;
  Frame();
  EXPECT_EQ("", Traces()) << "waits for the close";
  Frame();
  EXPECT_EQ("went south", Traces());
  EXPECT_EQ(nullptr, Selector()) << "released";
  EXPECT_EQ(1, Chosen());
  EXPECT_TRUE(variables->IsRead(u"scene", 7)) << "the chosen line is marked read";
  EXPECT_FALSE(message->IsSelectorOpen());
  EXPECT_TRUE(message->GetMenuItems().empty());
}

// A dropped item uses up no number: a gets 0, b is left out, c gets 1 instead of 2, and d keeps
// its explicit 40.
TEST_F(QuillasteenChoice, FalseConditionLeavesTheItemOutOfTheNumbering) {
  Start("<begin_selector/><add_menu_item text='a'/><add_menu_item text='b' cond='1 == 2'/>"
        "<add_menu_item text='c' cond='2 == 2'/><add_menu_item text='d' value='40'/><end_selector/>");
  Frame();
  ASSERT_NE(nullptr, Selector());
  ASSERT_EQ(3u, Selector()->items.size());
  EXPECT_EQ("c", Selector()->items[1].text);
  EXPECT_EQ(1, Selector()->items[1].value);
  EXPECT_EQ(40, Selector()->items[2].value);
}

// The limit is inclusive: at 4999 ms the selector is still open, at 5000 ms it closes. The thread
// then runs on behind end_selector, and the variable keeps its seeded -5 because a time-out stores
// nothing.
TEST_F(QuillasteenChoice, TimeoutClosesWithoutJumpOrValue) {
  Start("<begin_selector result_target='chosen' timeout='5000'/><add_menu_item text='a' jump='a'/>"
        "<end_selector/><trace text='timed out'/><label id='a'/>",
        "scene");
  Frame();
  clock.Advance(4999);
  Frame();
  ASSERT_NE(nullptr, Selector());
  EXPECT_EQ(4999, Selector()->lastElapsed);
  EXPECT_TRUE(Selector()->open);
  clock.Advance(1);
  Frame();
  EXPECT_FALSE(Selector()->open) << "closed at 5000 ms";
  EXPECT_EQ(5000, Selector()->lastElapsed);
  clock.Advance(1);
  Frame();
  Frame();
  EXPECT_EQ("timed out", Traces());
  EXPECT_EQ(-5, Chosen());
  EXPECT_FALSE(variables->IsRead(u"scene", 0));
}

TEST_F(QuillasteenChoice, NoItemsEndAtOnce) {
  Window().record.Take();
  Start("<begin_selector/><end_selector/><trace text='next'/>");
  Frame();
  EXPECT_EQ("next", Traces());
  EXPECT_EQ(0, Window().record.Count("CreateSelector"));
}

TEST_F(QuillasteenChoice, ReadChoicesAreShownAsHistory) {
  // Read history is kept by script name and index, so the name here must equal the one given to
  // Start. Index 3 then counts as read while 4 does not.
  variables->MarkRead(u"menu", 3);
  Start("<begin_selector/><add_menu_item text='seen' msg_index='3'/><add_menu_item text='new' msg_index='4'/>"
        "<end_selector/>",
        "menu");
  Frame();
  ASSERT_NE(nullptr, Selector());
  EXPECT_TRUE(Selector()->items[0].history);
  EXPECT_FALSE(Selector()->items[1].history);
}

TEST_F(QuillasteenChoice, UnmappedChoiceStoresTheValueOnly) {
  Start(kThreeChoices, "scene");
  Frame();
  Selector()->chosen = true;
  // No item has the value -1, so there is no jump to take and the thread falls through to
  // "stayed". The -1 is stored all the same and replaces the seeded -5.
  Selector()->choice = -1;
  Frame();
  Frame();
  EXPECT_EQ("stayed", Traces());
  EXPECT_EQ(-1, Chosen());
}

TEST_F(QuillasteenChoice, OpenChoiceSurvivesASavedGame) {
  Start(kThreeChoices, "scene");
  Frame();
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, kernel->SaveState(&saved, kernel.get()));
  StartKernel();
  ASSERT_EQ(0, kernel->LoadState(&saved, kernel.get()));
  ASSERT_EQ(0, kernel->ApplyState(kernel.get()));
  ASSERT_NE(nullptr, Selector());
  // ApplyState alone rebuilds the selector, before the new kernel has run a frame. That is why the
  // list ends at Open() without the Update() that a first frame adds.
  EXPECT_EQ("Begin() AddItem(north,0,0,element) AddItem(south,1,0,element) AddItem(stay,2,0,element) Open()",
            Selector()->record.Take());
  Selector()->chosen = true;
  // Choosing 0 after the load proves that the jump label and the result target were restored along
  // with the visible items.
  Selector()->choice = 0;
  Frame();
  Frame();
  EXPECT_EQ("went north", Traces());
  EXPECT_EQ(0, Chosen());
}

}  // namespace
}  // namespace QuillasteenTest
