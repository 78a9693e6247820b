// Voices: the files the voice commands open (".wvz" added, attributes read
// up to the first gap), mark files read within bounds, and, on the test
// desktop's null sink, WVZ voices written by the engine's writer: heard on
// the monitor, faded or deleted by voice_stop with the stops announced to a
// listening processor, voice groups, voice_sync on a mark of the second
// voice, and auto mode waiting for a line's voice.
#include <chrono>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "qgl_message_test_support.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"
#include "support/wait_until.h"
#include "support/wvz_sound_file.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLMessageProcessor;

// Null because this processor brings no commands; it joins the kernel to be called as a voice
// listener.
QuillasteenGL::EPIC_FUNC_ENTRY* g_pVoiceRecorderFuncs = nullptr;

// A processor of the kernel that hears of voices: every event as
// "Event(file)", and the line mask of the voices created.
class VoiceRecorder : public QuillasteenGL::QGLEpicFuncProcessor, public QGLMessageProcessor::VoiceListener {
  VKL_DECLARE_RUNTIME_CLASS(VoiceRecorder, QuillasteenGL::QGLEpicFuncProcessor, QGLMessageProcessor::VoiceListener)

 public:
  VoiceRecorder() : QGLEpicFuncProcessor(g_pVoiceRecorderFuncs, u"voice_recorder") {}
  int SaveState(SSystem::SXMLDocument*, QuillasteenGL::QGLKernel*) override { return 0; }
  int LoadState(SSystem::SXMLDocument*, QuillasteenGL::QGLKernel*) override { return 0; }
  int ApplyState(QuillasteenGL::QGLKernel*) override { return 0; }

  void OnVoiceCreated(QGLMessageProcessor::Voice& voice) override {
    Note("Created", voice);
    // Copied while the voice exists, so a test can still read the mask after a short voice has
    // ended.
    lineMask = voice.Get()->player->m_nLineMask;
  }
  void OnVoiceVolume(QGLMessageProcessor::Voice& voice, float volumes[2]) override {
    Note("Volume", voice);
    // Changes the caller's array in place: the message processor applies what the listeners leave
    // there. A gain of 1 changes nothing, 0 mutes the second channel.
    volumes[1] *= rightGain;
  }
  void OnVoiceStarted(QGLMessageProcessor::Voice& voice) override { Note("Started", voice); }
  void OnVoiceStopped(QGLMessageProcessor::Voice& voice) override { Note("Stopped", voice); }

  void Note(const char* event, QGLMessageProcessor::Voice& voice) {
    // A voice reference reads null once its voice is gone, so the path is taken only from a live
    // one; otherwise the entry ends in "(null)".
    std::string path = voice.Get() != nullptr ? ZorvikTest::Utf8(voice.Get()->path.GetString()) : "null";
    record.Note(std::string(event) + "(" + path + ")");
  }

  CallRecord record;
  uint32_t lineMask = 0;
  float rightGain = 1.0f;
};

ZGL_IMPLEMENT_DYNCREATE(VoiceRecorder, "QuillasteenTest::VoiceRecorder", QuillasteenGL::QGLEpicFuncProcessor,
                        NewVoiceRecorder)

