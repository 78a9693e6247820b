// Scene items: global transformation and colour through nested spaces
// against the numpy reference, view modes, re-parenting that keeps the
// global transformation, drawing and collision flags, the stored record
// against a Python writer of its layout, and the scene lock.
#include <cmath>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "common/system/s_initialize.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "support/python_script.h"
#include "scene_test_support.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::HexReal;
using ZorvikTest::HexReals;
using ZorvikTest::RecordingItem;

constexpr double kTolerance = 1e-12;

// Reads nine values in row order, starting at the given index.
S3DMatrix MatrixOf(const std::vector<double>& v, size_t at) {
  return {v[at], v[at + 1], v[at + 2], v[at + 3], v[at + 4], v[at + 5], v[at + 6], v[at + 7], v[at + 8]};
}

S3DVector VectorOf(const std::vector<double>& v, size_t at) { return {v[at], v[at + 1], v[at + 2]}; }

// The expected values are nine matrix elements in row order followed by three position components.
// Indexing from m11 and x relies on those members lying next to each other in that order. The
// tolerance is absolute up to 1 and relative above it: an expected 500 allows 5e-10.
void ExpectNear(const S3DMatrix& m, const S3DVector& p, const std::vector<double>& expected, const std::string& what) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR((&m.m11)[i], expected[i], kTolerance * std::max(1.0, std::fabs(expected[i]))) << what << " m" << i;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((&p.x)[i], expected[9 + i], kTolerance * std::max(1.0, std::fabs(expected[9 + i])))
        << what << " p" << i;
  }
}

// One node line: parent, local, attachment, flags, multiplier, adder,
// transparency.
struct NodeLine {
  // An index into the spaces already read, or a negative value for none.
  int parent;
  S3DMatrix matrix;
  S3DVector position;
  S3DMatrix attachment;
  S3DVector attachmentPosition;
  uint32_t flags, mul, add;
  int32_t transparency;
};

NodeLine ParseNode(std::istringstream& line) {
  NodeLine node{};
  line >> node.parent;
  // The order is fixed by the script: 0–8 rotation, 9–11 position, 12–20 attachment matrix, 21–23
  // attachment position. A change on one side needs the same change on the other.
  const std::vector<double> reals = HexReals(line, 24);
  node.matrix = MatrixOf(reals, 0);
  node.position = VectorOf(reals, 9);
  node.attachment = MatrixOf(reals, 12);
  node.attachmentPosition = VectorOf(reals, 21);
  line >> node.flags >> node.mul >> node.add >> node.transparency;
  return node;
}

// One template serves spaces and items, as both have these members. The flags are left out; the
// caller sets them for the item only.
template <class Node>
void Place(Node& node, const NodeLine& line) {
  node.m_transform.matRotation = line.matrix;
  node.m_transform.vPosition = line.position;
  node.m_transform.rgbColorMul = line.mul;
  node.m_transform.rgbColorAdd = line.add;
  node.m_transform.nTransparency = line.transparency;
  node.m_matAttachment = line.attachment;
  node.m_vAttachment = line.attachmentPosition;
}

// One reference case built as a graph, with its expectations.
struct GraphCase {
  // Declared before the item, the spaces are destroyed after it, so an item never outlives its
  // owner. Holding them by pointer keeps their addresses fixed as the list grows.
  std::vector<std::unique_ptr<S3DScene::Space>> spaces;
  RecordingItem item;
  S3DScene scene;
  std::vector<double> global, view;
  uint32_t effectMul = 0, effectAdd = 0;
};

