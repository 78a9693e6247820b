// The message processor's lines on a stepped kernel: what reaches the window
// and when a line ends (clicks, auto mode, time-outs, fades), speakers and
// names, the log, window switches, faces within one frame, and a game saved
// while a line waits and loaded into a new kernel.
#include "common/palimor/pl_context.h"
#include "common/system/s_platform_services.h"
#include "qgl_message_test_support.h"

namespace QuillasteenTest {
namespace {

using QuillasteenGL::QGLMessageProcessor;

// Lines are shown in the first language unless a case asks for another.
class QuillasteenMessage : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    SSystem::g_languageTarget = SSystem::LANGUAGE_JAPANESE;
  }
  void TearDown() override {
    // The language is a process-wide global, so it has to be put back or later tests would run in
    // Japanese.
    SSystem::g_languageTarget = m_language;
    MessageTest::TearDown();
  }

 private:
  // Initialised when the fixture is constructed, which is before SetUp runs, so it holds the
  // language from before the change.
  SSystem::LanguageType m_language = SSystem::g_languageTarget;
};

TEST_F(QuillasteenMessage, AsyncLineShowsAndGoesOnAtOnce) {
  // The trailing wait keeps the thread alive after the line, so its local storage can still be
  // inspected. Finding "wait" there, and not "msg", shows that the line is over.
  Start("<msg text='hello' async='1'/><trace text='after'/><wait time='1000'/>");
  Frame();
  EXPECT_EQ("after", Traces());
  EXPECT_EQ("wait", LocalStorage()) << "the line left no local storage";
  EXPECT_TRUE(Window().visible);
  EXPECT_EQ("hello", Window().text);
  EXPECT_EQ("hello", ZorvikTest::Utf8(message->GetMessage().GetString()));
}

// While the text is still appearing, a click only completes it and is used up. The line then shows
// its wait mark, and it takes a new click to end it and clear the name and text.
TEST_F(QuillasteenMessage, FirstClickCompletesTheTextAndTheSecondDismissesIt) {
  Window().slowText = true;
  Start("<msg name='Ann' text='a line'/><trace text='done'/>");
  Frame();
  Window().record.Take();
  EXPECT_EQ("msg", LocalStorage());
  Frame();
  EXPECT_EQ("", Traces()) << "no click, no end";
  message->clicked = true;
  Frame();
  EXPECT_EQ(1, Window().record.Count("FinishText()"));
  EXPECT_EQ(1, Window().record.Count("SetModeOn(1,0)")) << "the click cancels skip mode";
  Window().record.Take();
  EXPECT_FALSE(message->clicked) << "the click that completed the text is used up";
  EXPECT_EQ("", Traces());
  Frame();
  EXPECT_EQ(1, Window().waitMark) << "waiting for a click";
  message->clicked = true;
  Frame();
  EXPECT_EQ("done", Traces());
  std::string calls = Window().record.Take();
  EXPECT_NE(std::string::npos, calls.find("ClearName() ClearText(0)")) << calls;
  EXPECT_EQ("", ZorvikTest::Utf8(message->GetMessage().GetString()));
}

// The text is complete in the first frame, at time 0, so the line ends at the larger of the auto
// wait and 1000 ms: 3000 stays 3000, while 200 is raised to 1000. Each case checks the millisecond
// before as well.
TEST_F(QuillasteenMessage, AutoModeAdvancesAtTheLaterOfWaitTimeAndOneSecondAfterTheText) {
  struct Case {
    int autoWait;
    int64_t end;
  } cases[] = {{3000, 3000}, {200, 1000}, {1000, 1000}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.autoWait);
    StartKernel();
    Window().modes[QGLMessageProcessor::modeAuto] = true;
    Window().autoWaitTime = test.autoWait;
    Start("<msg text='auto'/><trace text='next'/>");
    Frame();
    clock.Advance(test.end - 1);
    Frame();
    EXPECT_EQ("", Traces());
    EXPECT_EQ(2, Window().waitMark) << "the auto mark";
    clock.Advance(1);
    Frame();
    EXPECT_EQ("next", Traces());
  }
}

