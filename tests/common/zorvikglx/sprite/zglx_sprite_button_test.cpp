// Button sprites: the displayed-status fallbacks, the looks of a check button
// under the pointer and while held, push repeat on an injected frame clock,
// key pushes, drags, leaving, radio groups, commands and notifications, the
// skin description reader, hit testing, copies, and a push sound heard on
// the test desktop's null sink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic_form_test_support.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "sprite_test_support.h"
#include "support/live_sink_test.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace sprite_button_test {

using namespace ZorvikGL;
using basic_form_test::CommandSprite;
using Status = ZGLSpriteButton::Status;

// The tests pass an instance made with new to SetButtonListener and keep the raw pointer, so they
// can read these counters while the button still uses the listener.
class CountingListener : public ZGLSpriteButtonListener {
 public:
  bool OnButtonPushed(ZGLSpriteButton*, bool repeat) override {
    // The conditional yields the member itself, not its value, so the increment lands on repeats
    // or on pushes.
    ++(repeat ? repeats : pushes);
    // Returning true marks the push as handled, and the button then sends no command to its
    // parent. The default false lets a test see both the listener call and the command.
    return consume;
  }
  void OnChangedButtonStatus(ZGLSpriteButton* button) override { statuses.push_back(button->GetStatus()); }
  void OnBeginDrag(ZGLSpriteButton*, double x, double y) override { drags.push_back({x, y}); }
  int pushes = 0;
  int repeats = 0;
  bool consume = false;
  std::vector<int> statuses;
  std::vector<ZGLDoublePoint> drags;
};

class SpriteButtonTest : public sprite_test::SpriteFixture {
 protected:
  // A button of type with one 10 x 10 image per status of mask, under
  // m_parent with the id "btn".
  ZGLSpriteButton* MakeButton(int type, uint32_t mask = ZGLSpriteButton::flagAllStatus) {
    // An image is made for all statuses whatever the mask says. The mask alone tells the button
    // which of them count as described.
    ZGLImageObject* images[ZGLSpriteButton::statusCount] = {};
    for (int k = 0; k < ZGLSpriteButton::statusCount; ++k) {
      // The low bits of the colour make the images distinct: status 0 gets 0xFF000001, status 2
      // gets 0xFF000003.
      m_images.push_back(sprite_test::MakeImage(10, 10, 0xFF000000u | static_cast<uint32_t>(k + 1)));
      images[k] = m_images.back().get();
    }
    auto* button = new ZGLSpriteButton;
    button->SetID(u"btn");
    button->CreateSimpleImageButton(images, true, nullptr, mask, type);
    m_parent.AddOwnedChild(button);
    return button;
  }
  // This indexes from the start of m_images, so it finds the images of the first button a test
  // makes. A second MakeButton call appends its own set behind them.
  ZGLImageObject* ImageOf(int status) { return m_images[static_cast<size_t>(status)].get(); }
  // The handlers are called directly with a point inside the 10 x 10 image and pointer 0. No move
  // comes first, so a test that needs the hover look has to call OnMouseMove itself.
  void Click(ZGLSpriteButton* button) {
    button->OnLButtonDown(2.0, 2.0, 0, 0);
    button->OnLButtonUp(2.0, 2.0, 0, 0);
  }
  // A running total of push commands, repeats included. Status notifications are left out because
  // they are overwritable, and the right-click command because its parameter is 0x20 rather than
  // 0. The count is never reset, so later expectations in a test include the earlier pushes.
  size_t Pushes() {
    size_t count = 0;
    for (const auto& command : m_parent.commands) {
      count += command.id == u"btn" && !command.overwritable && command.param == 0 ? 1 : 0;
    }
    return count;
  }

  CommandSprite m_parent;
  std::vector<std::unique_ptr<ZGLMultiImage>> m_images;
};

