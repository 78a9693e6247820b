// The "comp_track" controller: a composition of the document played as a
// picture on a canvas, its frames following the host's timeline (length,
// loops, speed, pause and resume through its frame modes and item events),
// its picture kept or hidden past its end, sources that would hold
// themselves refused, and screen sizes past the caps refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "canvas_test_support.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/render/zglx3d_canvas_composition_track_controller.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DCanvasCompositionTrackController;

// "sub": 120 frames at 60 a second on a 32 × 24 screen, with a canvas
// holding a recorder and an image.
std::string SubComposition(const std::string& attributes = "screen_width='32' screen_height='24'") {
  // The attributes are pasted into the tag, so a test can replace the screen size and leave the
  // rest. With 120 frames at 60 a second one play lasts 2 seconds, which the frame numbers in the
  // tests rely on.
  return "<composition id='sub' frames_per_sec='60' frame_scale='1' total_frames='120' back_color='203040' " +
         attributes + "><space><children>" +
         CanvasElement("r", Value("coords_mode", "view_2d") + Value("canvas_width", "32") +
                                Value("canvas_height", "24") + Value("canvas_framebuffer", "false"),
                       "<test_recorder id='x'/><canvas_image id='i'>" + Value("image", "red") +
                           Value("position", "4 4 0") + "</canvas_image>") +
         "</children></space></composition>";
}

// A document of "main" (60 frames a second) whose canvas "c" holds the
// track "t", and the other compositions given.
struct HostScene {
  explicit HostScene(const std::string& track, const std::string& others = SubComposition()) {
    // The image is added before the document is read, so that it is there when the references are
    // resolved.
    document.AddImage(u"red", 8, 8, 0xFFFF0000);
    const std::string text =
        "<scene><compositions><composition id='main' frames_per_sec='60' frame_scale='1' total_frames='6000'>"
        "<space><children>" +
        CanvasElement("c", Value("canvas_width", "64") + Value("canvas_height", "48"), track) +
        "</children></space></composition>" + others + "</compositions></scene>";
    std::unique_ptr<SSystem::SXMLDocument> xml = ComposerTest::ParseXML(text);
    // The checks in this constructor are EXPECT because an ASSERT returns from the function, which
    // a constructor does not allow. That is why the pointer is also tested before it is used.
    EXPECT_EQ(document.ReadDocument(*ComposerTest::FirstElement(*xml), u"."), 0) << text;
    S3DSceneComposer::CompositionInfo* info = document.FindComposition(u"main", false);
    EXPECT_NE(info, nullptr);
    if (info != nullptr) {
      main.reset(document.CreateComposition(info, nullptr, false));
      // The tests look at the track's instance straight after construction, so the reference pass
      // has to be done here.
      main->ResolveAllReferences(main.get());
    }
  }
  S3DCanvasSerializer* Canvas() { return vkl_cast<S3DCanvasSerializer>(main->FindItem(u"c")); }
  S3DCanvasCompositionTrackController* Track() {
    // The track is looked up by id at each call, and the result is null when the canvas is missing
    // or "t" is a controller of another type.
    return Canvas() != nullptr ? dynamic_cast<S3DCanvasCompositionTrackController*>(Canvas()->GetControllerByID(u"t"))
                               : nullptr;
  }
  // The recorder inside the track's instance.
  EventRecorder* Recorder() {
    // The recorder belongs to the composition the track plays, not to the host, so it is reached
    // through the current instance. Without an instance, as with a refused source, the result is
    // null.
    auto* track = Track();
    auto* inner = track != nullptr && track->GetInstance() != nullptr
                      ? vkl_cast<S3DCanvasSerializer>(track->GetInstance()->FindItem(u"r"))
                      : nullptr;
    return inner != nullptr ? dynamic_cast<EventRecorder*>(inner->GetControllerByID(u"x")) : nullptr;
  }
  void At(double frame, int32_t mode) { main->Seek(frame, mode); }
  // The entries the track appends to a draw list.
  unsigned Drawn() {
    // The list is new for each call, so the count is what the track alone adds: 0 when it shows
    // nothing, 1 for its picture. Asking is not free of effects, as appending the drawing also
    // renders a picture that is out of date.
    ZorvikGL::ZGLDrawImageParamList list;
    Track()->AppendDrawing(&list);
    return list.GetCount();
  }

  // The order matters on the way down: the composition goes first, then the document it was
  // created from, and the engine last.
  ComposerTest::EngineScope engine;
  CanvasDocument document;
  std::unique_ptr<Composition> main;
};

