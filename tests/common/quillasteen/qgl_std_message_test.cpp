// The standard message window over sprite parts the test owns: auto wait
// times, faces loaded through the module manager with fade-out reuse, show
// and hide by fade, by placement and on a form item, wait marks, text that is
// cleared while a new line comes, names, two windows on one set of parts,
// mode switches and click sources set by the host. Sprite time moves through
// the frame updates the test makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/quillasteen/qgl_std_message_processor.h"
#include "common/system/s_initialize.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "qgl_std_message_test_support.h"
#include "support/temp_directory.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLMessageProcessor;
using QuillasteenGL::QGLStdMessageProcessor;
using StdMessage = QuillasteenGL::QGLStdMessageProcessor::StdMessage;
using StdMessageConfig = QuillasteenGL::QGLStdMessageProcessor::StdMessageConfig;
using ZorvikGL::ZGLSprite;

namespace {

// An ".oxq" image file of width x height, written by the engine's encoder.
std::string FaceImage(int width, int height) {
  ZorvikGL::ZGLMultiImage image;
  EXPECT_EQ(0, image.CreateBuffer(width, height, ZorvikGL::formatARGB, 32));
  SSystem::SSmartBuffer file;
  EXPECT_EQ(0, ZorvikGL::ZGLImageEncoderManager::EncodeImage(&file, &image, u"image/x-oxq", nullptr));
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  // The encoder leaves the position wherever it stopped writing, so the buffer is rewound before
  // all of it is read back.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A mode switch whose state the test reads.
class TestModeSwitch : public QGLStdMessageProcessor::ModeSwitch {
 public:
  // The log belongs to the test body and ends before the processor that holds the switch. That
  // works because a switch touches the log in SetOn and Enable alone, not when it is destroyed.
  explicit TestModeSwitch(std::vector<std::string>* log) : m_pLog(log) {}
  bool IsOn() override { return on; }
  void SetOn(bool value) override {
    on = value;
    m_pLog->push_back(value ? "on" : "off");
  }
  // Only recorded: enabling a mode does not turn it on or off.
  void Enable(bool value) override { m_pLog->push_back(value ? "enable" : "disable"); }
  bool on = false;

 private:
  std::vector<std::string>* m_pLog;
};

// A click source that answers from a flag the test sets. It starts out clicked, and Reset records
// its argument without lowering the flag.
class TestClickSource : public QGLStdMessageProcessor::ClickSource {
 public:
  explicit TestClickSource(std::vector<int>* resets) : m_pResets(resets) {}
  bool IsClicked() override { return clicked; }
  void Reset(int value) override { m_pResets->push_back(value); }
  bool clicked = true;

 private:
  std::vector<int>* m_pResets;
};

// How many drawn pixels of message left of split are the character's red
// and how many right of it the sprite's own white; other pixels count as
// wrong.
struct InkColours {
  int red = 0;
  int white = 0;
  int wrong = 0;
};
// Draws the message onto an empty 400 x 60 image and sorts its solid pixels by colour and side.
// Red on the white side or white on the red side lands in wrong, so a colour that runs past its
// letters is caught.
InkColours DrawnInkColours(ZorvikGL::ZGLSpriteMessage& message, int split) {
  auto target = paint_test::MakePaintImage(400, 60, 0);
  ZorvikGL::ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(0, painter.AttachTargetImage(target.get(), nullptr, nullptr));
  message.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  const std::vector<uint32_t> pixels = paint_test::ReadPaintPixels(*target);
  InkColours ink;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    // Fainter pixels, such as the soft edges of letters, count as neither right nor wrong.
    if ((pixel >> 24) < 0xC0) {
      continue;
    }
    const uint32_t r = pixel >> 16 & 0xFF;
    const uint32_t g = pixel >> 8 & 0xFF;
    // The pixels come row by row, so i % 400 is x: pixel 850 is at x 50 of the third row. The 400
    // must match the width of the image made above.
    const bool left = static_cast<int>(i % 400) < split;
    // Full red, r 255 and g 0, passes as 0 < 63; white passes the next test as 255 > 191. Blue is
    // not looked at.
    const bool isRed = r > 0x80 && g < r / 4;
    const bool isWhite = g > 0x80 && g > r * 3 / 4;
    if (left && isRed) {
      ++ink.red;
    } else if (!left && isWhite) {
      ++ink.white;
    } else {
      ++ink.wrong;
    }
  }
  return ink;
}

}  // namespace

