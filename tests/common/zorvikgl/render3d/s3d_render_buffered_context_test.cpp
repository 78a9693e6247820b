// The buffered render context and what it stands on: the merge buffer,
// the replay workers of the render buffer, clears kept for the replay,
// the batch of small lists, parallax views and stereo replays, all seen
// through a target that writes down the calls it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"

namespace {

using namespace ZorvikGL;

// gtest runs SetUp and TearDown around each test body, so contexts and buffers on the body's stack
// are destroyed while the system is still initialized. Keep them local to the body to hold that
// order.
class RenderBufferedContextTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// An immediate renderer that draws nothing and logs what reaches it.
class LoggingTarget : public S3DRenderParameterContext {
 public:
  int FillClearTarget(uint32_t argb, uint64_t flags) override {
    log.push_back("clear " + std::to_string(argb) + " " + std::to_string(flags));
    return 0;
  }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZGLPaintParam*, ZGLImageObject*, const ZGLImageRect*) override { return 0; }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  // Logged before the base class decides, so a view it refuses would show up too. The call still
  // goes through, since a replay is expected to put the target's own view back at its end.
  int SelectParallaxView(int view) override {
    log.push_back("view " + std::to_string(view));
    return S3DRenderParameterContext::SelectParallaxView(view);
  }
  // Only the whole part of x is logged, which is enough to tell cameras apart when tests place
  // them at 5 or 42. The base class gets the full matrix and position.
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override {
    log.push_back("camera " + std::to_string(int(position.x)));
    S3DRenderParameterContext::SetCamera(matrix, position);
  }
  int AddIndexedPrimitiveList(S3DMaterial*, uint32_t, int32_t type, unsigned indexCount, unsigned vertexCount,
                              const S3DVertexPosition* positions, const S3DVertexPosition*, const S2DVector*,
                              const S3DVertexColorPair*, const uint32_t*) override {
    // The x of the first vertex marks which list this is, so positions must hold at least one
    // vertex. Points(300) drawn as triangles reads "list 4 300 300 x0".
    log.push_back("list " + std::to_string(type) + " " + std::to_string(indexCount) + " " +
                  std::to_string(vertexCount) + " x" + std::to_string(int(positions[0].x)));
    return 0;
  }
  int AddVertexBuffer(S3DMaterial*, uint32_t, S3DVertexBufferInterface*, int first, int end, unsigned instances,
                      const S4DMatrix*, const S3DVertexColorPair*) override {
    log.push_back("reference " + std::to_string(first) + " " + std::to_string(end) + " " +
                  std::to_string(instances));
    return 0;
  }
  std::vector<std::string> Lists() const {
    std::vector<std::string> lists;
    // rfind with a start of 0 can match only at the front, which makes it a prefix test. View,
    // camera and clear lines drop out, and the drawing calls keep their order.
    std::copy_if(log.begin(), log.end(), std::back_inserter(lists),
                 [](const std::string& s) { return s.rfind("list", 0) == 0 || s.rfind("reference", 0) == 0; });
    return lists;
  }
  std::vector<std::string> log;
};

// n vertices at x = first, first + 1, ...
std::vector<S3DVertexPosition> Points(unsigned n, float first = 0) {
  std::vector<S3DVertexPosition> p(n);
  for (unsigned i = 0; i < n; ++i) {
    // Points(3, 5) gives x = 5, 6, 7 and y = 0, 1, 2. The distinct x values let a test recognize a
    // vertex after it was merged or moved.
    p[i] = {first + float(i), float(i % 3), 0, 1};
  }
  return p;
}

