// The physics instancing controller in a scene built here: bodies made at
// a reset fall onto a static floor and rest on it, a second reset replaces
// them, a valid box removes those that leave it, announcements reach a
// potential-instancing controller only when asked for, and deleting the
// controller between its registration and the step leaves the physics
// scene no freed bodies. Collider points of boxes, meshes and markers of a
// model written and read back as a standard model file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "instancing_test_support.h"

namespace {

using namespace InstancingTest;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DOPhysicsInstancingController;
using ZorvikGL::S3DVertexPosition;
using Point = ZorvikGL::S3DOPhysicsDynamicInstancingInterface::ColliderPoint;

// Six faces of the box from lo to hi as triangles (outward normals).
void AddBox(ZorvikGL::S3DRenderBufferInterface* mesh, const float lo[3], const float hi[3],
            ZorvikGL::S3DMaterial* material = nullptr) {
  // Corner i takes hi on x when bit 0 is set, on y for bit 1 and on z for bit 2: corner 5 is (hi,
  // lo, hi). The face table below relies on this numbering.
  std::vector<S3DVertexPosition> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2], 1});
  }
  // Two triangles per face, wound so that (b - a) x (c - a) points outward. The first, 0 3 1, lies
  // on z = lo: (1,1,0) x (1,0,0) gives (0,0,-1). Reordering corners or indices would turn faces
  // inward.
  static const uint32_t faces[36] = {0, 3, 1, 0, 2, 3, 4, 7, 6, 4, 5, 7, 0, 5, 4, 0, 1, 5,
                                     2, 7, 3, 2, 6, 7, 0, 6, 2, 0, 4, 6, 1, 7, 5, 1, 3, 7};
  // The 12 triangles and 8 vertices must match the arrays above. A failed ASSERT leaves this
  // helper alone; the calling code goes on.
  ASSERT_EQ(mesh->AddIndexedTriangleList(material, 0, 12, 8, v.data(), nullptr, nullptr, nullptr, faces), 0);
}

// A 40 × 40 slab whose top face is at y = 10 (+y is down), in the static
// collision set.
class FloorItem : public S3DScene::Item {
 public:
  FloorItem() {
    m_nRenderClass = S3DScene::classStaticItem1;
    m_flags |= flagCollide;
  }
  // Supplies the slab as collision geometry. Its top at y = 10 is the number that the resting
  // heights in the tests are worked out from.
  void AddCollisionGeometry(S3DScene*, ZorvikGL::S3DRenderBufferInterface* collision) override {
    const float lo[3] = {-20, 10, -20}, hi[3] = {20, 12, 20};
    AddBox(collision, lo, hi);
  }
};


// Fixture that joins one scene, the floor and a composition loaded from text. Members are
// destroyed in reverse order, so the engine scope, declared first, outlives everything else, and
// floor dies before scene.
struct Physics : ::testing::Test {
  EngineScope engine;
  InstancingComposer document;
  S3DScene scene;
  FloorItem floor;
  std::unique_ptr<Composition> composition;
  // These three pointers are borrowed from the composition. They must not be used once it is
  // reset, until Load sets them again.
  TargetItem* item = nullptr;
  S3DOPhysicsInstancingController* physics = nullptr;
  PotentialController* potential = nullptr;