// Calls the fallback choice directly, without a button: it takes the real status and the mask of
// described ones, and gives the status whose look is shown.
TEST_F(SpriteButtonTest, DisplayedStatusesFallBackToTheNearestDescribedOne) {
  struct Case {
    // Bit k stands for status k. 71 is 64 + 4 + 2 + 1, so statuses 6, 2, 1 and 0 are described;
    // status 3 is not, and shows 2.
    uint32_t mask;
    int status;
    int shown;
  };
  const Case cases[] = {
      // Only "normal": every status shows it.
      {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {1, 5, 0}, {1, 6, 0}, {1, 7, 0},
      // A disabled checked button: push_disabled, disabled, pushed, focus, normal.
      {255, 7, 7}, {1 | 2 | 4 | 64, 7, 6}, {1 | 2 | 4, 7, 2}, {1 | 2, 7, 1}, {1, 7, 0},
      // Active looks fall to each other, then to pushed_focus.
      {1 | 16, 5, 4}, {1 | 32, 4, 5}, {1 | 8, 4, 3}, {1 | 4, 5, 2},
      // Focus looks to pushed when described, else normal.
      {1 | 4, 1, 2}, {1 | 2, 3, 1}, {71, 3, 2}, {71, 6, 6},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not stop the loop, so the message has to name the row it came from.
    EXPECT_EQ(ZGLSpriteButton::ChooseDisplayedStatus(c.status, c.mask), c.shown)
        << "mask " << c.mask << " status " << c.status;
  }
}

// Status and look are separate: the status keeps following the pointer, the check and the enabled
// state, while the displayed one stays at the single described look.
TEST_F(SpriteButtonTest, ANormalOnlyButtonShowsItsNormalImageWhateverHappens) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeCheck, ZGLSpriteButton::flagNormal);
  button->OnMouseMove(2.0, 2.0, 0, 0);
  button->OnLButtonDown(2.0, 2.0, 0, 0);
  EXPECT_EQ(button->GetStatus(), Status::statusActive);
  EXPECT_EQ(button->GetDisplayedStatus(), Status::statusNormal);
  button->OnLButtonUp(2.0, 2.0, 0, 0);
  // The release just before toggled the check on, so disabling gives the checked variant,
  // statusPushDisabled, and not statusDisabled.
  button->SetEnable(false);
  EXPECT_EQ(button->GetStatus(), Status::statusPushDisabled);
  EXPECT_EQ(button->GetDisplayedStatus(), Status::statusNormal);
  EXPECT_EQ(button->GetImageSize().w, 10);
}

// The status combines three things: the check, the pointer being over the button, and the press.
// The check flips on the release, so while the button is held the look still belongs to the old
// check state.
TEST_F(SpriteButtonTest, CheckButtonsToggleTheirLooksUnderThePointerAndWhileHeld) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeCheck);
  EXPECT_EQ(button->GetDisplayedStatus(), Status::statusNormal);
  button->OnMouseMove(2.0, 2.0, 0, 0);
  EXPECT_EQ(button->GetStatus(), Status::statusFocus);
  button->OnLButtonDown(2.0, 2.0, 0, 0);
  EXPECT_EQ(button->GetStatus(), Status::statusActive);
  button->OnLButtonUp(2.0, 2.0, 0, 0);
  EXPECT_TRUE(button->IsButtonChecked());
  EXPECT_EQ(button->GetStatus(), Status::statusPushedFocus);
  // This press starts from a checked button, hence statusPushedActive where the first press gave
  // statusActive.
  button->OnLButtonDown(2.0, 2.0, 0, 0);
  EXPECT_EQ(button->GetStatus(), Status::statusPushedActive);
  EXPECT_EQ(button->GetDisplayedStatus(), Status::statusPushedActive);
  button->OnLButtonUp(2.0, 2.0, 0, 0);
  EXPECT_FALSE(button->IsButtonChecked());
  EXPECT_EQ(button->GetStatus(), Status::statusFocus);
  // Checks the button again with the pointer still over it, so the leave that follows takes away
  // the hover part and keeps the check: statusPushed.
  Click(button);
  button->OnMouseLeave(0, 0);
  EXPECT_EQ(button->GetStatus(), Status::statusPushed);
  button->SetEnable(false);
  EXPECT_EQ(button->GetStatus(), Status::statusPushDisabled);
  // Setting the check from code works on a disabled button as well and moves it to the unchecked
  // disabled status. It sends no command: the three pushes counted below are the two releases
  // above and the one Click.
  button->CheckButton(false);
  EXPECT_EQ(button->GetStatus(), Status::statusDisabled);
  EXPECT_EQ(Pushes(), 3u);
}