// Reads the next case; false at the end of the output.
bool ReadCase(std::istringstream& output, GraphCase& graph) {
  // Lines are consumed up to the "end" mark, so one stream yields case after case. A parent has to
  // come before its children, because a child finds it by index in the list built so far. Output
  // that stops before an "end" counts as no case.
  std::string text;
  while (std::getline(output, text)) {
    std::istringstream line(text);
    std::string kind;
    line >> kind;
    if (kind == "space" || kind == "item") {
      const NodeLine node = ParseNode(line);
      S3DScene::Space* parent = node.parent >= 0 ? graph.spaces[static_cast<size_t>(node.parent)].get() : nullptr;
      if (kind == "space") {
        graph.spaces.push_back(std::make_unique<S3DScene::Space>());
        if (parent != nullptr) {
          EXPECT_EQ(parent->AddChildSpace(graph.spaces.back().get()), 0);
        }
        Place(*graph.spaces.back(), node);
      } else {
        if (parent != nullptr) {
          parent->AddItem(&graph.item);
        }
        Place(graph.item, node);
        // Replaces the default flags entirely, so a reference item is drawn only if its line says
        // so.
        graph.item.m_flags = node.flags;
      }
    } else if (kind == "camera") {
      const std::vector<double> reals = HexReals(line, 15);
      // The camera goes straight into the scene's fields, so an item can be drawn without
      // preparing a frame.
      graph.scene.m_matCameraOrientation = MatrixOf(reals, 0);
      graph.scene.m_vEyePoint = VectorOf(reals, 9);
      graph.scene.m_vViewOrigin = VectorOf(reals, 12);
    } else if (kind == "global") {
      graph.global = HexReals(line, 12);
    } else if (kind == "view") {
      graph.view = HexReals(line, 12);
    } else if (kind == "effect") {
      line >> graph.effectMul >> graph.effectAdd;
    } else if (kind == "end") {
      return true;
    }
  }
  return false;
}

// Every case checks the same item in up to four ways: walking up from the item, walking down from
// the root, the combined colour, and the matrix handed to the renderer in a view mode.
TEST(SceneItemReference, GlobalTransformationViewModesAndColourMatchNumpy) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/scene_reference.py"),
                                        {"graph", "300"}, output),
            0)
      << output;
  std::istringstream cases(output);
  int count = 0;
  int viewModes = 0;
  for (;;) {
    // A new graph for each case, so no space, flag or camera carries over.
    GraphCase graph;
    if (!ReadCase(cases, graph)) {
      break;
    }
    const std::string what = "case " + std::to_string(count++);
    S3DMatrix m;
    S3DVector p;
    graph.item.GetGlobalTransformation(&m, &p);
    ExpectNear(m, p, graph.global, what + " global");
    if (!graph.spaces.empty()) {
      // The walk down from the root gives the same transformation, bit for bit.
      struct Seen {
        S3DScene::Item* item;
        S3DSceneTransform global;
        int count;
      } seen{&graph.item, {}, 0};
      graph.spaces.front()->VisitGlobalTransformations(
          [](void* context, S3DScene::Item* item, const S3DSceneTransform& global) {
            // The callback is a plain function pointer and cannot capture, so the sought item and
            // the results travel through the context pointer.
            auto* seen = static_cast<Seen*>(context);
            seen->count += item == seen->item ? 1 : 0;
            seen->global = item == seen->item ? global : seen->global;
          },
          &seen);
      // An item without an owner must not be visited at all; one with an owner must be visited
      // exactly once.
      EXPECT_EQ(seen.count, graph.item.GetOwnerSpace() != nullptr ? 1 : 0) << what;
      if (seen.count == 1) {
        // A byte comparison is stricter than the tolerance above: both walks have to combine the
        // matrices in the same order, and even 0.0 and −0.0 would differ.
        EXPECT_EQ(std::memcmp(&seen.global.matrix, &m, sizeof m), 0) << what;
        EXPECT_EQ(std::memcmp(&seen.global.position, &p, sizeof p), 0) << what;
      }
    }
    ZGLColorEffect effect;
    graph.item.GetColorEffect(&effect);
    EXPECT_EQ(effect.rgbMul, graph.effectMul) << what;
    EXPECT_EQ(effect.rgbAdd, graph.effectAdd) << what;
    if ((graph.item.m_flags & S3DScene::Item::flagViewModes) != 0) {
      ++viewModes;
      ZorvikTest::RecordingContext context;
      graph.item.Draw(&graph.scene, &context, 0, 0);
      ASSERT_EQ(graph.item.drawnClasses.size(), 1u) << what;
      ExpectNear(graph.item.drawnMatrix, graph.item.drawnPosition, graph.view, what + " view");
    }
  }
  EXPECT_EQ(count, 300);
  // The drawn check runs only for items with a view mode, so this makes sure that the random cases
  // contained enough of them.
  EXPECT_GT(viewModes, 50);
}

