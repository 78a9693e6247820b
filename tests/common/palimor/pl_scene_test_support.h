// What the tests of the scene-document classes share: a machine with the
// scene classes; a scene document written by the test, loaded through a
// composition manager, with one live composition ("main") in a scene that
// the software renderer draws (the box of the composer tests as its model
// asset "box"); and the frame loop of the render device's worker, on a
// thread of its own, drawing under the scene's frame lock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_box_model.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image.h"
#include "pl_3d_render_test_support.h"

namespace PalimorTest {

// The 3D groups and the scene classes.
constexpr uint32_t kSceneGroups = kRender3DGroups | 0x80;

using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using SceneComposition = S3DSceneComposer::Composition;

// A composition "main" of the given children, with a camera looking down
// +z from the origin and a light, before them.
inline std::string SceneDocumentText(const std::string& children) {
  return "<scene><compositions><composition id='main' frames_per_sec='100' frame_scale='1' total_frames='100000'><space><children>"
         "<camera id='eye'><position value='0 0 0'/><camera_target value='0 0 40'/>"
         "<camera_top value='0 -1 0'/><camera_hfov value='60'/><force_camera_fov value='true'/></camera>"
         "<light id='sun'><light_type value='vector'/><light_color value='255 255 255'/>"
         "<light_brightness value='1'/><light_direction value='0 0 1'/></light>" +
         children + "</children></space></composition></compositions></scene>";
}

// The document, its live composition in a scene drawn into a
// ZorvikTest::kBoxSceneWidth x kBoxSceneHeight target.
class SceneDocument {
 public:
  explicit SceneDocument(const std::string& children) {
    SSystem::SSmartBuffer file;
    const std::string text = SceneDocumentText(children);
    file.Write(text.data(), static_cast<unsigned>(text.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    document = manager.LoadComposer(u"scene.xml", &file);
    EXPECT_NE(document, nullptr) << text;
    if (document == nullptr) {
      return;
    }
    auto* box = new ZorvikGL::S3DModelBuffer;
    ComposerTest::LoadSavedBox(*box);
    EXPECT_EQ(document->AddAssetObject(u"box", static_cast<ZorvikGL::S3DRenderBufferInterface*>(box), u"model", u"", u"",
                                      nullptr),
              0);
    composition.reset(document->CreateComposition(document->FindComposition(u"main", false), nullptr, false));
    EXPECT_NE(composition, nullptr);
    EXPECT_EQ(target.CreateBuffer(ZorvikTest::kBoxSceneWidth, ZorvikTest::kBoxSceneHeight, ZorvikGL::formatARGB, 32),
              0);
    ZorvikTest::SetUpSmallScene(scene, &renderer, 0, &target);
    if (composition != nullptr) {
      EXPECT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    }
  }
  ~SceneDocument() {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    composition.reset();
    if (document != nullptr) {
      manager.ReleaseComposer(document);
    }
  }

  // One frame as the render device's worker draws it: update, collection
  // and drawing under the scene's frame lock.
  void DrawFrame() {
    S3DScene::WaitFrameLock(&scene, SSystem::WAIT_INFINITE);
    scene.UpdateScene(16);
    scene.PrepareFrame(nullptr, 0, nullptr);
    scene.Render(nullptr, -1);
    scene.EndFrame();
    S3DScene::ReleaseFrameLock(&scene);
  }
  // The target's pixels (ARGB), read under the frame lock.
  std::vector<uint32_t> Picture() {
    S3DScene::WaitFrameLock(&scene, SSystem::WAIT_INFINITE);
    std::vector<uint32_t> pixels(size_t(ZorvikTest::kBoxSceneWidth) * ZorvikTest::kBoxSceneHeight);
    ZorvikGL::ZGLImageInfo info{};
    const uint8_t* bytes = target.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
    if (bytes != nullptr) {
      for (int y = 0; y < ZorvikTest::kBoxSceneHeight; ++y) {
        std::memcpy(&pixels[size_t(y) * ZorvikTest::kBoxSceneWidth], bytes + y * info.pitchLine,
                    size_t(ZorvikTest::kBoxSceneWidth) * 4);
      }
      target.UnlockBuffer(ZorvikGL::lockRead);
    }
    S3DScene::ReleaseFrameLock(&scene);
    return pixels;
  }

  ZorvikTest::SceneMapper engine;
  ZorvikGL::S3DSoftwareBufferedRenderer renderer;
  ZorvikGL::ZGLImage target;
  S3DScene scene;
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer* document = nullptr;
  std::unique_ptr<SceneComposition> composition;
};

// Frames drawn on a thread of their own until stopped (or limit frames
// are done); WaitFrames answers once that many more frames are done
// (bounded, generously).
class FrameThread {
 public:
  explicit FrameThread(SceneDocument& scene, int limit = -1)
      : m_thread([this, &scene, limit] {
          while (!m_stop.load() && (limit < 0 || m_frames.load() < limit)) {
            scene.DrawFrame();
            m_frames.fetch_add(1);
            // Paced as a display paces the worker, so that script threads
            // get the lock between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~FrameThread() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }
  bool WaitFrames(int more) {
    const int target = m_frames.load() + more;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_frames.load() < target) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int Frames() const { return m_frames.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_frames{0};
  std::thread m_thread;
};

// Script tests over scene documents.
class SceneScriptTest : public Render3DScriptTest {
 protected:
  uint32_t Groups() const override { return kSceneGroups; }
  // A script global showing engine as the class of its kind (the host's
  // entry).
  void SetSceneGlobal(const char16_t* global, SSystem::SObject* engine) {
    Palimor::PLObject* object = Palimor::NewSceneScriptObject(context, engine);
    ASSERT_NE(object, nullptr);
    context->ReleaseObject(machine->CreateMember(context, global, object));
  }
  // The composition, its scene and its document as "comp", "scene" and
  // "doc".
  void SetDocumentGlobals(SceneDocument& scene) {
    SetSceneGlobal(u"comp", static_cast<S3DSceneComposer::Parameter*>(scene.composition.get()));
    SetSceneGlobal(u"scene", &scene.scene);
    SetSceneGlobal(u"doc", scene.document);
  }
};

// The number of pixels that are not the black background in the columns
// [x0, x1).
inline int LitPixels(const std::vector<uint32_t>& picture, int x0, int x1) {
  int lit = 0;
  for (int y = 0; y < ZorvikTest::kBoxSceneHeight; ++y) {
    for (int x = x0; x < x1; ++x) {
      lit += (picture[size_t(y) * ZorvikTest::kBoxSceneWidth + x] & 0xFFFFFF) != 0 ? 1 : 0;
    }
  }
  return lit;
}

}  // namespace PalimorTest