class StdMessageTest : public StdMessageFixture {};

// FindMessageWindow makes a missing window from the configuration of that name, while
// GetMessageWindow only looks and gives null for a window that was not made. A null name and an
// empty one mean the same default window.
TEST_F(StdMessageTest, TheProcessorIsMadeByClassNameAndMakesWindowsFromConfigurations) {
  EXPECT_NE(nullptr, vkl_cast<QGLStdMessageProcessor>(processor));
  StdMessage* window = processor->FindMessageWindow(nullptr);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(window, processor->GetMessageWindow(u""));
  EXPECT_EQ(nullptr, processor->GetMessageWindow(u"side"));
  processor->SetMessageConfig(u"side", config);
  StdMessage* side = processor->FindMessageWindow(u"side");
  ASSERT_NE(nullptr, side);
  EXPECT_NE(window, side);
  EXPECT_EQ(side, processor->GetMessageWindow(u"side"));
  processor->ReleaseMessageWindow(u"side");
  // side must not be used after the release. The new window is judged by its state, since its
  // address could be that of the old one.
  StdMessage* again = processor->FindMessageWindow(u"side");
  ASSERT_NE(nullptr, again);
  // The new window starts from the configuration, not from the old one's state.
  EXPECT_EQ(QGLMessageProcessor::markNone, again->GetWaitMark());
  processor->ReleaseAllMessageWindows();
}