// The item moves to a rotated and shifted space and then back, and its global transformation has
// to survive both moves. The expected values are taken before the first move, so errors cannot add
// up unnoticed.
TEST(SceneItemReference, ReparentingKeepsTheGlobalTransformation) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/scene_reference.py"),
                                        {"graph", "100"}, output),
            0);
  std::istringstream cases(output);
  for (int count = 0;; ++count) {
    GraphCase graph;
    if (!ReadCase(cases, graph)) {
      break;
    }
    // A rotated and moved space of its own, under a moved root.
    S3DScene::Space root;
    S3DScene::Space target;
    root.m_transform.vPosition = {3.0, -4.0, 12.5};
    root.AddChildSpace(&target);
    target.m_transform.matRotation = graph.scene.m_matCameraOrientation;
    target.m_transform.vPosition = graph.scene.m_vEyePoint;
    S3DMatrix before, after;
    S3DVector beforePosition, afterPosition;
    graph.item.GetGlobalTransformation(&before, &beforePosition);
    // Flattened into the same twelve-value layout as the reference lines, so that ExpectNear can
    // be used again.
    const std::vector<double> expected = [&] {
      std::vector<double> values((&before.m11), (&before.m11) + 9);
      values.insert(values.end(), {beforePosition.x, beforePosition.y, beforePosition.z});
      return values;
    }();
    graph.item.SetParentSpaceKeepGlobal(&target);
    // The parent space is separate from the owner: only the parent changes here, and a null parent
    // means that the owner is used again. That second call also drops the link to the target
    // before it goes out of scope.
    EXPECT_EQ(graph.item.GetParentSpace(), &target);
    graph.item.GetGlobalTransformation(&after, &afterPosition);
    ExpectNear(after, afterPosition, expected, "case " + std::to_string(count) + " re-parented");
    // Back to the owner (or to no space at all).
    graph.item.SetParentSpaceKeepGlobal(nullptr);
    EXPECT_EQ(graph.item.GetParentSpace(), graph.item.GetOwnerSpace());
    graph.item.GetGlobalTransformation(&after, &afterPosition);
    ExpectNear(after, afterPosition, expected, "case " + std::to_string(count) + " back");
  }
}

// The alpha is 255 minus the transparency, limited to 0..255: 100 gives 155, 300 gives 0 and −5
// gives 255. The low 24 bits of the multiplier pass through unchanged.
TEST(SceneItem, TransparencyGivesTheMultipliersAlpha) {
  struct Case {
    int32_t transparency;
    uint32_t alpha;
  };
  for (const Case& c : {Case{0, 255}, Case{300, 0}, Case{-5, 255}, Case{255, 0}, Case{100, 155}}) {
    S3DScene::Item item;
    item.m_transform.nTransparency = c.transparency;
    item.m_transform.rgbColorMul = 0x00102030;
    ZGLColorEffect effect;
    item.GetColorEffect(&effect);
    EXPECT_EQ(effect.rgbMul, (c.alpha << 24) | 0x102030) << c.transparency;
    EXPECT_EQ(effect.rgbAdd, 0u);
  }
}

TEST(SceneItem, WithoutASpaceTheLocalTransformIsGlobalAndTheEngineLockIsTaken) {
  // The global mutex that a loose item locks is set up here, so this has to come before LockScene,
  // and Finalize after the last unlock.
  SSystem::Initialize();
  S3DScene::Item item;
  item.m_transform.vPosition = {1.0, 2.0, 3.0};
  item.m_transform.matRotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  S3DMatrix m;
  S3DVector p;
  item.GetGlobalTransformation(&m, &p);
  EXPECT_EQ(p.y, 2.0);
  EXPECT_EQ(m.m12, -1.0);
  const int before = item.GetSceneLockCount();
  ASSERT_EQ(item.LockScene(1000), 0);
  EXPECT_EQ(item.GetSceneLockCount(), before + 1);
  // Counts are compared with the value read before, in case the mutex was already held. Equal
  // counts show that a loose item uses the engine's lock.
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), before + 1);
  EXPECT_EQ(item.UnlockScene(), 0);
  EXPECT_EQ(item.GetSceneLockCount(), before);
  SSystem::Finalize();
}