TEST_F(RenderBufferedContextTest, MergeBufferAppendsRebasesAndRefusesWhatDoesNotFit) {
  S3DRenderBuffer::MergeBuffer merge;
  S3DMaterial other;
  const auto seven = Points(7);
  // Six indices over seven vertices: because the counts differ, a rebase by the number of indices
  // would start the next list at 6 instead of 7.
  const uint32_t triangles[6] = {0, 1, 2, 4, 5, 6};
  ASSERT_EQ(merge.Append(nullptr, primitiveTriangle, 6, 7, 0, seven.data(), nullptr, nullptr, nullptr, nullptr,
                         triangles, nullptr),
            0);
  const auto five = Points(5, 10);
  // An index count of 0 without an index array stands for one index per vertex, so five join the
  // six already there and make 11.
  ASSERT_EQ(merge.Append(nullptr, primitiveTriangle, 0, 5, 0, five.data(), nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            0);
  ASSERT_EQ(merge.GetIndexCount(), 11u);
  EXPECT_EQ(std::vector<uint32_t>(merge.GetIndices() + 6, merge.GetIndices() + 11),
            (std::vector<uint32_t>{7, 8, 9, 10, 11}))
      << "a list in vertex order after seven vertices";
  // Each case spoils one thing about a list of three vertices that would otherwise fit. The index
  // 3 in "outside" is past the end because the call names three vertices, even though the array
  // behind it holds five.
  struct Refused {
    const char* why;
    S3DMaterial* material;
    int32_t type;
    const S3DVertexPosition* positions;
    const uint32_t* indices;
  };
  const uint32_t outside[3] = {0, 1, 3};
  const Refused refused[] = {{"another material", &other, primitiveTriangle, five.data(), nullptr},
                             {"another type", nullptr, primitiveLine, five.data(), nullptr},
                             {"no positions", nullptr, primitiveTriangle, nullptr, nullptr},
                             {"an index past the vertices", nullptr, primitiveTriangle, five.data(), outside}};
  for (const Refused& r : refused) {
    EXPECT_EQ(merge.Append(r.material, r.type, 3, 3, 0, r.positions, nullptr, nullptr, nullptr, nullptr, r.indices,
                           nullptr),
              1)
        << r.why;
    // Still 7 + 5 = 12: a refusal must leave the buffer as it was, or the caller could not send
    // the merged lists and start again with the refused one.
    EXPECT_EQ(merge.GetVertexCount(), 12u) << r.why;
  }
  // A strip is taken only by an empty buffer.
  S3DRenderBuffer::MergeBuffer strips;
  // Two strips put end to end would also form triangles from the last vertices of one and the
  // first of the other, so the second strip gets 1 although material and type agree.
  EXPECT_EQ(strips.Append(nullptr, primitiveTriangleStrip, 4, 4, 0, seven.data(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            0);
  EXPECT_EQ(strips.Append(nullptr, primitiveTriangleStrip, 4, 4, 0, seven.data(), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
            1);
}

TEST_F(RenderBufferedContextTest, MergeBufferMovesTintsAndFadesAppendedVertices) {
  S3DRenderBuffer::MergeBuffer merge;
  S3DRenderBuffer::TransformationEntry t{};
  // A quarter turn that takes (x, y) to (-y, x). The first point (1, 0) becomes (0, 1), and the
  // translation then brings it to (10, 1). The normal (1, 0) becomes (0, 1) and stops there.
  t.matrix = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  t.translation = {10, 0, 0};
  t.colorMul = 0xFF7F7F7F;
  t.colorAdd = 0x00102030;
  t.transparency = 128;
  const auto p = Points(2, 1);
  const S3DVertexPosition normal[2] = {{1, 0, 0, 0}, {1, 0, 0, 0}};
  ASSERT_EQ(merge.Append(nullptr, primitiveLine, 2, 2, 0, p.data(), normal, nullptr, nullptr, nullptr, nullptr, &t),
            0);
  EXPECT_EQ(merge.GetPositions()[0].x, 10.0f);
  EXPECT_EQ(merge.GetPositions()[0].y, 1.0f);
  EXPECT_EQ(merge.GetNormals()[0].y, 1.0f) << "normals turned, not moved";
  ASSERT_NE(merge.GetColors(), nullptr) << "a tint makes colours even when none are given";
  // The transparency of 128 takes only the alpha byte down, from FF to 7F; the three colour bytes
  // keep the 7F of the tint.
  EXPECT_EQ(merge.GetColors()[0].rgbMul, 0x7F7F7F7Fu);
  EXPECT_EQ(merge.GetColors()[0].rgbAdd, 0x00102030u);
  // Without a transformation normals are padded for lists that have none.
  ASSERT_EQ(merge.Append(nullptr, primitiveLine, 2, 2, 0, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
            0);
  // Vertex 3 is the last of the second list. Normals and colours run parallel to the positions, so
  // once one list has brought them, later lists need filler: a zero normal and a multiplier that
  // changes nothing.
  EXPECT_EQ(merge.GetNormals()[3].x, 0.0f);
  EXPECT_EQ(merge.GetColors()[3].rgbMul, 0xFFFFFFFFu);
}

TEST_F(RenderBufferedContextTest, BuffersAndVertexBuffersMergeIntoOneList) {
  S3DRenderBuffer buffer;
  const auto p = Points(4);
  const uint32_t indices[6] = {0, 1, 2, 1, 2, 3};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 6, 4, p.data(), nullptr, nullptr,
                                             nullptr, indices),
              0);
  }
  S3DRenderBuffer::MergeBuffer merge;
  ASSERT_EQ(buffer.MergePrimitivesInto(merge), 0);
  EXPECT_EQ(merge.GetVertexCount(), 8u);
  ASSERT_EQ(merge.GetIndexCount(), 12u);
  // The last index of the second list is 3, and the four vertices of the first list move it to 7.
  EXPECT_EQ(merge.GetIndices()[11], 7u);
  S3DRenderBuffer::MergeBuffer copied;
  ASSERT_EQ(copied.AppendVertexBuffer(&buffer), 0);
  EXPECT_EQ(copied.GetIndexCount(), 12u);
  // A skinned list cannot be merged; the lists before it stay appended.
  const float ones[4] = {1, 1, 1, 1};
  const float* maps[1] = {ones};
  // The weight map lands on the list added last. The first list is therefore still merged, which
  // accounts for the four vertices left in "refused" after the failure.
  ASSERT_EQ(buffer.SetBoneWeightMap(1, 1, maps), 0);
  S3DRenderBuffer::MergeBuffer refused;
  EXPECT_EQ(buffer.MergePrimitivesInto(refused), 1);
  EXPECT_EQ(refused.GetVertexCount(), 4u);
}

// Lists recorded into a buffer and flushed, for the replay workers.
void RecordLists(S3DRenderBuffer& buffer, unsigned count) {
  // The first vertex of list i has x = i, so each list leaves a log line of its own. The points
  // die at the end of each round, and the later replay relies on the buffer holding their values
  // itself.
  for (unsigned i = 0; i < count; ++i) {
    const auto p = Points(3, float(i));
    buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  }
  buffer.Flush();
}

TEST_F(RenderBufferedContextTest, ReplayWorkersTakeEachFlushedListOnce) {
  std::vector<std::string> single;  // the log of one worker
  // One worker has to come first: its sorted log becomes the reference that the runs with two and
  // four are compared with.
  for (unsigned workers : {1u, 2u, 4u}) {
    S3DRenderBuffer buffer;
    RecordLists(buffer, 200);
    // Added after the Flush in RecordLists, so it is recorded but not yet open to the workers. Its
    // x of 999 would stand out in a log.
    const auto unflushed = Points(3, 999);
    buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, unflushed.data(), nullptr, nullptr, nullptr,
                                   nullptr);
    // One target per worker, because the log is a plain vector without a lock. The vector is sized
    // before any thread starts, so the addresses handed out stay valid.
    std::vector<LoggingTarget> targets(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] { buffer.RenderFlushedLists(&targets[w]); });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    std::vector<std::string> all;
    for (const LoggingTarget& t : targets) {
      const auto lists = t.Lists();
      all.insert(all.end(), lists.begin(), lists.end());
    }
    // The workers share the lists in no fixed order. Sorting makes the logs comparable and puts a
    // list replayed twice next to its double, where adjacent_find sees it.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 200u) << workers << " workers; the unflushed list stays";
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no list twice";
    if (workers == 1) {
      single = all;
    }
    EXPECT_EQ(all, single) << workers << " workers log what one does";
    // The 200 flushed lists are gone after the replay and the unflushed one remains, so a second
    // replay succeeds with nothing to draw.
    EXPECT_EQ(buffer.GetMeshCount(), 1u);
    LoggingTarget again;
    EXPECT_EQ(buffer.RenderFlushedLists(&again), 0);
    EXPECT_TRUE(again.Lists().empty());
    buffer.ClearBuffer();
  }
}

