// The sound processor: the files its commands open (".wvz" added, play
// lists by extension), play-list documents, channel numbers and saved states
// from outside, volume lines; and, on the test desktop's null sink, WVZ and
// WAV sounds written by the tests: heard on the monitor, the replaced sound
// faded out, a reverse play list with and without loop, a volume fade
// measured on the monitor, waits and their skip, and a channel saved while
// playing that plays again after loading.
#include <cmath>
#include <thread>

#include "common/quillasteen/qgl_sound_processor.h"
#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "qgl_test_support.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"
#include "support/wait_until.h"
#include "support/wvz_sound_file.h"

namespace QuillasteenTest {

using QuillasteenGL::QGLSoundProcessor;

namespace {

// A parse error fails the test but does not stop it: the caller still gets whatever the document
// holds at that point.
SSystem::SXMLDocument ParseXml(const std::string& text) {
  SSystem::SXMLDocument document;
  EXPECT_EQ(0, document.ReadDocument(text.data(), text.size(), nullptr)) << text;
  return document;
}

// The order and the sources go between single quotes as they are, without escaping, so they must
// hold no apostrophe, ampersand or less-than sign. An empty source list gives a valid document
// with an empty seq.
std::string PlayListText(const std::string& order, const std::vector<std::string>& sources) {
  std::string text = "<smil><body><seq play_order='" + order + "'>";
  for (const std::string& source : sources) {
    text += "<media src='" + source + "'/>";
  }
  return text + "</seq></body></smil>";
}

// A kernel with "core", "skipper" and "sound".
class SoundTest : public KernelTest {
 protected:
  // The processor has to be added before InitializeProcessors, which is called once here for the
  // whole set. The cast is unchecked, so the class name passed to AddProcessor must stay the one
  // of the type cast to.
  void SetUp() override {
    KernelTest::SetUp();
    sound = static_cast<QGLSoundProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLSoundProcessor"));
    ASSERT_NE(nullptr, sound);
    kernel->InitializeProcessors();
  }
  // Wraps the commands in a module of its own, named "m1", "m2" and so on, and starts a thread
  // with the same name. Opened() drops names of this form, so a sound file in these tests must not
  // be called "m" followed by a digit.
  QuillasteenGL::QGLThread* Start(const std::string& commands) {
    std::string name = "m" + std::to_string(++modules);
    manager.files[name] = Module(commands);
    SSystem::SString text = ZorvikTest::Utf16(name);
    return kernel->CreateThread(text.GetString(), nullptr, nullptr, text.GetString());
  }
  // Threads run before OnFrame, so a sound started by a command is already seen by the processor
  // in the same frame.
  void Frame() {
    kernel->ExecuteThreads();
    kernel->OnFrame();
  }
  // Counts frames, not time: the frames follow each other without a pause, so a command that waits
  // for real playback needs FramesUntil instead. False means that a thread is still there after
  // the last frame.
  bool RunToEnd(int limit = 20) {
    for (int frame = 0; frame < limit && kernel->GetThreadCount() > 0; ++frame) {
      Frame();
    }
    return kernel->GetThreadCount() == 0;
  }
  // The names opened since the last call, modules left out.
  std::string Opened() {
    // Joins the names with single spaces in the order of opening and then empties the record, so
    // each call covers only what came after the one before. Names are recorded even if no such
    // file exists, which lets tests check how a source is completed without supplying a sound.
    std::string names;
    for (const std::string& name : manager.opened) {
      if (name.size() > 1 && name[0] == 'm' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        continue;
      }
      names += (names.empty() ? "" : " ") + name;
    }
    manager.opened.clear();
    return names;
  }
  // The document itself is only the container; its first child is the root element, and that is
  // what the kernel is given.
  void Configure(const std::string& xml) {
    SSystem::SXMLDocument config = ParseXml(xml);
    kernel->Configure(config.m_arrayChildren[0]);
  }