// A scene whose frame lock counts.
class CountingScene : public S3DScene {
 public:
  // The comma operator changes the counter and then returns 0 for success; nothing really blocks.
  int WaitFrameLock(int64_t) override { return ++locks, 0; }
  int ReleaseFrameLock() override { return --locks, 0; }
  int GetFrameLockCount() override { return locks; }
  int locks = 0;
};

// The lock is found by climbing from the item through its spaces to the scene the root is attached
// to. Item and child space reach the same lock, so two locks count 2 and one unlock leaves 1.
TEST(SceneItem, LockSceneReachesTheSceneAboveTheOwner) {
  CountingScene scene;
  S3DScene::Space root, child;
  root.m_refOwner.Attach(&scene);
  root.AddChildSpace(&child);
  S3DScene::Item item;
  child.AddItem(&item);
  EXPECT_EQ(item.GetScene(), &scene);
  item.LockScene(10);
  child.LockScene(10);
  EXPECT_EQ(scene.locks, 2);
  EXPECT_EQ(item.GetSceneLockCount(), 2);
  item.UnlockScene();
  EXPECT_EQ(scene.locks, 1);
}

// Asking for the parent that is already set must return early. Recomputing would overwrite the
// attachment, which here holds values that a recomputation would not give. Null to null is the
// same case for an item without a space.
TEST(SceneItem, ReparentingToTheCurrentParentChangesNothing) {
  S3DScene::Space space;
  space.m_transform.vPosition = {5.0, 0.0, 0.0};
  S3DScene::Item item;
  space.AddItem(&item);
  item.m_vAttachment = {1.0, 1.0, 1.0};
  item.SetParentSpaceKeepGlobal(&space);
  EXPECT_EQ(item.m_vAttachment.x, 1.0);
  S3DScene::Item loose;
  loose.m_vAttachment = {2.0, 0.0, 0.0};
  loose.SetParentSpaceKeepGlobal(nullptr);  // both null
  EXPECT_EQ(loose.m_vAttachment.x, 2.0);
}

// Normally the space's offset is added: 100 + 1 = 101. The absolute flag skips the space, leaving
// 1.
TEST(SceneItem, AbsoluteItemInAMovedSpaceReportsItsLocalTransform) {
  S3DScene::Space space;
  space.m_transform.vPosition = {100.0, 0.0, 0.0};
  S3DScene::Item item;
  space.AddItem(&item);
  item.m_transform.vPosition = {1.0, 2.0, 3.0};
  S3DVector position;
  EXPECT_EQ(item.GetPosition(position).x, 101.0);
  item.m_flags |= S3DScene::Item::flagAbsolute;
  EXPECT_EQ(item.GetPosition(position).x, 1.0);
}

// The drawn position is the camera orientation times the local position, plus the eye. In the
// third case the quarter turn sends (0, 0, 10) to (10, 0, 0), and adding the eye (1, 1, 1) gives
// (11, 1, 1).
TEST(SceneItem, CameraFixedItemFollowsTheCamera) {
  S3DScene scene;
  RecordingItem item;
  item.m_flags = S3DScene::Item::flagDraw | S3DScene::Item::flagCameraFixed;
  item.m_transform.vPosition = {0.0, 0.0, 10.0};
  struct Camera {
    S3DMatrix orientation;
    S3DVector eye;
    S3DVector expected;
  };
  const Camera cameras[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, {0, 0, 10}},
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {5, -3, 2}, {5, -3, 12}},
      {{0, 0, 1, 0, 1, 0, -1, 0, 0}, {1, 1, 1}, {11, 1, 1}},  // turned a quarter about y
  };
  for (const Camera& camera : cameras) {
    scene.m_matCameraOrientation = camera.orientation;
    scene.m_vEyePoint = camera.eye;
    ZorvikTest::RecordingContext context;
    item.Draw(&scene, &context, 0, 0);
    EXPECT_DOUBLE_EQ(item.drawnPosition.x, camera.expected.x);
    EXPECT_DOUBLE_EQ(item.drawnPosition.y, camera.expected.y);
    EXPECT_DOUBLE_EQ(item.drawnPosition.z, camera.expected.z);
  }
}

