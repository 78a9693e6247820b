// A model file loaded into a scene and drawn, without a window or a GPU, by
// the engine's software renderer into an image that is saved as PNG: the
// model turned a little so that three of its sides face the camera, lit by
// a directional light, seen by a camera at the origin looking along +z.
// Prints how much of the picture the model covers.
//   example_model_scene MODEL OUT.png [WIDTH HEIGHT]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/system/s_file.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace {

using namespace ZorvikGL;

constexpr uint32_t kBackground = 0xFF101820;

// The scene's picture settings: the screen's centre in the middle of the
// image, a focal length of the image's height, depths from 0.1 to 100.
void SetUpView(S3DScene& scene, S3DRenderContextInterface* renderer, ZGLImageObject* image) {
  scene.SetRenderContexts(renderer, nullptr, nullptr);
  scene.SetRenderTarget(image, nullptr, nullptr, nullptr, nullptr);
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = image->GetWidth() / 2.0f;
  screen.fpCenterY = image->GetHeight() / 2.0f;
  screen.fpScreenZ = static_cast<float>(image->GetHeight());
  screen.fpNear = 0.1f;
  screen.fpFar = 100.0f;
  scene.SetScreenParameter(&screen);
  scene.m_flagClearWithBackground = true;
  scene.m_rgbBackground = kBackground;
}

// A rotation by degrees about the axis.
S3DMatrix Turn(double degrees, const S3DVector& axis) {
  S3DMatrix turn;
  const double radians = degrees * 3.14159265358979 / 180.0;
  turn.SetAxisRotation(std::sin(radians), std::cos(radians), axis);
  return turn;
}

// The pixels that differ from the background.
size_t CoveredPixels(ZGLImageObject& image) {
  ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, lockRead, nullptr);
  size_t covered = 0;
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, pixels + int64_t{y} * info.pitchLine + int64_t{x} * 4, 4);
      covered += (pixel & 0xFFFFFF) != (kBackground & 0xFFFFFF) ? 1 : 0;
    }
  }
  image.UnlockBuffer(lockRead);
  return covered;
}

int SavePicture(ZGLImageObject& image, const char* path) {
  std::unique_ptr<SSystem::SFile> file(SSystem::SFile::NewOpenFile(
      SSystem::SString(path), SSystem::modeCreate | SSystem::modeWrite | SSystem::modeReplace));
  if (file == nullptr) {
    return 1;
  }
  return ZGLImageEncoderManager::EncodeImage(file.get(), &image, u"image/png", nullptr);
}

int Render(const char* modelPath, const char* outPath, int width, int height) {
  S3DModelBuffer model;
  if (model.LoadModel(SSystem::SString(modelPath), nullptr) != 0) {
    std::fprintf(stderr, "%s: not a model the engine reads\n", modelPath);
    return 1;
  }
  S3DSoftwareBufferedRenderer renderer;
  ZGLMultiImage picture;
  if (picture.CreateBuffer(width, height, formatARGB, 32) != 0) {
    return 1;
  }
  S3DScene scene;
  SetUpView(scene, &renderer, &picture);
  S3DScene::Camera camera;
  S3DScene::Light sun;
  sun.SetKind(lightTypeVector);
  sun.m_entry.rgbColor = 0xFFFFFF;
  sun.m_entry.fpBrightness = 1.0f;
  sun.m_entry.vecDirection[0] = 0.3f;
  sun.m_entry.vecDirection[1] = 0.6f;
  sun.m_entry.vecDirection[2] = 0.7f;
  S3DScene::ModelItem item;
  item.SetModel(&model);
  Turn(35, {0, 1, 0}).Multiply(item.m_transform.matRotation, Turn(25, {1, 0, 0}));
  item.m_transform.vPosition = {0, 0, 5};
  for (S3DScene::Item* part : {static_cast<S3DScene::Item*>(&camera), static_cast<S3DScene::Item*>(&sun),
                               static_cast<S3DScene::Item*>(&item)}) {
    scene.GetRootSpace().AddItem(part);
  }
  scene.UpdateScene(16);
  int status = scene.PrepareFrame(nullptr, 0, nullptr);
  if (status == 0) {
    status = scene.Render(nullptr, -1);
    scene.EndFrame();
  }
  scene.GetRootSpace().DetachAllItems();
  if (status != 0 || SavePicture(picture, outPath) != 0) {
    std::fprintf(stderr, "the scene was not drawn or not saved (%d)\n", status);
    return 1;
  }
  const size_t covered = CoveredPixels(picture);
  std::printf("the model covers %zu of %d pixels; written to %s\n", covered, width * height, outPath);
  return covered > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s MODEL OUT.png [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const int width = argc == 5 ? std::atoi(argv[3]) : 320;
  const int height = argc == 5 ? std::atoi(argv[4]) : 240;
  ZorvikGL::Initialize();
  const int status = width > 0 && height > 0 ? Render(argv[1], argv[2], width, height) : 2;
  ZorvikGL::Finalize();
  return status;
}
