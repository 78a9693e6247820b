// The light, camera and model serializers and the collider controller:
// light kinds with the shadow bit, the ambient colour, spot cones, shadow
// settings and the rows each type uses, the shadow-map images handed to a
// resource target; the camera's rows; models by asset id; marker colliders
// by kind and lead id.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/zgl_image.h"
#include "composer_document_support.h"

namespace {

using namespace ComposerTest;
using ZorvikGL::S3DModelBuffer;

// Turns degrees, in which the rows are set, into the radians that std::cos expects.
constexpr double kDegree = M_PI / 180.0;

TEST(ComposerLightSerializerTest, TheKindWordFollowsTheTypeWithTheShadowBit) {
  EngineScope engine;
  LightSerializer light;
  EXPECT_EQ(light.m_entry.typeLight, 0u) << "no light until a type is set";
  EXPECT_EQ(light.flagsMode, 1u);
  light.SetParameterText(S3DSceneComposer::typeSelector, 19, u"spot");
  EXPECT_EQ(light.m_entry.typeLight, 6u);
  // Row 26 puts the top bit on the kind: 0x80000000 | 6 = 0x80000006. Changing the type afterwards
  // must keep that bit, which the step to fog checks.
  light.SetBooleanParameter(26, true);
  EXPECT_EQ(light.m_entry.typeLight, 0x80000006u);
  light.SetParameterText(S3DSceneComposer::typeSelector, 19, u"fog");
  EXPECT_EQ(light.m_entry.typeLight, 0x80000008u);
  // Names are compared with their case, so 'Fog' is unknown although 'fog' is not.
  light.SetParameterText(S3DSceneComposer::typeSelector, 19, u"Fog");
  EXPECT_EQ(light.GetLightType(), 5) << "an unknown name keeps the type";
  // The cases run in turn on one light and depend on their order. Indices 6 and -1 are out of
  // range and keep type 3 from the case before them. Type and kind are numbered differently, for
  // example type 1 has kind 9, so both are checked.
  struct Case {
    int32_t index;
    int32_t type;
    uint32_t kind;
  } cases[] = {{0, 0, 1}, {1, 1, 9}, {3, 3, 4}, {6, 3, 4}, {-1, 3, 4}, {2, 2, 2}};
  for (const Case& c : cases) {
    light.SetIntegerParameter(19, c.index);
    EXPECT_EQ(light.GetLightType(), c.type) << c.index;
    EXPECT_EQ(light.m_entry.typeLight, 0x80000000u | c.kind) << c.index;
  }
  // Clearing the shadow bit leaves the kind of the last case, 2, as it was.
  light.SetBooleanParameter(26, false);
  EXPECT_EQ(light.m_entry.typeLight, 2u);
  EXPECT_EQ(Utf8(light.GetCommandParameter(19)), "vector");
}

TEST(ComposerLightSerializerTest, AnAmbientLightsColourIsScaledByItsBrightness) {
  EngineScope engine;
  // Brightness 0.5 turns 255 into 127.5, cut to 0x7F, and 128 into 0x40, which gives 0x007F4000.
  // At 2.0 the colour comes out unscaled, so the factor has a ceiling. A negative value or NaN
  // gives black. The point light keeps its full colour in the entry.
  struct Case {
    const char16_t* type;
    double brightness;
    uint32_t entry;
  } cases[] = {{u"ambient", 0.5, 0x007F4000},
               {u"ambient", 2.0, 0x00FF8000},
               {u"ambient", -1.0, 0},
               {u"ambient", NAN, 0},
               {u"point", 0.5, 0x00FF8000}};
  for (const Case& c : cases) {
    LightSerializer light;
    light.SetCommandParameter(19, c.type);
    light.SetScalarParameter(21, c.brightness);
    light.SetVectorParameter(20, {255, 128, 0});
    EXPECT_EQ(light.m_entry.rgbColor, c.entry) << Utf8(c.type) << " " << c.brightness;
    // The brightness was first set before the colour and is now set again after it. Both setters
    // must work out the entry, so that the order of the rows in a document makes no difference.
    light.SetScalarParameter(21, c.brightness);
    EXPECT_EQ(light.m_entry.rgbColor, c.entry) << "brightness after the colour";
    // The colour set is kept apart from the scaled entry. Otherwise each further brightness change
    // would scale an already darkened colour.
    EXPECT_EQ(light.GetLightColor(), 0x00FF8000u);
  }
}

TEST(ComposerLightSerializerTest, TheSpotConeAndItsBlurComeFromTheAngles) {
  EngineScope engine;
  LightSerializer light;
  light.SetScalarParameter(24, 40.0);
  light.SetScalarParameter(25, 10.0);
  EXPECT_FLOAT_EQ(light.m_entry.fpAngle, float(std::cos(40 * kDegree)));
  // The gradation is the difference of two cosines, that of the angle less the blur and that of
  // the angle: cos 30 - cos 40 is about 0.866 - 0.766 = 0.100.
  EXPECT_FLOAT_EQ(light.m_entry.fpGradation, float(std::cos(30 * kDegree) - std::cos(40 * kDegree)));
  light.SetScalarParameter(25, 60.0);
  // A blur wider than the angle stops the inner cone at 0 degrees, where the cosine is 1, giving
  // about 0.234. Without the stop, 40 - 60 = -20 degrees would give 0.940 - 0.766 = 0.174.
  EXPECT_FLOAT_EQ(light.m_entry.fpGradation, float(1.0 - std::cos(40 * kDegree)));
  // The getters return the angles as they were set. The blur is still 60 even though the cone is
  // worked out with less.
  EXPECT_EQ(light.GetScalarParameter(24), 40.0);
  EXPECT_EQ(light.GetScalarParameter(25), 60.0);
}

TEST(ComposerLightSerializerTest, ShadowSettingsAreStoredAndOutOfRangeValuesRefused) {
  EngineScope engine;
  LightSerializer light;
  // Row 31 is bit 0x2 of the mode word and bit 0x1 is set from the start, so the word goes from 1
  // to 3 and switching the row off leaves 1.
  light.SetBooleanParameter(31, false);
  EXPECT_EQ(light.flagsMode, 1u);
  light.SetBooleanParameter(31, true);
  EXPECT_EQ(light.flagsMode, 3u);
  EXPECT_TRUE(light.GetBooleanParameter(31));
  light.SetScalarParameter(29, 0.25);
  // 1e300 does not fit in a float, and converting such a value directly is undefined in C++. The
  // setter limits it to FLT_MAX first.
  light.SetScalarParameter(43, 1e300);
  EXPECT_EQ(light.fpPixelDensity, 0.25f);
  EXPECT_EQ(light.GetScalarParameter(29), 0.25);
  EXPECT_EQ(light.fpCascadeDistance, FLT_MAX);
  // The cases share one light, so 'kept' is the last value accepted for that row: 0 and 20000
  // leave the 512 set before them, and -5 leaves the 64 set four cases earlier. For row 38, 7 is
  // accepted while 8 and -1 are refused.
  struct Case {
    uint32_t index;
    int32_t value;
    int32_t kept;
  } cases[] = {{27, 512, 512}, {27, 0, 512},      {27, 20000, 512}, {28, 64, 64},
               {38, 7, 7},     {38, 8, 7},        {38, -1, 7},      {28, -5, 64}};
  for (const Case& c : cases) {
    light.SetIntegerParameter(c.index, c.value);
    EXPECT_EQ(light.GetIntegerParameter(c.index), c.kept) << c.index << " " << c.value;
  }
}

TEST(ComposerLightSerializerTest, EachTypeWritesTheRowsItUses) {
  EngineScope engine;
  TestComposer document;
  // One column for each group of rows that depends on the type. The cascade count is checked with
  // the shadow column, so point and spot lights write it too, whereas the pixel density is written
  // for the vector light alone.
  struct Case {
    const char* type;
    bool direction;
    bool shadow;
    bool angle;
    bool density;
  } cases[] = {{"ambient", false, false, false, false},
               {"vector", true, true, false, true},
               {"point", false, true, false, false},
               {"spot", true, true, true, false},
               {"fog", true, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<Composition> composition(document.Instantiate(
        CompositionWith(std::string("<light id='l'><light_type value='") + c.type + "'/></light>")));
    const std::string text = Written(*composition->FindItem(u"l"));
    EXPECT_EQ(text.find("light_direction") != std::string::npos, c.direction) << text;
    EXPECT_EQ(text.find("light_shadowmap") != std::string::npos, c.shadow) << text;
    EXPECT_EQ(text.find("shadowmap_cascade_count") != std::string::npos, c.shadow) << text;
    EXPECT_EQ(text.find("light_angle") != std::string::npos, c.angle) << text;
    EXPECT_EQ(text.find("shadowmap_pixel_density") != std::string::npos, c.density) << text;
    EXPECT_EQ(text.find("light_brightness") != std::string::npos, true) << text;
    for (const char* unused : {"rotation", "zoom", "transparency", "color_mul", "use_collision", "item_class"}) {
      // The opening bracket and the trailing space make this a search for the whole tag name, so a
      // longer name that merely contains the word does not count.
      EXPECT_EQ(text.find(std::string("<") + unused + " "), std::string::npos) << unused;
    }
  }
}

// A resource target that logs what it is given.
class LoggingTarget : public S3DScene::ResourceTarget {
 public:
  // The result tells which hand-over it belongs to: the size is taken after the entry is added, so
  // the first image returns 41 and the second 42.
  int PrepareImage(ZorvikGL::ZGLImageObject* image, int kind, int) override {
    images.emplace_back(image, kind);
    return int(images.size()) + 40;
  }
  // Buffers are accepted but not logged. The tests here look at images only.
  int PrepareBuffer(ZorvikGL::S3DVertexBufferInterface*, int, int) override { return 0; }
  // Image and kind in the order received. The pointers are not owned: they point at members of the
  // light, which must still exist when they are compared.
  std::vector<std::pair<ZorvikGL::ZGLImageObject*, int>> images;
};

TEST(ComposerLightSerializerTest, ShadowMappingHandsTheLayeredImagesToTheTarget) {
  EngineScope engine;
  LightSerializer light;
  LoggingTarget target;
  // A new light has no type and no shadow bit, so it hands over nothing and returns 0.
  EXPECT_EQ(light.OnPrepareResources(&target, 0), 0);
  EXPECT_TRUE(target.images.empty()) << "no shadow mapping";
  light.SetCommandParameter(19, u"vector");
  // The images depend on the shadow bit as well as on the type. The three rows after it give width
  // 32, height 16 and a cascade value of 2.
  light.SetBooleanParameter(26, true);
  light.SetIntegerParameter(27, 32);
  light.SetIntegerParameter(28, 16);
  light.SetIntegerParameter(38, 2);
  EXPECT_EQ(light.PrepareResources(&target, 0), 42) << "the last hand-over's result, through the item";
  ASSERT_EQ(target.images.size(), 2u);
  // The casts give the pair the base pointer type that the target stores, as the members are of a
  // derived class. The colour image must come first and the depth image second.
  EXPECT_EQ(target.images[0], std::make_pair(static_cast<ZorvikGL::ZGLImageObject*>(&light.imageColor), 1));
  EXPECT_EQ(target.images[1], std::make_pair(static_cast<ZorvikGL::ZGLImageObject*>(&light.imageDepth), 1));
  EXPECT_EQ(light.imageColor.GetSize().w, 32);
  EXPECT_EQ(light.imageDepth.GetSize().h, 16);
  // The cascade value 2 gives three layers, one more than the row holds.
  EXPECT_EQ(light.imageColor.GetFrameCount(), 3u);
  EXPECT_EQ(Utf8(light.imageDepth.GetBufferName()), "shadow map depth");
  EXPECT_EQ(Utf8(light.imageColor.GetBufferName()), "shadow map color");
}

TEST(ComposerCameraSerializerTest, TheCameraRowsAndTheRowsItNeverWrites) {
  EngineScope engine;
  TestComposer document;
  // Besides the camera's own rows the element holds a rotation and visible='false', which a camera
  // must ignore. Both differ from the defaults, so taking either would show in the checks below.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<camera id='c'><position value='1 2 3'/><rotation value='0 1 0 1 0 0 0 0 1'/><camera_target value='4 5 6'/>"
      "<camera_top value='0 0 -1'/><camera_hfov value='45'/><force_camera_fov value='true'/>"
      "<camera_ear_angle value='90'/><camera_back_volume value='0.25'/><visible value='false'/></camera>")));
  auto* camera = vkl_cast<CameraSerializer>(composition->FindItem(u"c"));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->m_transform.vPosition.z, 3.0);
  EXPECT_EQ(camera->m_transform.flagsChanged & 0x2, 0u) << "the eye leaves the set flags";
  EXPECT_EQ(camera->m_vTarget.y, 5.0);
  EXPECT_EQ(camera->m_vUp.z, -1.0);
  EXPECT_EQ(camera->m_dViewAngle, 45.0);
  EXPECT_EQ(camera->m_flagsView & 1, 1u);
  // The ear angle is stored as its cosine. For 90 degrees that is 0 only up to rounding, hence the
  // tolerance here and when the getter turns it back into an angle.
  EXPECT_NEAR(camera->m_dEarThreshold, 0.0, 1e-15);
  EXPECT_NEAR(camera->GetScalarParameter(25), 90.0, 1e-12);
  EXPECT_EQ(camera->m_dBackVolume, 0.25);
  // The matrix in the document has a 1 in this place, so 0 means that the default rotation was
  // left alone.
  EXPECT_EQ(camera->m_transform.matRotation.m12, 0.0) << "rotation is not read";
  EXPECT_NE(camera->m_flags & 1, 0u) << "visible is not read";
  const std::string text = Written(*camera);
  // These are written by an ordinary item but not by a camera. The next loop checks that the
  // common rows a camera does use, such as position and global_space, remain.
  for (const char* unused : {"rotation", "zoom", "visible", "item_class", "transparency"}) {
    EXPECT_EQ(text.find(std::string("<") + unused + " "), std::string::npos) << unused << ": " << text;
  }
  for (const char* used : {"position", "global_space", "render_priority", "camera_target", "camera_back_volume"}) {
    EXPECT_NE(text.find(std::string("<") + used + " "), std::string::npos) << used << ": " << text;
  }
  EXPECT_EQ(camera->m_nRenderClass, S3DScene::classCamera);
}