// The expected times at speed 128 fit 750 plus 50 for each letter of the last line: 5 letters give
// 1000, 20 give 1750, and the markup row counts A, B and C for 900. At 256 the same 20 letters
// wait 3000, so a higher speed value means a longer wait, though not one twice as long.
TEST_F(StdMessageTest, AutoWaitTimeFollowsTheLettersOfTheLastLineAndTheSpeed) {
  struct Case {
    const char* name;
    int32_t speed;
    const char16_t* first;
    const char16_t* last;
    int expected;
  } cases[] = {
      {"20 letters at 128", 128, nullptr, u"ABCDEFGHIJKLMNOPQRST", 1750},
      {"20 letters at 256", 256, nullptr, u"ABCDEFGHIJKLMNOPQRST", 3000},
      {"no letters", 128, nullptr, u"", 750},
      {"only the last line counts", 128, u"ABCDEFGHIJ", u"ABCDE", 1000},
      {"markup is not counted", 128, nullptr, u"<font size=\"+2\">AB</font><br/>C", 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdMessageConfig speed = config;
    speed.autoSpeed = c.speed;
    processor->SetMessageConfig(u"speed", speed);
    StdMessage* window = processor->FindMessageWindow(u"speed");
    ASSERT_NE(nullptr, window);
    // The earlier line goes in first, so a total over both would give 15 letters and 1500 instead
    // of 1000.
    if (c.first != nullptr) {
      window->AddText(c.first);
    }
    window->AddText(c.last);
    EXPECT_EQ(c.expected, window->GetAutoWaitTime());
    // The next case enters a new speed under the same name, and only a released window is built
    // anew from it. The text sprite is shared by all windows here, so its letters have to be
    // cleared as well.
    processor->ReleaseMessageWindow(u"speed");
    text->ClearMessage();
  }
  // A default configuration gives the same 1750 for 20 letters as speed 128 above, and needs
  // neither a window nor a text sprite.
  StdMessageConfig plain;
  EXPECT_EQ(1750u, plain.GetAutoWaitTime(20));
  plain.autoSpeed = 256;
  EXPECT_EQ(3000u, plain.GetAutoWaitTime(20));
}

TEST_F(StdMessageTest, AFaceLoadsWithOxqAddedAndIsPlacedOnTheFrame) {
  manager.files["faces/alice.oxq"] = FaceImage(12, 8);
  manager.files["bob.png"] = FaceImage(6, 4);  // any decoder reads it
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->DisplayFace(u"faces/alice");
  ZGLSprite* face = window->GetFaceSprite();
  ASSERT_NE(nullptr, face);
  EXPECT_EQ(std::vector<std::string>{"faces/alice.oxq"}, manager.opened);
  EXPECT_EQ(frame.get(), face->GetParent());
  EXPECT_EQ(12, face->GetImageSize().w);
  EXPECT_EQ(8, face->GetImageSize().h);
  EXPECT_EQ(config.faceX, face->GetParameter().vDst.x);
  EXPECT_EQ(config.faceY, face->GetParameter().vDst.y);
  EXPECT_EQ(config.facePriority, face->GetPriority());
  EXPECT_TRUE(face->IsVisible());
  // The same name again does nothing; a name with an extension keeps it.
  window->DisplayFace(u"faces/alice");
  EXPECT_EQ(face, window->GetFaceSprite());
  window->DisplayFace(u"bob.png");
  EXPECT_EQ("bob.png", manager.opened.back());
  EXPECT_EQ(6, window->GetFaceSprite()->GetImageSize().w);
  // A face that cannot be opened is still placed, empty, and reported.
  window->DisplayFace(u"nobody");
  ASSERT_NE(nullptr, window->GetFaceSprite());
  // Width 0 shows that the failed load did not leave the 6 wide picture of the face before it.
  EXPECT_EQ(0, window->GetFaceSprite()->GetImageSize().w);
  EXPECT_EQ(frame.get(), window->GetFaceSprite()->GetParent());
  EXPECT_NE(std::string::npos, Traces().find("nobody.oxq"));
}

// Faces are files a scenario names: an absolute path opens only where the
// module manager's policy lets the scenario read.
TEST_F(StdMessageTest, FacesOpenOnlyWhereTheHostPolicyLetsTheScenarioRead) {
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "alice.oxq";
  std::ofstream(path, std::ios::binary) << FaceImage(12, 8);
  // DisplayFace adds the ending itself, so the four characters of .oxq are cut off here.
  const SSystem::SString name = ZorvikTest::Utf16(path.substr(0, path.size() - 4));
  // The fixture's manager serves files from memory, so this test brings its own manager and
  // kernel. files is declared first and so outlives host, which is attached to it.
  QuillasteenGL::QGLModuleManager files;
  QuillasteenGL::QGLKernel host;
  host.Attach(machine, nullptr, &files);
  host.SetErrorListener(&listener);
  auto* standard = static_cast<QGLStdMessageProcessor*>(host.AddProcessor(u"QuillasteenGL::QGLStdMessageProcessor"));
  ASSERT_NE(nullptr, standard);
  standard->SetMessageConfig(u"", config);
  StdMessage* window = standard->FindMessageWindow(nullptr);
  window->DisplayFace(name.GetString());
  ASSERT_NE(nullptr, window->GetFaceSprite());
  EXPECT_EQ(0, window->GetFaceSprite()->GetImageSize().w) << "absolute paths are refused by default";
  EXPECT_NE(std::string::npos, Traces().find("alice.oxq"));
  // The refused face must be gone before the second try. While it is shown, the same name does
  // nothing, and while it fades it would come back as it is, empty. So the fade runs to its end
  // and Update drops the sprite, which makes the next DisplayFace load again.
  window->ClearFace();
  frame->FrameUpdate(config.faceFadeTime);
  window->Update();
  files.SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder.Path()).GetString(), nullptr));
  window->DisplayFace(name.GetString());
  EXPECT_EQ(12, window->GetFaceSprite()->GetImageSize().w);
  // The check above already read the report of the refusal, so an empty result means that the
  // second load reported nothing.
  EXPECT_EQ("", Traces());
}