// The 2000 ms line is still there at 1999 and ends at 2000. With 0 or -1 the line outlasts a
// further minute, so those values mean no time limit and not an immediate end.
TEST_F(QuillasteenMessage, OnlyAPositiveTimeoutEndsALineByTime) {
  for (const char* timeout : {"0", "-1", "2000"}) {
    SCOPED_TRACE(timeout);
    StartKernel();
    Start(std::string("<msg text='t' timeout='") + timeout + "'/><trace text='next'/>");
    Frame();
    clock.Advance(1999);
    Frame();
    EXPECT_EQ("", Traces());
    clock.Advance(1);
    Frame();
    clock.Advance(60000);
    Frame();
    EXPECT_EQ(std::string(timeout) == "2000" ? "next" : "", Traces());
  }
}

TEST_F(QuillasteenMessage, FadeoutErasesTheTextBeforeTheLineEnds) {
  // The fade stays busy for two turns. The click's frame starts it with ClearText(500), the next
  // two frames wait, and the third clears the name and lets the thread go on.
  Window().fadeTurns = 2;
  Start("<msg text='slow' fadeout='500'/><trace text='next'/>");
  Frame();
  Window().record.Take();
  message->clicked = true;
  Frame();
  EXPECT_EQ(1, Window().record.Count("ClearText(500)"));
  Window().record.Take();
  Frame();
  Frame();
  EXPECT_EQ("", Traces()) << "waits while the text fades";
  Frame();
  EXPECT_EQ("next", Traces());
  EXPECT_EQ(1, Window().record.Count("ClearName()"));

  StartKernel();
  // With no fade time there is nothing to wait for: the click's own frame clears the text and
  // reaches the next tag.
  Start("<msg text='quick' fadeout='0'/><trace text='next'/>");
  Frame();
  Window().record.Take();
  message->clicked = true;
  Frame();
  EXPECT_EQ("next", Traces());
  EXPECT_NE(std::string::npos, Window().record.Take().find("ClearText(0)"));
}

// An ordinary line clears the window's text as it ends; keep_msg leaves that step out, so the text
// is still there after the thread has moved on.
TEST_F(QuillasteenMessage, KeepMsgLeavesTheTextShown) {
  Start("<msg text='stays' keep_msg='1'/><trace text='next'/>");
  Frame();
  message->clicked = true;
  Frame();
  EXPECT_EQ("next", Traces());
  EXPECT_EQ("stays", Window().text);
}

TEST_F(QuillasteenMessage, LogDropsItsOldestEntryWhenItReachesTheLimit) {
  Configure("<config><message msg_log_limit='256' save_in_log='0'/></config>");
  std::string lines;
  for (int i = 0; i < 256; ++i) {
    lines += "<msg async='1' text='line" + std::to_string(i) + "'/>";
  }
  Start(lines);
  ASSERT_TRUE(RunToEnd());
  // Reaching the limit already triggers the drop, so the log settles at one below it: the 256th
  // entry pushes out line0, leaving line1 at index 0 and line255 at index 254.
  ASSERT_EQ(255u, message->GetLogCount());
  EXPECT_EQ("line1", ZorvikTest::Utf8(message->GetLogEntry(0)->text.GetString()));
  EXPECT_EQ("line255", ZorvikTest::Utf8(message->GetLogEntry(254)->text.GetString()));
  EXPECT_EQ(nullptr, message->GetLogEntry(0)->save);
}