// A model with the markers the collider tests pick from.
void AddMarker(S3DModelBuffer& model, const char16_t* id, uint32_t kind) {
  // The marker is given to the model's map by pointer and the test does not delete it.
  auto* marker = new ZorvikGL::S3DModelMarker;
  marker->kind = kind;
  marker->radius = 0.5f;
  model.m_mapMarker.Insert(id, marker);
}

TEST(ComposerModelSerializerTest, ModelsComeFromTheDocumentsAssetsById) {
  EngineScope engine;
  TestComposer document;
  // The document keeps only the address of this asset. It is declared before the composition, so
  // the models that refer to it are destroyed first.
  S3DModelBuffer asset;
  document.models[u"box"] = &asset;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<model id='known'><model value='box'/><collider_model value='box'/><collider_flag value='5'/></model>"
      "<model id='unknown'><model value='nothing'/><visible value='true'/><use_collision value='true'/></model>"
      "<model id='hidden'><model value='box'/><visible value='false'/></model>")));
  auto* known = vkl_cast<ModelSerializer>(composition->FindItem(u"known"));
  auto* unknown = vkl_cast<ModelSerializer>(composition->FindItem(u"unknown"));
  auto* hidden = vkl_cast<ModelSerializer>(composition->FindItem(u"hidden"));
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->S3DScene::ModelItem::GetModel(), &asset);
  EXPECT_EQ(known->GetCollisionModel(), &asset);
  // The collision model is ready as soon as the document is read, with no separate build call in
  // between, and the collider is the item's own collision mesh.
  EXPECT_TRUE(known->IsCollisionBuilt());
  EXPECT_EQ(known->GetCollider(), &known->GetCollisionMesh());
  EXPECT_EQ(known->m_nCollisionCategory, 5u);
  // Bit 0x2 of the flags is collision and bit 0x1 is drawing. Assigning a model or a collision
  // model must leave both as the document set them, since a document may give these rows in either
  // order.
  EXPECT_EQ(known->m_flags & 0x2, 0u) << "the collision model does not switch collision on";
  // An id the document does not know leaves the model null. The item and its other rows are still
  // read.
  EXPECT_EQ(unknown->GetModel(), nullptr);
  EXPECT_NE(unknown->m_flags & 0x1, 0u) << "still visible";
  EXPECT_NE(unknown->m_flags & 0x2, 0u);
  EXPECT_EQ(hidden->GetModel(), &asset);
  EXPECT_EQ(hidden->m_flags & 0x1, 0u) << "the model does not switch drawing on";

  // The counter is taken after the build, so the checks below measure only what each call adds.
  const int lookups = document.modelLookups;
  known->SetCommandParameter(19, u"box");
  EXPECT_EQ(document.modelLookups, lookups) << "the same id does not load again";
  known->SetCommandParameter(19, u"");
  EXPECT_EQ(known->GetModel(), nullptr);
  EXPECT_EQ(document.modelLookups, lookups) << "an empty id asks nobody";
  known->SetCommandParameter(19, u"box");
  // The id was cleared just before, so 'box' counts as a new id again and costs one lookup.
  EXPECT_EQ(document.modelLookups, lookups + 1);
  known->ResolveReferences(composition.get(), 2);
  EXPECT_EQ(document.modelLookups, lookups + 1) << "bit 1 only reloads";
  known->ResolveReferences(composition.get(), 1);
  // Reloading with bit 1 asks for both ids, the model's and the collision model's, so the count
  // goes from +1 to +3.
  EXPECT_EQ(document.modelLookups, lookups + 3);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(known->GetParameterEnumeration(19, names));
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "box");
  EXPECT_TRUE(known->IsParameterValidation(7));
  EXPECT_FALSE(known->IsParameterValidation(9));
}

