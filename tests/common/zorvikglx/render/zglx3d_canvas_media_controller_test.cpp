// Timeline following of the canvas tracks: the play position that the
// media base derives from the composition's frames, the `playing` and
// `seek_pos` keys, `pause` and `loop_count`, and the playback calls it
// makes of a track (a test-only track that records them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "canvas_test_support.h"
#include "common/zorvikglx/render/zglx3d_canvas_media_controller.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DCanvasBasicMediaController;

// Records each playback call with its position in milliseconds.
class RecordingTrack : public S3DCanvasBasicMediaController {
 public:
  // The base takes the tag that TimelineScene's XML uses for its element, so ReadXML is given an
  // element of the matching name.
  RecordingTrack() : S3DCanvasBasicMediaController(u"test_track") {}
  void OpenMedia() override { calls.push_back("open"); }
  void Play(double t) override { Note("play", t); }
  void Pause() override { calls.push_back("pause"); }
  void Resume() override { calls.push_back("resume"); }
  void Stop() override { calls.push_back("stop"); }
  void Sync(double t) override { Note("sync", t); }
  double GetDuration() override { return duration; }
  // The speed is the derived track's (pitch, play speed).
  void SetSpeed(double speed) { m_dSpeed = speed; }
  void Draw(ZorvikGL::ZGLDrawImageParamList*) override {}
  // Texts are rounded to three decimals so that a whole sequence of calls can be compared as
  // strings. The unrounded position stays in `last`, for checks to 1e-9.
  void Note(const char* what, double t) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %.3f", what, t);
    calls.push_back(text);
    last = t;
  }
  // The calls made since the last look.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  size_t Count(const std::string& what) const { return size_t(std::count(calls.begin(), calls.end(), what)); }

  // Zero means no known length, and WrapPosition then returns positions unchanged. Tests that need
  // loops or an end set a positive length, in seconds.
  double duration = 0.0;
  // NAN until the first Play or Sync. A comparison with NAN fails, so a test that reads `last`
  // before a position was passed can't succeed by accident.
  double last = NAN;
  std::vector<std::string> calls;
};

// A canvas "c" in a composition of 60 frames a second (or the given
// attributes) with a recording track read from the parameter elements.
struct TimelineScene : CanvasScene {
  // Builds the canvas first and leaves `track` null when that fails, which is why the tests assert
  // on `track` before using it. The parameter text goes inside a <test_track> element, so one test
  // can give constant values and another keyed ones.
  explicit TimelineScene(const std::string& parameters,
                      const std::string& attributes = "frames_per_sec='60' frame_scale='1'")
      : CanvasScene(CanvasElement("c", Value("canvas_width", "8") + Value("canvas_height", "8")), attributes) {
    canvas = Canvas(u"c");
    if (canvas == nullptr) {
      return;
    }
    // The parsed document has to stay alive while ReadXML works on its first element, so it is
    // held until the constructor ends.
    std::unique_ptr<SSystem::SXMLDocument> xml = ComposerTest::ParseXML("<test_track id='t'>" + parameters +
                                                                        "</test_track>");
    track = new RecordingTrack;
    // The rows are read before the track joins the canvas, so the canvas meets it with its keys
    // already in place.
    EXPECT_EQ(track->ReadXML(&document, composition.get(), *ComposerTest::FirstElement(*xml)), 0);
    canvas->AddController(track);
    // Drops whatever reading and attaching recorded, so that each test's expectations start from
    // an empty list.
    track->Take();
  }
  // The composition seeked to frame in mode.
  void At(double frame, int32_t mode) { composition->Seek(frame, mode); }
  // Frames from..to (inclusive) played in mode 0.
  void Run(int from, int to) {
    // Every frame is sought in turn, as in real playback. Tests that use At alone skip frames on
    // purpose.
    for (int f = from; f <= to; ++f) {
      At(f, 0);
    }
  }
  S3DCanvasSerializer* canvas = nullptr;
  RecordingTrack* track = nullptr;
};

