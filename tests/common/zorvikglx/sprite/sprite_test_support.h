// Helpers of the sprite tests: a fixture that brings up the engine's locks,
// sprites that record what reaches them, and small images.
#pragma once

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"

namespace sprite_test {

// fontconfig keeps a few blocks of its first configuration load out of reach
// for good; that load is not the engine's: tests that lay out text make it
// once with leak checks off.
inline void WarmFontConfig() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  { ZorvikGL::ZGLSpriteMessage warm; }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

class SpriteFixture : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// A sprite that keeps a log of the notifications it receives, counts its
// destruction, and can run a hook from its frame update.
class LoggingSprite : public ZorvikGL::ZGLSprite {
 public:
  explicit LoggingSprite(std::string name = "", std::vector<std::string>* log = nullptr, int* deleted = nullptr)
      : m_name(std::move(name)), m_pLog(log), m_pDeleted(deleted) {
    SetID(std::u16string(m_name.begin(), m_name.end()).c_str());
  }
  LoggingSprite(const LoggingSprite& source) = default;
  ~LoggingSprite() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }
  ZorvikGL::ZGLObject* Duplicate() override { return new LoggingSprite(*this); }

  void OnKillKeyFocus() override {
    Log("kill-focus");
    ZGLSprite::OnKillKeyFocus();
  }
  void OnSetKeyFocus() override { Log("set-focus"); }
  void OnMouseLeave(uint64_t flags, uint64_t extra) override {
    Log("leave");
    ZGLSprite::OnMouseLeave(flags, extra);
  }
  void OnReleaseMouseCapture() override { Log("release-capture"); }
  void FrameUpdate(uint32_t msecElapsed) override {
    Log("frame");
    if (m_onFrame) {
      m_onFrame();
    }
    ZGLSprite::FrameUpdate(msecElapsed);
  }
  void Draw(ZorvikGL::ZGLPaintContextInterface* context, const Projection* projection, int view) override {
    if (IsVisible()) {
      Log("draw");
    }
    ZGLSprite::Draw(context, projection, view);
  }
  void AfterDraw(int view) override { Log("after"); }

  void Log(const std::string& event) {
    if (m_pLog != nullptr) {
      m_pLog->push_back(m_name + ":" + event);
    }
  }

  std::string m_name;
  std::vector<std::string>* m_pLog;
  int* m_pDeleted;
  std::function<void()> m_onFrame;
};

// Holds the engine-wide lock on a thread of its own from construction to
// Release, as a UI thread in the middle of a frame does.
class GlobalLockHolder {
 public:
  GlobalLockHolder()
      : m_thread([this] {
          SSystem::g_mutexGlobal->Wait(-1);
          m_phase = 1;
          while (m_phase != 2) {
            std::this_thread::yield();
          }
          SSystem::g_mutexGlobal->Release();
        }) {
    while (m_phase != 1) {
      std::this_thread::yield();
    }
  }
  ~GlobalLockHolder() { Release(); }
  GlobalLockHolder(const GlobalLockHolder&) = delete;
  GlobalLockHolder& operator=(const GlobalLockHolder&) = delete;
  void Release() {
    if (m_thread.joinable()) {
      m_phase = 2;
      m_thread.join();
    }
  }

 private:
  std::atomic<int> m_phase{0};
  std::thread m_thread;
};

// A width × height image with every pixel argb.
inline std::unique_ptr<ZorvikGL::ZGLMultiImage> MakeImage(int width, int height, uint32_t argb,
                                                         uint32_t format = ZorvikGL::formatARGB,
                                                         uint32_t depth = 32) {
  return paint_test::MakePaintImage(width, height, argb, format, depth);
}

}  // namespace sprite_test