// Time passes only through the FrameUpdate arguments, so the limits can be tested to the
// millisecond without waiting.
TEST_F(SpriteButtonTest, HeldButtonsRepeatAfter500ThenEvery100Milliseconds) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  auto* listener = new CountingListener;
  button->SetButtonListener(listener);
  button->SetPushRepeat(true, 500, 100);
  button->OnLButtonDown(2.0, 2.0, 0, 0);
  // One millisecond short of the first delay. The next update brings the total to exactly 500,
  // which is enough for a repeat.
  button->FrameUpdate(499);
  EXPECT_EQ(listener->repeats, 0);
  button->FrameUpdate(1);
  EXPECT_EQ(listener->repeats, 1);
  button->FrameUpdate(99);
  EXPECT_EQ(listener->repeats, 1);
  button->FrameUpdate(1);
  EXPECT_EQ(listener->repeats, 2);
  for (int i = 0; i < 10; ++i) {
    // Ten steps of 50 are 500 ms, or five intervals of 100, which takes the count from 2 to 7.
    // Steps shorter than the interval must add up across frames.
    button->FrameUpdate(50);
  }
  EXPECT_EQ(listener->repeats, 7);
  button->OnLButtonUp(2.0, 2.0, 0, 0);
  // The release is reported as an ordinary push with repeat false, even after repeats. The parent
  // therefore gets 7 + 1 = 8 commands.
  EXPECT_EQ(listener->pushes, 1);
  // Ten intervals' worth of time after the release adds nothing, because the repeat clock runs
  // only during a hold.
  button->FrameUpdate(1000);
  EXPECT_EQ(listener->repeats, 7);
  // Every repeat and the release reached the parent.
  EXPECT_EQ(Pushes(), 8u);
}

TEST_F(SpriteButtonTest, ASpaceHoldGivesOnePushOnRelease) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  // Repeat is switched on deliberately: the 20 updates of 100 ms below are four times the first
  // delay, so a key hold that repeated like a pointer hold would show up as pushes.
  button->SetPushRepeat(true, 500, 100);
  EXPECT_TRUE(button->OnKeyDown(0x20, 0));
  for (int i = 0; i < 20; ++i) {
    button->FrameUpdate(100);
  }
  EXPECT_EQ(Pushes(), 0u);
  EXPECT_TRUE(button->IsButtonPushing());
  EXPECT_TRUE(button->OnKeyUp(0x20, 0));
  EXPECT_EQ(Pushes(), 1u);
  // Enter pushes too; with a modifier neither is the button's.
  EXPECT_TRUE(button->OnKeyDown(0x0D, 0));
  EXPECT_TRUE(button->OnKeyUp(0x0D, 0));
  EXPECT_EQ(Pushes(), 2u);
  // The return value tells whether the button took the key. A refused key must not leave the
  // button in the pushing state either.
  EXPECT_FALSE(button->OnKeyDown(0x20, 0x200000));
  EXPECT_FALSE(button->IsButtonPushing());
}

TEST_F(SpriteButtonTest, MovingTheThresholdFromThePressStartsADragAndCancelsThePush) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  auto* listener = new CountingListener;
  button->SetButtonListener(listener);
  // The threshold is a distance from the press point and is inclusive: from x = 1.0, a move to 8.9
  // covers 7.9 and is still a press, while 9.0 covers exactly 8.0 and starts the drag.
  button->SetDrag(true, 8.0);
  button->OnLButtonDown(1.0, 1.0, 0, 0);
  button->OnMouseMove(8.9, 1.0, 0, 0);
  EXPECT_FALSE(button->IsDragging());
  EXPECT_TRUE(button->IsButtonPushing());
  button->OnMouseMove(9.0, 1.0, 0, 0);
  EXPECT_TRUE(button->IsDragging());
  EXPECT_FALSE(button->IsButtonPushing());
  ASSERT_EQ(listener->drags.size(), 1u);
  // The listener receives the point of the press, 1.0, not the point 9.0 where the threshold was
  // reached.
  EXPECT_EQ(listener->drags[0].x, 1.0);
  // Moving further during a drag must not announce it again.
  button->OnMouseMove(20.0, 1.0, 0, 0);
  EXPECT_EQ(listener->drags.size(), 1u);
  // The release ends the drag but pushes nothing, since the push was given up when the drag began.
  button->OnLButtonUp(20.0, 1.0, 0, 0);
  EXPECT_EQ(listener->pushes, 0);
  EXPECT_EQ(Pushes(), 0u);
  EXPECT_FALSE(button->IsDragging());
}