TEST(ComposerModelSerializerTest, AModelOutsideACompositionKeepsItsIdsForLater) {
  EngineScope engine;
  ModelSerializer model;
  model.SetCommandParameter(19, u"box");
  // The id is kept although there is no document to ask, so it can still be read back while the
  // model stays null.
  EXPECT_EQ(Utf8(model.GetCommandParameter(19)), "box");
  EXPECT_EQ(model.GetModel(), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  // The row still counts as one with a list of names, so the call succeeds and the list is just
  // empty.
  EXPECT_TRUE(model.GetParameterEnumeration(20, names));
  EXPECT_EQ(names.GetLength(), 0u);
}

TEST(ComposerModelSerializerTest, PosesResolveInTheModelsLibraryBeforeTheDocuments) {
  EngineScope engine;
  TestComposer document;
  S3DModelBuffer asset;
  // The two poses lie in different libraries, 'wave' in the model's and 'bow' in the document's,
  // so each search shows which library answered.
  auto* own = new ZorvikGL::S3DModelPose;
  asset.m_libPose.AddPose(u"wave", own);
  auto* shared = new ZorvikGL::S3DModelPose;
  document.poses.AddPose(u"bow", shared);
  document.models[u"m"] = &asset;
  std::unique_ptr<Composition> composition(
      document.Instantiate(CompositionWith("<model id='x'><model value='m'/></model><item id='i'/>")));
  ItemSerializer* model = composition->FindItem(u"x");
  EXPECT_EQ(model->GetPoseLibrary(), &asset.m_libPose);
  EXPECT_EQ(model->FindPose(u"wave"), POSE::HandleOf(own));
  // 'bow' is not in the model's library, so the search goes on to the document's.
  EXPECT_EQ(model->FindPose(u"bow"), POSE::HandleOf(shared));
  SSystem::SString name;
  // The way back from a handle to its name takes the same two steps, as this handle too belongs to
  // the document's library.
  EXPECT_TRUE(model->GetPoseName(name, POSE::HandleOf(shared)));
  EXPECT_EQ(Utf8(name.GetString()), "bow");
  ItemSerializer* item = composition->FindItem(u"i");
  EXPECT_EQ(item->GetPoseLibrary(), &document.poses);
  // An item without a model starts at the document's library. It does not see the poses of another
  // item's model, and 0 means not found.
  EXPECT_EQ(item->FindPose(u"wave"), 0u);
}

TEST(ComposerColliderControllerTest, MarkersOfTheKindAndLeadIdBecomeCollidersWithTheControllersFlags) {
  EngineScope engine;
  TestComposer document;
  S3DModelBuffer asset;
  AddMarker(asset, u"arm_l", ZorvikGL::markerCollider);
  AddMarker(asset, u"arm_r", ZorvikGL::markerCollider);
  AddMarker(asset, u"leg", ZorvikGL::markerCollider);
  AddMarker(asset, u"arm_point", ZorvikGL::markerPosition);
  document.models[u"m"] = &asset;
  // Kind and lead id must both fit. 'collider' with 'arm' takes arm_l and arm_r but neither leg,
  // which has another lead, nor arm_point, which has another kind. 'every_marker' drops the test
  // of the kind and adds arm_point, making 3. No marker is an effector, so that case adds none.
  struct Case {
    const char* kind;
    const char* lead;
    size_t added;
  } cases[] = {{"collider", "arm", 2}, {"collider", "", 3}, {"every_marker", "arm", 3}, {"effector", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.lead);
    std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
        std::string("<model id='x'><model value='m'/><controllers><collider_controller>"
                    "<marker_type value='") +
        c.kind + "'/><marker_lead_id value='" + c.lead + "'/><collider_flags value='768'/>"
        "</collider_controller></controllers></model>")));
    ItemSerializer* model = composition->FindItem(u"x");
    ASSERT_EQ(model->GetControllerCount(), 1u);
    ZorvikGL::S3DCollision collision;
    // The mask is filled in three places: the top ten bits, a 7 in the class field and a 5 in the
    // low bits. Each is treated differently by the controller, and the checks below tell them
    // apart.
    collision.m_nMask = 0x3FFull << 54 | 0x7ull << ZorvikGL::collisionClassShift | 0x5;
    model->OnBuildCollision(nullptr, &collision);
    ASSERT_EQ(collision.GetEntries().size(), c.added);
    for (const auto& entry : collision.GetEntries()) {
      // The entries carry the controller's flags, 768, in the 32-bit class field in place of the
      // 7. The low 22 bits are taken over from the collision's own mask.
      EXPECT_EQ(entry->mask >> ZorvikGL::collisionClassShift & 0xFFFFFFFF, 768u);
      EXPECT_EQ(entry->mask & 0x3FFFFF, 0x5u);
    }
    // The controller changes the mask only while it adds its colliders: the 7 is back in the class
    // field afterwards, so controllers that follow do not inherit 768.
    EXPECT_EQ(collision.m_nMask, 0x7ull << ZorvikGL::collisionClassShift | 0x5) << "bits 54-63 become 0";
  }
}