namespace {

class QuillasteenVoiceFiles : public MessageTest {};

TEST_F(QuillasteenVoiceFiles, NamesWithoutExtensionGetWvzAndGapsEndTheList) {
  // The third name has a full stop in a folder but none in its last part, the fourth command
  // leaves out src1, and the last name ends in a full stop.
  Start("<voice src='a001'/><voice src='b/a002.ogg'/><voice src='c\\d.e\\a003'/><voices src0='s0' src2='s2'/><voice src='dot.'/>");
  ASSERT_TRUE(RunToEnd());
  std::string opened;
  for (const std::string& name : manager.opened) {
    opened += (opened.empty() ? "" : " ") + name;
  }
  // The substr drops the openings of the module itself, which come before the first voice.
  // "a002.ogg" keeps its extension, "c\d.e\a003" gets one because a folder's full stop does not
  // count, s2 is never tried after the missing src1, and "dot." still gets ".wvz", which gives two
  // full stops.
  EXPECT_EQ("a001.wvz b/a002.ogg c\\d.e\\a003.wvz s0.wvz dot..wvz", opened.substr(opened.find("a001.wvz")));
  EXPECT_EQ(0u, message->GetPlayingVoiceCount()) << "files that do not open make no voice";
}

TEST_F(QuillasteenVoiceFiles, VoiceCharacterByLeadFilterAndException) {
  // The definitions overlap on purpose: "none" has no filter and must never match, "ab" is strict
  // and has an exception, and "any" takes the same letters in either case. Their order decides
  // which one wins.
  Configure(
      "<config><character_definition>"
      "<character id='none'/>"
      "<character id='ab' voice_file_lead='ab'>"
      "<voice_file_filter><filter usage='&amp;AB&amp;%n'/></voice_file_filter>"
      "<voice_file_exception><filter usage='&amp;AB99&amp;'/></voice_file_exception></character>"
      "<character id='any'><voice_file_filter><filter usage='&amp;+ab&amp;%n'/><filter usage='(('/>"
      "</voice_file_filter></character>"
      "</character_definition></config>");
  ASSERT_EQ(3u, message->GetCharacters().size());
  EXPECT_EQ(1u, message->GetCharacters()[2]->voiceFileFilter.size()) << "the refused pattern is dropped";
  struct Case {
    const char16_t* file;
    const char* id;
  } cases[] = {{u"AB01.wvz", "ab"}, {u"ab01.wvz", "any"}, {u"AB99.wvz", "any"}, {u"cd01.wvz", nullptr}};
  // "AB01" would fit "any" too but stops at the earlier "ab". "ab01" fails the upper-case filter
  // and "AB99" hits the exception, so both fall through to "any". "cd01" fits no filter and gives
  // null.
  for (const Case& test : cases) {
    SCOPED_TRACE(ZorvikTest::Utf8(test.file));
    const QGLMessageProcessor::CharacterDefinition* character = message->FindVoiceCharacter(test.file);
    if (test.id == nullptr) {
      EXPECT_EQ(nullptr, character);
    } else {
      ASSERT_NE(nullptr, character);
      EXPECT_EQ(test.id, ZorvikTest::Utf8(character->id.GetString()));
    }
  }
}

TEST(QuillasteenVoiceMarks, MarksAreSortedBoundedAndNamed) {
  SSystem::SXMLDocument document;
  const char text[] =
      "<marks><mark name='b' pos='20' length='5'/><mark pos='1'/><mark name='a' pos='x'/>"
      "<mark name='b' pos='99999999999999999999999'/><other name='c'/><mark name='d' pos='-4'/></marks>";
  // The size leaves out the terminating zero of the literal, which is not part of the XML.
  ASSERT_EQ(0, document.ReadDocument(reinterpret_cast<const uint8_t*>(text), sizeof text - 1, nullptr));
  QGLMessageProcessor::VoiceMarkTable table;
  QGLMessageProcessor::ReadVoiceMarks(table, document.m_arrayChildren[0]);
  // The four are "b" twice, "a" and "d": a repeated name is kept, and a bad position does not drop
  // its mark.
  EXPECT_EQ(4u, table.GetCount()) << "the mark without a name and the other element are skipped";
  ASSERT_NE(nullptr, table.Find(u"a"));
  // "x" is no number and reads as 0; the negative position of "d" below is raised to 0 as well.
  EXPECT_EQ(0, table.Find(u"a")->position);
  // Just the presence is checked, as two marks share this name, one of them with a position too
  // large for an integer.
  ASSERT_NE(nullptr, table.Find(u"b"));
  EXPECT_EQ(0, table.Find(u"d")->position);
  EXPECT_EQ(nullptr, table.Find(u"c"));
  // Names are compared with case, so "B" does not find "b".
  EXPECT_EQ(nullptr, table.Find(u"B"));
}

// On the null sink of the test desktop, with a listening processor.
class QuillasteenVoices : public MessageTest {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      // The skip leaves this method before the base SetUp, so machine, context and kernel stay
      // null.
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    ASSERT_TRUE(monitor.Start());
    MessageTest::SetUp();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skipped SetUp. Without the same check here the base
    // class would use the null context.
    if (!ZorvikTest::HasTestSoundServer()) {
      return;
    }
    // The kernel and its voices must be gone before the system layer is finalized, the reverse of
    // the order in SetUp.
    MessageTest::TearDown();
    SSystem::Finalize();
  }
  void AddRecorder() {
    // Call this before the voice starts, since a recorder added later misses its Created, Volume
    // and Started events.
    recorder = static_cast<VoiceRecorder*>(kernel->AddProcessor(u"QuillasteenTest::VoiceRecorder"));
    ASSERT_NE(nullptr, recorder);
  }
  // A voice file of a tone in the manager's files.
  void AddVoice(const std::string& name, double frequency, double seconds) {
    manager.files[name] = ZorvikTest::WvzFileImage(ZorvikTest::StereoTones({{frequency, seconds}}));
    ASSERT_FALSE(manager.files[name].empty());
  }
  // Frames (and the per-frame work) until condition holds; false after 20 s.
  template <class Condition>
  bool FramesUntil(Condition condition) {
    // Sound runs in real time while the fixture's clock stands still, so waiting for a voice means
    // running frames against the wall clock. A frame comes before each check, so the condition
    // sees at least one.
    return ZorvikTest::WaitUntil([&] {
      Frame();
      return condition();
    });
  }