TEST_F(RenderBufferedContextTest, ClearingWaitsForTheWorkers) {
  // The clear may come before the worker starts, in the middle of its replay or after it; many
  // rounds give these orders a chance to occur. How many lists reach the target depends on the
  // order, so only the empty buffer is checked.
  for (int round = 0; round < 20; ++round) {
    S3DRenderBuffer buffer;
    RecordLists(buffer, 300);
    LoggingTarget target;
    std::thread worker([&] { buffer.RenderFlushedLists(&target); });
    buffer.ClearBuffer();
    worker.join();
    EXPECT_EQ(buffer.GetMeshCount(), 0u);
  }
}

TEST_F(RenderBufferedContextTest, ClearsDiscardOrFlushAndAreIssuedOnce) {
  S3DRenderBufferedContext context;
  const auto big = Points(300);
  // Bit 1 keeps a list out of the batch.
  auto draw = [&] {
    return context.AddIndexedPrimitiveList(nullptr, 2, primitiveTriangle, 300, 300, big.data(), nullptr, nullptr,
                                           nullptr, nullptr);
  };
  ASSERT_EQ(draw(), 0);
  // With flags of 0 the clear covers colour and depth, so nothing drawn earlier could remain
  // visible and the list can be dropped unplayed.
  ASSERT_EQ(context.FillClearTarget(0x112233, 0), 0);
  EXPECT_EQ(context.GetCurrentBuffer()->GetMeshCount(), 0u) << "colour and depth cleared: the recording goes";
  ASSERT_EQ(draw(), 0);
  ASSERT_EQ(context.FillClearTarget(7, clearTargetColor | clearTargetZBuffer), 0);
  EXPECT_EQ(context.GetCurrentBuffer()->GetMeshCount(), 1u) << "flags given: flushed and kept";
  EXPECT_EQ(context.GetCurrentBuffer()->GetFlushedCount(), 1u);
  LoggingTarget target;
  target.SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {5, 0, 0});
  // Forget the setup call, so that the log compared below holds only what ReplayTo does.
  target.log.clear();
  ASSERT_EQ(context.ReplayTo(&target), 0);
  // Only the later clear arrives, the one with 7, and it is issued ahead of the kept list. The
  // flags 3 are colour and depth buffer together.
  EXPECT_EQ(target.log, (std::vector<std::string>{"view -1", "clear 7 3", "list 4 300 300 x0"}))
      << "mono: no camera change";
  target.log.clear();
  ASSERT_EQ(context.ReplayTo(&target), 0);
  EXPECT_EQ(target.log, (std::vector<std::string>{"view -1"})) << "nothing twice";
  EXPECT_TRUE(context.IsRecordingEmpty()) << "everything replayed";
  ASSERT_EQ(draw(), 0);
  EXPECT_FALSE(context.IsRecordingEmpty());
  context.ClearRecording();
  EXPECT_TRUE(context.IsRecordingEmpty());
}