// Bit 0x1 allows drawing and 0x2 collision, each independent of the other. Neither needs a scene
// here, so null is passed.
TEST(SceneItem, DrawAndCollisionFollowTheirFlags) {
  struct Case {
    uint32_t flags;
    size_t draws;
    int collisions;
  };
  for (const Case& c : {Case{0x1, 1, 0}, Case{0x2, 0, 1}, Case{0x3, 1, 1}, Case{0x0, 0, 0}}) {
    RecordingItem item;
    item.m_flags = c.flags;
    ZorvikTest::RecordingContext context;
    item.Draw(nullptr, &context, 0, 0);
    item.BuildCollision(nullptr, &context);
    EXPECT_EQ(item.drawnClasses.size(), c.draws) << c.flags;
    EXPECT_EQ(item.collisions, c.collisions) << c.flags;
  }
}

TEST(SceneItem, DrawHandsThePriorityAndColourToTheBuffer) {
  RecordingItem item;
  item.m_nRenderPriority = 9;
  item.m_transform.rgbColorMul = 0x00804020;
  item.m_transform.rgbColorAdd = 0x00010203;
  item.m_transform.nTransparency = 300;
  ZorvikTest::RecordingContext context;
  item.Draw(nullptr, &context, 0, 0);
  // The drawing transparency is limited to 256, unlike the alpha in the multiplier, which is
  // worked out on a scale of 255. The mask below leaves that alpha out of the colour comparison.
  EXPECT_EQ(item.drawnTransparency, 256u);
  EXPECT_EQ(item.drawnEffect.rgbMul & 0x00FFFFFF, 0x00804020u);
  EXPECT_EQ(item.drawnEffect.rgbAdd, 0x00010203u);
  ASSERT_EQ(context.features.size(), 1u);
  EXPECT_EQ(context.features[0], std::make_pair(S3DScene::Item::featureRenderPriority, 9));
}

// The script prints two lines: the field values, then the finished record as hex digits. The item
// is filled from the first and its written bytes have to equal the second, so any change of field
// order or size shows up here.
TEST(SceneItemRecord, MatchesThePythonWriterOfItsLayout) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/scene_reference.py"),
                                        {"record"}, output),
            0)
      << output;
  std::istringstream lines(output);
  std::string text;
  std::getline(lines, text);
  std::istringstream fields(text);
  std::string kind;
  fields >> kind;
  const std::vector<double> reals = HexReals(fields, 12);
  S3DScene::Item item;
  item.m_transform.matRotation = MatrixOf(reals, 0);
  item.m_transform.vPosition = VectorOf(reals, 9);
  fields >> item.m_transform.flagsChanged >> item.m_transform.optionsRender >> item.m_transform.nTransparency >>
      item.m_transform.rgbColorMul >> item.m_transform.rgbColorAdd >> item.m_nRenderClass >> item.m_flags;
  std::getline(lines, text);
  std::string hex = text.substr(text.find(' ') + 1);
  std::vector<uint8_t> golden;
  // Two digits make one byte; the bound ignores a leftover single character at the end of the
  // line.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    golden.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  ASSERT_EQ(golden.size(), 128u);
  const std::vector<uint8_t> written = ZorvikTest::WrittenData(item);
  EXPECT_EQ(written, golden);

  // Read back field by field; a short record changes nothing.
  S3DScene::Item copy;
  EXPECT_EQ(ZorvikTest::ReadData(copy, golden), 0);
  EXPECT_EQ(std::memcmp(&copy.m_transform.matRotation, &item.m_transform.matRotation, sizeof(S3DMatrix)), 0);
  EXPECT_EQ(copy.m_transform.vPosition.z, item.m_transform.vPosition.z);
  // These literals repeat what the script puts in the record and have to be changed together with
  // it.
  EXPECT_EQ(copy.m_transform.nTransparency, -7);
  EXPECT_EQ(copy.m_transform.rgbColorMul, 0x80FFEEDDu);
  EXPECT_EQ(copy.m_transform.optionsRender, 0x10001u);
  EXPECT_EQ(copy.m_nRenderClass, 14);
  EXPECT_EQ(copy.m_flags, 0x1247u);
  S3DScene::Item untouched;
  // One byte less, 127 instead of 128, must make the read return 1 and leave every default in
  // place, with no fields half filled.
  golden.pop_back();
  EXPECT_EQ(ZorvikTest::ReadData(untouched, golden), 1);
  EXPECT_EQ(untouched.m_flags, S3DScene::Item::flagDraw);
  EXPECT_EQ(untouched.m_transform.vPosition.x, 0.0);
}

