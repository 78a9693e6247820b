// Gives arbitrary bytes to a mesh buffer item as the binary form of one of
// its "mesh_data" parameters or of its "instancing" parameter (the first
// byte picks which, the update mode, the collision and the instancing), then
// runs the item through two frames, its collision and a device preparation.
// Nothing may read outside the input; an answer never exceeds the bytes
// given; every slot's set and the instance holder keep within the caps; a
// slot's binary form read back by another item writes the same bytes, and
// the instance data the item answers reads back to the same instances.
#include <cstdint>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "fuzz/engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/mesh_set_fuzz_support.h"

namespace {

using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DMeshBufferItemSerializer;
using ZorvikGL::S3DScene;
using Item = S3DMeshBufferItemSerializer;

constexpr const char16_t* kModes[3] = {u"static", u"updatable", u"dynamic"};

void CheckItem(Item& item) {
  for (uint32_t slot = 0; slot < item.GetMaterialCount(); ++slot) {
    ZorvikFuzz::CheckMeshSetWithinCaps(item.GetMeshData(slot));
  }
  const ZorvikGL::S3DItemInstancingSerializer& h = *item.GetInstancingSerializer();
  FUZZ_CHECK(h.m_arrayMatrices.GetLength() <= SSystem::kMaxComposerInstances);
  FUZZ_CHECK(h.m_arrayMatrices.GetLength() == h.m_arrayColours.GetLength());
}

std::vector<uint8_t> Answered(Item& item, uint32_t row) {
  std::vector<uint8_t> bytes(item.GetBinaryParameter(nullptr, 0, row));
  if (!bytes.empty()) {
    FUZZ_CHECK(item.GetBinaryParameter(bytes.data(), static_cast<uint32_t>(bytes.size()), row) == bytes.size());
  }
  return bytes;
}

class NullTarget : public S3DScene::ResourceTarget {
 public:
  int PrepareImage(ZorvikGL::ZGLImageObject*, int, int) override { return 0; }
  int PrepareBuffer(ZorvikGL::S3DVertexBufferInterface*, int, int) override { return 0; }
};

void Run(Item& item) {
  for (int frame = 0; frame < 2; ++frame) {
    item.PrepareFrame(nullptr);
    item.OnPrepareClass(nullptr, S3DScene::classPrerender);
    item.OnPrepareClass(nullptr, S3DScene::classPrerender2);
    ZorvikGL::S3DCollision collision;
    item.OnBuildCollision(nullptr, &collision);
    FUZZ_CHECK(collision.GetBatchDepth() == 0);
  }
  NullTarget target;
  item.OnPrepareResources(&target, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size < 1) {
    return 0;
  }
  const uint8_t choice = data[0];
  const uint8_t* body = data + 1;
  const auto bytes = static_cast<uint32_t>(size - 1);
  const uint32_t slot = choice & 0x3;
  const bool instancing = (choice & 0x4) != 0;
  const uint32_t row = instancing ? uint32_t{Item::rowInstancing} : Item::rowMeshData0 + 2 * slot;

  auto* item = static_cast<Item*>(vkl_cast<S3DScene::Item>(Item::CreateObject()));
  item->SetIntegerParameter(Item::rowMaterialCount, 4);
  item->SetCommandParameter(Item::rowDynamicMesh, kModes[(choice >> 3) % 3]);
  item->SetBooleanParameter(Item::rowEnableCollider, (choice & 0x20) != 0);
  item->SetBooleanParameter(Item::rowEnableInstancing, (choice & 0x40) != 0);
  const uint32_t answer = item->SetBinaryParameter(row, body, bytes);
  FUZZ_CHECK(answer <= bytes);
  CheckItem(*item);

  const std::vector<uint8_t> first = Answered(*item, row);
  auto* again = static_cast<Item*>(vkl_cast<S3DScene::Item>(Item::CreateObject()));
  again->SetIntegerParameter(Item::rowMaterialCount, 4);
  if (!first.empty()) {
    FUZZ_CHECK(again->SetBinaryParameter(row, first.data(), static_cast<uint32_t>(first.size())) == first.size());
  }
  FUZZ_CHECK_SAME_BYTES(first, Answered(*again, row));
  if (!instancing) {
    FUZZ_CHECK(again->GetMeshData(slot).GetMeshCount() == item->GetMeshData(slot).GetMeshCount());
  }
  Run(*item);
  CheckItem(*item);
  delete static_cast<S3DScene::Item*>(again);
  delete static_cast<S3DScene::Item*>(item);
  return 0;
}