TEST_F(RenderBufferedContextTest, SmallListsShareOneBatchOf4095Indices) {
  S3DRenderBufferedContext context;
  const auto p = Points(255);
  std::vector<uint32_t> indices(255);
  for (uint32_t i = 0; i < 255; ++i) {
    indices[i] = i;
  }
  // 16 lists of 255 indices: 4080, then 15 more reach exactly 4095.
  for (int i = 0; i < 16; ++i) {
    // Each call passes 254 indices over 255 vertices, so 16 of them make 4064. The next 15 bring
    // the batch to 4079, and 16 more fill it to 4095.
    ASSERT_EQ(context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 254, 255, p.data(), nullptr, nullptr,
                                              nullptr, indices.data()),
              0);
  }
  ASSERT_EQ(context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 15, 15, p.data(), nullptr, nullptr, nullptr,
                                            nullptr),
            0);
  S3DRenderBuffer* buffer = context.GetCurrentBuffer();
  EXPECT_EQ(buffer->GetMeshCount(), 0u) << "4079 indices wait in the batch";
  ASSERT_EQ(context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 16, 16, p.data(), nullptr, nullptr, nullptr,
                                            nullptr),
            0);
  EXPECT_EQ(buffer->GetMeshCount(), 0u) << "4095 fit";
  // These two would make 4097, so the full batch becomes a mesh and they open the next one.
  ASSERT_EQ(context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 2, p.data(), nullptr, nullptr, nullptr,
                                            nullptr),
            0);
  ASSERT_EQ(buffer->GetMeshCount(), 1u) << "one more index flushes the batch first";
  EXPECT_EQ(buffer->GetMesh(0)->indexCount, 4095u);
  // Position 254 is the first index of the second list, a 0 moved up by the 255 vertices of the
  // first.
  EXPECT_EQ(buffer->GetMesh(0)->indices[254], 255u) << "the second list rebased";
  // Vertices are moved at once; the batch goes under the identity.
  context.SetMatrixTransformation(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {100, 0, 0}, nullptr, 0);
  // The new transformation does not end the batch: the vertices already waiting keep x = 0 while
  // these are placed at x = 100 on entry.
  context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 2, p.data(), nullptr, nullptr, nullptr, nullptr);
  context.Flush();
  ASSERT_EQ(buffer->GetMeshCount(), 2u) << "the two-index list and the moved one in one batch";
  // The order of the meshes is left open, so the batch is picked by its 2 + 2 vertices; the other
  // mesh has 4111.
  const S3DRenderMesh* moved = buffer->GetMesh(0)->vertexCount == 4 ? buffer->GetMesh(0) : buffer->GetMesh(1);
  ASSERT_EQ(moved->vertexCount, 4u);
  EXPECT_EQ(moved->positions[0].x, 0.0f);
  EXPECT_EQ(moved->positions[2].x, 100.0f);
  ASSERT_NE(moved->transform, nullptr);
  // The mesh must carry no translation, since its vertices were moved on entry and would otherwise
  // be moved twice.
  EXPECT_EQ(moved->transform->translation[0], 0.0);
  // A state change sends the batch first.
  context.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 2, p.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(context.IsBatchEmpty());
  // The exclusive or gives a value that surely differs from the current flags, so this counts as a
  // change whatever they were.
  context.SetShadingFlag(context.GetShadingFlag() ^ 0x10);
  EXPECT_TRUE(context.IsBatchEmpty());
}