TEST(CanvasMediaController, RowsAndDefaults) {
  ComposerTest::EngineScope engine;
  RecordingTrack track;
  const struct {
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {{"media_source", 9, 0x1014}, {"playing", 8, 0x1080},      {"pause", 8, 0x1080},
              {"seek_pos", 6, 0x10C0},     {"loop_count", 7, 0x1080},   {"fit_view_pos", 8, 0x1101},
              {"set_play_range", 8, 0x1101}};
  // Six rows come before the track's own seven, so those have the indices 6 to 12: 7 is `playing`,
  // 8 `pause`, 9 `seek_pos` and 10 `loop_count`. The bare numbers below rely on this order.
  ASSERT_EQ(track.GetParameterCount(), 13u);
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(track.GetParameterID(6 + i)), rows[i].id);
    EXPECT_EQ(track.GetParameterType(6 + i), rows[i].type) << rows[i].id;
    EXPECT_EQ(track.GetParameterAttributes(6 + i), rows[i].attributes) << rows[i].id;
  }
  EXPECT_TRUE(track.GetBooleanParameter(7));
  EXPECT_FALSE(track.GetBooleanParameter(8));
  EXPECT_EQ(track.GetIntegerParameter(10), 1);
  EXPECT_EQ(track.GetScalarParameter(9), 0.0);
  // Preset to values outside the expected range, so a call that returned true without filling them
  // would still fail.
  double lo = -1, hi = -1;
  EXPECT_TRUE(track.GetParameterRange(9, lo, hi));
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 10.0);
  EXPECT_EQ(track.GetSpeed(), 1.0);
  EXPECT_NE(track.GetCategoryName(1), nullptr);
  // The editor's commands read false and, without the editor, do nothing.
  track.SetBooleanParameter(11, true);
  track.SetBooleanParameter(12, true);
  EXPECT_FALSE(track.GetBooleanParameter(11));
  EXPECT_FALSE(track.GetBooleanParameter(12));
  EXPECT_FALSE(track.IsStarted());
  // A new source opens, the same one does not.
  track.SetCommandParameter(6, u"a");
  track.SetCommandParameter(6, u"a");
  track.SetCommandParameter(6, u"b");
  // Three assignments give two opens: "a" opens, the repeated "a" does nothing, "b" opens.
  EXPECT_EQ(track.Take(), (std::vector<std::string>{"open", "open"}));
  EXPECT_EQ(ComposerTest::Utf8(track.GetCommandParameter(6)), "b");
}

TEST(CanvasMediaController, ReferencePassesOpenTheMediumWithFlag1Or4) {
  TimelineScene s("");
  ASSERT_NE(s.track, nullptr);
  // Either bit of 0x5 is enough. 0xF has both bits set and must still open the medium just once,
  // while 0x2 and 0x8 alone open nothing.
  for (uint32_t flags : {0x1u, 0x4u, 0x2u, 0x8u, 0xFu}) {
    s.track->ResolveReferences(s.composition.get(), s.canvas, flags);
    EXPECT_EQ(s.track->Take().size(), (flags & 0x5) != 0 ? 1u : 0u) << flags;
  }
}

TEST(CanvasMediaController, PositionsWrapByTheLengthAndHoldAtTheEndAfterTheirPlays) {
  ComposerTest::EngineScope engine;
  // With a positive length, a loop count of zero or less repeats endlessly: 13 s in 4 s is 13 - 12
  // = 1. A positive count holds at the end once used up: two plays of 4 s give 3 at 7 s but 4, not
  // 0, at 8 s. Negative positions wrap upwards, so -9 becomes 3. A length of zero or less leaves
  // the position alone.
  const struct {
    double length;
    int32_t loops;
    double t;
    double wrapped;
  } cases[] = {
      {4.0, 1, 0.0, 0.0},   {4.0, 1, 3.99, 3.99}, {4.0, 1, 4.0, 4.0},   {4.0, 1, 100.0, 4.0}, {4.0, 0, 4.0, 0.0},
      {4.0, 0, 9.0, 1.0},   {4.0, 0, 401.5, 1.5}, {4.0, -3, 13.0, 1.0}, {4.0, 2, 7.0, 3.0},   {4.0, 2, 8.0, 4.0},
      {4.0, 1, -1.0, 3.0},  {4.0, 0, -9.0, 3.0},  {0.0, 1, 7.5, 7.5},   {-2.0, 1, 7.5, 7.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << " in " << c.length << " × " << c.loops);
    RecordingTrack track;
    track.duration = c.length;
    track.SetIntegerParameter(10, c.loops);
    EXPECT_NEAR(track.WrapPosition(c.t), c.wrapped, 1e-9);
  }
}