TEST_F(SpriteButtonTest, LeavingWhileHeldCancelsThePush) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  // The third argument identifies the pointer. The press belongs to pointer 3, and only that
  // pointer's leave may cancel it.
  button->OnLButtonDown(2.0, 2.0, 3, 0);
  // Another pointer leaving changes nothing.
  button->OnMouseLeave(4, 0);
  EXPECT_TRUE(button->IsButtonPushing());
  button->OnMouseLeave(3, 0);
  EXPECT_FALSE(button->IsButtonPushing());
  EXPECT_EQ(button->GetStatus(), Status::statusNormal);
  // The release still arrives after the leave, and must find no press to complete.
  button->OnLButtonUp(2.0, 2.0, 3, 0);
  EXPECT_EQ(Pushes(), 0u);
}

// The flags split the five buttons into two groups, 0 to 2 and 3 to 4. Button 3 lacks uiSameGroup,
// so it begins a new group and stops the search from either side.
TEST_F(SpriteButtonTest, RadioGroupsEndAtASiblingThatStartsANewGroup) {
  std::vector<ZGLSpriteButton*> radios;
  for (int i = 0; i < 5; ++i) {
    ZGLSpriteButton* radio = MakeButton(ZGLSpriteButton::typeRadio);
    // Groups are formed from neighbouring siblings, so the child order has to match the index. The
    // assertion after the loop checks that the first button really is the first child.
    radio->ChangePriority(i);
    // Buttons 1, 2 and 4 continue the group of the sibling before them.
    if (i == 1 || i == 2 || i == 4) {
      radio->ModifyUIFlags(ZGLSpriteButton::uiSameGroup, 0);
    }
    radios.push_back(radio);
  }
  ASSERT_EQ(m_parent.GetChildAt(0), radios[0]);
  radios[0]->CheckButton(true);
  radios[3]->CheckButton(true);
  // Buttons 3 and 4 share a group, so checking 4 from code clears 3, just as a click would.
  radios[4]->CheckButton(true);
  EXPECT_FALSE(radios[3]->IsButtonChecked());
  // The click has to reach back over button 1 to clear button 0, and must leave button 4 in the
  // next group checked.
  Click(radios[2]);
  EXPECT_TRUE(radios[2]->IsButtonChecked());
  EXPECT_FALSE(radios[0]->IsButtonChecked());
  EXPECT_FALSE(radios[1]->IsButtonChecked());
  EXPECT_TRUE(radios[4]->IsButtonChecked());
  // A second click leaves a radio button checked.
  Click(radios[2]);
  EXPECT_TRUE(radios[2]->IsButtonChecked());
}

TEST_F(SpriteButtonTest, CommandsAndNotificationsReachTheParent) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  // Without a right_click command the press is not taken, and it leaves nothing in the parent's
  // list: the size check below counts from zero.
  EXPECT_FALSE(button->OnRButtonDown(2.0, 2.0, 0, 0));
  // One string may carry several commands. Push repeat and drag are set here too, so the test also
  // shows that they do not disturb one another.
  ASSERT_EQ(button->InvokeCommands(u"<right_click parameter=\"0x20\"/><status_notification parameter=\"7\"/>"
                                   u"<push_repeat before_repeat=\"300\"/><drag enable=\"false\" threshold=\"3\"/>"),
            0);
  EXPECT_TRUE(button->OnRButtonDown(2.0, 2.0, 0, 0));
  ASSERT_EQ(m_parent.commands.size(), 1u);
  EXPECT_EQ(m_parent.commands[0].param, 0x20u);
  // The pointer entering changes the status, which sends a notification with the configured
  // parameter 7 and the new status as its code. It is overwritable, which keeps it out of
  // Pushes().
  button->OnMouseMove(2.0, 2.0, 0, 0);
  ASSERT_EQ(m_parent.commands.size(), 2u);
  EXPECT_EQ(m_parent.commands[1].param, 7u);
  EXPECT_EQ(m_parent.commands[1].code, static_cast<uint64_t>(Status::statusFocus));
  EXPECT_TRUE(m_parent.commands[1].overwritable);
  // The repeat came on with its new delay.
  button->OnLButtonDown(2.0, 2.0, 0, 0);
  // Exactly the configured 300 ms, so one repeat is due.
  button->FrameUpdate(300);
  EXPECT_EQ(Pushes(), 1u);
  // A listener that handles the push keeps the command back.
  auto* listener = new CountingListener;
  listener->consume = true;
  // The listener is attached in the middle of the press, so it sees the release and the status
  // change that goes with it, but not the earlier repeat.
  button->SetButtonListener(listener);
  // The release would be the second push command; the consuming listener holds it at one.
  button->OnLButtonUp(2.0, 2.0, 0, 0);
  EXPECT_EQ(Pushes(), 1u);
  EXPECT_EQ(listener->pushes, 1);
  EXPECT_FALSE(listener->statuses.empty());
}