  Physics() { scene.GetRootSpace().AddItem(&floor); }
  // The composition leaves the root space before it is deleted, so the scene is not left holding a
  // dead space. It is null here when a test has already released it.
  ~Physics() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
      composition.reset();
    }
    // The floor is destroyed before the scene, so it has to be taken out of the root space while
    // both still exist.
    scene.GetRootSpace().DetachAllItems();
  }

  // Loads a target with three bodies of radius 0.5 at x = -3, 0 and 3 and y = 5, and puts it into
  // the scene. The parameters are pasted in as further child elements of physics_instance. A test
  // that calls this twice must first remove and reset the earlier composition.
  void Load(const std::string& parameters) {
    const std::string data = DataText({Translation(-3, 5, 0), Translation(0, 5, 0), Translation(3, 5, 0)});
    composition.reset(document.Instantiate(CompositionWith(
        "<target id='t'><controllers><potential id='watch'/><physics_instance id='p'><instancing value='" + data +
        "'/><collision_radius value='0.5'/>" + parameters + "</physics_instance></controllers></target>")));
    ASSERT_NE(composition, nullptr);
    item = vkl_cast<TargetItem>(composition->FindItem(u"t"));
    ASSERT_NE(item, nullptr);
    // The document text sets neither the class nor the collide flag, so both are given here,
    // before the space joins the scene.
    item->m_nRenderClass = S3DScene::classDynamicItem1;
    item->m_flags |= S3DScene::Item::flagCollide;
    physics = vkl_cast<S3DOPhysicsInstancingController>(item->GetControllerByID(u"p"));
    potential = vkl_cast<PotentialController>(item->GetControllerByID(u"watch"));
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(potential, nullptr);
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    // The bodies come into being at a reset, so without this call a test would start with none.
    Reset();
  }
  void Reset() { item->OnTimelineSeek(0.0, S3DSceneComposer::seekJumpReset); }
  void Steps(int count) {
    // One step is a scene update followed by a collision step. Tests that wait for bodies to leave
    // the physics scene count in these pairs.
    for (int i = 0; i < count; ++i) {
      scene.UpdateScene(16);
      scene.CollisionStep();
    }
  }
};

TEST_F(Physics, BodiesFromAResetFallOntoTheFloorAndRestThere) {
  Load("");
  ASSERT_EQ(physics->GetActorCount(), 3u);
  Steps(400);
  for (uint32_t i = 0; i < 3; ++i) {
    const auto* actor = physics->GetActor(i);
    // The floor's top is at 10 and the radius is 0.5, with +y down, so a resting centre is at 10 -
    // 0.5 = 9.5.
    EXPECT_NEAR(actor->m_position.y, 9.5, 0.05) << i;
    // Falling must not shift the bodies sideways: i = 2 gives -3 + 6 = 3, its starting x.
    EXPECT_NEAR(actor->m_position.x, -3.0 + 3 * i, 0.05) << i;
    EXPECT_LT(std::fabs(actor->m_velocity.y), 0.5f);
  }
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 3u) << "each body is in the list once";
  // The item sees them where they lie.
  item->PrepareFrame(&scene);
  ASSERT_EQ(item->instancing.m_arrayCollectedMatrices.GetLength(), 3u);
  // m24 is the y translation of the matrix; entry 1 is the middle body.
  EXPECT_NEAR(item->instancing.m_arrayCollectedMatrices[1].m24, 9.5, 0.05);

  // A second reset replaces the bodies at their starting poses; the old
  // ones leave the physics scene at the next step.
  const auto* old = physics->GetActor(0);
  Reset();
  ASSERT_EQ(physics->GetActorCount(), 3u);
  // The replaced bodies are still held, as the released count of 3 below shows, so a new body
  // cannot have been given an old one's address.
  EXPECT_NE(physics->GetActor(0), old);
  // No step has run since the reset, so the starting height can be compared exactly.
  EXPECT_EQ(physics->GetActor(0)->m_position.y, 5.0);
  EXPECT_EQ(physics->GetReleasedCount(), 3u);
  Steps(1);
  EXPECT_EQ(physics->GetReleasedCount(), 0u);
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 3u);
  // The bodies name the item as their owner, not the controller. The cast goes through
  // S3DScene::Item to select the ZGLObject base that belongs to it.
  for (auto* actor : scene.GetPhysicsScene().GetActors()) {
    EXPECT_EQ(actor->GetOwner(), static_cast<ZorvikGL::ZGLObject*>(static_cast<S3DScene::Item*>(item)));
  }
}