// A scene item sets its order priority before each draw: the batch goes on
// while the priority stays (items of one material become one list) and is
// sent first when it changes, so every list keeps the priority it was
// drawn at.
TEST_F(RenderBufferedContextTest, TheBatchOutlastsAnOrderPriorityThatStays) {
  const auto p = Points(8);
  S3DMaterial material;
  const struct {
    const char* name;
    std::vector<int32_t> priorities;  // one item each
    // Three items of 8 indices at one priority merge into a single list of 24. A change sends the
    // batch, and so does the pop back to 4, which is why two items at 6 stay two lists of 8.
    std::vector<std::pair<int32_t, unsigned>> lists;  // priority, indices
  } kCases[] = {
      {"the priority in force", {4, 4, 4}, {{4, 24}}},
      {"another between", {4, 6, 4}, {{4, 8}, {4, 8}, {6, 8}}},
      {"another throughout (each pop back sends it)", {6, 6}, {{6, 8}, {6, 8}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    S3DRenderBufferedContext context;
    // The items stand in a space, as a scene draws them.
    context.PushTransformation();
    for (const int32_t priority : c.priorities) {
      context.PushTransformation();
      ASSERT_EQ(context.SetOptionalFeature(featureOrderPriority, priority, nullptr, 0), 0);
      ASSERT_EQ(context.AddIndexedPrimitiveList(&material, 0, primitiveTriangle, 8, 8, p.data(), nullptr, nullptr,
                                                nullptr, nullptr),
                0);
      context.PopTransformation();
    }
    context.PopTransformation();
    context.Flush();
    S3DRenderBuffer* buffer = context.GetCurrentBuffer();
    std::vector<std::pair<int32_t, unsigned>> lists;
    for (unsigned i = 0; i < buffer->GetMeshCount(); ++i) {
      const S3DRenderMesh* mesh = buffer->GetMesh(i);
      ASSERT_NE(mesh->transform, nullptr);
      // static_cast checks nothing: this relies on the buffer storing a snapshot behind each
      // mesh's transform, because only that type carries the priority.
      const auto* snapshot = static_cast<const S3DRenderBuffer::TransformationSnapshot*>(mesh->transform);
      lists.emplace_back(snapshot->orderPriority, mesh->indexCount);
    }
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists, c.lists);
  }
}

TEST_F(RenderBufferedContextTest, ParallaxViewsAndTheStereoReplay) {
  S3DRenderBufferedContext context;
  S3DRenderBuffer* centre = context.GetCurrentBuffer();
  EXPECT_EQ(context.SelectParallaxView(2), 1);
  EXPECT_EQ(context.GetCurrentBuffer(), centre) << "an unknown view changes nothing";
  EXPECT_EQ(context.GetViewBuffer(2), nullptr);
  const auto p = Points(300);
  auto draw = [&](float) {
    return context.AddIndexedPrimitiveList(nullptr, 2, primitiveTriangle, 300, 300, p.data(), nullptr, nullptr,
                                           nullptr, nullptr);
  };
  draw(0);
  // From here on, drawing goes into a buffer of its own for view 0, and the list drawn before
  // stays in the centre buffer.
  ASSERT_EQ(context.SelectParallaxView(0), 0);
  EXPECT_NE(context.GetCurrentBuffer(), centre);
  draw(0);
  context.SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
  LoggingTarget target;
  // The target's camera stands at 42 and the context's at 0, so a camera left over from the replay
  // would be noticed.
  target.SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, {42, 0, 0});
  target.SelectParallaxView(-1);
  target.log.clear();
  ASSERT_EQ(context.ReplayTo(&target), 0);
  const std::vector<std::string> lists = target.Lists();
  // The centre list has to survive the first eye's pass to be drawn for the second: 2 + 1 = 3. No
  // Flush was called, so ReplayTo also takes in what was still unflushed.
  EXPECT_EQ(lists.size(), 3u) << "the centre in both eyes, the left buffer once";
  // Guards the unsigned subtraction below, which would wrap around on a shorter log.
  ASSERT_GE(target.log.size(), 2u);
  EXPECT_EQ(target.log[target.log.size() - 2], "view -1") << "the target's view restored";
  EXPECT_EQ(target.log.back(), "camera 42") << "and its camera";
}

}  // namespace