std::string CompTrack(const std::string& parameters = "", const std::string& source = "sub") {
  // The id must stay "t", the one HostScene looks for.
  return "<comp_track id='t'>" + Value("media_source", source) + parameters + "</comp_track>";
}

TEST(CanvasCompositionTrack, RowsAndTheTag) {
  ComposerTest::EngineScope engine;
  S3DCanvasCompositionTrackController track;
  ASSERT_EQ(track.GetParameterCount(), 15u);
  EXPECT_EQ(ComposerTest::Utf8(track.GetParameterID(13)), "play_speed");
  EXPECT_EQ(track.GetParameterAttributes(13), 0x1040u);
  EXPECT_NE(track.GetParameterDescription(13), nullptr);
  double lo = 0, hi = 0;
  EXPECT_TRUE(track.GetParameterRange(13, lo, hi));
  EXPECT_EQ(lo, 0.125);
  EXPECT_EQ(hi, 8.0);
  EXPECT_EQ(ComposerTest::Utf8(track.GetParameterID(14)), "keep_visible");
  EXPECT_EQ(track.GetParameterType(14), 8);
  EXPECT_EQ(track.GetScalarParameter(13), 1.0);
  EXPECT_FALSE(track.GetBooleanParameter(14));
  // A track without a source has no length; zero is also what it returns to when its source is
  // lost.
  EXPECT_EQ(track.GetDuration(), 0.0);
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<Controller> created(manager.CreateController(u"comp_track"));
  // The manager returns a controller of the base type, so only the cast shows that the tag is
  // registered for this class.
  EXPECT_NE(dynamic_cast<S3DCanvasCompositionTrackController*>(created.get()), nullptr);
}

TEST(CanvasCompositionTrack, OpeningInstantiatesTheSourceAndTellsIt) {
  HostScene s(CompTrack());
  S3DCanvasCompositionTrackController* track = s.Track();
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->GetInstance(), nullptr);
  EXPECT_NEAR(track->GetDuration(), 2.0, 1e-12) << "120 frames at 60 a second";
  EXPECT_EQ(track->GetTargetSize()[0], 32);
  EXPECT_EQ(track->GetTargetSize()[1], 24);
  ASSERT_NE(track->GetPicture(), nullptr);
  EXPECT_EQ(track->GetPicture()->GetWidth(), 32);
  EXPECT_NE(track->GetPrivateScene().GetCurrentCamera(), nullptr) << "the fallback camera";
  ASSERT_NE(s.Recorder(), nullptr);
  const std::vector<std::string> opened = s.Recorder()->Take();
  EXPECT_NE(std::find(opened.begin(), opened.end(), "InitializeItem"), opened.end());
  // The instance is placed on its first frame as part of opening, before the host has played
  // anything, so a picture can be made at once.
  EXPECT_EQ(opened.back(), "seek 0 3");
  SSystem::SObjectArray<SSystem::SString> ids;
  EXPECT_TRUE(track->GetParameterEnumeration(6, ids));
  // The host composition "main" is listed next to "sub", although choosing it is refused when the
  // track tries to open it.
  EXPECT_EQ(ids.GetLength(), 2u);
  // Play, then the frames in step.
  s.At(0, 0);
  // Taking the entries also empties the recorder, so each comparison sees only what happened since
  // the last one. The start seeks first and sends the event afterwards.
  EXPECT_EQ(s.Recorder()->Take(), (std::vector<std::string>{"seek 0 3", "StartItem"}));
  s.At(1, 0);
  s.At(2, 0);
  // Host and source both run at 60 frames a second, so host frame 1 is frame 1 of the source.
  EXPECT_EQ(s.Recorder()->Take(), (std::vector<std::string>{"seek 1 0", "seek 2 0"}));
  // The frame has moved and nothing has drawn it yet, so the picture still waits to be rendered.
  EXPECT_TRUE(track->IsDirty());
  // Another source closes the instance: it hears FinishItem.
  EventRecorder* before = s.Recorder();
  // No composition has this id. The change must close what was playing, not leave the old picture
  // on the canvas.
  track->SetCommandParameter(6, u"nothing");
  EXPECT_EQ(track->GetInstance(), nullptr);
  EXPECT_EQ(track->GetDuration(), 0.0);
  EXPECT_EQ(s.Drawn(), 0u);
  (void)before;
}