TEST_F(StdMessageTest, AFadingFaceComesBackInsteadOfLoadingAgain) {
  manager.files["alice.oxq"] = FaceImage(12, 8);
  manager.files["bob.oxq"] = FaceImage(6, 4);
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->DisplayFace(u"alice");
  ZGLSprite* alice = window->GetFaceSprite();
  window->DisplayFace(u"bob");
  ZGLSprite* bob = window->GetFaceSprite();
  ASSERT_NE(nullptr, bob);
  // One face can fade while another is shown. The fading one goes from priority 50 to 51 and moves
  // from transparency 0, opaque, to 256, gone, so half of faceFadeTime leaves it at 128.
  ASSERT_EQ(alice, window->GetFadingFaceSprite());
  EXPECT_EQ("alice", ZorvikTest::Utf8(window->GetFadingFaceName()));
  EXPECT_EQ(config.facePriority + 1, alice->GetPriority());
  EXPECT_TRUE(alice->IsAction());
  frame->FrameUpdate(config.faceFadeTime / 2);
  EXPECT_NEAR(128, alice->GetParameter().nTransparency, 2);
  // Asked for again while it fades: the same sprite, opaque, no new load.
  window->DisplayFace(u"alice");
  EXPECT_EQ(alice, window->GetFaceSprite());
  EXPECT_EQ(nullptr, window->GetFadingFaceSprite());
  EXPECT_TRUE(window->GetFadingFaceName().IsEmpty());
  EXPECT_EQ(0, alice->GetParameter().nTransparency);
  EXPECT_FALSE(alice->IsAction());
  EXPECT_EQ(config.facePriority, alice->GetPriority());
  // Still two entries, so alice came from the fading sprite and not from a file. The one child
  // below means that bob was removed at once rather than sent to fade.
  EXPECT_EQ((std::vector<std::string>{"alice.oxq", "bob.oxq"}), manager.opened);
  EXPECT_EQ(1u, frame->GetChildCount());
  // Replaced twice while one fades: the older fading face goes at once.
  window->DisplayFace(u"bob");
  window->DisplayFace(u"alice");
  EXPECT_EQ(alice, window->GetFaceSprite());
  window->DisplayFace(u"bob");
  // Before this call bob is shown and alice fades. carol takes bob's place, bob takes the fading
  // place and alice is removed, which leaves two children. carol has no file but is placed all the
  // same.
  window->DisplayFace(u"carol");
  EXPECT_EQ("bob", ZorvikTest::Utf8(window->GetFadingFaceName()));
  EXPECT_EQ(2u, frame->GetChildCount());
}

TEST_F(StdMessageTest, AFadedFaceLeavesAtTheUpdateAfterItsFade) {
  manager.files["alice.oxq"] = FaceImage(12, 8);
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->DisplayFace(u"alice");
  window->ClearFace();
  EXPECT_EQ(nullptr, window->GetFaceSprite());
  ASSERT_NE(nullptr, window->GetFadingFaceSprite());
  // A fade needs two calls to end: FrameUpdate runs the move, and Update removes a sprite whose
  // move is over. No frame time has passed yet, so this Update leaves the face in place.
  window->Update();
  EXPECT_NE(nullptr, window->GetFadingFaceSprite());
  frame->FrameUpdate(config.faceFadeTime);
  window->Update();
  EXPECT_EQ(nullptr, window->GetFadingFaceSprite());
  EXPECT_TRUE(window->GetFadingFaceName().IsEmpty());
  EXPECT_EQ(0u, frame->GetChildCount());
}