  ZorvikTest::MonitorRecording monitor;
  VoiceRecorder* recorder = nullptr;
};

TEST_F(QuillasteenVoices, VoiceIsHeardAndAnnounced) {
  AddRecorder();
  AddVoice("a001.wvz", 1000, 3.0);
  Start("<voice src='a001'/>");
  // The thread ends while the three-second voice still sounds: the voice command does not hold up
  // its thread.
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(1u, message->GetPlayingVoiceCount());
  // Volume comes before Started, so a listener can change the gain before anything is heard.
  EXPECT_EQ("Created(a001.wvz) Volume(a001.wvz) Started(a001.wvz)", recorder->record.Take());
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return monitor.HearsTone(1000); })) << "the voice reaches the sink";
}

TEST_F(QuillasteenVoices, VoiceStopFadesOrDeletes) {
  AddRecorder();
  // Six seconds outlast the default fade by far, so the stop announced below comes from voice_stop
  // and not from the end of the file.
  AddVoice("long.wvz", 1000, 6.0);
  Start("<voice src='long'/><voice_stop/>");
  ASSERT_TRUE(RunToEnd());
  // A stopped voice moves from the playing to the fading count at once, though it can still be
  // heard.
  EXPECT_EQ(0u, message->GetPlayingVoiceCount());
  EXPECT_EQ(1u, message->GetFadingVoiceCount()) << "fades over 500 ms by default";
  EXPECT_EQ(0, recorder->record.Count("Stopped"));
  EXPECT_TRUE(FramesUntil([&] { return message->GetFadingVoiceCount() == 0; }));
  EXPECT_EQ(1, recorder->record.Count("Stopped(long.wvz)")) << "announced once its fade ended";
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return monitor.HearsSilence(); }));

  // Empties the record, so the count at the end sees just the second voice's stop.
  recorder->record.Take();
  Start("<voice src='long'/><voice_stop fadeout='0'/>");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(0u, message->GetPlayingVoiceCount());
  EXPECT_EQ(0u, message->GetFadingVoiceCount()) << "deleted at once";
  EXPECT_EQ(1, recorder->record.Count("Stopped(long.wvz)"));
}

TEST_F(QuillasteenVoices, VoiceGroupFollowsTheCharactersVolumeLine) {
  Configure(
      "<config><character_definition>"
      "<character id='w' volume_line='3'><voice_file_filter><filter usage='&amp;w&amp;%n'/></voice_file_filter>"
      "</character></character_definition></config>");
  AddRecorder();
  AddVoice("w1.wvz", 1000, 0.5);
  Start("<voice src='w1'/>");
  ASSERT_TRUE(RunToEnd());
  // The file name "w1" leads to character "w", whose volume_line sets the group. The recorder took
  // the mask at creation, so the half-second voice need not be playing any more.
  EXPECT_EQ(0x43u | 0x400u, recorder->lineMask);
}

TEST_F(QuillasteenVoices, ListenersAdjustTheVolumes) {
  AddRecorder();
  recorder->rightGain = 0.0f;
  AddVoice("quiet.wvz", 1000, 2.0);
  QGLMessageProcessor::Voice voice;
  // Called directly, without module or thread; the name gets ".wvz" here as it does in the
  // commands.
  message->PlayVoice(voice, u"quiet", 0);
  ASSERT_NE(nullptr, voice.Get());
  float volumes[2] = {};
  voice.Get()->player->GetVolume(volumes, 2);
  EXPECT_EQ(1.0f, volumes[0]);
  EXPECT_EQ(0.0f, volumes[1]);
  // The listeners are asked again at a later change: 0.5 stays 0.5 on the first channel, and 0.5
  // times the recorder's gain of 0 is 0 on the second.
  EXPECT_EQ(0, message->SetVoiceVolume(voice, 0.5, 0.5));
  voice.Get()->player->GetVolume(volumes, 2);
  EXPECT_EQ(0.5f, volumes[0]);
  EXPECT_EQ(0.0f, volumes[1]);
  EXPECT_TRUE(message->IsVoicePlaying(voice));
  EXPECT_EQ(0, message->StopVoice(voice, 0));
  EXPECT_EQ(nullptr, voice.Get()) << "the reference reads null once the voice is gone";
  // A second stop finds no voice behind the reference and returns 1 instead of 0.
  EXPECT_EQ(1, message->StopVoice(voice, 0));
}

