// The movie sprite over the media player, with a movie the test makes with
// the ffmpeg program (a test pattern of 3 s with a 1 kHz tone, heard in the
// test desktop's null sink): frames reach the sprite, the view flags and
// window follow the play flags and the tree, loops and seeks land, the end
// is flagged until the next play; a stored paused movie restores paused at
// its position, and a stored path opens only through the document's opener.
#include "common/zorvikglx/sprite/zglx_sprite_movie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_standard_file_opener.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/zorvikgl/zgl_ds_render_media_player.h"
#include "sprite_test_support.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// Has to match the duration given to ffmpeg below; the loop test uses it to watch for longer than
// the movie lasts.
constexpr uint64_t kMovieMs = 3000;

// The render media player that notes the view it is given.
class ViewRecordingPlayer : public ZGLDSRenderMediaPlayer {
 public:
  // Stores the view in statics because the player is created inside the media player through a
  // hook, where a test has no pointer to this class.
  int SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rect, unsigned flags,
                   unsigned transparency) override {
    {
      // The inner block releases the lock before the base class runs, so the base call is made
      // without holding it. The rectangle is copied by value, so rect must not be null.
      std::lock_guard<std::mutex> guard(s_lock);
      s_window = window;
      s_flags = int(flags);
      s_rect = *rect;
    }
    return ZGLDSRenderMediaPlayer::SetVideoView(window, rect, flags, transparency);
  }
  static ZGLMediaPlayerInterface* Create() { return new ViewRecordingPlayer; }
  static std::mutex s_lock;
  static ZGLAbstractWindow* s_window;
  static int s_flags;
  static ZGLImageRect s_rect;
};
std::mutex ViewRecordingPlayer::s_lock;
ZGLAbstractWindow* ViewRecordingPlayer::s_window = nullptr;
// -1 differs from both flag values the tests expect, 0 and 2, so it stands for "no view set yet".
// The statics are not reset between tests: read them after a play of the same test.
int ViewRecordingPlayer::s_flags = -1;
ZGLImageRect ViewRecordingPlayer::s_rect = {};

// Counts the frames that reach it.
class CountingMovie : public ZGLSpriteMovie {
 public:
  int NotifyFrameUpdate(ZGLMediaPlayerInterface* player) override {
    // Counted before the base class handles the frame, so the count may run one ahead of the
    // sprite's own state. It is atomic because a test reads it while the movie is playing.
    frames.fetch_add(1);
    return ZGLSpriteMovie::NotifyFrameUpdate(player);
  }
  std::atomic<int> frames{0};
};

// Makes the movie once for the whole suite and routes the players of each test through
// ViewRecordingPlayer.
class MovieSpriteTest : public sprite_test::SpriteFixture {
 protected:
  static void SetUpTestSuite() {
    s_folder = new ZorvikTest::TempDirectory;
    std::string output;
    const std::string path = *s_folder / "movie.mp4";
    // 64 x 48 pixels at 25 frames a second for 3 s. A key frame at least every 25 frames, one
    // second apart, and no B-frames keep seeking simple. The sizes and times in the tests rest on
    // these arguments.
    s_made = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=25:duration=3", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                     "-g", "25", "-bf", "0", "-c:a", "aac", "-shortest", path},
                                    output) == 0;
    // A failure is just printed here, with ffmpeg's own output; the assertion in SetUp then fails
    // every test of the suite.
    if (!s_made) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
    }
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    SpriteFixture::SetUp();
    ASSERT_TRUE(s_made);
    // Must be in place before a test opens a movie, since the hook decides which player class gets
    // created.
    ZGLMediaPlayer::SetFallbackPlayerHook(&ViewRecordingPlayer::Create);
  }
  void TearDown() override {
    // Puts the regular factory back, so that later suites in the same program do not get the
    // recording player. It also runs when SetUp stopped at its assertion.
    ZGLMediaPlayer::SetFallbackPlayerHook(&ZGLDSRenderMediaPlayer::CreateForFacade);
    SpriteFixture::TearDown();
  }
  static std::u16string MoviePath() {
    const std::string path = *s_folder / "movie.mp4";
    // Widens byte by byte, which gives the right UTF-16 text for an ASCII path.
    return {path.begin(), path.end()};
  }
  // The view may be set while the movie plays, so the reads take the same lock as the writer.
  static int ViewFlags() {
    std::lock_guard<std::mutex> guard(ViewRecordingPlayer::s_lock);
    return ViewRecordingPlayer::s_flags;
  }
  static ZGLAbstractWindow* ViewWindow() {
    std::lock_guard<std::mutex> guard(ViewRecordingPlayer::s_lock);
    return ViewRecordingPlayer::s_window;
  }

  static ZorvikTest::TempDirectory* s_folder;
  static bool s_made;
};
ZorvikTest::TempDirectory* MovieSpriteTest::s_folder = nullptr;
bool MovieSpriteTest::s_made = false;

