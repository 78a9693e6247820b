// Checks arbitrary text as the animated-model items of a scene document: a
// document whose tags are "space", "model", "dynamic_model" and
// "multi_model", with the
// pose controllers "pose_track", "bone_ik" and "inertial_poser", one model
// asset "hair" (a chain of three bones "h0" → "h1" → "h2", a collider
// marker "tip", poses "reach" and "rest" in its own library) and the
// document's pose "bow", reads the first element into a composition (the
// pose values in their three text forms, model and collision ids, marker
// kinds, variant targets, the controllers' rows and target bones all come
// from the bytes). The composition is played, sought, its hooks called, its
// items removed, written and read again. The same element is then read into
// a composition of a scene drawn for two frames through the software
// renderer, every multi model handed particles made of the bytes and every
// other one the bytes as its binary instance form (instances, variants of
// the dynamic models, facing, culling and sorting, collision and drawing
// all come from the document). Reading and drawing must end without
// overreads, leaks or undefined arithmetic, and the caps hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_ik_bone_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "common/zorvikgl/scene/s3d_inertial_pose_controller.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using ZorvikGL::S3DDynamicModelSerializer;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DModelPose;
using ZorvikGL::S3DMultiModelSerializer;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;

// A pose that turns bone name by the unit quaternion (w, x, y, z) and moves it.
S3DModelPose* TurnPose(const char16_t* name, double w, double x, double y, double z, double offset) {
  auto* pose = new S3DModelPose;
  auto* joint = new S3DModelPose::Joint;
  joint->params.rotation = {w, x, y, z};
  joint->params.offset = {offset, 0.0, 0.0};
  pose->SetJoint(name, joint);
  return pose;
}

class FuzzComposer : public S3DSceneComposer {
 public:
  FuzzComposer() {
    const ZorvikGL::S3DVertexPosition positions[] = {{0, 0, 0, 1}, {0, -1, 0, 1}, {0.5f, -2, 0, 1}};
    const ZorvikGL::S3DVertexPosition normals[] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    const uint32_t indices[] = {0, 1, 2};
    m_model.AddIndexedTriangleList(nullptr, 0, 1, 3, positions, normals, nullptr, nullptr, indices);
    ZorvikGL::S3DScene::Space* parent = &m_model.GetBoneRoot();
    for (const char16_t* name : {u"h0", u"h1", u"h2"}) {
      auto* bone = new S3DModelBoneSpace;
      m_model.m_mapBone.Insert(name, bone);
      parent->AddChildSpace(bone);
      bone->m_pModel = &m_model;
      bone->m_transform.vPosition = {0.0, parent == &m_model.GetBoneRoot() ? 0.0 : -1.0, 0.0};
      bone->m_vRestVector = {0.0, -1.0, 0.0};
      parent = bone;
    }
    m_model.UpdateBoneNames();
    auto* marker = new ZorvikGL::S3DModelMarker;
    marker->kind = ZorvikGL::markerCollider;
    marker->radius = 0.25f;
    m_model.m_mapMarker.Insert(u"tip", marker);
    m_model.m_libPose.AddPose(u"reach", TurnPose(u"h1", 0.9238795, 0.3826834, 0.0, 0.0, 0.5));
    m_model.m_libPose.AddPose(u"rest", TurnPose(u"h0", 1.0, 0.0, 0.0, 0.0, 0.0));
    m_poses.AddPose(u"bow", TurnPose(u"h2", 0.7071068, 0.0, 0.0, 0.7071068, -1.0));
  }
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const SSystem::SString name(tag);
    VKLObject* object = nullptr;
    if (name == u"space") {
      object = SpaceSerializer::CreateObject();
    } else if (name == u"model") {
      object = ModelSerializer::CreateObject();
    } else if (name == u"dynamic_model") {
      object = S3DDynamicModelSerializer::CreateObject();
    } else if (name == u"multi_model") {
      object = S3DMultiModelSerializer::CreateObject();
    }
    return vkl_cast<ItemSerializer>(object);
  }
  Controller* CreateController(const char16_t* tag) override {
    const SSystem::SString name(tag);
    VKLObject* object = nullptr;
    if (name == u"pose_track") {
      object = S3DDynamicModelSerializer::PoseTrack::CreateObject();
    } else if (name == u"bone_ik") {
      object = S3DDynamicModelSerializer::IKBoneTrack::CreateObject();
    } else if (name == u"inertial_poser") {
      object = ZorvikGL::S3DInertialPoseController::CreateObject();
    }
    return vkl_cast<Controller>(object);
  }
  S3DModelBuffer* GetAssetModel(const char16_t* id) override {
    return SSystem::SString(id) == u"hair" ? &m_model : nullptr;
  }
  ZorvikGL::S3DModelPoseLibrary* GetPoseLibrary() override { return &m_poses; }

 private:
  S3DModelBuffer m_model;
  ZorvikGL::S3DModelPoseLibrary m_poses;
};