TEST(CanvasMediaController, WithoutAPlayingKeyThePositionCountsFromFrame0) {
  TimelineScene s(Value("seek_pos", "1"));
  ASSERT_NE(s.track, nullptr);
  s.At(30, 0);
  EXPECT_EQ(s.track->Take(), std::vector<std::string>{"play 1.500"}) << "seek_pos + 30 frames";
  EXPECT_TRUE(s.track->IsStarted());
  s.At(31, 0);
  s.At(33, 0);
  // 1 + 31 / 60 is 1.517 and 1 + 33 / 60 is 1.550. The skipped frame 32 causes no restart, because
  // the position comes from the frame number and not from a count of calls.
  EXPECT_EQ(s.track->Take(), (std::vector<std::string>{"sync 1.517", "sync 1.550"}));
  // The timeline not running: the books only.
  s.At(45, 1);
  EXPECT_TRUE(s.track->Take().empty());
  // Mode 1 still moves the position, to 1 + 45 / 60, although the track hears nothing.
  EXPECT_NEAR(s.track->GetPlayPosition(), 1.75, 1e-9);
  // A reset stops and syncs at the frame's position.
  s.At(60, 3);
  EXPECT_EQ(s.track->Take(), (std::vector<std::string>{"stop", "sync 2.000"}));
  EXPECT_FALSE(s.track->IsStarted());
  // The next running frame starts again.
  s.At(61, 0);
  EXPECT_EQ(s.track->Take(), std::vector<std::string>{"play 2.017"});
}

TEST(CanvasMediaController, AJumpCountsFromTheLastPlayingKeyframe) {
  // 60 frames a second, playing keyed at 300, seek_pos 2: frame 500 is
  // 2 + 200 / 60 seconds in.
  TimelineScene s(Keys("playing", "true", Key(300, "true")) + Value("seek_pos", "2"));
  ASSERT_NE(s.track, nullptr);
  s.At(500, 2);
  // A jump on a track that has not started gives one play at the target position, with no sync
  // beside it.
  ASSERT_EQ(s.track->calls.size(), 1u);
  EXPECT_EQ(s.track->calls[0].substr(0, 4), "play");
  EXPECT_NEAR(s.track->last, 2.0 + 200.0 / 60.0, 1e-9);
  // The anchor is the frame jumped to, not the key at 300 from which the position was counted.
  EXPECT_EQ(s.track->GetAnchorFrame(), 500.0);
  // A frame before the first key counts from the first key (nothing to add).
  s.track->Take();
  s.At(100, 2);
  EXPECT_NEAR(s.track->last, 2.0, 1e-9);
  // seek_pos keyed too: the value at the playing key's frame.
  TimelineScene keyed(Keys("playing", "true", Key(0, "false") + Key(300, "true") + Key(600, "false") + Key(900, "true")) +
                   Keys("seek_pos", "0", Key(0, "5") + Key(300, "5") + Key(800, "7") + Key(900, "7"), "linear"));
  ASSERT_NE(keyed.track, nullptr);
  // The key in force is the one at 900, so the position is seek_pos there, 7, plus 60 frames or
  // one second. The earlier stretch from 300 to 600 adds nothing.
  keyed.At(960, 2);
  EXPECT_NEAR(keyed.track->last, 7.0 + 1.0, 1e-9) << "seek_pos at 900, one second after";
  keyed.At(330, 2);
  EXPECT_NEAR(keyed.track->last, 5.5, 1e-9);
  keyed.track->Take();
  keyed.At(700, 2);
  EXPECT_EQ(keyed.track->Take().front(), "stop") << "not playing from 600";
  // Frame 700 lies between the seek_pos keys at 300 and 800, so the expected value is read back
  // from the track and not written as a number.
  EXPECT_EQ(keyed.track->last, keyed.track->GetSeekPosition()) << "synced at seek_pos as keyed at 700, no advance";
}

TEST(CanvasMediaController, APauseFrom100To150PausesOnceResumesOnceAndSkipsThePausedFrames) {
  TimelineScene s(Keys("pause", "false", Key(0, "false") + Key(100, "true") + Key(150, "false")) +
               Value("seek_pos", "1"));
  ASSERT_NE(s.track, nullptr);
  // Ends one frame before the pause key, leaving the position at 1 + 99 / 60 = 2.65, the value
  // that must be held.
  s.Run(0, 99);
  const double before = s.track->GetPlayPosition();
  EXPECT_NEAR(before, 1.0 + 99.0 / 60.0, 1e-9);
  s.track->Take();
  s.Run(100, 149);
  EXPECT_EQ(s.track->Take(), std::vector<std::string>{"pause"}) << "no sync while paused";
  EXPECT_TRUE(s.track->IsOutputPaused());
  // Compared exactly, since a held position is the same double and not one worked out again.
  EXPECT_EQ(s.track->GetPlayPosition(), before) << "held while paused";
  s.Run(150, 160);
  const std::vector<std::string> after = s.track->Take();
  // One resume and one sync for each of the eleven frames 150 to 160.
  ASSERT_EQ(after.size(), 12u);
  EXPECT_EQ(after[0], "resume");
  EXPECT_FALSE(s.track->IsOutputPaused());
  // At 150 the position is the one frame 100 had without the pause: the
  // 50 paused frames are skipped.
  EXPECT_EQ(after[1], "sync 2.667");
  // Frame 160 less the 50 paused frames is 110 frames of playing.
  EXPECT_NEAR(s.track->GetPlayPosition(), 1.0 + 110.0 / 60.0, 1e-9);
  EXPECT_EQ(std::count(after.begin(), after.end(), "pause"), 0);
}