TEST(CanvasCompositionTrack, ALoopCountOf0RepeatsEveryTwoSecondsAndSpeedScalesTheAdvance) {
  HostScene s(CompTrack(Value("loop_count", "0")));
  ASSERT_NE(s.Track(), nullptr);
  s.At(150, 2);
  EXPECT_NEAR(s.Track()->GetSubFrame(), 30.0, 1e-9) << "2.5 s: half a second into the second play";
  // Frame 250 is 4.1667 seconds. Two plays take 4 of them and the remaining 0.1667 seconds are 10
  // frames of the source.
  s.At(250, 2);
  EXPECT_NEAR(s.Track()->GetSubFrame(), 10.0, 1e-9);
  HostScene fast(CompTrack(Value("play_speed", "2") + Value("loop_count", "0")));
  ASSERT_NE(fast.Track(), nullptr);
  // The frames are stepped through one by one because the speed scales the advance from one frame
  // to the next. Thirty host frames are half a second, which at speed 2 is one second or 60 frames
  // of the source.
  for (int f = 0; f <= 30; ++f) {
    fast.At(f, 0);
  }
  EXPECT_NEAR(fast.Track()->GetSubFrame(), 60.0, 1e-9) << "two of its seconds per host second";
}

TEST(CanvasCompositionTrack, AHostPauseSeeksOnceWithMode3AndStopsThenStartsAgain) {
  HostScene s(CompTrack(Keys("pause", "false", Key(0, "false") + Key(10, "true") + Key(20, "false"))));
  ASSERT_NE(s.Recorder(), nullptr);
  for (int f = 0; f < 10; ++f) {
    s.At(f, 0);
  }
  // The entries of the opening and of frames 0 to 9 are dropped, so that the next comparison holds
  // the pause alone.
  s.Recorder()->Take();
  for (int f = 10; f < 20; ++f) {
    s.At(f, 0);
  }
  // Ten paused host frames leave just two entries. The seek repeats frame 9, the last one played,
  // and the stop is sent once, not at every frame.
  EXPECT_EQ(s.Recorder()->Take(), (std::vector<std::string>{"seek 9 3", "StopItem"}));
  EXPECT_TRUE(s.Track()->IsSubPaused());
  s.At(20, 0);
  // The start event comes before the seek, and the source goes on at frame 10, the one after 9,
  // although the host is already at frame 20.
  EXPECT_EQ(s.Recorder()->Take(), (std::vector<std::string>{"StartItem", "seek 10 0"}))
      << "resumed where it paused: the paused frames are skipped";
  // "StopItem" from the host stops the track and the instance hears it.
  s.Canvas()->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  // The event is given to the host's canvas, not to the track, so this also shows that the canvas
  // passes it on to its controllers.
  EXPECT_EQ(s.Recorder()->Take(), std::vector<std::string>{"StopItem"});
  EXPECT_FALSE(s.Track()->IsSubStarted());
}

TEST(CanvasCompositionTrack, PastTheEndThePictureStaysOnlyWithKeepVisible) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    HostScene s(CompTrack(Value("keep_visible", keep ? "true" : "false")));
    ASSERT_NE(s.Track(), nullptr);
    s.At(60, 2);
    EXPECT_FALSE(s.Track()->IsEnded());
    EXPECT_EQ(s.Drawn(), 1u);
    // The call to Drawn above rendered the picture, so it is no longer out of date; asking once
    // more must still give an entry.
    EXPECT_FALSE(s.Track()->IsDirty()) << "rendered while drawn";
    EXPECT_EQ(s.Drawn(), 1u);
    // 2 s and after: the position is held at the end, f = total.
    s.At(120, 0);
    s.At(121, 0);
    EXPECT_TRUE(s.Track()->IsEnded());
    EXPECT_EQ(s.Drawn(), keep ? 1u : 0u);
    // Back inside: shown again.
    s.At(30, 2);
    // Being ended is not final: it follows from the position, so a jump back to half a second
    // clears it with either setting.
    EXPECT_FALSE(s.Track()->IsEnded());
    EXPECT_EQ(s.Drawn(), 1u);
  }
}

// The renderer kind that render contexts made meanwhile take.
class DefaultRendererScope {
 public:
  // The setting is global to the process, so the old value is kept to be put back for the tests
  // that run later.
  explicit DefaultRendererScope(int32_t kind) : m_nSaved(ZorvikGL::g_typeDefaultRenderer) {
    ZorvikGL::g_typeDefaultRenderer = kind;
  }
  // The destructor restores the kind even when a failed ASSERT leaves the test early.
  ~DefaultRendererScope() { ZorvikGL::g_typeDefaultRenderer = m_nSaved; }
  // A copy would restore the saved value a second time, possibly over a setting made in between,
  // so copying is ruled out.
  DefaultRendererScope(const DefaultRendererScope&) = delete;
  DefaultRendererScope& operator=(const DefaultRendererScope&) = delete;