TEST_F(StdMessageTest, ShowFadesOrMovesTheFrame) {
  struct Case {
    const char* name;
    bool usePlacement;
    int time;
    double x;       // where the frame ends when shown
    int32_t shown;  // its transparency then
    int32_t hidden;
  } cases[] = {
      {"fade over 300 ms", false, 300, 0.0, 0, 256},
      {"fade at once", false, 0, 0.0, 0, 256},
      {"placements over 200 ms", true, 200, 40.0, 16, 200},
      {"placements at once", true, 0, 40.0, 16, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdMessageConfig placed = config;
    placed.usePlacement = c.usePlacement;
    // The five numbers are x, y, the zoom in x and y, and the transparency. Shown and hidden
    // differ in y, in the second zoom and in transparency, so the checks can tell which one was
    // applied.
    placed.shown = {40.0, 300.0, 1.0, 1.0, 16};
    placed.hidden = {40.0, 480.0, 1.0, 0.5, 200};
    processor->SetMessageConfig(u"placed", placed);
    // All cases use the one frame, so each starts from the same place, at full size and fully
    // transparent, whatever the case before left behind.
    frame->SetPosition(0.0, 0.0);
    frame->SetZoom(1.0, 1.0);
    frame->SetTransparency(256);
    StdMessage* window = processor->FindMessageWindow(u"placed");
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(window->IsVisible());
    window->Show(true, c.time);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(c.time > 0, window->IsTransiting());
    if (c.time > 0) {
      frame->FrameUpdate(static_cast<uint32_t>(c.time / 2));
      // The move starts at the frame's own 256, not at the hidden placement's 200: halfway to 16
      // is 136, where a start at 200 would give 108. A fade to 0 stands at 128.
      EXPECT_NEAR((256 + c.shown) / 2, frame->GetParameter().nTransparency, 2);
      frame->FrameUpdate(static_cast<uint32_t>(c.time - c.time / 2));
    }
    EXPECT_FALSE(window->IsTransiting());
    EXPECT_EQ(c.shown, frame->GetParameter().nTransparency);
    EXPECT_EQ(c.x, frame->GetParameter().vDst.x);
    EXPECT_EQ(c.usePlacement ? 300.0 : 0.0, frame->GetParameter().vDst.y);
    // Showing again changes nothing; hiding with a time and finishing it
    // puts the frame at the end at once.
    window->Show(true, c.time);
    EXPECT_FALSE(window->IsTransiting());
    window->Show(false, 500);
    EXPECT_TRUE(window->IsTransiting());
    window->FinishTransition();
    EXPECT_FALSE(window->IsTransiting());
    EXPECT_EQ(c.hidden, frame->GetParameter().nTransparency);
    // A plain fade leaves the zoom alone, while the hidden placement halves the height.
    EXPECT_EQ(c.usePlacement ? 0.5 : 1.0, frame->GetParameter().vZoom.y);
    EXPECT_FALSE(window->IsVisible());
    processor->ReleaseMessageWindow(u"placed");
  }
}

TEST_F(StdMessageTest, AHiddenFrameMakesTheWindowInvisible) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->Show(true, 0);
  EXPECT_TRUE(window->IsVisible());
  frame->SetVisible(false);
  EXPECT_FALSE(window->IsVisible());
  frame->SetVisible(true);
  // The window does not come back with its frame. Once it has found the frame hidden it counts as
  // hidden itself.
  EXPECT_FALSE(window->IsVisible());
  // Without a frame the window shows nothing and reports so.
  StdMessageConfig bare;
  processor->SetMessageConfig(u"bare", bare);
  StdMessage* empty = processor->FindMessageWindow(u"bare");
  // No part is attached in this configuration, so the shown state is not kept, no transition
  // starts and the added text goes nowhere.
  empty->Show(true, 100);
  EXPECT_FALSE(empty->IsVisible());
  EXPECT_FALSE(empty->IsTransiting());
  empty->AddText(u"lost");
  EXPECT_FALSE(empty->IsTextRunning());
  EXPECT_FALSE(empty->IsTextErasing());
}

TEST_F(StdMessageTest, AFormItemFrameIsAnimatedByItsForm) {
  ZorvikGL::ZGLBasicForm form;
  auto* item = new ZorvikGL::ZGLBasicForm::Item;
  form.AddItem(item, u"frame");
  item->m_pForm = &form;
  item->m_nTransparency = 256;
  StdMessageConfig onItem = config;
  onItem.parts[QGLStdMessageProcessor::partFrame].Attach(item);
  // The same item is also the click mark, looked up by its id. The wait mark check at the end of
  // this test depends on that.
  onItem.parts[QGLStdMessageProcessor::partClickMark].Attach(form.FindItem(u"frame"));
  processor->SetMessageConfig(u"item", onItem);
  StdMessage* window = processor->FindMessageWindow(u"item");
  window->Show(true, 300);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_TRUE(window->IsTransiting());
  // Time is given to the form, which holds the animations of its items. The count of 0 further
  // down shows that FinishTransition takes the animation off the form.
  form.FrameUpdate(150);
  EXPECT_NEAR(128, item->m_nTransparency, 2);
  form.FrameUpdate(150);
  EXPECT_EQ(0, item->m_nTransparency);
  EXPECT_FALSE(window->IsTransiting());
  window->Show(false, 300);
  window->FinishTransition();
  EXPECT_EQ(256, item->m_nTransparency);
  EXPECT_FALSE(window->IsTransiting());
  EXPECT_EQ(0u, form.GetAnimationCount());
  // An item's visible byte is what showing a part sets.
  window->SetWaitMark(QGLMessageProcessor::markAuto);
  EXPECT_FALSE(item->m_bVisible);
  EXPECT_FALSE(window->IsVisible());
  // The form ends with this test body and the processor only later, so the window that uses the
  // form's item is released here.
  processor->ReleaseMessageWindow(u"item");
}