TEST_F(QuillasteenVoices, VoiceSyncWaitsForTheMarkOfTheSecondVoice) {
  AddVoice("first.wvz", 700, 4.0);
  AddVoice("second.wvz", 1000, 4.0);
  // The mark file shares the voice's name with ".wmk" in place of ".wvz". "late" lies far behind
  // the end of the four-second tone, so playing never reaches it.
  manager.files["second.wmk"] = "<marks><mark name='m' pos='24000'/><mark name='late' pos='999999999'/></marks>";
  Start("<voices src0='first' src1='second'/><voice_sync id='m'/><trace text='mark'/>");
  // This frame starts both voices and stops at voice_sync, so the trace after it must not have run
  // yet.
  Frame();
  EXPECT_EQ("", Traces());
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(FramesUntil([&] { return kernel->GetThreadCount() == 0; }));
  // A lower bound with slack, as the voice was already running when the time was taken. It shows
  // that the thread waited for the sound and did not pass straight through.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300))
      << "not before the voice reached its mark";
  EXPECT_EQ("mark", Traces());
  EXPECT_FALSE(message->IsVoiceMarkReached(u"late"));
  EXPECT_TRUE(message->IsVoiceMarkReached(u"m"));
  message->StopVoices(0);
  // With nothing playing, a mark counts as reached even if its position was never played.
  EXPECT_TRUE(message->IsVoiceMarkReached(u"late")) << "no voice plays";
}

TEST_F(QuillasteenVoices, AutoModeWaitsForTheLinesVoice) {
  AddVoice("line.wvz", 1000, 1.5);
  Window().modes[QGLMessageProcessor::modeAuto] = true;
  Start("<msg voices='line' text='spoken'/><trace text='next'/>");
  Frame();
  ASSERT_EQ(1u, message->GetPlayingVoiceCount());
  // Takes the hand-moved clock well past the start of the line. The tone runs in real time and has
  // hardly begun, so the voice alone holds the line.
  clock.Advance(5000);
  Frame();
  EXPECT_EQ("", Traces()) << "the voice still plays";
  EXPECT_TRUE(FramesUntil([&] { return !message->IsAnyVoicePlaying(); }));
  // The clock stood still during the frames above, so it is moved on before the frame in which
  // auto mode should leave the line.
  clock.Advance(1);
  Frame();
  EXPECT_EQ("next", Traces());
}

TEST_F(QuillasteenVoices, DismissedLinesStopTheirVoicesUnlessKept) {
  AddVoice("kept.wvz", 1000, 4.0);
  Start("<msg voices='kept' text='a' keep_voice='1'/><msg text='b'/><trace text='next'/>");
  Frame();
  // One click dismisses one line, so it is set again for the second message.
  message->clicked = true;
  Frame();
  EXPECT_EQ(1u, message->GetPlayingVoiceCount()) << "keep_voice leaves it playing";
  message->clicked = true;
  Frame();
  EXPECT_EQ("next", Traces());
  // The second line has no keep_voice, so dismissing it also stops the voice kept from the first;
  // that voice now counts as fading, not playing.
  EXPECT_EQ(0u, message->GetPlayingVoiceCount());
  EXPECT_EQ(1u, message->GetFadingVoiceCount()) << "faded over 300 ms when not skipping";
}

TEST_F(QuillasteenVoices, FadingTextLeavesTheVoicePlaying) {
  AddVoice("spoken.wvz", 1000, 4.0);
  Window().fadeTurns = 3;
  // No keep_voice here, unlike in the test above: the fadeout of the text is what spares the
  // voice.
  Start("<msg voices='spoken' text='a' fadeout='500'/><trace text='next'/>");
  Frame();
  message->clicked = true;
  Frame();
  EXPECT_EQ(1, Window().record.Count("ClearText(500)"));
  // The thread stays until the text has faded, and this takes several frames after the click.
  EXPECT_TRUE(FramesUntil([&] { return kernel->GetThreadCount() == 0; }));
  EXPECT_EQ("next", Traces());
  EXPECT_EQ(1u, message->GetPlayingVoiceCount()) << "the voice goes on after its faded line";
  EXPECT_TRUE(message->IsAnyVoicePlaying());
}

}  // namespace
}  // namespace QuillasteenTest