TEST_F(Physics, AValidBoxRemovesBodiesThatLeaveIt) {
  Load("<valid_box value='true'/>");
  Steps(1);
  EXPECT_EQ(physics->GetActorCount(), 0u) << "both corners at 0: every body is outside";
  EXPECT_EQ(potential->log, (std::vector<std::string>{})) << "not announced without reflect_instance";
  // The first step took the bodies from the controller; the physics scene's own list is checked
  // after one more.
  Steps(1);
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 0u);

  physics->SetBooleanParameter(S3DOPhysicsInstancingController::rowReflect, true);
  physics->SetVectorParameter(S3DOPhysicsInstancingController::rowValidMin, {-10, -10, -10});
  // The body starting at x = 3 is beyond the limit of 1 from the start. The other two start inside
  // at y = 5 and cross y = 8 before they could rest at 9.5.
  physics->SetVectorParameter(S3DOPhysicsInstancingController::rowValidMax, {1, 8, 10});
  Reset();
  // The insertions are announced during the reset itself, before any step.
  EXPECT_EQ(potential->log, (std::vector<std::string>{"inserted 0", "inserted 1", "inserted 2"}));
  // Cleared so that index 0 below is the first removal.
  potential->log.clear();
  Steps(400);
  EXPECT_EQ(physics->GetActorCount(), 0u) << "all fell below y = 8";
  // Removed from the last to the first: the one at x = 3 was outside first.
  ASSERT_EQ(potential->log.size(), 3u);
  EXPECT_EQ(potential->log[0], "removed 2");
  // The box is applied in the step and not at the reset, so even the body that starts outside is
  // there again.
  Reset();
  EXPECT_EQ(physics->GetActorCount(), 3u);
}

TEST_F(Physics, DeletingTheControllerBetweenRegistrationAndTheStepIsClean) {
  Load("");
  // One step registers the bodies and their shapes with the physics scene; without it the deletion
  // would have nothing to clear up.
  Steps(1);
  ASSERT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 3u);
  ASSERT_FALSE(scene.GetPhysicsScene().GetCollision().GetEntries().empty()) << "the bodies' shapes";
  // Copied by value, because the actor is gone once the controller is removed.
  const S3DVector at = physics->GetActor(1)->m_position;
  ASSERT_EQ(item->RemoveControllerByID(u"p"), 0);
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 0u);
  EXPECT_TRUE(scene.GetPhysicsScene().GetCollision().GetEntries().empty()) << "no shape names a deleted body";
  ZorvikGL::S3DCollisionQuery query;
  // After a single step the body was still near y = 5, far from the floor at 10, so a hit here
  // could only come from a shape left behind.
  EXPECT_FALSE(scene.GetPhysicsScene().GetCollision().IsColliding(at, 0.5f, query));
  scene.UpdateScene(16);
  scene.GetPhysicsScene().Step(scene, 0.01f, 0.0f, 1.0f / 60);  // the step reads the list
  // Deleting the whole item after a registration is as clean.
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
  // The earlier composition has been removed and reset above, so the fixture can be loaded afresh,
  // with new item and controller pointers.
  Load("");
  Steps(1);
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 0u);
  // Further steps must run with the floor as the sole item left in the root space.
  Steps(2);
}

TEST_F(Physics, BodiesTakeTheirPoseAndScaleFromTheInstanceMatrices) {
  // A controller on its own, attached to no item, is enough here: the instances are given to it
  // directly.
  S3DOPhysicsInstancingController controller;
  S4DMatrix m = Translation(1, 2, 3);
  m.m11 = m.m21 = m.m31 = 0;  // first column of length 0
  // The scale is read from the column lengths: the second column (0, 2, 0) gives 2, and the first,
  // all zero, gives 0.
  m.m22 = 2;
  EXPECT_EQ(controller.AddInstances(&m, nullptr, 1), 0u);
  const auto* actor = controller.GetActor(0);
  EXPECT_EQ(actor->m_scale.x, 0.0f);
  EXPECT_EQ(actor->m_scale.y, 2.0f);
  EXPECT_EQ(actor->m_position.z, 3.0);
  S3DFloatMatrix r;
  actor->m_orientation.ToMatrix(r);
  // A column of length 0 cannot be normalized to a direction, yet the orientation must remain a
  // proper rotation.
  EXPECT_NEAR(r.m11, 1.0, 1e-6) << "the unit x axis stands in";
  const ZGLColorEffect* colours = nullptr;
  const S4DMatrix* matrices = nullptr;
  EXPECT_EQ(controller.GetInstanceEntries(&matrices, &colours), 1u);
  EXPECT_EQ(colours[0].rgbMul, 0xFFFFFFFFu) << "opaque white without colours";
  controller.RemoveInstanceEntry(5);
  EXPECT_EQ(controller.GetActorCount(), 1u) << "an index outside changes nothing";
}

