// Fixtures of the bullet and battery tests: a bullet controller that
// records every hook (and whether the pool's lock was held), a wall of two
// triangles added to a collision set under an owner, the reference
// script's output, and a document that knows the bullet kinds and may be
// bound to a composition manager.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_battery_item_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_draw_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_particle_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_render_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_sound_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_sub_composition_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"
#include "particle_test_support.h"
#include "support/python_script.h"

namespace BulletTest {

using namespace ParticleTest;
using ZorvikGL::S3DBatteryItemSerializer;
using ZorvikGL::S3DBulletItemInterface;
using ZorvikGL::S3DBulletItemSerializer;
using ZorvikGL::S3DCollision;
using ZorvikGL::S3DCollisionEntry;
using ZorvikGL::S3DCollisionQuery;
using ZorvikGL::S3DRenderBufferInterface;
using Bullet = S3DBulletItemInterface::Bullet;
using Pool = S3DBulletItemInterface;

// One hit as a listener heard it.
struct HeardHit {
  ItemSerializer* item;
  S3DCollisionEntry* object;
  float point[3];
  float normal[3];
  uint32_t bulletId;
  uint32_t trailIndex;
};

// Tag "bullet_probe": counts the hooks, keeps the hits and launches, and
// runs optional actions from the launch and hit hooks.
class ProbeBulletController : public S3DBulletItemInterface::BulletController {
 public:
  ProbeBulletController() : BulletController(u"bullet_probe") {}

  bool Locked(Pool* pool) const {
    return pool->GetLock().GetOwnerThreadId() == ZPlatform::CurrentThreadId();
  }
  void Note(Pool* pool) { unlockedCalls += Locked(pool) ? 0 : 1; }
  void OnBulletLaunched(Pool* pool, Bullet* bullet) override {
    Note(pool);
    launched.push_back(bullet->id);
    if (onLaunch) {
      onLaunch(pool, bullet);
    }
  }
  void OnBulletHit(Pool* pool, ItemSerializer* item, S3DCollisionEntry* object, const float point[3],
                   const float normal[3], Bullet* bullet, uint32_t trailIndex) override {
    Note(pool);
    hits.push_back({item, object, {point[0], point[1], point[2]}, {normal[0], normal[1], normal[2]}, bullet->id,
                    trailIndex});
    if (onHit) {
      onHit(pool, bullet);
    }
  }
  void OnPrepareUpdate(Pool* pool, float, Bullet**, uint32_t) override {
    Note(pool);
    ++prepares;
  }
  void OnUpdateBullets(Pool* pool, float seconds, Bullet** bullets, uint32_t count) override {
    Note(pool);
    ++updates;
    if (onUpdate) {
      onUpdate(pool, seconds, bullets, count);
    }
  }
  void OnRegisterCollision(ZorvikGL::S3DScene*, S3DRenderBufferInterface*, Pool* pool, Bullet**, uint32_t) override {
    Note(pool);
    ++registrations;
  }
  void OnDrawBullets(ZorvikGL::S3DScene*, Pool* pool, Bullet**, uint32_t count) override {
    Note(pool);
    ++draws;
    drawnCounts.push_back(count);
  }

  std::vector<uint32_t> launched;
  std::vector<HeardHit> hits;
  std::vector<uint32_t> drawnCounts;
  int prepares = 0, updates = 0, registrations = 0, draws = 0, unlockedCalls = 0;
  std::function<void(Pool*, Bullet*)> onLaunch, onHit;
  std::function<void(Pool*, float, Bullet**, uint32_t)> onUpdate;
};

// A document with the bullet kinds, the particle kinds, the mesh buffer,
// sub-composition and sound items, the probe and the bullet effect controllers; with
// a manager, batteries find its generator.
class BulletComposer : public ParticleComposer {
 public:
  explicit BulletComposer(ZorvikGL::S3DCompositionManager* manager = nullptr) { m_pManager = manager; }
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"bullet") {
      return vkl_cast<ItemSerializer>(S3DBulletItemSerializer::CreateObject());
    }
    if (name == u"battery") {
      return vkl_cast<ItemSerializer>(S3DBatteryItemSerializer::CreateObject());
    }
    if (name == u"mesh_buffer") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DMeshBufferItemSerializer::CreateObject());
    }
    if (name == u"sub_composition") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DSubCompositionSerializer::CreateObject());
    }
    if (name == u"sound_item") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DSoundItemSerializer::CreateObject());
    }
    return ParticleComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"bullet_probe") {
      return new ProbeBulletController;
    }
    if (name == u"bullet_drawer") {
      return vkl_cast<Controller>(ZorvikGL::S3DBulletDrawController::CreateObject());
    }
    if (name == u"bullet_particle") {
      return vkl_cast<Controller>(ZorvikGL::S3DBulletParticleController::CreateObject());
    }
    if (name == u"beam_renderer") {
      return vkl_cast<Controller>(ZorvikGL::S3DBulletRenderController::CreateObject());
    }
    if (name == u"bullet_subcomp") {
      return vkl_cast<Controller>(ZorvikGL::S3DBulletSubCompositionController::CreateObject());
    }
    if (name == u"bullet_sound") {
      return vkl_cast<Controller>(ZorvikGL::S3DBulletSoundController::CreateObject());
    }
    return ParticleComposer::CreateController(tag);
  }
};

// A square wall across x = x0 (y and z from −size to size) facing −x, added
// to collision under owner (a scene item, or null).
inline void AddWall(S3DCollision& collision, double x0, float size, ZorvikGL::S3DScene::Item* owner) {
  const ZorvikGL::S3DVertexPosition positions[4] = {
      {float(x0), -size, -size, 1}, {float(x0), size, -size, 1}, {float(x0), size, size, 1}, {float(x0), -size, size, 1}};
  const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
  void* saved = collision.m_pOwnerTag;
  collision.m_pOwnerTag = owner != nullptr ? static_cast<ZorvikGL::S3DPhysicsScene::Object*>(owner) : nullptr;
  ASSERT_EQ(collision.AddIndexedPrimitiveList(nullptr, 0, ZorvikGL::primitiveTriangle,
                                              6, 4, positions, nullptr, nullptr, nullptr, indices),
            0);
  collision.m_pOwnerTag = saved;
}

// The lines of the reference script's output for a case, split into
// words; a missing interpreter or numpy skips the calling test.
inline std::vector<std::vector<std::string>> ReferenceLines(const std::string& which) {
  std::string output;
  const int status = ZorvikTest::RunPythonScript(
      ZorvikTest::TestSourceFile("common/zorvikgl/scene/particles/bullet_reference.py"), {which}, output);
  EXPECT_EQ(status, 0) << output;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> split;
    std::string word;
    while (words >> word) {
      split.push_back(word);
    }
    lines.push_back(split);
  }
  return lines;
}

// a and b agree within 1e-5, relative to the larger magnitude when it
// exceeds 1.
inline bool Agrees(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)); }

}  // namespace BulletTest