TEST_F(MovieSpriteTest, FramesReachTheSpriteAndTheEndIsFlaggedUntilTheNextPlay) {
  CountingMovie movie;
  movie.SetPosition(10, 20);
  // Playing without an open movie is answered with 1 and has no other effect the test relies on.
  EXPECT_EQ(movie.PlayMovie(0), 1);  // no movie yet
  ASSERT_EQ(movie.OpenMovieFile(MoviePath().c_str()), 0);
  EXPECT_TRUE(std::u16string(movie.GetMoviePath().GetData()) == MoviePath());
  ASSERT_EQ(movie.PlayMovie(0), 0);
  // Playing without playDrawDirect gives the player view flags of 2; further down, the direct play
  // gives 0.
  EXPECT_EQ(ViewFlags(), 2);
  EXPECT_EQ(ViewWindow(), nullptr);  // no window sprite above
  // Ten frames are 0.4 s of the movie, enough for the size to have arrived.
  EXPECT_TRUE(WaitUntil([&] { return movie.frames.load() >= 10; }));
  // The size comes with the frames, and the player's view with it.
  EXPECT_EQ(movie.GetVideoSize().w, 64);
  EXPECT_EQ(movie.GetVideoSize().h, 48);
  {
    // The block matters: the mutex is not recursive, and the later PlayMovie sets the view again,
    // which takes this lock.
    std::lock_guard<std::mutex> guard(ViewRecordingPlayer::s_lock);
    EXPECT_EQ(ViewRecordingPlayer::s_rect.x, 10);
    EXPECT_EQ(ViewRecordingPlayer::s_rect.y, 20);
    EXPECT_EQ(ViewRecordingPlayer::s_rect.w, 64);
    EXPECT_EQ(ViewRecordingPlayer::s_rect.h, 48);
  }
  ZGLRect update{};
  ASSERT_TRUE(movie.GetUpdateRect(&update));
  EXPECT_EQ(update.left, 10);
  // The update rectangle includes its last row: 20 + 48 - 1 = 67.
  EXPECT_EQ(update.bottom, 20 + 47);
  EXPECT_TRUE(WaitUntil([&] { return movie.HasEndedOfDuration(); }));
  EXPECT_TRUE(movie.HasEndedOfDuration());  // stays until the next play
  // Rewinds first, so that the second play has something left to show.
  movie.SeekMovie(0);
  ASSERT_EQ(movie.PlayMovie(ZGLSpriteMovie::playDrawDirect), 0);
  EXPECT_FALSE(movie.HasEndedOfDuration());
  EXPECT_EQ(ViewFlags(), 0);
  movie.CloseMovieFile();
  // Closing gives up the player and forgets the video size as well.
  EXPECT_EQ(movie.GetMediaPlayer(), nullptr);
  EXPECT_EQ(movie.GetVideoSize().w, 0);
}