TEST(CanvasMediaController, LoopCountsWithAFourSecondMedium) {
  for (int loops : {1, 0}) {
    SCOPED_TRACE(loops);
    TimelineScene s(Value("loop_count", std::to_string(loops)));
    ASSERT_NE(s.track, nullptr);
    s.track->duration = 4.0;
    // The two columns part at frame 240, exactly 4 s in: a single play holds at 4.0, an endless
    // one is back at 0. At frame 1000, 16.667 s less four whole plays leaves 0.667.
    const struct {
      int frame;
      double once, endless;
    } frames[] = {{0, 0.0, 0.0}, {120, 2.0, 2.0}, {239, 239.0 / 60, 239.0 / 60}, {240, 4.0, 0.0},
                  {300, 4.0, 1.0}, {1000, 4.0, 1000.0 / 60 - 16.0}};
    for (const auto& f : frames) {
      s.At(f.frame, 0);
      EXPECT_NEAR(s.track->last, loops == 1 ? f.once : f.endless, 1e-9) << f.frame;
    }
  }
}

TEST(CanvasMediaController, SpeedScalesTheAdvanceNotTheStart) {
  TimelineScene s(Keys("playing", "true", Key(60, "true")) + Value("seek_pos", "3"));
  ASSERT_NE(s.track, nullptr);
  s.track->SetSpeed(2.0);
  // On the key itself nothing has elapsed, so doubling the speed must leave the start at 3. Half a
  // second later the advance is 2 × 0.5, giving 4 and not 7, as it would be if seek_pos were
  // scaled too.
  s.At(60, 2);
  EXPECT_NEAR(s.track->last, 3.0, 1e-9);
  s.At(90, 0);
  EXPECT_NEAR(s.track->last, 3.0 + 2.0 * 0.5, 1e-9);
}

TEST(CanvasMediaController, NotPlayingStopsOnceThenSyncs) {
  TimelineScene s(Keys("playing", "true", Key(0, "true") + Key(10, "false")));
  ASSERT_NE(s.track, nullptr);
  s.Run(0, 12);
  const std::vector<std::string> calls = s.track->Take();
  EXPECT_EQ(calls.front(), "play 0.000");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 1);
  // Index 0 is the play at frame 0 and indices 1 to 9 are the syncs of frames 1 to 9, so the stop
  // falls on frame 10, where the key turns false.
  EXPECT_EQ(calls[10], "stop");
  EXPECT_EQ(calls.back(), "sync 0.150") << "the position held since the last playing frame: 9 frames";
  EXPECT_FALSE(s.track->IsStarted());
}

TEST(CanvasMediaController, WithoutFramesPerSecondThePositionStaysAtItsStart) {
  TimelineScene s(Value("seek_pos", "2.5"), "frames_per_sec='0' frame_scale='1'");
  ASSERT_NE(s.track, nullptr);
  // Both ways of moving are tried, running frames and a jump, because each derives a position and
  // neither may divide by the zero rate.
  s.Run(0, 5);
  s.At(400, 2);
  EXPECT_EQ(s.track->GetPlayPosition(), 2.5);
  EXPECT_EQ(s.track->last, 2.5);
}

TEST(CanvasMediaController, StopItemStopsOnlyAStartedTrack) {
  TimelineScene s("");
  ASSERT_NE(s.track, nullptr);
  s.track->OnItemEvent(u"StopItem", 0, 0, 0);
  // The track has not started yet, so the event must not produce a stop.
  EXPECT_TRUE(s.track->Take().empty());
  s.At(1, 0);
  ASSERT_TRUE(s.track->IsStarted());
  s.track->OnItemEvent(u"StartItem", 0, 0, 0);
  s.track->OnItemEvent(nullptr, 0, 0, 0);
  s.track->OnItemEvent(u"StopItem", 0, 0, 0);
  // Of the three events just StopItem acts; StartItem and a null name are ignored. The play at
  // frame 1 is 1 / 60 s.
  EXPECT_EQ(s.track->Take(), (std::vector<std::string>{"play 0.017", "stop"}));
  EXPECT_FALSE(s.track->IsStarted());
  // Through the canvas's event fan-out as well.
  s.At(2, 0);
  s.canvas->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  EXPECT_EQ(s.track->Take(), (std::vector<std::string>{"play 0.033", "stop"}));
}

}  // namespace