TEST_F(StdMessageTest, WaitMarksShowOnePartEach) {
  struct Case {
    int kind;
    bool click, skip, autoMark;
  } cases[] = {
      {QGLMessageProcessor::markClick, true, false, false},
      {QGLMessageProcessor::markAuto, false, false, true},
      {QGLMessageProcessor::markSkip, false, true, false},
      {QGLMessageProcessor::markNone, false, false, false},
  };
  StdMessage* window = processor->FindMessageWindow(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    window->SetWaitMark(c.kind);
    EXPECT_EQ(c.kind, window->GetWaitMark());
    EXPECT_EQ(c.click, parts[QGLStdMessageProcessor::partClickMark]->IsVisible());
    EXPECT_EQ(c.skip, parts[QGLStdMessageProcessor::partSkipMark]->IsVisible());
    EXPECT_EQ(c.autoMark, parts[QGLStdMessageProcessor::partAutoMark]->IsVisible());
  }
  // The same kind again leaves the parts as they are.
  window->SetWaitMark(QGLMessageProcessor::markClick);
  // The host hides the mark behind the window's back. The window still has markClick as its kind,
  // so the second call finds nothing to change and the mark stays hidden.
  parts[QGLStdMessageProcessor::partClickMark]->SetVisible(false);
  window->SetWaitMark(QGLMessageProcessor::markClick);
  EXPECT_FALSE(parts[QGLStdMessageProcessor::partClickMark]->IsVisible());
}

TEST_F(StdMessageTest, ClearTextThenAddTextShowsOnlyTheNewLine) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->AddText(u"old line");
  EXPECT_EQ("old line", ZorvikTest::Utf8(window->GetText()));
  window->ClearText(400);
  EXPECT_TRUE(window->IsTextErasing());
  text->FrameUpdate(200);
  EXPECT_NEAR(128, text->GetParameter().nTransparency, 2);
  EXPECT_TRUE(window->IsTextErasing());
  window->AddText(u"new");
  // AddText cuts the fade short: the move is taken off, the sprite is opaque again, and the old
  // letters are gone before the new ones go in, so the count is 3.
  EXPECT_FALSE(text->IsAction());
  EXPECT_EQ(0, text->GetParameter().nTransparency);
  EXPECT_EQ(3u, text->GetMessageCharacterCount());
  EXPECT_EQ("new", ZorvikTest::Utf8(window->GetText()));
  // The fade that was cut short does not come back for the new line.
  EXPECT_FALSE(window->IsTextErasing());
  // The old fade had 200 ms left, so a fade or a clearing that was still waiting would show after
  // these 400.
  text->FrameUpdate(400);
  EXPECT_EQ(3u, text->GetMessageCharacterCount());
  EXPECT_EQ(0, text->GetParameter().nTransparency);
}

TEST_F(StdMessageTest, ClearTextFadesOutOrClearsAtOnce) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->AddText(u"line");
  window->ClearText(400);
  text->FrameUpdate(400);
  // The fade is over but the four letters are still in the sprite. Asking IsTextErasing is what
  // removes them here and makes the sprite opaque again, so these checks must keep their order.
  EXPECT_EQ(4u, text->GetMessageCharacterCount());
  EXPECT_FALSE(window->IsTextErasing());
  EXPECT_EQ(0u, text->GetMessageCharacterCount());
  EXPECT_EQ(0, text->GetParameter().nTransparency);
  EXPECT_TRUE(window->GetText().IsEmpty());
  window->AddText(u"more");
  window->ClearText(0);
  EXPECT_EQ(0u, text->GetMessageCharacterCount());
  EXPECT_FALSE(window->IsTextErasing());
  EXPECT_TRUE(window->GetText().IsEmpty());
}

