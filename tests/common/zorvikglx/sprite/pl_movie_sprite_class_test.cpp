// The script class "MovieSprite" over a movie the test makes with ffmpeg (a
// test pattern of 2 s, 320 x 240): before a movie is open every playback
// method answers false or 0; a path outside the folders the machine's
// policy lets scripts read opens nothing; the movie plays at its own rate,
// its size and end reach the script, a seek lands and a loop holds the
// playback in its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "sprite_test_support.h"
#include "support/run_program.h"
#include "script_result.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"

namespace pl_movie_sprite_class_test {

class PLMovieSpriteTest : public sprite_test::SpriteFixture {
 protected:
  static void SetUpTestSuite() {
    s_readable = new ZorvikTest::TempDirectory;
    s_outside = new ZorvikTest::TempDirectory;
    std::string output;
    for (const std::string& path : {*s_readable / "movie.mp4", *s_outside / "movie.mp4"}) {
      s_made = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt",
                                       "yuv420p", "-g", "25", "-bf", "0", "-an", path},
                                      output) == 0;
      if (!s_made) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
        return;
      }
    }
  }
  static void TearDownTestSuite() {
    delete s_readable;
    delete s_outside;
    s_readable = s_outside = nullptr;
  }
  void SetUp() override {
    SpriteFixture::SetUp();
    ASSERT_TRUE(s_made);
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x51));
    const std::string folder = *s_readable / "";
    machine->SetPolicy(SSystem::SScriptPolicy::ForDocument(ZorvikTest::Utf16(folder).GetString(),
                                                           ZorvikTest::Utf16(folder).GetString()));
    context = new Palimor::PLContext(machine);
    Run("var result; var movie = new MovieSprite(); result = 1;");
  }
  void TearDown() override {
    if (context != nullptr) {
      Run("movie.closeMovieFile(); result = 1;");
      delete context;
      machine->Shutdown();
      Palimor::PLObject::Release(machine);
    }
    SpriteFixture::TearDown();
  }
  std::string Run(std::string source) {
    return ZorvikTest::RunScriptForResult(machine, context, std::move(source));
  }
  int64_t Position() { return std::stoll(Run("result = movie.getMoviePosition();")); }
  static std::string Quoted(const std::string& path) { return "'" + path + "'"; }

  static ZorvikTest::TempDirectory* s_readable;
  static ZorvikTest::TempDirectory* s_outside;
  static bool s_made;
  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
};
ZorvikTest::TempDirectory* PLMovieSpriteTest::s_readable = nullptr;
ZorvikTest::TempDirectory* PLMovieSpriteTest::s_outside = nullptr;
bool PLMovieSpriteTest::s_made = false;

TEST_F(PLMovieSpriteTest, WithoutAMovieEveryPlaybackAnswerIsFalseOrZero) {
  EXPECT_EQ(Run("var v = new float[2]; movie.seekMovie(100); movie.setVolumeLine(3);"
                "result = '' + movie.playMovie() + movie.stopMovie() + movie.pauseMovie() + movie.restartMovie() +"
                "movie.setMovieLoop() + movie.getVolume(v, 2) + movie.setVolume(v, 2) + movie.isMoviePlaying() +"
                "movie.isMoviePaused() + ' ' + movie.getMovieFrequency() + movie.getMovieLength() +"
                "movie.getMoviePosition() + ' ' + movie.getMovieSize().w + ' ' + movie.closeMovieFile() + ' ' +"
                "movie.hasEndedOfDuration() + ' ' + MovieSprite.playDrawDirect;"),
            "falsefalsefalsefalsefalsefalsefalsefalsefalse 000 0 true false 1");
}

TEST_F(PLMovieSpriteTest, APathOutsideTheReadableFoldersOpensNothing) {
  EXPECT_EQ(Run("result = '' + movie.openMovieFile(" + Quoted(*s_outside / "movie.mp4") + ") + ' ' +"
                "movie.openMovieFile('') + ' ' + movie.openMovieFile(" + Quoted(*s_readable / "missing.mp4") + ");"),
            "false false false");
  EXPECT_EQ(Run("result = '' + movie.openMovieFile(" + Quoted(*s_readable / "movie.mp4") + ");"), "true");
}

TEST_F(PLMovieSpriteTest, TheMoviePlaysAtItsRateReachesItsEndSeeksAndLoops) {
  ASSERT_EQ(Run("result = '' + movie.openMovieFile(" + Quoted(*s_readable / "movie.mp4") + ") + movie.playMovie();"),
            "truetrue");
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Run("result = movie.getMovieSize().w;") == "320"; }));
  EXPECT_EQ(Run("result = movie.getMovieSize().h;"), "240");
  // Once it runs, the position follows the clock: over 600 ms it moves by
  // that much, give or take a few frames of 40 ms and the machine's load (a
  // loaded machine can leave the first reading a few frames behind, which the
  // second then makes up), and far from twice that.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Position() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  const int64_t first = Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int64_t moved = Position() - first;
  const int64_t elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(moved, elapsed / 2) << "from " << first;
  EXPECT_LE(moved, elapsed + 400) << "from " << first;
  EXPECT_EQ(Run("result = '' + movie.isMoviePlaying() + ' ' + movie.getMovieLength();").substr(0, 5), "true ");
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return Run("result = movie.hasEndedOfDuration();") == "true"; }));
  // A seek lands near its place; a loop holds the playback in its range.
  ASSERT_EQ(Run("movie.pauseMovie(); movie.seekMovie(1000); result = 1;"), "1");
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    const int64_t at = Position();
    return at >= 900 && at <= 1100;
  }));
  ASSERT_EQ(Run("movie.seekMovie(400); result = 1;"), "1");
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Position() <= 600; }));
  ASSERT_EQ(Run("result = '' + movie.setMovieLoop(true, 300, 900) + movie.playMovie() + movie.hasEndedOfDuration();"),
            "truetruefalse");
  int64_t highest = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) {
    highest = std::max(highest, Position());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Run("result = movie.isMoviePlaying();"), "true");
  EXPECT_LE(highest, 1000);
  EXPECT_EQ(Run("result = '' + movie.stopMovie() + movie.closeMovieFile() + movie.playMovie();"), "truetruefalse");
}

}  // namespace pl_movie_sprite_class_test