TEST(ComposerColliderControllerTest, TheMarkerKindRows) {
  EngineScope engine;
  S3DSceneComposer::ColliderController controller;
  // 0x2 is the bit that asks for the collision hook. Without it in the item's OR word the
  // controller would not be called while collision is built.
  EXPECT_EQ(controller.GetFlags(), 0x2u);
  EXPECT_EQ(Utf8(controller.GetCommandParameter(0)), "every_marker");
  controller.SetCommandParameter(0, u"effector");
  EXPECT_EQ(controller.GetMarkerKind(), 4);
  // An unknown word does not keep the earlier kind, 4, but sets -1. This differs from the light's
  // type, which stays as it was.
  controller.SetCommandParameter(0, u"everything");
  EXPECT_EQ(controller.GetMarkerKind(), -1);
  EXPECT_EQ(controller.GetColliderFlags(), 0x10u);
  EXPECT_EQ(controller.FindParameterID(u"marker_lead_id"), 1);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(controller.GetParameterEnumeration(0, names));
  ASSERT_EQ(names.GetLength(), 6u);
  EXPECT_EQ(Utf8(names[5]->GetString()), "every_marker");
  EXPECT_FALSE(controller.GetParameterEnumeration(1, names));
  // A model that is no model buffer, or an item without one: nothing.
  ProbeItem item;
  ZorvikGL::S3DCollision collision;
  // Both calls must return without adding an entry: the first item has no model to take markers
  // from, and the second call has no item at all.
  controller.OnBuildCollision(nullptr, &item, &collision);
  controller.OnBuildCollision(nullptr, nullptr, &collision);
  EXPECT_TRUE(collision.GetEntries().empty());
}

}  // namespace