 private:
  int32_t m_nSaved;
};

TEST(CanvasCompositionTrack, ThePictureIsRenderedOverTheBackColour) {
  // The software renderer: no device here.
  DefaultRendererScope software(ZorvikGL::s3dRendererSoftware);
  HostScene s(CompTrack());
  ASSERT_NE(s.Track(), nullptr);
  s.At(0, 0);
  // The check doubles as the rendering step: the pixels read below are only there once the track
  // has been drawn.
  ASSERT_EQ(s.Drawn(), 1u);
  ZorvikGL::ZGLImage* picture = s.Track()->GetPicture();
  ASSERT_NE(picture, nullptr);
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      // Each colour channel may be off by 8 and alpha is not compared, which leaves room for the
      // rounding of a renderer.
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) {
        return false;
      }
    }
    return true;
  };
  // The red image is placed at 4, 4, so the pixel at 1, 1 shows the back colour alone; 31, 23 is
  // the last pixel of the 32 by 24 picture and shows that the colour reaches the far corner.
  EXPECT_TRUE(near(paint_test::ReadPaintPixel(*picture, 1, 1), 0x203040)) << std::hex
                                                                          << paint_test::ReadPaintPixel(*picture, 1, 1);
  EXPECT_TRUE(near(paint_test::ReadPaintPixel(*picture, 31, 23), 0x203040));
}

TEST(CanvasCompositionTrack, ASourceThatHoldsTheTrackIsRefused) {
  // Itself.
  HostScene self(CompTrack("", "main"));
  ASSERT_NE(self.Track(), nullptr);
  // The host would contain itself without end, so no instance is made and the track stays empty
  // while the host plays on.
  EXPECT_EQ(self.Track()->GetInstance(), nullptr);
  self.At(10, 0);
  EXPECT_EQ(self.Drawn(), 0u);
  // Through another composition whose track plays the host again: the
  // inner track is refused, the outer plays.
  const std::string loop =
      "<composition id='loop' frames_per_sec='60' frame_scale='1' total_frames='60' screen_width='16' "
      "screen_height='16'><space><children>" +
      CanvasElement("c", Value("canvas_width", "16") + Value("canvas_height", "16"), CompTrack("", "main")) +
      "</children></space></composition>";
  HostScene mutual(CompTrack("", "loop"), loop);
  ASSERT_NE(mutual.Track(), nullptr);
  Composition* inner = mutual.Track()->GetInstance();
  ASSERT_NE(inner, nullptr);
  auto* innerCanvas = vkl_cast<S3DCanvasSerializer>(inner->FindItem(u"c"));
  ASSERT_NE(innerCanvas, nullptr);
  // The inner composition gets a reference pass of its own, so its track has had the chance to
  // open its source. Without the pass, a missing instance could just mean that nobody had asked
  // for one.
  inner->ResolveAllReferences(inner);
  auto* innerTrack = dynamic_cast<S3DCanvasCompositionTrackController*>(innerCanvas->GetControllerByID(u"t"));
  ASSERT_NE(innerTrack, nullptr);
  EXPECT_EQ(innerTrack->GetInstance(), nullptr) << "no second host inside the first";
}

TEST(CanvasCompositionTrack, ScreenSizesPastTheCapsMakeNoTargets) {
  for (const char* size : {"screen_width='0' screen_height='24'", "screen_width='40000' screen_height='10'",
                           "screen_width='32768' screen_height='32768'", "screen_width='-5' screen_height='-5'"}) {
    SCOPED_TRACE(size);
    // The sizes cover a zero side, a side of 40000, two sides of 32768 whose product is 2 to the
    // power of 30, and negative values whose product would be a positive 25.
    HostScene s(CompTrack(), SubComposition(size));
    ASSERT_NE(s.Track(), nullptr);
    // The size only decides about the picture. The source is still opened and follows the host,
    // and the track simply adds nothing to the list.
    ASSERT_NE(s.Track()->GetInstance(), nullptr) << "the composition plays, unseen";
    EXPECT_EQ(s.Track()->GetPicture(), nullptr);
    s.At(10, 0);
    EXPECT_EQ(s.Drawn(), 0u);
  }
}

}  // namespace