TEST_F(SpriteButtonTest, HitTestsFollowTheRectangleOrThePixelsAndTheCaption) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeNormal);
  // The right edge is exclusive: with a width of 10, x = 9.5 hits and x = 10.0 misses.
  EXPECT_TRUE(button->IsHitSprite(9.5, 9.5));
  EXPECT_FALSE(button->IsHitSprite(10.0, 2.0));
  // An explicit size replaces that of the image, so a point well outside the 10 x 10 picture now
  // hits.
  button->SetButtonSize(30, 12);
  EXPECT_TRUE(button->IsHitSprite(29.0, 11.0));
  // By pixels: a transparent mask pixel misses.
  auto mask = sprite_test::MakeImage(10, 10, 0);
  // Read, change and apply again, so that the rest of the style stays as MakeButton set it up.
  ZGLSpriteButton::ButtonStyle style = button->GetButtonStyle();
  style.hitRect = false;
  style.hitMask.Set(mask.get(), nullptr);
  button->ApplyButtonStyle(style);
  EXPECT_FALSE(button->IsHitSprite(2.0, 2.0));
  ZGLRect rect = {};
  // The mask affects hits but not the area to redraw, which still follows the 30 x 12 button size.
  // The right and bottom edges of the rectangle are inclusive, hence 29 and 11.
  ASSERT_TRUE(button->GetUpdateRect(&rect));
  EXPECT_EQ(rect.right, 29);
  EXPECT_EQ(rect.bottom, 11);
}

TEST_F(SpriteButtonTest, CopiesKeepTheLookAndSettingsButNoListener) {
  ZGLSpriteButton* button = MakeButton(ZGLSpriteButton::typeCheck);
  button->SetButtonListener(new CountingListener);
  button->SetPushRepeat(true, 200, 50);
  button->CheckButton(true);
  std::unique_ptr<ZGLObject> copy(button->Duplicate());
  auto* twin = vkl_cast<ZGLSpriteButton>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_TRUE(twin->IsButtonChecked());
  EXPECT_EQ(twin->GetButtonListener(), nullptr);
  EXPECT_EQ(twin->GetButtonStyle().type, ZGLSpriteButton::typeCheck);
  // The copy points at the same image object as the original; the pixels are not duplicated. The
  // images must therefore outlive both buttons.
  EXPECT_EQ(twin->GetButtonStyle().images[2].pImage, ImageOf(2));
  EXPECT_STREQ(reinterpret_cast<const char*>(twin->GetTypeName()), reinterpret_cast<const char*>(u"ButtonSprite"));
}

// A style's prohibition lists are the button's own copies, in every slot:
// the caller's texts may go once the style is applied, and a copy of the button points
// at texts of its own. The shared default and "none" stay as given.
TEST_F(SpriteButtonTest, ProhibitionListsOfAStyleAreTheButtonsOwnCopies) {
  ZGLSpriteButton::ButtonStyle style;
  style.statusMask = ZGLSpriteButton::flagNormal4Buttons;
  // The text lives on the heap so that the test can destroy it while the button goes on using its
  // style.
  auto rules = std::make_unique<std::u16string>(u"\u3001\u3002");
  style.textStyles[0].context.strProhibition = rules->c_str();
  style.textStyles[1].context.strProhibition = g_szDefaultProhibition;
  style.textStyles[2].context.strProhibition = nullptr;
  // A status the mask does not describe: its style is still read back.
  style.textStyles[3].context.strProhibition = rules->c_str();
  ZGLSpriteButton button;
  button.ApplyButtonStyle(style);
  // Overwriting before freeing makes a borrowed pointer visible: it would lead to "xx" or to freed
  // memory, not to the two expected characters.
  rules->assign(u"xx");
  rules.reset();
  // The struct is a copy, but its text pointers lead to the button's own texts. Applying it again
  // below hands the button its own storage, so the new copies must be made before the old texts
  // are let go.
  const ZGLSpriteButton::ButtonStyle kept = button.GetButtonStyle();
  ASSERT_NE(kept.textStyles[0].context.strProhibition, nullptr);
  EXPECT_TRUE(std::u16string(kept.textStyles[0].context.strProhibition) == u"\u3001\u3002");
  // Compared by address: the shared default list is kept as the same pointer and not copied.
  EXPECT_EQ(kept.textStyles[1].context.strProhibition, g_szDefaultProhibition);
  EXPECT_EQ(kept.textStyles[2].context.strProhibition, nullptr);
  ASSERT_NE(kept.textStyles[3].context.strProhibition, nullptr);
  EXPECT_TRUE(std::u16string(kept.textStyles[3].context.strProhibition) == u"\u3001\u3002");
  // Applied again from its own read-back, the text survives.
  button.ApplyButtonStyle(kept);
  std::unique_ptr<ZGLObject> copy(button.Duplicate());
  const ZGLSpriteButton::ButtonStyle copied = vkl_cast<ZGLSpriteButton>(copy.get())->GetButtonStyle();
  // Read afresh from the button, because the pointers in kept date from before the second apply
  // and may no longer be valid.
  const char16_t* own = button.GetButtonStyle().textStyles[0].context.strProhibition;
  EXPECT_NE(copied.textStyles[0].context.strProhibition, own);
  EXPECT_TRUE(std::u16string(copied.textStyles[0].context.strProhibition) == u"\u3001\u3002");
  EXPECT_TRUE(std::u16string(own) == u"\u3001\u3002");
}

