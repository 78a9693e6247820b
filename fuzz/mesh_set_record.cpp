// Reads arbitrary bytes as a mesh set record, and as Base64 text of one:
// nothing may read outside the input or keep more than the limits header
// allows; what was accepted writes a record that reads back to the same
// meshes and writes the same bytes again, and its text decodes to them.
#include <cstdint>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "fuzz/engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/mesh_set_fuzz_support.h"

namespace {

using ZorvikGL::S3DMeshBufferData;

using ZorvikFuzz::WrittenMeshSet;

void ReadAsRecord(const uint8_t* data, size_t size) {
  S3DMeshBufferData set;
  if (!set.ReadBinary(data, size)) {
    FUZZ_CHECK(set.GetMeshCount() == 0);
    return;
  }
  ZorvikFuzz::CheckMeshSetWithinCaps(set);
  const std::vector<uint8_t> first = WrittenMeshSet(set);
  S3DMeshBufferData again;
  FUZZ_CHECK(again.ReadBinary(first.data(), first.size()));
  FUZZ_CHECK(again.GetMeshCount() == set.GetMeshCount());
  FUZZ_CHECK_SAME_BYTES(first, WrittenMeshSet(again));
  // The text form carries the same record.
  S3DMeshBufferData fromText;
  FUZZ_CHECK(fromText.SetText(set.GetText()));
  FUZZ_CHECK_SAME_BYTES(first, WrittenMeshSet(fromText));
  // Drawing takes what the buffer accepts; indices past the vertices are
  // the buffer's to refuse.
  ZorvikGL::S3DRenderVertexBuffer* buffer = ZorvikGL::S3DRenderVertexBuffer::Create(0);
  set.RenderTo(buffer);
  delete buffer;
}

void ReadAsText(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(data, data + size);
  S3DMeshBufferData set;
  if (set.SetText(text.data(), int(size))) {
    ZorvikFuzz::CheckMeshSetWithinCaps(set);
  } else {
    FUZZ_CHECK(set.GetMeshCount() == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ReadAsRecord(bytes.data(), size);
  ReadAsText(bytes.data(), size);
  return 0;
}