TEST(SceneItemRecord, IsCreatedByClassNameThroughTheObjectStream) {
  S3DScene::Item item;
  item.m_nRenderClass = 12;
  item.m_transform.nTransparency = 42;
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&item, &file), 0);
  // Reading starts at the current position, which is at the end after writing.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The new object belongs to the caller, so it is held by a unique pointer. The cast only borrows
  // it.
  std::unique_ptr<ZGLObject> read(ZGLObject::ReadObjectFromStream(&file));
  auto* copy = vkl_cast<S3DScene::Item>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsKindOf(&S3DPhysicsScene::Object::m_RuntimeClass));
  EXPECT_EQ(copy->m_nRenderClass, 12);
  EXPECT_EQ(copy->m_transform.nTransparency, 42);
}

}  // namespace

namespace {

// The eye and the space both sit at z = −100, so an item's local z is also its distance from the
// eye. Both limits are inclusive: exactly 300 and exactly 5000 are hidden.
TEST(SceneItem, NearAndFarHidingFollowTheViewDistance) {
  struct Case {
    uint32_t flags;
    double z;
    bool drawn;
  };
  const Case cases[] = {
      {0x201, 300.0, false}, {0x201, 300.5, true},   // hidden at or nearer than 300
      {0x401, 5000.0, false}, {0x401, 4999.0, true},  // hidden at or farther than 5000
      {0x601, 1000.0, true},  {0x001, 10.0, true},
      {0x211, 10.0, true},  // a view mode draws without the distance tests
  };
  for (const Case& c : cases) {
    S3DScene scene;
    scene.m_vViewEye = {0.0, 0.0, -100.0};  // the eye as the view sees it
    S3DScene::Space space;
    space.m_transform.vPosition = {0.0, 0.0, -100.0};
    RecordingItem item;
    item.m_flags = c.flags;
    item.m_transform.vPosition = {0.0, 0.0, c.z};
    space.AddItem(&item);
    // Drawing goes by render class, so the masks are brought up to date after the item has been
    // added.
    space.UpdateClassMasks(true);
    ZorvikTest::RecordingContext context;
    space.Draw(&scene, &context, 0, S3DScene::classStaticItem1, 0, 0);
    EXPECT_EQ(item.drawnClasses.size(), c.drawn ? 1u : 0u) << c.flags << " at " << c.z;
    // The render priority is set only for an item that is really drawn, so a hidden one must leave
    // no trace in the context.
    EXPECT_EQ(context.features.size(), c.drawn ? 1u : 0u);
  }
  // The space itself hides with its subtree.
  S3DScene scene;
  S3DScene::Space space;
  // The far limit is set on the space and not on the item, which keeps its default flags. The
  // space lies at 6000, beyond 5000, and takes its item with it.
  space.m_flags = 0x401;
  space.m_transform.vPosition = {0.0, 0.0, 6000.0};
  RecordingItem item;
  space.AddItem(&item);
  space.UpdateClassMasks(true);
  ZorvikTest::RecordingContext context;
  space.Draw(&scene, &context, 0, S3DScene::classStaticItem1, 0, 0);
  EXPECT_TRUE(item.drawnClasses.empty());
}

}  // namespace
