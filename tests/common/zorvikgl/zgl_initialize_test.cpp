// Counted start-up and shut-down of the graphics library.
#include "common/zorvikgl/zgl_initialize.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_console.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_object.h"

namespace {

VKLObject* NewNoStartupObject() { return nullptr; }

TEST(GraphicsStartupTest, InitializeTwiceFinalizeTwice) {
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikGL::S3DMeshEditorSerializer", &NewNoStartupObject);
  // What an earlier open made on first use is the start-up's to make now.
  ZorvikGL::ZGLAudioDecoderManager::Finalize();
  ZorvikGL::Initialize();
  ASSERT_NE(ZorvikGL::ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  ZorvikGL::Initialize();
  EXPECT_EQ(ZorvikGL::g_countRefZorvikGL, 2);
  ZorvikGL::Finalize();
  // Still usable after the first Finalize.
  EXPECT_EQ(ZorvikGL::g_countRefZorvikGL, 1);
  ASSERT_NE(ZorvikGL::ZGLImageDecoderManager::m_arrayImageDecoder, nullptr);
  ASSERT_NE(ZorvikGL::ZGLImageEncoderManager::m_arrayImageEncoder, nullptr);
  EXPECT_NE(ZorvikGL::ZGLImageDecoderManager::FindByFileExtension(u"bmp"), nullptr);
  EXPECT_NE(ZorvikGL::cout.GetWrappedFile(), nullptr);
  EXPECT_NE(ZorvikGL::ZGLObject::m_mapNewObjectFunc, nullptr);
  EXPECT_NE(ZorvikGL::ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  ZorvikGL::Finalize();
  EXPECT_EQ(ZorvikGL::ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  EXPECT_EQ(ZorvikGL::g_countRefZorvikGL, 0);
  EXPECT_EQ(ZorvikGL::ZGLImageDecoderManager::m_arrayImageDecoder, nullptr);
  EXPECT_EQ(ZorvikGL::ZGLImageEncoderManager::m_arrayImageEncoder, nullptr);
  EXPECT_EQ(ZorvikGL::cout.GetWrappedFile(), nullptr);
  EXPECT_EQ(ZorvikGL::cin.GetWrappedFile(), nullptr);
  // The registrations ran once, before the program's entry: they outlive
  // the last Finalize, for the built-in names and the others alike.
  EXPECT_NE(ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLObject")), nullptr);
  EXPECT_EQ(ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DMeshEditorSerializer")),
            &NewNoStartupObject);
  // A later start-up builds everything again and still finds every class.
  ZorvikGL::Initialize();
  EXPECT_NE(ZorvikGL::ZGLImageDecoderManager::FindByMIMEType(u"image/bmp"), nullptr);
  EXPECT_NE(ZorvikGL::ZGLAudioDecoderManager::m_arrayAudioDecoder, nullptr);
  EXPECT_EQ(ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DMeshEditorSerializer")),
            &NewNoStartupObject);
  ZorvikGL::Finalize();
}

// A host that starts and ends graphics again and again (an editor opening
// document after document) finds the classes of the program's own
// registrations each time, and the registry does not grow with the rounds.
TEST(GraphicsStartupTest, RegistrationsSurviveRepeatedStarts) {
  ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikTest::RestartedClass", &NewNoStartupObject);
  const unsigned entries = ZorvikGL::ZGLObject::m_mapNewObjectFunc->GetLength();
  for (int round = 0; round < 3; ++round) {
    ZorvikGL::Initialize();
    EXPECT_EQ(ZorvikGL::ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikTest::RestartedClass")),
              &NewNoStartupObject)
        << round;
    ZorvikGL::Finalize();
    ASSERT_NE(ZorvikGL::ZGLObject::m_mapNewObjectFunc, nullptr) << round;
    EXPECT_EQ(ZorvikGL::ZGLObject::m_mapNewObjectFunc->GetLength(), entries) << round;
  }
  EXPECT_EQ(ZorvikGL::g_countRefZorvikGL, 0);
}

std::vector<std::string>* g_pPhaseLog = nullptr;
template <int kPhase, bool kStart>
void LogPhase() {
  static const char* const kNames[] = {"script", "audio", "fonts", "sound", "players", "menu"};
  g_pPhaseLog->push_back(std::string(kStart ? "start " : "end ") + kNames[kPhase]);
}
template <int kPhase>
void SetLoggedPhase() {
  ZorvikGL::SetStartupPhase(static_cast<ZorvikGL::ZGLStartupPhase>(kPhase), &LogPhase<kPhase, true>,
                            &LogPhase<kPhase, false>);
}

TEST(GraphicsStartupTest, PhasesRunInTheirPlaces) {
  std::vector<std::string> log;
  g_pPhaseLog = &log;
  // The steps the program set are put back afterwards.
  void (*savedInitialize[ZorvikGL::countStartupPhases])();
  void (*savedFinalize[ZorvikGL::countStartupPhases])();
  for (int phase = 0; phase < ZorvikGL::countStartupPhases; ++phase) {
    ZorvikGL::GetStartupPhase(static_cast<ZorvikGL::ZGLStartupPhase>(phase), &savedInitialize[phase],
                              &savedFinalize[phase]);
  }
  SetLoggedPhase<0>();
  SetLoggedPhase<1>();
  SetLoggedPhase<2>();
  SetLoggedPhase<3>();
  SetLoggedPhase<4>();
  SetLoggedPhase<5>();
  ZorvikGL::Initialize();
  ZorvikGL::Initialize();
  ZorvikGL::Finalize();
  EXPECT_EQ(log.size(), 5u);  // the inner pair does nothing; the menu has no start
  ZorvikGL::Finalize();
  for (int phase = 0; phase < ZorvikGL::countStartupPhases; ++phase) {
    ZorvikGL::SetStartupPhase(static_cast<ZorvikGL::ZGLStartupPhase>(phase), savedInitialize[phase],
                              savedFinalize[phase]);
  }
  g_pPhaseLog = nullptr;
  const std::vector<std::string> expected = {
      "start script", "start audio", "start fonts", "start sound", "start players",
      "end fonts",    "end audio",   "end players", "end sound",   "end menu",      "end script"};
  EXPECT_EQ(log, expected);
}

// What the program writes to its console reaches descriptor 1, UTF-8.
TEST(GraphicsStartupTest, ConsoleOutputReachesStandardOutput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  dup2(fds[1], 1);
  close(fds[1]);
  ZorvikGL::Initialize();
  ZorvikGL::cout.WriteText(u"console \u00e9\u3042\n");
  ZorvikGL::Finalize();
  dup2(saved, 1);
  close(saved);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  EXPECT_EQ(text, "console \xc3\xa9\xe3\x81\x82\n");
}

}  // namespace