TEST_F(StdMessageTest, TextRunsUntilFinishedAndTakesTheCharacterColourForItsLettersOnly) {
  ZorvikGL::ZGLSpriteMessage::ViewActionStyle slow;
  // Three letters at 50 ms each need 150, so the line is still running after the 50 given below.
  slow.msecPerChar = 50;
  text->SetViewActionStyle(slow);
  StdMessage* window = processor->FindMessageWindow(nullptr);
  QGLMessageProcessor::CharacterDefinition alice;
  alice.textColor = 0xFFFF0000;
  const uint32_t before = text->GetLetterColor();
  window->SetCharacter(&alice, false);
  window->AddText(u"HHH");
  // The red goes with the added letters alone. The sprite's own letter colour stays as it was, and
  // the next text, added without a character, uses it.
  EXPECT_EQ(before, text->GetLetterColor());
  EXPECT_TRUE(window->IsTextRunning());
  text->FrameUpdate(50);
  EXPECT_TRUE(window->IsTextRunning());
  window->FinishText();
  EXPECT_FALSE(window->IsTextRunning());
  EXPECT_EQ(3u, text->GetMessageCharacterCount());
  // A line without a character goes on in the sprite's own colour.
  window->SetCharacter(nullptr, false);
  window->AddText(u"HHH");
  window->FinishText();
  text->FrameUpdate(1000);
  ZorvikGL::ZGLSpriteMessage::MessageItem fourth;
  // Places count from 0, so item 3 is the first letter of the second text. Its x divides the red
  // letters from the white ones.
  ASSERT_TRUE(text->GetItemPlace(3, &fourth));
  const InkColours ink = DrawnInkColours(*text, fourth.x);
  // The floor of 20 pixels rules out a pass where next to nothing was drawn.
  EXPECT_GT(ink.red, 20);
  EXPECT_GT(ink.white, 20);
  EXPECT_EQ(0, ink.wrong);
}

TEST_F(StdMessageTest, NamesShowTheirTwoParts) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->SetName(u"Alice");
  EXPECT_EQ("Alice", ZorvikTest::Utf8(name->GetText()));
  EXPECT_TRUE(name->IsVisible());
  // The fixture starts the name frame hidden, so it is SetName that made it visible.
  EXPECT_TRUE(parts[QGLStdMessageProcessor::partNameFrame]->IsVisible());
  window->ClearName();
  EXPECT_FALSE(name->IsVisible());
  EXPECT_FALSE(parts[QGLStdMessageProcessor::partNameFrame]->IsVisible());
}

TEST_F(StdMessageTest, TwoWindowsOfOneConfigurationShareTheirParts) {
  processor->SetMessageConfig(u"left", config);
  processor->SetMessageConfig(u"right", config);
  StdMessage* left = processor->FindMessageWindow(u"left");
  StdMessage* right = processor->FindMessageWindow(u"right");
  ASSERT_NE(left, right);
  left->SetName(u"Left");
  right->SetName(u"Right");
  EXPECT_EQ("Right", ZorvikTest::Utf8(name->GetText()));
  left->AddText(u"ab");
  right->AddText(u"cd");
  // Both windows add to the one text sprite, and right does not clear what left wrote: ab and cd
  // make 4 letters.
  EXPECT_EQ(4u, text->GetMessageCharacterCount());
  left->SetWaitMark(QGLMessageProcessor::markSkip);
  EXPECT_TRUE(parts[QGLStdMessageProcessor::partSkipMark]->IsVisible());
  // right never showed the skip mark, yet setting its own mark hides it. A change of kind sets the
  // other mark parts too, whichever window showed them.
  right->SetWaitMark(QGLMessageProcessor::markAuto);
  EXPECT_FALSE(parts[QGLStdMessageProcessor::partSkipMark]->IsVisible());
  EXPECT_TRUE(parts[QGLStdMessageProcessor::partAutoMark]->IsVisible());
}