TEST_F(SpriteButtonTest, SkinDescriptionsFillTheStyle) {
  ZGLSkinManager skin;
  // release() gives up the test's ownership of the image, so the skin manager has to take care of
  // it from here on.
  skin.SetResource(u"sheet", sprite_test::MakeImage(64, 32, 0xFF102030).release());
  SSystem::SXMLDocument document;
  // An image is a resource name with an optional RECT of x, y, width and height. The second
  // "pushed" has no RECT, so a non-null rectangle with x = 16 shows that the first one was used.
  // The unknown "bogus" element must be skipped without failing.
  const std::string text =
      "<style><arrange type=\"radio\"/><mask image=\"sheet:RECT(0,16,16,16)\" rect=\"true\"/>"
      "<normal image=\"sheet:RECT(0,0,16,16)\" color=\"0xFF00FF00\"><font size=\"20\" face=\"Sans\"/></normal>"
      "<pushed image=\"sheet:RECT(16,0,16,16)\"/><pushed image=\"sheet\"/><bogus/></style>";
  ASSERT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0);
  SSystem::SXMLDocument* element = document.m_arrayChildren[document.FindChild(SSystem::SXMLDocument::nodeElement, u"style")];
  ZGLSpriteButton::ButtonStyle style;
  SSystem::SString names[ZGLSpriteButton::statusCount];
  ZGLSpriteButton::ReadButtonStyleElement(&skin, style, names, element);
  EXPECT_EQ(style.type, ZGLSpriteButton::typeRadio);
  EXPECT_TRUE(style.hitRect);
  ASSERT_NE(style.hitMask.pRect, nullptr);
  EXPECT_EQ(style.hitMask.rect.y, 16);
  // The mask is built from the status elements present, here normal and pushed; the mask and bogus
  // elements add no bit.
  EXPECT_EQ(style.statusMask, ZGLSpriteButton::flagNormal | ZGLSpriteButton::flagPushed);
  EXPECT_EQ(style.backColors[0], 0xFF00FF00u);
  EXPECT_EQ(style.textStyles[0].font.nSize, 20);
  // The first element of a name counts.
  ASSERT_NE(style.images[2].pRect, nullptr);
  EXPECT_EQ(style.images[2].rect.x, 16);
  // An unknown type word keeps the type.
  SSystem::SXMLDocument other;
  const std::string second = "<style><arrange type=\"dial\"/></style>";
  ASSERT_EQ(other.ReadDocument(second.data(), second.size(), nullptr), 0);
  // Reads into the style already filled above, so typeRadio can only be the value left from the
  // first description.
  ZGLSpriteButton::ReadButtonStyleElement(&skin, style, names, other.m_arrayChildren[0]);
  EXPECT_EQ(style.type, ZGLSpriteButton::typeRadio);
}