// Three particles whose positions, sizes, aspects and orientations are the
// first 40 bytes of the input taken as floats (any values: NaN, infinities),
// handed to target as points and as instances.
void HandParticles(S3DMultiModelSerializer& target, const uint8_t* data, size_t size) {
  float values[10] = {1, 2, 3, 0.5f, 2, 1, 0, 0, 0.3f, 1};
  std::memcpy(values, data, std::min(size, sizeof values));
  const S3DParticleVector positions[3] = {
      {values[0], values[1], values[2], 0}, {values[1], values[2], values[0], 0}, {0, 0, 40, 0}};
  const S3DParticleVector orientations[3] = {
      {values[5], values[6], values[7], values[8]}, {1, 0, 0, 0}, {0, 0, 0, values[9]}};
  const float sizes[3] = {values[3], 1, values[4]};
  const float aspects[3] = {values[9], values[3], 1};
  const ZorvikGL::ZGLColorEffect colours[3] = {{0x80FFFFFF, 0}, {0xFFFFFFFF, 0x10}, {0x00FFFFFF, 0}};
  target.AppendParticles(3, positions, nullptr, colours, sizes, orientations, aspects);
  target.AppendParticles(2, positions, nullptr, nullptr, nullptr, nullptr, nullptr);
  const ZorvikGL::S3DParticleInstanceEntry entries[2] = {{2, 1, 0}, {0, 3, 1}};
  ZorvikGL::S3DFloatMatrix bases[2];
  bases[0].SetIdentity();
  bases[1].SetIdentity();
  bases[1].m12 = values[4];
  target.AppendParticleInstances(2, positions, entries, nullptr, colours, bases);
  target.AppendParticleInstances(2, positions, entries, nullptr, nullptr, nullptr);
}

// The bytes given to target's "instancing" binary form as they are, and
// again as the records of a well-formed header (any floats: NaN,
// infinities, singular matrices), so that such instances are then culled,
// sorted, drawn and collided.
void HandInstanceBytes(S3DMultiModelSerializer& target, const uint8_t* data, size_t size) {
  target.SetBinaryParameter(S3DMultiModelSerializer::rowInstancing, data, static_cast<uint32_t>(size));
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size / 72, 64));
  std::vector<uint8_t> form(20 + 72 * size_t{n});
  const uint32_t header[5] = {256, 0, 4 + 72 * n, 0, n};
  std::memcpy(form.data(), header, sizeof header);
  if (n != 0) {
    std::memcpy(form.data() + 20, data, 72 * size_t{n});
  }
  target.SetBinaryParameter(S3DMultiModelSerializer::rowInstancing, form.data(), static_cast<uint32_t>(form.size()));
}

// The first element of the bytes read into a composition of a scene with a
// camera, drawn for two frames through the software renderer into a small
// picture.
void DrawComposition(FuzzComposer& composer, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  SSystem::SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  S3DSceneComposer::CompositionInfo info;
  if (!ZorvikFuzz::ReadCompositionInfo(document, info)) {
    return;
  }
  std::unique_ptr<S3DSceneComposer::Composition> composition(composer.CreateComposition(&info, nullptr, false));
  if (composition == nullptr) {
    std::abort();
  }
  ZorvikFuzz::SoftwareScene view;
  if (!view.Start(1)) {
    return;
  }
  S3DScene& scene = view.scene;
  scene.GetRootSpace().AddChildSpace(composition.get());
  composition->ResetTimeline();
  composition->m_flagPlaying = true;
  SSystem::SObjectArray<SSystem::SString> paths;
  composition->ListItemPaths(paths, &S3DMultiModelSerializer::m_RuntimeClass, nullptr);
  for (unsigned i = 0; i < paths.GetLength(); i += 2) {
    if (auto* target = vkl_cast<S3DMultiModelSerializer>(composition->FindItem(paths[i]->GetString()))) {
      HandInstanceBytes(*target, data, size);
    }
  }
  for (int frame = 0; frame < 2; ++frame) {
    scene.UpdateScene(16);
    for (unsigned i = 0; i < paths.GetLength(); ++i) {
      if (auto* target = vkl_cast<S3DMultiModelSerializer>(composition->FindItem(paths[i]->GetString()))) {
        HandParticles(*target, data, size);
      }
    }
    if (scene.PrepareFrame(nullptr, 0, nullptr) == 0) {
      scene.Render(nullptr, -1);
      scene.EndFrame();
    }
    scene.CollisionStep();
  }
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  scene.GetRootSpace().DetachAllItems();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  FuzzComposer composer;
  ZorvikFuzz::ReadComposition(composer, data, size);
  if (size <= 1 << 16) {
    DrawComposition(composer, data, size);
  }
  return 0;
}