TEST_F(QuillasteenMessage, LogEntriesCarryASavedStateUnlessSkipping) {
  Start("<msg async='1' text='saved' voices='v1|v2'/>");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(1u, message->GetLogCount());
  QGLMessageProcessor::LogEntry* entry = message->GetLogEntry(0);
  // By default each entry holds a saved state of its own, with the message processor's part as a
  // child element. FindChild returns an index, so 0 or more means found.
  ASSERT_NE(nullptr, entry->save);
  EXPECT_EQ("save", ZorvikTest::Utf8(entry->save->m_strTag.GetString()));
  EXPECT_GE(entry->save->FindChild(SSystem::SXMLDocument::nodeElement, u"message"), 0);
  ASSERT_EQ(2u, entry->voices.size());
  EXPECT_EQ("v2", ZorvikTest::Utf8(entry->voices[1].GetString()));

  // With nosave_in_skip the line is still logged while skipping, but its save pointer is null, so
  // users of an entry must check it. The second configuration leaves the existing log alone, hence
  // two entries.
  Configure("<config><message nosave_in_skip='1'/></config>");
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  Start("<msg async='1' text='skipped'/>");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(2u, message->GetLogCount());
  EXPECT_EQ(nullptr, message->GetLogEntry(1)->save);
}

// One character with an id, one without, and one with names for both languages. The colour is read
// as hexadecimal, so 'FF00FF00' becomes 0xFF00FF00.
const char kCharacters[] =
    "<config><character_definition>"
    "<character index='1' id='ann' name='Ann'/>"
    "<character index='2' name='Narrator'/>"
    "<character index='3' id='taro' name='Taro' name_jp='Taro-jp' name_en='Tom' text_color='FF00FF00'/>"
    "</character_definition></config>";

// A line without character attributes gets the entry that has no id, giving an empty speaker,
// while an unknown index or id gives "null" and no name. A name on the line beats the character's,
// but in English only name_en counts: '%(1+1)' in name is passed over for "Ann", whereas in
// Japanese it is evaluated to "2".
TEST_F(QuillasteenMessage, SpeakerAndNameChoice) {
  Configure(kCharacters);
  ASSERT_EQ(3u, message->GetCharacters().size());
  EXPECT_EQ(0xFF00FF00u, message->GetCharacters()[2]->textColor);
  struct Case {
    SSystem::LanguageType language;
    const char* attributes;
    const char* name;
    const char* speaker;
  } cases[] = {
      {SSystem::LANGUAGE_JAPANESE, "char_idx='1'", "Ann", "ann"},
      {SSystem::LANGUAGE_JAPANESE, "char_id='ann'", "Ann", "ann"},
      {SSystem::LANGUAGE_JAPANESE, "", "Narrator", ""},
      {SSystem::LANGUAGE_JAPANESE, "char_idx='9' char_id='nobody'", "", "null"},
      {SSystem::LANGUAGE_JAPANESE, "char_idx='3'", "Taro-jp", "taro"},
      {SSystem::LANGUAGE_ENGLISH, "char_idx='3'", "Tom", "taro"},
      {SSystem::LANGUAGE_ENGLISH, "char_idx='3' name='X' name_en='Y'", "Y", "taro"},
      {SSystem::LANGUAGE_JAPANESE, "char_idx='3' name='X' name_en='Y'", "X", "taro"},
      {SSystem::LANGUAGE_ENGLISH, "char_idx='1' name='%(1+1)'", "Ann", "ann"},
      {SSystem::LANGUAGE_JAPANESE, "char_idx='1' name='%(1+1)'", "2", "ann"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.attributes);
    SSystem::g_languageTarget = test.language;
    Window().record.Take();
    Start(std::string("<msg async='1' text='x' ") + test.attributes + "/>");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(test.name, Window().name);
    EXPECT_EQ(test.name, ZorvikTest::Utf8(message->GetName().GetString()));
    // The comma closes the speaker argument, so the match covers the whole id and leaves the read
    // flag after it open.
    EXPECT_EQ(1, Window().record.Count("SetCharacter(" + std::string(test.speaker) + ","));
  }
}