TEST_F(StdMessageTest, PartsTheHostDeletesArePassedOver) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->Show(true, 0);
  // The attached parts let go of a sprite that is deleted, so the calls below find no text, name
  // or frame and do nothing. The fixture's parts array keeps the old addresses and must not be
  // used for these three any more.
  text.reset();
  name.reset();
  frame.reset();
  window->AddText(u"gone");
  window->SetName(u"gone");
  window->ClearText(100);
  window->DisplayFace(u"alice");
  window->Update();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_FALSE(window->IsTextRunning());
  EXPECT_FALSE(window->IsTextErasing());
  EXPECT_FALSE(window->IsTransiting());
}

TEST_F(StdMessageTest, ModesAndClicksGoToWhatTheHostSet) {
  std::vector<std::string> log;
  std::vector<int> resets;
  auto modeSwitch = std::make_unique<TestModeSwitch>(&log);
  TestModeSwitch* skip = modeSwitch.get();
  processor->SetModeSwitch(QGLMessageProcessor::modeSkip, std::move(modeSwitch));
  auto clickSource = std::make_unique<TestClickSource>(&resets);
  TestClickSource* click = clickSource.get();
  processor->SetClickSource(0, std::move(clickSource));
  // The slots run from 0 to kMaxMessageModeSlots - 1. These two lie just outside, are dropped, and
  // write nothing to the log.
  processor->SetModeSwitch(-1, std::make_unique<TestModeSwitch>(&log));
  processor->SetModeSwitch(QGLStdMessageProcessor::kMaxMessageModeSlots, std::make_unique<TestModeSwitch>(&log));
  StdMessage* window = processor->FindMessageWindow(nullptr);
  window->SetModeOn(QGLMessageProcessor::modeSkip, true);
  EXPECT_TRUE(skip->on);
  EXPECT_TRUE(window->IsModeOn(QGLMessageProcessor::modeSkip));
  window->EnableMode(QGLMessageProcessor::modeSkip, false);
  window->SetModeOn(QGLMessageProcessor::modeAuto, true);
  window->EnableMode(QGLMessageProcessor::modeKeySkip, true);
  EXPECT_FALSE(window->IsModeOn(QGLMessageProcessor::modeAuto));
  EXPECT_FALSE(window->IsModeOn(-3));
  EXPECT_FALSE(window->IsModeOn(1000));
  // Of the four mode calls above, the two for modeSkip reached a switch; the other modes have none
  // and read as off.
  EXPECT_EQ((std::vector<std::string>{"on", "disable"}), log);
  EXPECT_TRUE(processor->IsClicked(0));
  click->clicked = false;
  EXPECT_FALSE(processor->IsClicked(0));
  // A slot without a source, or a negative one, counts as not clicked, and resetting such a slot
  // does nothing.
  EXPECT_FALSE(processor->IsClicked(1));
  EXPECT_FALSE(processor->IsClicked(-1));
  processor->ResetClick(0);
  processor->ResetClick(5);
  EXPECT_EQ(std::vector<int>{0}, resets);
}

TEST_F(StdMessageTest, AWindowKeepsOneSelectorUntilItIsReleased) {
  StdMessage* window = processor->FindMessageWindow(nullptr);
  processor->GetSelectorConfig().interval = 70;
  QGLMessageProcessor::UISelector* selector = window->CreateSelector();
  ASSERT_NE(nullptr, selector);
  EXPECT_EQ(selector, window->CreateSelector());
  auto* standard = vkl_cast<QGLStdMessageProcessor::StdSelector>(selector);
  ASSERT_NE(nullptr, standard);
  EXPECT_EQ(70, standard->interval);
  window->ReleaseSelector(nullptr);
  EXPECT_EQ(selector, window->CreateSelector());
  window->ReleaseSelector(selector);
  // The next selector has this 90, so it was made anew from the configuration as it stands after
  // the release. The number proves it where the address could not, since memory can be used again.
  processor->GetSelectorConfig().interval = 90;
  auto* fresh = vkl_cast<QGLStdMessageProcessor::StdSelector>(window->CreateSelector());
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(90, fresh->interval);
}

}  // namespace QuillasteenTest