TEST_F(MovieSpriteTest, ALoopHoldsThePlaybackInItsRangeAndASeekLands) {
  ZGLWindowSprite window;
  auto* movie = new ZGLSpriteMovie;
  // The window sprite owns the movie from here on, so the raw pointer is valid as long as window
  // lives and must not be deleted.
  window.AddOwnedChild(movie);
  ASSERT_EQ(movie->OpenMovieFile(MoviePath().c_str()), 0);
  ASSERT_EQ(movie->SetMovieLoop(true, 500, 1200), 0);
  ASSERT_EQ(movie->PlayMovie(0), 0);
  // The view window is the window sprite above the movie in the tree. The cast makes both sides
  // the same base class pointer before they are compared.
  EXPECT_EQ(ViewWindow(), static_cast<ZGLAbstractWindow*>(&window));
  // Past the movie's length: the loop keeps it playing inside its range.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMovieMs + 800);
  // Samples the position every 20 ms for 3.8 s. The range is 700 ms long, so playback passes
  // through it several times, while an unlooped movie would have ended after 3 s.
  uint64_t highest = 0;
  while (std::chrono::steady_clock::now() < until) {
    highest = std::max(highest, movie->GetMediaPlayer()->GetPosition());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(movie->GetMediaPlayer()->IsPlaying());
  // Allows 100 ms of overshoot before the jump back is seen.
  EXPECT_LE(highest, 1200u + 100u);
  // Shows that playback really gets near the end of the range and does not hang at its start.
  EXPECT_GE(highest, 1000u);
  // Paused first, so the position can settle at the target, which lies outside the loop range.
  movie->GetMediaPlayer()->Pause();
  movie->SeekMovie(2000);
  EXPECT_TRUE(WaitUntil([&] {
    const uint64_t position = movie->GetMediaPlayer()->GetPosition();
    return position >= 1900 && position <= 2100;
  }));
  // Closing drops the loop flag, not the range.
  movie->CloseMovieFile();
  EXPECT_FALSE(movie->IsLooping());
  EXPECT_EQ(movie->GetLoopStart(), 500);
  EXPECT_EQ(movie->GetLoopEnd(), 1200);
  // A loop cannot be set without a movie, so the call fails with 1.
  EXPECT_EQ(movie->SetMovieLoop(true, 1, 2), 1);  // no movie
}

TEST_F(MovieSpriteTest, AStoredPausedMovieRestoresPausedAtItsPosition) {
  SSystem::SSmartBuffer file;
  {
    ZGLSpriteMovie movie;
    ASSERT_EQ(movie.OpenMovieFile(MoviePath().c_str()), 0);
    movie.SetMovieLoop(true, 100, 2500);
    ASSERT_EQ(movie.PlayMovie(0), 0);
    // Waits for a position well away from zero, so that a restored movie starting from the
    // beginning would be noticed.
    ASSERT_TRUE(WaitUntil([&] { return movie.GetMediaPlayer()->GetPosition() >= 600; }));
    movie.GetMediaPlayer()->Pause();
    ASSERT_TRUE(movie.GetMediaPlayer()->IsPaused());
    ASSERT_EQ(movie.WriteObject(&file), 0);
  }
  // Writing left the file position at the end; reading has to start at the first byte.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The stored path is absolute: only a caller that allows any path opens it.
  ZGLStoredPathScope allowed(nullptr, true);
  ZGLSpriteMovie restored;
  ASSERT_EQ(restored.ReadObject(&file), 0);
  ASSERT_NE(restored.GetMediaPlayer(), nullptr);
  EXPECT_TRUE(restored.IsLooping());
  EXPECT_EQ(restored.GetLoopStart(), 100);
  const uint64_t stored = restored.GetMediaPlayer()->GetPosition();
  // The movie was paused at 600 ms or later; 100 ms are allowed for a seek that lands a little
  // early.
  EXPECT_GE(stored, 500u);
  // Reading opens the movie and sets its position but does not start it. That is left to Relink.
  EXPECT_FALSE(restored.GetMediaPlayer()->IsPlaying());
  ASSERT_EQ(restored.Relink(), 0);
  // A paused movie counts as playing too, so both questions are answered with true.
  EXPECT_TRUE(restored.GetMediaPlayer()->IsPlaying());
  EXPECT_TRUE(restored.GetMediaPlayer()->IsPaused());
  // Running playback would move on by about 300 ms in this time; no more than 60 are tolerated.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(restored.GetMediaPlayer()->GetPosition(), stored + 60);
}

// A stored movie sprite of a plain sprite body and the movie's fields.
std::unique_ptr<SSystem::SSmartBuffer> StoredMovie(const std::u16string& path, uint32_t state) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  ZGLSprite body;
  // The qualified call writes the plain sprite's part, which a stored movie sprite begins with.
  body.ZGLSprite::WriteObject(file.get());
  ZGLRecordWriter writer;
  // Builds the record by hand so that a test can choose the path and state freely. The order and
  // widths of the fields have to follow what ZGLSpriteMovie::ReadObject expects.
  writer.String(SSystem::SString(path.c_str())).U32(state).U32(1).U64(0);
  for (int i = 0; i < 8; ++i) {
    writer.F32(1.0f);
  }
  writer.U64(0).U64(0);
  writer.WriteTo(file.get());
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

TEST_F(MovieSpriteTest, AStoredPathOpensOnlyThroughTheDocumentsOpener) {
  const std::u16string base(s_folder->Path().begin(), s_folder->Path().end());
  // Resolves names relative to the movie's folder, standing in for a document that brings its
  // files along.
  SSystem::SOffsetFileOpener opener(base.c_str(), u'/', new SSystem::SStandardFileOpener, true);
  {
    ZGLStoredPathScope document(&opener, false);
    // An absolute path, a step out of the folder, a URL and a name that does not exist. The first
    // names a real file, so it is refused for its form and not for being missing.
    for (const std::u16string& refused : {MoviePath(), std::u16string(u"../movie.mp4"),
                                          std::u16string(u"http://localhost/movie.mp4"), std::u16string(u"nothing.mp4")}) {
      ZGLSpriteMovie movie;
      // A refused path does not fail the record: the read answers 0, the sprite simply has no
      // player, and Relink copes with that.
      EXPECT_EQ(movie.ReadObject(StoredMovie(refused, ZGLSpriteMovie::statePlaying).get()), 0);
      EXPECT_EQ(movie.GetMediaPlayer(), nullptr);
      EXPECT_EQ(movie.Relink(), 0);
    }
    ZGLSpriteMovie movie;
    // The same file as the refused absolute path, now named relative to the opener.
    EXPECT_EQ(movie.ReadObject(StoredMovie(u"movie.mp4", ZGLSpriteMovie::statePlaying).get()), 0);
    ASSERT_NE(movie.GetMediaPlayer(), nullptr);
    EXPECT_FALSE(movie.GetMediaPlayer()->IsPlaying());
    // The stored state is playing and not paused, and takes effect here.
    movie.Relink();
    EXPECT_TRUE(movie.GetMediaPlayer()->IsPlaying());
    EXPECT_FALSE(movie.GetMediaPlayer()->IsPaused());
    EXPECT_TRUE(WaitUntil([&] { return movie.GetVideoSize().w == 64; }));
  }
  // Without a scope the absolute path is refused too.
  ZGLSpriteMovie movie;
  // The document scope has ended with its block, so this read has no opener and no permission for
  // arbitrary paths.
  EXPECT_EQ(movie.ReadObject(StoredMovie(MoviePath(), 0).get()), 0);
  EXPECT_EQ(movie.GetMediaPlayer(), nullptr);
}

TEST_F(MovieSpriteTest, ADuplicatePlaysTheSameMovieAndTheClassIsMadeByName) {
  ZGLSpriteMovie movie;
  ASSERT_EQ(movie.OpenMovieFile(MoviePath().c_str()), 0);
  movie.SetMovieLoop(true, 200, 900);
  ASSERT_EQ(movie.PlayMovie(0), 0);
  // Duplicate hands over ownership; the pointer cast from it is borrowed and ends with copy.
  std::unique_ptr<ZGLObject> copy(movie.Duplicate());
  auto* duplicate = vkl_cast<ZGLSpriteMovie>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  ASSERT_NE(duplicate->GetMediaPlayer(), nullptr);
  // The copy opens the movie in a player of its own, so the two can be controlled and closed
  // separately, while loop and play state are carried over.
  EXPECT_NE(duplicate->GetMediaPlayer(), movie.GetMediaPlayer());
  EXPECT_TRUE(duplicate->IsLooping());
  EXPECT_TRUE(duplicate->GetMediaPlayer()->IsPlaying());
  EXPECT_TRUE(std::u16string(duplicate->GetTypeName()) == u"MovieSprite");
  auto create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteMovie"));
  ASSERT_NE(create, nullptr);
  VKLObject* object = create();
  EXPECT_NE(vkl_cast<ZGLSpriteMovie>(object), nullptr);
  delete object;
}

}  // namespace
