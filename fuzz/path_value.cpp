// Checks arbitrary bytes as a path value: as the Base64 text (each byte one
// text unit) and as the binary block given to the path row of every
// controller that moves along or builds from a path, followed by a reset and
// a few updates; the path mesh generator builds from it, bending a small
// strip model into a render buffer, and the lightning generator (its bolts
// along the path) builds after its updates. Nothing may overread or hang, no
// path may hold more than kMaxPathRecords records, no build may write more
// than kMaxGeneratedVertices vertices, no more than kMaxThunderBolts bolts
// may live, a taken block answers exactly the bytes it read, and what a
// controller answers as its block reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"
#include "common/zorvikgl/scene/s3d_cyclic_matrix_controller.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"
#include "common/zorvikgl/scene/s3d_thunder_mesh_controller.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "engine_fuzz_support.h"

namespace {

using ZorvikGL::S3DEncodedTransformArray;
using ZorvikGL::S3DSceneComposer;
using Controller = S3DSceneComposer::Controller;

using ZorvikGL::S3DMeshBezierPathController;
using ZorvikGL::S3DThunderMeshController;

// The model every path mesh bends: a strip from z −0.5 to 1 named "strip".
ZorvikGL::S3DModelBuffer* StripModel() {
  static ZorvikGL::S3DModelBuffer* model = [] {
    auto* m = new ZorvikGL::S3DModelBuffer;
    const ZorvikGL::S3DVertexPosition positions[] = {
        {-1, 0, -0.5f, 1}, {1, 0, -0.5f, 1}, {-1, 0, 1, 1}, {1, 0, 1, 1}};
    const ZorvikGL::S3DVertexPosition normals[] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
    m->AddIndexedTriangleList(nullptr, 0, 2, 4, positions, normals, nullptr, nullptr, indices);
    m->m_mapMeshGroup.Insert(u"strip", ZorvikGL::S3DModelBuffer::MeshGroup{0, 1, {0, 0, 0}});
    return m;
  }();
  return model;
}

// A document whose only model is the strip, and an item that belongs to it.
class StripDocument : public S3DSceneComposer {
 public:
  ZorvikGL::S3DModelBuffer* GetAssetModel(const char16_t*) override { return StripModel(); }
};
class StripItem : public S3DSceneComposer::ItemBasicSerializer {
 public:
  StripItem() : ItemBasicSerializer(u"item", &S3DSceneComposer::ItemCommonSerializer::kItemTable) {}
  S3DSceneComposer* GetComposer() override { return &document; }
  StripDocument document;  // its own, so nothing is left at exit
};

std::unique_ptr<Controller> MakeController(unsigned kind, uint8_t steps = 0) {
  switch (kind) {
    case 0: return std::unique_ptr<Controller>(new ZorvikGL::S3DCyclicInstanceController);
    case 2: {
      auto* mesh = new S3DMeshBezierPathController;
      mesh->SetScalarParameter(S3DMeshBezierPathController::rowUnitLength, 0.75);
      return std::unique_ptr<Controller>(mesh);
    }
    case 3: {
      auto* thunder = new S3DThunderMeshController;
      thunder->SetCommandParameter(S3DThunderMeshController::rowShape, u"curve");
      // A few dozen bolts at most over the longest updates.
      thunder->SetScalarParameter(S3DThunderMeshController::rowGenCount, (steps % 8) * 0.01);
      thunder->SetIntegerParameter(S3DThunderMeshController::rowMinCount, steps % 4);
      thunder->SetScalarParameter(S3DThunderMeshController::rowLength, (steps % 5) / 4.0);
      thunder->SetScalarParameter(S3DThunderMeshController::rowJointLength, 0.05 + (steps % 3) * 0.5);
      return std::unique_ptr<Controller>(thunder);
    }
    default: {
      auto* matrix = new ZorvikGL::S3DCyclicMatrixController;
      matrix->SetCommandParameter(ZorvikGL::S3DCyclicMatrixController::rowDynamicRotation, u"along_tangent");
      return std::unique_ptr<Controller>(matrix);
    }
  }
}
constexpr unsigned kKinds = 4;

uint32_t PathRow(Controller& controller) {
  const int32_t row = controller.FindParameterID(u"path_curve");
  return static_cast<uint32_t>(row >= 0 ? row : controller.FindParameterID(u"gen_curve"));
}

// The block the controller answers must be read back whole by another.
void CheckAnswer(Controller& controller) {
  const unsigned kind = controller.IsKindOf(&ZorvikGL::S3DCyclicInstanceController::m_RuntimeClass) ? 0
                        : controller.IsKindOf(&S3DMeshBezierPathController::m_RuntimeClass)        ? 2
                        : controller.IsKindOf(&S3DThunderMeshController::m_RuntimeClass)           ? 3
                                                                                                   : 1;
  const uint32_t row = PathRow(controller);
  const uint32_t bytes = controller.GetBinaryParameter(nullptr, 0, row);
  if (bytes > S3DEncodedTransformArray::kHeaderBytes + uint64_t{SSystem::kMaxPathRecords} * 60) {
    std::abort();
  }
  std::vector<uint8_t> block(bytes);
  if (controller.GetBinaryParameter(block.data(), bytes, row) != bytes) {
    std::abort();
  }
  std::unique_ptr<Controller> again = MakeController(kind);
  if (again->SetBinaryParameter(row, block.data(), bytes) != bytes) {
    std::abort();
  }
  std::vector<uint8_t> echo(bytes);
  if (again->GetBinaryParameter(echo.data(), bytes, row) != bytes || echo != block) {
    std::abort();
  }
}


// A path mesh builds both materials into two buffers, the first bending the
// strip, the second (unset) empty, within a budget cut to 2^14 vertices so
// that paths reaching the unit cap stay quick to run (the whole build's cap
// is a test's); the walk and its unit cap are the build's own.
void Build(Controller* held, S3DSceneComposer::ItemSerializer*) {
  auto* mesh = vkl_cast<S3DMeshBezierPathController>(held);
  if (mesh == nullptr) {
    return;
  }
  mesh->SetCommandParameter(S3DMeshBezierPathController::rowFirstMesh, u"strip");
  mesh->SetCommandParameter(S3DMeshBezierPathController::rowRefModel, u"strip");
  std::vector<S3DMeshBezierPathController::Frame> frames;
  S3DMeshBezierPathController::BuildFrames(mesh->GetPath(), frames);
  S3DMeshBezierPathController::Budget budget{1u << 14, 6u << 14};
  ZorvikGL::S3DRenderBuffer first, second;
  mesh->BuildMaterial(frames, 0, &first, budget);
  mesh->BuildMaterial(frames, 1, &second, budget);
  if (first.CountOfTotalVertices() > (1u << 14) || second.CountOfTotalVertices() != 0 ||
      frames.size() > uint64_t{SSystem::kMaxPathMeshSegments} * 64 + 1) {
    std::abort();
  }
}

// The lightning generator's bolts stay within their caps and its ribbons
// within the build's.
void BuildBolts(Controller* held, S3DSceneComposer::ItemSerializer* item) {
  auto* thunder = vkl_cast<S3DThunderMeshController>(held);
  if (thunder == nullptr) {
    return;
  }
  uint64_t points = 0;
  const auto bolts = thunder->GetBolts();
  for (const auto& bolt : bolts) {
    points += bolt.points.size();
  }
  if (bolts.size() > SSystem::kMaxThunderBolts || points > SSystem::kMaxThunderPoints) {
    std::abort();
  }
  ZorvikGL::S3DRenderBuffer buffer;
  ZorvikGL::S3DVertexBufferInterface* buffers[] = {&buffer};
  thunder->BuildMesh(nullptr, item, buffers, 1);
  if (buffer.CountOfTotalVertices() > SSystem::kMaxGeneratedVertices) {
    std::abort();
  }
}

void Run(std::unique_ptr<Controller>& controller, uint8_t steps) {
  std::unique_ptr<S3DSceneComposer::ItemBasicSerializer> item(new StripItem);
  Controller* held = controller.release();
  item->AddController(held);
  Build(held, item.get());
  held->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  for (unsigned i = 0; i < 1u + steps % 4; ++i) {
    held->OnUpdate(nullptr, item.get(), 16u + 997u * steps * i);
  }
  BuildBolts(held, item.get());
  CheckAnswer(*held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size < 1 || size > (1u << 22)) {
    return 0;
  }
  const uint8_t steps = data[0];
  ++data;
  --size;
  std::u16string text(data, data + size);
  for (unsigned kind = 0; kind < kKinds; ++kind) {
    std::unique_ptr<Controller> controller = MakeController(kind, steps);
    const uint32_t row = PathRow(*controller);
    controller->SetCommandParameter(row, text.c_str());
    Run(controller, steps);

    controller = MakeController(kind, steps);
    const uint32_t taken = controller->SetBinaryParameter(row, data, static_cast<uint32_t>(size));
    const int64_t count = S3DEncodedTransformArray::CheckBlock(data, size);
    if (taken != (count < 0 ? 0 : S3DEncodedTransformArray::kHeaderBytes + count * 60) || taken > size) {
      std::abort();
    }
    Run(controller, steps);
  }
  return 0;
}