TEST_F(QuillasteenMessage, EnglishTextFallsBackToText) {
  SSystem::g_languageTarget = SSystem::LANGUAGE_ENGLISH;
  // The second line has no text_en, so its plain text is used even in English. add_msg appends it
  // to the line before, which gives "en" + "only".
  Start("<msg async='1' text='jp' text_en='en'/><msg async='1' add_msg='1' text='only'/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("enonly", Window().text);
  EXPECT_EQ("enonly", ZorvikTest::Utf8(message->GetMessage().GetString()));
}

TEST_F(QuillasteenMessage, WindowIdSwitchesOnlyToAnotherWindow) {
  Start("<msg_window_id id=''/><msg async='1' text='main'/>");
  ASSERT_TRUE(RunToEnd());
  Window().record.Take();
  Start("<msg_window_id id='side'/><msg async='1' text='side text'/><msg_window_id id='side'/>");
  ASSERT_TRUE(RunToEnd());
  // A result of 0 means the record begins with these calls: the window being left is cleaned
  // before the new one receives any text.
  EXPECT_EQ(0u, Window().record.Take().find("SetWaitMark(0) ClearName() ClearText(0) ClearFace()"));
  EXPECT_EQ("side", ZorvikTest::Utf8(message->GetWindowId().GetString()));
  EXPECT_EQ(&Window("side"), message->GetWindow());
  EXPECT_EQ("side text", Window("side").text) << "the repeated id cleared nothing";
  // Without an id the tag goes back to the main window, and leaving 'side' empties that one in
  // turn.
  Start("<msg_window_id/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(&Window(), message->GetWindow());
  EXPECT_EQ("", Window("side").text);
}

TEST_F(QuillasteenMessage, ShowWindowStartsTheTransitionWithoutWaiting) {
  Window().record.Take();
  Start("<msg_show_window/><trace text='a'/><msg_show_window show='1'/><msg_show_window show='0' time='100'/>"
        "<trace text='b'/>");
  // Runs only the threads, once. Both traces appear in that single pass, which proves that no show
  // or hide makes the script wait for its transition.
  kernel->ExecuteThreads();
  EXPECT_EQ("a b", Traces());
  EXPECT_EQ(2, Window().record.Count("Show(")) << "showing a shown window does nothing";
  // A tag without attributes shows the window with the default 300 ms. Hiding first removes the
  // wait mark, name, text and face, and only then starts the 100 ms transition.
  EXPECT_EQ("Show(1,300) SetWaitMark(0) ClearName() ClearText(0) ClearFace() Show(0,100)", Window().record.Take());
}

// Clearing a face is put off within the frame, so a face set afterwards replaces the pending clear
// and the window goes from f1 to f2 without a ClearFace() call. A clear with nothing after it does
// reach the window.
TEST_F(QuillasteenMessage, FaceClearedAndSetInOneFrameStaysShown) {
  Window().record.Take();
  Start("<msg_set_face face='f1'/><msg_clear_face/><msg_set_face face='f2'/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("f2", Window().face);
  EXPECT_EQ(0, Window().record.Count("ClearFace"));
  Window().record.Take();
  Start("<msg_clear_face/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("", Window().face);
  EXPECT_EQ(1, Window().record.Count("ClearFace"));
}

TEST_F(QuillasteenMessage, ClearEmptiesNameAndTextButKeepsTheFace) {
  Start("<msg async='1' face='smile' name='N' text='T'/><msg_clear/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("smile", Window().face);
  EXPECT_EQ("", Window().name);
  EXPECT_EQ("", Window().text);
  // The processor's own copy of the face must survive too, not just the picture in the window.
  EXPECT_EQ("smile", ZorvikTest::Utf8(message->GetFace().GetString()));
}

TEST_F(QuillasteenMessage, GameSavedWhileALineWaitsResumesThatLine) {
  Start("<msg face='smile' name='Ann' text='where were we' index='4'/><trace text='resumed'/>", "scene");
  Frame();
  Frame();
  SSystem::SXMLDocument saved;
  saved.m_nKind = SSystem::SXMLDocument::nodeElement;
  saved.m_strTag = u"state";
  ASSERT_EQ(0, kernel->SaveState(&saved, kernel.get()));

  StartKernel();
  ASSERT_EQ(0, kernel->LoadState(&saved, kernel.get()));
  ASSERT_EQ(0, kernel->ApplyState(kernel.get()));
  // Checked before any frame runs: ApplyState has to repaint the face, name and text by itself.
  RecordingWindow& window = Window();
  EXPECT_EQ("smile", window.face);
  EXPECT_EQ("Ann", window.name);
  EXPECT_EQ("where were we", window.text);
  EXPECT_TRUE(window.visible);
  // Drops the calls made while restoring, so the AddText count below covers only the resumed
  // thread's own frame. That thread must go on waiting for its click and not start the line again.
  window.record.Take();
  Frame();
  EXPECT_EQ(0, window.record.Count("AddText")) << "the resumed line is not added again";
  EXPECT_EQ("", Traces());
  message->clicked = true;
  Frame();
  EXPECT_EQ("resumed", Traces());
  EXPECT_TRUE(variables->IsRead(u"scene", 4));
}

// Lines are remembered by script name and index, here "book" and 2. The first run finds the line
// unread, reports 0 and stops skip mode. Showing it marks it read, so the second run reports 1 and
// skip mode stays on.
TEST_F(QuillasteenMessage, ReadLinesTellTheWindowAndStopSkipping) {
  Configure("<config><message stop_skip_no_read='1'/></config>");
  const std::string line = "<msg async='1' index='2' text='line'/>";
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  Start(line, "book");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(1, Window().record.Count("SetCharacter(null,0)"));
  EXPECT_FALSE(Window().modes[QGLMessageProcessor::modeSkip]) << "an unread line stops skip mode";
  Window().modes[QGLMessageProcessor::modeSkip] = true;
  Window().record.Take();
  Start(line, "book");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(1, Window().record.Count("SetCharacter(null,1)"));
  EXPECT_TRUE(Window().modes[QGLMessageProcessor::modeSkip]);
}

TEST_F(QuillasteenMessage, ConfigurationReadsFlagsAndNumbers) {
  Configure("<config><message stop_skip_no_read='0' click_cancel_skip='0' skip_effect_speed='250' "
            "msg_window_fade_time='120' base_char_vol_line='2'/></config>");
  // Only click_cancel_skip changes the defaults, by clearing 0x20000; the bit for
  // stop_skip_no_read is already clear in them.
  EXPECT_EQ(QGLMessageProcessor::defaultMessageFlags & ~0x20000u, message->GetMessageFlags());
  // The percentage is limited to 0 to 100, so 250 is stored as 100 and the later -5 as 0. A
  // base_char_vol_line of 2 comes back as 9.
  EXPECT_EQ(100, message->GetSkipEffectSpeed());
  EXPECT_EQ(120, message->GetWindowFadeTime());
  EXPECT_EQ(9, message->GetBaseCharVolLine());
  Configure("<config><message skip_effect_speed='-5' stop_skip_no_read='1'/></config>");
  EXPECT_EQ(0, message->GetSkipEffectSpeed());
  EXPECT_EQ(9, message->GetBaseCharVolLine()) << "a missing key keeps its value";
  // The second configuration sets bit 0x1, which is masked out here. What remains shows that
  // 0x20000 stays cleared although its key is absent this time.
  EXPECT_EQ(QGLMessageProcessor::defaultMessageFlags & ~0x20000u, message->GetMessageFlags() & ~0x1u);
}

// The async line lets the thread go on while its text is still appearing, so msg_sync is what
// holds it. The text is ended by hand here, without a click, to show that the sync waits for the
// text alone.
TEST_F(QuillasteenMessage, SyncWaitsForTheTextToAppear) {
  Window().slowText = true;
  Start("<msg async='1' text='slow'/><msg_sync/><trace text='synced'/>");
  Frame();
  Frame();
  EXPECT_EQ("", Traces());
  Window().textRunning = false;
  Frame();
  EXPECT_EQ("synced", Traces());
}

}  // namespace
}  // namespace QuillasteenTest