  QGLSoundProcessor* sound = nullptr;
  int modules = 0;
};

// Only a dot in the last path part counts as an extension: "c.d/e" becomes "c.d/e.wvz", "b."
// becomes "b.wvz" and "g.ogg" stays. A formula in the source is worked out first, so "k%(1+2)"
// opens "k3.wvz". The list is recognised although its extension is written "Wpl".
TEST_F(SoundTest, SourcesGetWvzAndPlayListsGoByExtension) {
  manager.files["l.Wpl"] = PlayListText("in_order", {"x", "y.wvz"});
  ASSERT_NE(nullptr, Start("<sound_play src='a'/><sound_play src='b.'/><sound_play src='c.d/e'/>"
                           "<sound_play src='c\\d.e\\f'/><sound_play src='g.ogg'/><sound_play src='k%(1+2)'/>"
                           "<sound_play src='h.XML'/><sound_play channel='1' src='l.Wpl'/>"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("a.wvz b.wvz c.d/e.wvz c\\d.e\\f.wvz g.ogg k3.wvz h.XML l.Wpl x y.wvz", Opened())
      << "list entries open unchanged; the frame moves on past an entry that does not open";
  QGLSoundProcessor::Channel* list = sound->FindChannel(1);
  ASSERT_NE(nullptr, list);
  ASSERT_NE(nullptr, list->playList);
  EXPECT_EQ(2u, list->playList->entries.size());
  // Both entries have been tried and failed by now, yet the list still counts as playing: the end
  // is only noticed when the next frame looks for an entry after the last one.
  EXPECT_TRUE(list->playing);
  Frame();
  EXPECT_FALSE(list->playing) << "an in-order list without loop ends after its last entry";
  QGLSoundProcessor::Channel* single = sound->FindChannel(0);
  ASSERT_NE(nullptr, single);
  EXPECT_EQ(nullptr, single->player) << "a source that does not open leaves the channel silent";
  EXPECT_FALSE(single->playing);
}

TEST_F(SoundTest, ALoopingPlayListWithoutAnEntryThatOpensStops) {
  // A random list has no last entry to reach, so it needs the check even without loop. Only the
  // in-order list without loop comes to its end by itself, and then nothing is traced.
  const struct {
    const char* order;
    const char* loop;
    bool traced;  // stopped by the check rather than by reaching the end
  } cases[] = {
      {"in_order", "1", true},
      {"reverse", "1", true},
      {"random", "0", true},
      {"random", "1", true},
      {"in_order", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " loop " + c.loop);
    manager.files["gone.xml"] = PlayListText(c.order, {"x", "y.wvz", "z"});
    ASSERT_NE(nullptr, Start(std::string("<sound_play src='gone.xml' loop='") + c.loop + "'/>"));
    ASSERT_TRUE(RunToEnd());
    QGLSoundProcessor::Channel* channel = sound->FindChannel(0);
    ASSERT_NE(nullptr, channel);
    // The frame limit turns a list that never stops into a failed expectation instead of a hanging
    // test.
    for (int frame = 0; frame < 200 && channel->playing; ++frame) {
      Frame();
    }
    EXPECT_FALSE(channel->playing) << "the list stops instead of retrying its entries every frame";
    EXPECT_EQ(c.traced ? "no entry of the play list opens: 'gone.xml'\n" : "", Traces());
    // Called only to empty the record of opened names before the next case; the result is not
    // needed.
    Opened();
  }
}

TEST(QuillasteenPlayList, DocumentsAreReadWithinBounds) {
  // The order is given as its stored number: 0 for in_order, 1 for reverse, 2 for random.
  // "Reverse" gives 0, so the word is matched with its case, and an unknown or absent order falls
  // back to in_order. Of the media elements with no source and with an empty one, just one leaves
  // an entry; other elements and text leave none.
  struct Case {
    std::string text;
    bool read;
    int order;
    std::vector<std::string> entries;
  } cases[] = {
      {PlayListText("in_order", {"a", "b/c.wvz"}), true, 0, {"a", "b/c.wvz"}},
      {PlayListText("reverse", {"a"}), true, 1, {"a"}},
      {PlayListText("random", {}), true, 2, {}},
      {PlayListText("Reverse", {"a"}), true, 0, {"a"}},
      {"<smil><body><seq><media/><other src='o'/><media src=''/>text<media src='z'/></seq></body></smil>",
       true, 0, {"", "z"}},
      {"<smil><body/></smil>", false, 0, {}},
      {"<smil><seq/></smil>", false, 0, {}},
      {"<play><body><seq/></body></play>", false, 0, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    SSystem::SXMLDocument document = ParseXml(test.text);
    QGLSoundProcessor::PlayList list;
    // Starts as true so that the later check proves Read clears the flag itself when nothing was
    // cut.
    bool truncated = true;
    ASSERT_EQ(test.read, list.Read(&document, &truncated));
    if (!test.read) {
      continue;
    }
    EXPECT_FALSE(truncated);
    EXPECT_EQ(test.order, list.order);
    // This must stop the test on a mismatch, since the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(test.entries.size(), list.entries.size());
    for (size_t i = 0; i < test.entries.size(); ++i) {
      EXPECT_EQ(test.entries[i], ZorvikTest::Utf8(list.entries[i].GetString()));
    }
  }
}

TEST_F(SoundTest, LongPlayListsKeepTheirFirstEntries) {
  std::vector<std::string> sources;
  // Three entries more than the cap, named by their index, so that the name of an opened entry
  // tells its place in the list. With a cap of 100 the sources would be e0 to e102, and e99 the
  // last one kept.
  for (uint32_t i = 0; i < SSystem::kMaxPlayListEntries + 3; ++i) {
    sources.push_back("e" + std::to_string(i));
  }
  manager.files["long.xml"] = PlayListText("reverse", sources);
  ASSERT_NE(nullptr, Start("<sound_play src='long.xml'/>"));
  ASSERT_TRUE(RunToEnd());
  QGLSoundProcessor::Channel* channel = sound->FindChannel(0);
  ASSERT_NE(nullptr, channel);
  ASSERT_NE(nullptr, channel->playList);
  EXPECT_EQ(SSystem::kMaxPlayListEntries, channel->playList->entries.size());
  EXPECT_EQ("play list cut at its first entries: 'long.xml'\n", Traces());
  // rfind with position 0 tests for a prefix. The space at its end closes the number, so that
  // "e99" would not match "e999"; it also requires that another entry was tried after the first.
  EXPECT_EQ(0u, Opened().rfind("long.xml e" + std::to_string(SSystem::kMaxPlayListEntries - 1) + " ", 0))
      << "reverse starts at the last entry kept";
}

// Numbers below 0 or from 1024 up are refused with a trace, and the thread goes on to its next
// command. A number too large for an integer is cut to 2147483647 before the check, which is why
// that value shows up in the message.
TEST_F(SoundTest, ChannelNumbersFromScriptsAreBounded) {
  ASSERT_NE(nullptr, Start("<sound_stop channel='3'/><sound_wait channel='4'/><sound_play channel='-1' src='a'/>"
                           "<sound_volume channel='1024' volume='0.5'/><sound_play channel='99999999999' src='b'/>"
                           "<sound_volume channel='2' volume='0.25' fade='-5'/>"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(nullptr, sound->FindChannel(3)) << "stopping an unused channel creates none";
  EXPECT_EQ(nullptr, sound->FindChannel(4)) << "nor does waiting on one";
  EXPECT_EQ(nullptr, sound->FindChannel(1024));
  EXPECT_EQ("sound channel out of range: -1\n sound channel out of range: 1024\n"
            " sound channel out of range: 2147483647\n",
            Traces());
  // The two refused sound_play commands must not even open their files.
  EXPECT_EQ("", Opened());
  QGLSoundProcessor::Channel* volume = sound->FindChannel(2);
  ASSERT_NE(nullptr, volume) << "a volume change makes the channel";
  // The negative fade time acts like no fade: the new volume is in place on both sides at once.
  EXPECT_EQ(0.25, volume->volumeLeft);
  EXPECT_EQ(0.25, volume->volumeRight);
}

TEST_F(SoundTest, ConfiguredVolumeLines) {
  Configure("<config><sound><volume_lines><line num='0' id='bgm'/><line num='1' id=''/><line num='8' id='last'/>"
            "<line num='9' id='far'/><line num='-1' id='neg'/><line id='first'/></volume_lines></sound></config>");
  EXPECT_EQ(7, sound->FindVolumeLine(u"first")) << "the later line of the same number wins";
  EXPECT_EQ(-1, sound->FindVolumeLine(u"bgm"));
  EXPECT_EQ(15, sound->FindVolumeLine(u"last"));
  EXPECT_EQ(-1, sound->FindVolumeLine(u"far")) << "lines past 15 have no volume group";
  EXPECT_EQ(-1, sound->FindVolumeLine(u"neg"));
  EXPECT_EQ(-1, sound->FindVolumeLine(u"")) << "an empty name names no unnamed line";
  EXPECT_EQ(4, sound->FindVolumeLine(u"music"));
  EXPECT_EQ(-1, sound->FindVolumeLine(u"Music"));
  EXPECT_EQ("voice", ZorvikTest::Utf8(sound->GetVolumeLineName(6).GetString()));
}

// A bad channel element costs only itself; the ones after it are still loaded. An index that is no
// number is not refused, as "c.wvz" is opened, while an element with another tag is passed over.
TEST_F(SoundTest, SavedChannelsFromOutsideAreBounded) {
  SSystem::SXMLDocument saved = ParseXml(
      "<sound><channel index='-1' file='a'/><channel index='99999' file='b'/><channel index='x' file='c'/>"
      "<channel index='2' file='d' loop='force' vol_lines='20' vol_left='0.5' vol_right='nan' play='1' pos='-7'/>"
      "<other index='3'/></sound>");
  ASSERT_EQ(0, sound->LoadState(saved.m_arrayChildren[0], kernel.get()));
  EXPECT_EQ("sound channel out of range: -1\n sound channel out of range: 99999\n", Traces());
  EXPECT_EQ("c.wvz d.wvz", Opened());
  EXPECT_EQ(nullptr, sound->FindChannel(3));
  QGLSoundProcessor::Channel* channel = sound->FindChannel(2);
  ASSERT_NE(nullptr, channel);
  EXPECT_EQ(QGLSoundProcessor::loopForce, channel->loopMode);
  EXPECT_EQ(0x20u, channel->lineMask);
  EXPECT_EQ(0.5, channel->volumeLeft);
  EXPECT_EQ(1.0, channel->volumeRight) << "a volume that is no number keeps the current one";
  EXPECT_FALSE(channel->playing) << "a file that does not open does not play";

  SSystem::SXMLDocument element;
  // A new document has to be made an element by hand before SaveState can hang its channels and
  // their attributes on it.
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, sound->SaveState(&element, kernel.get()));
  ASSERT_EQ(2u, element.m_arrayChildren.GetLength());
  SSystem::SXMLDocument* second = element.m_arrayChildren[1];
  EXPECT_EQ(2, second->GetAttrInteger(u"index", -1));
  // The name is saved with its extension already added, so loading this state again leaves it
  // unchanged.
  EXPECT_EQ("d.wvz", ZorvikTest::Utf8(second->GetAttrString(u"file").GetString()));
  EXPECT_EQ("force", ZorvikTest::Utf8(second->GetAttrString(u"loop").GetString()));
  EXPECT_EQ(0x20u, second->GetAttrHexInteger(u"vol_lines", 0));
  // The play mark is written only for a channel that plays, and the current entry belongs to play
  // lists; a silent single file has neither.
  EXPECT_EQ(nullptr, second->FindAttribute(u"play"));
  EXPECT_EQ(nullptr, second->FindAttribute(u"current"));
}

// --- on the null sink of the test desktop

double Rms(const std::vector<int16_t>& samples, size_t count) {
  // Without this check the unsigned subtraction below would wrap and the loop would start far
  // outside the samples. The count must be above 0, as the sum is divided by it.
  if (samples.size() < count) {
    return 0;
  }
  double sum = 0;
  // Takes the last samples only, so the result is the present loudness and not that of the whole
  // recording. For 3 and 4 as the last two samples it is the root of 25 / 2, about 3.5.
  for (size_t i = samples.size() - count; i < samples.size(); ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return std::sqrt(sum / static_cast<double>(count));
}

// Runs the same script commands as the base fixture, but with files that really open, and checks
// the outcome twice: in the processor's channels and in what the monitor records.
class SoundLiveTest : public SoundTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before anything is started, so without a sound server there is neither
    // a kernel nor a recording.
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    // Recording begins before the kernel exists, so even the start of the first sound is captured.
    ASSERT_TRUE(monitor.Start());
    SoundTest::SetUp();
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too. The same condition keeps it from undoing steps that
    // were never done.
    if (!ZorvikTest::HasTestSoundServer()) {
      return;
    }
    // Reverse order of SetUp: the kernel and its players have to go before the system layer they
    // use is finalized.
    SoundTest::TearDown();
    SSystem::Finalize();
  }
  void AddTone(const std::string& name, double frequency, double seconds) {
    manager.files[name] = ZorvikTest::WvzFileImage(ZorvikTest::StereoTones({{frequency, seconds}}));
    // An empty image means that the tone was not encoded. The assertion leaves only this helper,
    // so the calling test goes on and fails later when it listens.
    ASSERT_FALSE(manager.files[name].empty());
  }
  // Frames, with real time passing, until condition holds; false after 20 s.
  template <class Condition>
  bool FramesUntil(Condition condition) {
    // Each round runs a frame before it looks, so the condition sees the effect of that frame, and
    // at least one frame runs even if the condition already holds.
    return ZorvikTest::WaitUntil([&] {
      Frame();
      return condition();
    });
  }
  // Waits in real time without running frames. Whatever the processor does in OnFrame, such as
  // moving a play list on, stands still meanwhile.
  bool Hears(double frequency) {
    return ZorvikTest::WaitUntil([&] { return monitor.HearsTone(frequency); });
  }

  ZorvikTest::MonitorRecording monitor;
};

TEST_F(SoundLiveTest, SoundsAreHeardOnTheirLines) {
  AddTone("tone.wvz", 1000, 4.0);
  ASSERT_NE(nullptr, Start("<sound_play src='tone' line='sound' volume='0.8'/>"));
  ASSERT_TRUE(RunToEnd());
  QGLSoundProcessor::Channel* channel = sound->FindChannel(0);
  ASSERT_NE(nullptr, channel);
  ASSERT_NE(nullptr, channel->player);
  // Bit 5 stands for the line "sound"; bits 0 and 1 are set as well, whatever line is named. The
  // mask is 32 + 3 = 35.
  EXPECT_EQ((1u << 5) | 3u, channel->player->m_nLineMask);
  EXPECT_TRUE(channel->IsActive());
  EXPECT_TRUE(Hears(1000));

  std::string pcm;
  // Writes 16-bit samples with the low byte first, as WAV data needs them. The cast to unsigned
  // makes the shift of a negative sample well defined: -2 is 0xFFFE and gives the bytes FE and FF.
  for (int16_t sample : ZorvikTest::StereoTones({{1500, 4.0}})) {
    pcm.push_back(static_cast<char>(sample));
    pcm.push_back(static_cast<char>(static_cast<uint16_t>(sample) >> 8));
  }
  manager.files["w.wav"] = ZorvikTest::WaveFileImage(48000, pcm, static_cast<uint32_t>(pcm.size()));
  // Without a channel attribute sound_stop acts on channel 0. This deletes the channel found
  // above, so that pointer must not be used from here on.
  ASSERT_NE(nullptr, Start("<sound_stop/><sound_play channel='3' src='w.wav' line='nope'/>"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ("undefined sound volume line id: 'nope'\n", Traces());
  QGLSoundProcessor::Channel* wave = sound->FindChannel(3);
  ASSERT_NE(nullptr, wave);
  ASSERT_NE(nullptr, wave->player);
  EXPECT_EQ((1u << 4) | 3u, wave->player->m_nLineMask);
  EXPECT_EQ(nullptr, sound->FindChannel(0)) << "sound_stop deletes the channel";
  EXPECT_TRUE(Hears(1500));
}

TEST_F(SoundLiveTest, ANewSoundFadesTheOldOneOut) {
  // Six seconds are far longer than the fade, so the old tone cannot vanish early just because its
  // file ended.
  AddTone("old.wvz", 1000, 6.0);
  AddTone("new.wvz", 1500, 6.0);
  ASSERT_NE(nullptr, Start("<sound_play src='old'/>"));
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(Hears(1000));
  // Taken before the command starts, so the time measured below covers at least the whole fade.
  auto replaced = std::chrono::steady_clock::now();
  ASSERT_NE(nullptr, Start("<sound_play src='new'/>"));
  ASSERT_TRUE(RunToEnd());
  // A loaded machine may take longer than the fade to run the command.
  if (std::chrono::steady_clock::now() - replaced < std::chrono::milliseconds(400)) {
    EXPECT_EQ(1u, sound->GetFadingCount()) << "the old sound fades over 500 ms";
  }
  EXPECT_TRUE(Hears(1500));
  // Needs frames, not just time: the finished sound is dropped from the fading ones while frames
  // run.
  EXPECT_TRUE(FramesUntil([&] { return sound->GetFadingCount() == 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - replaced, std::chrono::milliseconds(450)) << "kept while it fades";
  // Both tones are tested in one condition, so that silence after both have ended cannot pass for
  // a finished fade.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !monitor.HearsTone(1000) && monitor.HearsTone(1500); }));
  EXPECT_TRUE(sound->FindChannel(0)->IsActive());
}

TEST_F(SoundLiveTest, ReversePlayListWithAndWithoutLoop) {
  AddTone("e0.wvz", 600, 0.3);
  AddTone("e1.wvz", 1000, 0.3);
  AddTone("e2.wvz", 1500, 0.3);
  manager.files["list.xml"] = PlayListText("reverse", {"e0.wvz", "e1.wvz", "e2.wvz"});
  // The trace comes after the wait, so it shows up only once the whole list has played and
  // sound_wait has let the thread go.
  ASSERT_NE(nullptr, Start("<sound_play src='list.xml'/><sound_wait/><trace text='ended'/>"));
  EXPECT_TRUE(FramesUntil([&] { return kernel->GetThreadCount() == 0; }));
  EXPECT_EQ("list.xml e2.wvz e1.wvz e0.wvz", Opened());
  EXPECT_EQ("ended", Traces());
  EXPECT_FALSE(sound->FindChannel(0)->playing);

  ASSERT_NE(nullptr, Start("<sound_play src='list.xml' loop='1'/>"));
  // The record here still holds the module: module, list, e2, e1, e0 and e2 again make 6. The
  // second e2 proves that the list went round; Opened() then leaves out the module.
  EXPECT_TRUE(FramesUntil([&] { return manager.opened.size() >= 6; }));
  EXPECT_EQ("list.xml e2.wvz e1.wvz e0.wvz e2.wvz", Opened());
  EXPECT_TRUE(sound->FindChannel(0)->playing);
}

TEST_F(SoundLiveTest, VolumeFadesToHalfWithinASecond) {
  AddTone("tone.wvz", 1000, 8.0);
  ASSERT_NE(nullptr, Start("<sound_play src='tone'/>"));
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(Hears(1000));
  // Lets the tone fill the whole measured stretch; Hears may succeed while part of it is still the
  // silence before the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double full = Rms(monitor.Samples(), 9600);
  // Rules out a nearly silent recording, for which the ratio below would mean nothing.
  ASSERT_GT(full, 1000.0);
  ASSERT_NE(nullptr, Start("<sound_volume volume='0.5' fade='1000'/>"));
  ASSERT_TRUE(RunToEnd());
  // The fade takes 1000 ms; the other 400 ms cover delays and let the measured stretch lie wholly
  // after it. No frame runs during the sleep, so the fade must go on without OnFrame.
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  double half = Rms(monitor.Samples(), 9600);
  EXPECT_NEAR(0.5, half / full, 0.08);
  EXPECT_EQ(0.5, sound->FindChannel(0)->volumeLeft);
}

TEST_F(SoundLiveTest, WaitOnALoopingSoundEndsBySkip) {
  AddTone("short.wvz", 1000, 0.3);
  ASSERT_NE(nullptr, Start("<sound_play src='short' loop='1'/><sound_wait/><trace text='skipped'/>"));
  // Five frames of 100 ms make half a second, longer than the 0.3 s file, so a wait that ignored
  // the loop would have ended by now.
  for (int frame = 0; frame < 5; ++frame) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(1u, kernel->GetThreadCount()) << "a looping file keeps the wait going past its end";
  // The request is a bit mask with one bit for each kind of wait; this sets the bit of the event
  // wait that sound_wait uses.
  skipper->requested = 1 << QuillasteenGL::QGL_WAIT_EVENT;
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(1, skipper->skipped[QuillasteenGL::QGL_WAIT_EVENT]);
  EXPECT_EQ("skipped", Traces());
  // The skip ends the sound as well as the wait; otherwise the loop would go on with nobody
  // waiting for it.
  EXPECT_FALSE(sound->FindChannel(0)->IsActive());
}

TEST_F(SoundLiveTest, ChannelSavedWhilePlayingPlaysAfterLoading) {
  // The looped file is kept short, so hearing it long after loading also shows that the loop was
  // restored. The list entry lasts 4 s and needs no loop.
  AddTone("bgm.wvz", 1000, 0.6);
  AddTone("e0.wvz", 1500, 4.0);
  manager.files["list.wpl"] = PlayListText("in_order", {"e0.wvz"});
  ASSERT_NE(nullptr, Start("<sound_play channel='2' src='bgm' loop='1' volume='0.75'/>"
                           "<sound_play channel='5' src='list.wpl'/>"));
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(Hears(1000));
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  ASSERT_EQ(0, sound->SaveState(&element, kernel.get()));
  ASSERT_EQ(2u, element.m_arrayChildren.GetLength());
  // Channels are saved in ascending order: element 0 is channel 2 with the looped file, element 1
  // is channel 5 with the list, whose current entry has index 0.
  EXPECT_EQ(1, element.m_arrayChildren[0]->GetAttrInteger(u"play", 0));
  EXPECT_NE(nullptr, element.m_arrayChildren[0]->FindAttribute(u"pos"));
  EXPECT_EQ(0, element.m_arrayChildren[1]->GetAttrInteger(u"current", -1));

  sound->Clear();
  // Waiting for silence first makes sure that the tones heard below come from the loaded state and
  // are no rest of the first playback.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return monitor.HearsSilence(); }));
  ASSERT_EQ(0, sound->LoadState(&element, kernel.get()));
  QGLSoundProcessor::Channel* channel = sound->FindChannel(2);
  ASSERT_NE(nullptr, channel);
  EXPECT_EQ(0.75, channel->volumeLeft);
  EXPECT_EQ(QGLSoundProcessor::loopForce, channel->loopMode);
  EXPECT_TRUE(channel->IsActive());
  EXPECT_TRUE(sound->FindChannel(5)->IsActive());
  EXPECT_TRUE(Hears(1000));
  EXPECT_TRUE(Hears(1500));
  ASSERT_NE(nullptr, Start("<sound_wait channel='2'/>"));
  for (int frame = 0; frame < 5; ++frame) {
    Frame();
  }
  EXPECT_EQ(1u, kernel->GetThreadCount()) << "sound_wait sees the restored channel playing";

  // A list that was not playing stays silent after loading.
  element.m_arrayChildren[1]->RemoveAttribute(u"play");
  // Loading replaces the channels that are still playing, so pointers found before this call are
  // stale and channel 5 has to be looked up again.
  ASSERT_EQ(0, sound->LoadState(&element, kernel.get()));
  QGLSoundProcessor::Channel* list = sound->FindChannel(5);
  ASSERT_NE(nullptr, list);
  EXPECT_FALSE(list->IsActive());
  EXPECT_EQ(nullptr, list->player);
}

}  // namespace

}  // namespace QuillasteenTest