TEST_F(Physics, BoxPointsAreInsetByTheirRadius) {
  SSystem::SArray<Point> points;
  const float c[3] = {0, 0, 0}, h[3] = {1, 2, 3};
  S3DOPhysicsInstancingController::AddBoxColliderPoints(points, c, h);
  ASSERT_EQ(points.GetLength(), 9u);
  // The first point is the centre, with radius 1, the smallest of the half sizes 1, 2 and 3.
  EXPECT_EQ(points[0].r, 1.0f);
  // The corner radius is a thousandth of the half diagonal: sqrt(1 + 4 + 9) = 3.742 gives e =
  // 0.00374.
  const float e = 0.001f * std::sqrt(14.0f);
  // The order is part of what is checked: z changes fastest, then x, then y, with the +y corners
  // first. For k = 2 the point is (-0.99626, 1.99626, 2.99626), so its sphere just touches three
  // faces.
  const float signs[8][3] = {{1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {-1, 1, -1},
                             {1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(points[1 + k].r, e, 1e-7);
    EXPECT_NEAR(points[1 + k].x, signs[k][0] * (1 - e), 1e-6) << k;
    EXPECT_NEAR(points[1 + k].y, signs[k][1] * (2 - e), 1e-6) << k;
    EXPECT_NEAR(points[1 + k].z, signs[k][2] * (3 - e), 1e-6) << k;
  }
}

// A box model of half size 1 with markers, written as a standard model
// file and read back.
void LoadMarkedBox(S3DModelBuffer& loaded) {
  S3DModelBuffer built;
  auto* paint = new ZorvikGL::S3DMaterial;
  built.m_libMaterial.AddMaterial(u"paint", paint);
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  AddBox(&built, lo, hi, paint);
  std::unique_ptr<SSystem::SXMLDocument> markers = ParseXML(
      "<markers><position id='foot' x='0' y='1' z='0' radius='0.25'/>"
      "<collider id='c1' x='1' y='0' z='0' radius='0.5'/><collider id='c2' x='-1' y='0' z='0' radius='0.5'/>"
      "<effector id='e' x='0' y='-1' z='0'/></markers>");
  ASSERT_EQ(built.ReadMarkers(*FirstElement(*markers)), 0);
  SSystem::SSmartBuffer file;
  ZorvikGL::S3DStdModelSaver saver;
  ASSERT_EQ(saver.Save(&file, &built), 0);
  // Saving leaves the position behind the written data, and the loader reads from the current
  // position.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::S3DStdModelLoader loader;
  ASSERT_EQ(loader.Load(&loaded, &file), 0);
  ASSERT_EQ(loaded.GetRootModel()->m_mapMarker.GetLength(), 4u);
}

TEST_F(Physics, ColliderPointsComeFromTheShapeTheMeshOrTheMarkers) {
  S3DModelBuffer model;
  LoadMarkedBox(model);
  Load("<collision_shape value='mesh'/>");
  Steps(1);
  EXPECT_FALSE(physics->HasMeshCollider()) << "no model: no mesh shape";
  EXPECT_EQ(physics->GetColliderPoints().GetLength(), 0u);
  item->model = &model;
  // The shape already is mesh. It is set again after the model was assigned, and the points are
  // looked at after the next step.
  physics->SetCommandParameter(S3DOPhysicsInstancingController::rowShape, u"mesh");
  Steps(1);
  EXPECT_TRUE(physics->HasMeshCollider());
  EXPECT_GT(physics->GetColliderPoints().GetLength(), 0u);
  EXPECT_LE(physics->GetColliderPoints().GetLength(), 24u);
  // The bodies that already exist take over the new points too, not just those made at a later
  // reset.
  EXPECT_EQ(physics->GetActor(0)->m_nSphereCount, physics->GetColliderPoints().GetLength());

  physics->SetCommandParameter(S3DOPhysicsInstancingController::rowFootMarker, u"foot");
  physics->SetCommandParameter(S3DOPhysicsInstancingController::rowMarkerType, u"collider");
  Steps(1);
  const auto& points = physics->GetColliderPoints();
  ASSERT_EQ(points.GetLength(), 3u) << "the foot, then the two colliders";
  EXPECT_NEAR(points[0].y, 1.0, 1e-6);
  EXPECT_NEAR(points[0].r, 0.25, 1e-6);
  // The sign is left open, so either of the two colliders may come first.
  EXPECT_NEAR(std::fabs(points[1].x), 1.0, 1e-6);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(physics->GetParameterEnumeration(S3DOPhysicsInstancingController::rowFootMarker, names));
  // Every marker of the model is offered, the effector included, whatever marker type is chosen.
  EXPECT_EQ(names.GetLength(), 4u);
  // Names are case sensitive here: "Collider" is not recognised and the type falls back to
  // "nothing".
  physics->SetCommandParameter(S3DOPhysicsInstancingController::rowMarkerType, u"Collider");
  EXPECT_EQ(Utf8(physics->GetCommandParameter(S3DOPhysicsInstancingController::rowMarkerType)), "nothing");
  // The model is local to this test while the item lives until the fixture is destroyed, so the
  // pointer is cleared first.
  item->model = nullptr;
}

TEST_F(Physics, MeshPointsSpreadOverDirections) {
  // Many vertices along +x and one along each other axis: the chosen points
  // take the longest along +x first and then turn to the others.
  std::vector<S3DVertexPosition> v;
  // These lie at x = 0.1 to 4.0, so the farthest is longer than the vertices on the other two
  // axes.
  for (int i = 1; i <= 40; ++i) {
    v.push_back({float(i) * 0.1f, 0, 0, 1});
  }
  v.push_back({0, 2, 0, 1});
  v.push_back({0, 0, -3, 1});
  SSystem::SArray<Point> points;
  S3DOPhysicsInstancingController::AddMeshColliderPoints(points, v.data(), unsigned(v.size()));
  // Guards the indexing below; the exact count is checked at the end.
  ASSERT_GE(points.GetLength(), 3u);
  EXPECT_EQ(points[0].x, 4.0f);
  // The longer of the remaining directions goes first: 3 along -z before 2 along +y.
  EXPECT_EQ(points[1].z, -3.0f);
  EXPECT_EQ(points[2].y, 2.0f);
  // As with boxes, the radius is a thousandth of the length: 0.001 * 4 = 0.004.
  EXPECT_NEAR(points[0].r, 0.004, 1e-7);
  EXPECT_EQ(points.GetLength(), 3u) << "the other +x vertices lie along a chosen direction";
}

TEST_F(Physics, ParametersAndAvailability) {
  S3DOPhysicsInstancingController controller;
  EXPECT_EQ(controller.GetParameterCount(), 23u);
  EXPECT_EQ(Utf8(controller.GetParameterID(9)), "stillFriction");
  EXPECT_EQ(controller.GetParameterAttributes(13), 0x201Du);
  EXPECT_EQ(controller.GetFlags(), 0x22u);
  EXPECT_EQ(Utf8(controller.GetCommandParameter(S3DOPhysicsInstancingController::rowShape)), "sphere");
  EXPECT_TRUE(controller.IsParameterValidation(S3DOPhysicsInstancingController::rowRadius));
  // Which parameters are in force depends on the shape: the radius for a sphere, size and centre
  // for a cube, and no centre for a mesh.
  EXPECT_FALSE(controller.IsParameterValidation(S3DOPhysicsInstancingController::rowSize));
  controller.SetCommandParameter(S3DOPhysicsInstancingController::rowShape, u"cube");
  EXPECT_TRUE(controller.IsParameterValidation(S3DOPhysicsInstancingController::rowSize));
  EXPECT_TRUE(controller.IsParameterValidation(S3DOPhysicsInstancingController::rowCenter));
  controller.SetCommandParameter(S3DOPhysicsInstancingController::rowShape, u"Cube");
  // The capitalised name does not put the shape back to its default, sphere.
  EXPECT_EQ(Utf8(controller.GetCommandParameter(S3DOPhysicsInstancingController::rowShape)), "cube");
  controller.SetCommandParameter(S3DOPhysicsInstancingController::rowShape, u"mesh");
  EXPECT_FALSE(controller.IsParameterValidation(S3DOPhysicsInstancingController::rowCenter));
  EXPECT_EQ(controller.GetIntegerParameter(S3DOPhysicsInstancingController::rowClassMask), 0x41);
  EXPECT_DOUBLE_EQ(controller.GetScalarParameter(S3DOPhysicsInstancingController::rowRotWeight), 1.5);
  controller.SetBooleanParameter(S3DOPhysicsInstancingController::rowNoMove, true);
  EXPECT_EQ(controller.GetProperties().material.flags, 2u);
  // The binary instance data is checked as the multi-instance item's.
  std::vector<uint8_t> bytes(92);
  S3DItemInstancingSerializer::WriteHeader(bytes.data(), 76);
  // 59652324 * 72 = 4294967328, which is 2^32 + 32. In 32 bits the product would wrap to 32 and
  // seem to fit into the 72 bytes present, so the size must be worked out more widely.
  const uint32_t wraps = 59652324;
  std::memcpy(bytes.data() + 16, &wraps, 4);
  // Returning 0 means that nothing was taken; the good data below answers with its full length.
  EXPECT_EQ(controller.SetBinaryParameter(S3DOPhysicsInstancingController::rowInstancing, bytes.data(), 92), 0u);
  const uint32_t one = 1;
  std::memcpy(bytes.data() + 16, &one, 4);
  EXPECT_EQ(controller.SetBinaryParameter(S3DOPhysicsInstancingController::rowInstancing, bytes.data(), 92), 92u);
  EXPECT_EQ(controller.GetOwnInstances().m_arrayMatrices.GetLength(), 1u);
}

}  // namespace

namespace {

// Multi-instance items in four child spaces feed one target while the
// scene collects its spaces on worker threads and the physics step runs on
// its own workers: every frame the target receives each item's instances
// once, and the bodies settle on the floor.
TEST_F(Physics, AFrameLoopOnWorkerThreadsFeedsOneTargetFromFourSpaces) {
  scene.SetWorkerLimit(3);
  // The camera is local, so it is removed from the root space at the end, before the fixture takes
  // the scene down.
  S3DScene::Camera camera;
  scene.GetRootSpace().AddItem(&camera);
  std::string spaces;
  const std::string data = DataText({Translation(0, 0, 0), Translation(1, 0, 0)});
  // Four spaces of three items with two instances each make 12 sources and 24 instances. The items
  // name a target that lies outside their own space.
  for (int s = 0; s < 4; ++s) {
    spaces += "<space id='s" + std::to_string(s) + "'><children>";
    for (int m = 0; m < 3; ++m) {
      spaces += "<multi_instance id='m" + std::to_string(s) + std::to_string(m) + "'><instancing_target value='t'/>"
                "<instancing value='" + data + "'/></multi_instance>";
    }
    spaces += "</children></space>";
  }
  composition.reset(document.Instantiate(CompositionWith(
      spaces + "<target id='t'><controllers><physics_instance id='p'><instancing value='" + data +
      "'/><collision_radius value='0.5'/></physics_instance></controllers></target>")));
  ASSERT_NE(composition, nullptr);
  item = vkl_cast<TargetItem>(composition->FindItem(u"t"));
  ASSERT_NE(item, nullptr);
  item->m_nRenderClass = S3DScene::classDynamicItem1;
  item->m_flags |= S3DScene::Item::flagCollide;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
  // Resets the whole composition, which also creates the physics bodies; Load and its reset of the
  // single item are not used here.
  composition->ResetTimeline();
  for (int frame = 0; frame < 60; ++frame) {
    {
      // The lock ends with this block, before the scene runs, so threads that add to the target
      // are not kept waiting for it.
      SSystem::SCriticalSection::Scope lock(item->instancing.m_lock);
      // Emptied for each frame, so the 12 expected below counts a single frame and an item that
      // reported twice would show.
      item->sources.clear();
    }
    scene.UpdateScene(16);
    ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
    // Held to the end of the iteration, since both the source list and the collected matrices are
    // read under it.
    SSystem::SCriticalSection::Scope lock(item->instancing.m_lock);
    ASSERT_EQ(item->sources.size(), 12u) << "frame " << frame;
    // Collected this frame: the two bodies and 12 items of two instances.
    ASSERT_EQ(item->instancing.m_arrayCollectedMatrices.GetLength(), 2u + 24u) << "frame " << frame;
  }
  // Still two after 60 frames: instances that other items feed to the target do not become bodies.
  EXPECT_EQ(scene.GetPhysicsScene().GetActors().GetLength(), 2u);
  scene.GetRootSpace().RemoveItem(&camera);
}

}  // namespace