TEST_F(SpriteButtonTest, ScrollAndReflectionCommandsNeedAFormedParent) {
  auto* page = new ZGLSpriteFormed;
  m_parent.AddOwnedChild(page);
  ZGLSkinManager skin;
  skin.SetResource(u"lamp", sprite_test::MakeImage(6, 6, 0xFFFFFF00).release());
  page->SetSkinManager(&skin);
  class ScrollTarget : public ZGLSprite {
   public:
    int64_t GetScrollPos(int) override { return pos; }
    void SetScrollPos(int64_t value, int direction) override {
      pos = value;
      lastDirection = direction;
    }
    int64_t pos = 10;
    int lastDirection = -1;
  };
  auto* target = new ScrollTarget;
  target->SetID(u"list");
  page->AddOwnedChild(target);
  auto* lamp = new ZGLSprite;
  lamp->SetID(u"lamp");
  page->AddOwnedChild(lamp);

  // This button's parent is the plain m_parent, not a ZGLSpriteFormed, so the command has nowhere
  // to look up "list" and installs no listener.
  auto* loose = new ZGLSpriteButton;
  m_parent.AddOwnedChild(loose);
  loose->InvokeCommands(u"<scroll target=\"list\"/>");
  EXPECT_EQ(loose->GetButtonListener(), nullptr);

  auto* down = new ZGLSpriteButton;
  down->SetID(u"down");
  page->AddOwnedChild(down);
  down->InvokeCommands(u"<scroll target=\"list\" offset=\"3\" type=\"vert\"/>");
  ASSERT_NE(vkl_cast<ZGLSpriteScrollButtonListener>(down->GetButtonListener()), nullptr);
  // The handlers are called directly, so it does not matter that this button has neither images
  // nor a size. One push moves the target from 10 by the offset 3 to 13.
  down->OnLButtonDown(0, 0, 0, 0);
  down->OnLButtonUp(0, 0, 0, 0);
  EXPECT_EQ(target->pos, 13);
  EXPECT_EQ(target->lastDirection, 2);

  auto* mirror = new ZGLSpriteButton;
  page->AddOwnedChild(mirror);
  // The two uses of "lamp" differ: target names the sprite with that id on the page, while image
  // names the resource in the page's skin manager.
  mirror->InvokeCommands(u"<status_reflection target=\"lamp\"><focus image=\"lamp\"/></status_reflection>");
  ASSERT_NE(vkl_cast<ZGLSpriteButtonStatusReflectionListener>(mirror->GetButtonListener()), nullptr);
  // Entering the mirror button gives it the focus status, and its listener then puts the 6 x 6
  // skin image on the lamp sprite.
  mirror->OnMouseMove(0, 0, 0, 0);
  EXPECT_EQ(lamp->GetImageSize().w, 6);
  // The skin manager is a local and dies before the fixture's m_parent, which owns the page. The
  // page and the lamp must drop their pointers to it and its image first.
  page->SetSkinManager(nullptr);
  lamp->SetImager(nullptr);
  lamp->SetImage(nullptr, nullptr);
}

// --- The push sound on the test desktop's null sink.

class ButtonSoundTest : public ZorvikTest::LiveSinkTest {
 protected:
  ZorvikTest::TempDirectory m_dir;
};

TEST_F(ButtonSoundTest, APushPlaysThePushedSoundIntoTheSink) {
  const std::string path = m_dir / "push.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, 1200, 1.0, 0.5));
  ZGLAudioPlayer sound;
  // Widens the path character by character, which is correct for plain ASCII paths.
  const std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(sound.Open(wide.c_str(), 0, nullptr), 0);
  {
    // The inner scope destroys the button, which holds a pointer to the sound, before the sound is
    // stopped and destroyed.
    CommandSprite parent;
    auto* button = new ZGLSpriteButton;
    button->SetID(u"btn");
    button->CreateSimpleRectButton({10, 10}, nullptr, ZGLSpriteButton::flagNormal, ZGLSpriteButton::typeNormal);
    button->SetSounds(nullptr, &sound);
    parent.AddOwnedChild(button);
    // Silence before the press shows that the tone heard later comes from the push.
    EXPECT_FALSE(m_monitor.HearsTone(1200));
    button->OnLButtonDown(2.0, 2.0, 0, 0);
    button->OnLButtonUp(2.0, 2.0, 0, 0);
    // Playback runs on its own time, so the test polls the sink instead of checking once.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
    ASSERT_EQ(parent.commands.size(), 1u);
  }
  sound.Stop();
}

}  // namespace sprite_button_test
