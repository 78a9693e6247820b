// Drives a model buffer as a model file's reader would, with counts,
// indices, vertex runs and bone ranges from the input: lists recorded
// (some over runs of the shared array), updated, refused; shared arrays
// sized and validated; bones weighted over ranges, bound to meshes, turned
// and skinned dense or in layers; morph targets named and applied; the
// model rebuilt, cleared, made an instance and drawn. After every operation
// the record and the device buffer must hold the same number of meshes,
// and nothing may be read or written outside the model's memory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "image_fuzz_support.h"

namespace {

using namespace ZorvikGL;

// The input: bytes, and counts and indices drawn from them.
class Reader : public image_fuzz::FuzzBytes {
 public:
  using FuzzBytes::FuzzBytes;
  bool More() const { return !Empty(); }
  // A count or index: small, a little larger, larger still, or any 32 bits.
  uint32_t Number() {
    // Both the kind byte and the word are drawn whichever span applies. Kind 5 with value 200
    // picks the span 64 and gives 200 % 64 = 8; a kind with remainder 3, about a quarter of the
    // byte values, passes the word on as it is, so callers that need a bound must reduce the
    // result themselves.
    const uint8_t kind = Byte();
    const uint32_t value = Word();
    constexpr uint32_t kSpans[3] = {16, 64, 300};
    return kind % 4 < 3 ? value % kSpans[kind % 4] : value;
  }
  float Real() {
    // Bytes under 40 give exact zero and 40 to 49 a tiny positive value, so degenerate input is
    // common. The rest run from (50 - 128) / 64 = -1.21875 to 127 / 64 = 1.984375, so NaN and
    // infinity do not occur.
    const uint8_t b = Byte();
    return b < 40 ? 0.0f : b < 50 ? 1e-6f : (static_cast<float>(b) - 128.0f) / 64.0f;
  }
};

// Streams of up to kMaxStream vertices and indices, filled from the input.
constexpr uint32_t kMaxStream = 256;

// Owns the arrays whose raw pointers are handed to the model; it has to live until the call that
// takes them returns.
struct Streams {
  std::vector<S3DVertexPosition> positions;
  std::vector<S3DVertexPosition> normals;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> indices;

  // Only positions and indices use up input; normals, uv and colors are constant but have the same
  // length, so any of them can be passed for the same vertex count.
  void Fill(Reader& in, uint32_t vertices, uint32_t indexCount) {
    positions.assign(vertices, {0, 0, 0, 1});
    for (S3DVertexPosition& p : positions) {
      p = {in.Real(), in.Real(), in.Real(), 1.0f};
    }
    normals.assign(vertices, {0, 0, 1, 0});
    uv.assign(vertices, {0, 0});
    colors.assign(vertices, {0xFFFFFFFF, 0});
    indices.resize(indexCount);
    for (uint32_t& i : indices) {
      // Adding 2 also keeps the divisor from being zero when there are no vertices. With 10
      // vertices the results are 0 to 11, of which 10 and 11 lie past the end.
      i = in.Byte() % (vertices + 2);  // now and then at or past the count
    }
  }
};

// The counts are compared only when there is a device buffer and the model has no master of its
// own; in other states there is nothing to compare. Aborting makes the fuzzer report the input.
void CheckAlike(S3DModelBuffer& model) {
  S3DVertexBufferInterface* device = model.GetInnerBuffer();
  if (device != nullptr && model.GetMaster() == nullptr && device->GetMeshCount() != model.GetMeshEntryCount()) {
    std::abort();
  }
}

void AddList(Reader& in, S3DModelBuffer& model, S3DMaterial* material) {
  // One byte decides both the call and its streams: the remainder by 3 picks the call, the upper
  // four bits the streams. For example 0x71 is 113, remainder 2, so an indexed primitive list with
  // positions from the shared array if it has any, normals and uv, but no colours.
  const uint8_t kind = in.Byte();
  const uint32_t vertices = in.Number() % kMaxStream;
  const uint32_t primitives = in.Number() % kMaxStream;
  Streams s;
  s.Fill(in, vertices, primitives * 3);
  // The length test comes first because the start of the run is drawn modulo that length, which
  // would divide by zero on an empty array.
  const bool shared = (kind & 0x10) != 0 && model.GetVertexArrayLength() > 0;
  const S3DVertexPosition* positions =
      shared ? model.GetVertexAt(in.Number() % model.GetVertexArrayLength()) : s.positions.data();
  const S3DVertexPosition* normals = (kind & 0x20) != 0 ? s.normals.data() : nullptr;
  const S2DVector* uv = (kind & 0x40) != 0 ? s.uv.data() : nullptr;
  const S3DVertexColorPair* colors = (kind & 0x80) != 0 ? s.colors.data() : nullptr;
  switch (kind % 3) {
    case 0:
      model.AddIndexedTriangleList(material, 0, primitives, vertices, positions, normals, uv, colors,
                                   s.indices.data());
      break;
    case 1:
      // A strip of n vertices has n - 2 triangles. The count is unsigned, so with 1 vertex the
      // subtraction would wrap to 4294967295.
      if (vertices >= 2) {
        model.AddTriangleStrip(material, 0, vertices - 2, positions, normals, uv, colors);
      }
      break;
    default:
      model.AddIndexedPrimitiveList(material, 0, int32_t(in.Byte() % 8), primitives * 3, vertices, positions,
                                    normals, uv, colors, s.indices.data());
      break;
  }
}

void UpdateList(Reader& in, S3DModelBuffer& model) {
  // The mesh number is not reduced to the number of meshes, so updates also ask for meshes that do
  // not exist.
  const unsigned mesh = in.Number();
  const uint32_t vertices = in.Number() % kMaxStream;
  const uint32_t primitives = in.Number() % kMaxStream;
  Streams s;
  s.Fill(in, vertices, primitives * 3);
  switch (in.Byte() % 6) {
    case 0:
      model.UpdateIndexedTriangleList(mesh, 0, primitives, vertices, s.positions.data(), s.normals.data(),
                                      s.uv.data(), s.colors.data(), s.indices.data());
      break;
    case 1:
      model.UpdateIndexedPrimitiveList(mesh, 0, primitives * 3, vertices, s.positions.data(), nullptr,
                                       s.uv.data(), nullptr, s.indices.data());
      break;
    case 2:
      model.UpdateSubIndexedTriangleList(mesh, in.Byte() % 6, 0, primitives, s.indices.data());
      break;
    case 3: {
      const uint32_t words = in.Byte() % 80;
      // Sized to exactly words for each vertex, at most 79 * 255 = 20145 values; the product is
      // taken in size_t. Either factor may be zero, which leaves the array empty.
      std::vector<uint32_t> values(size_t(words) * vertices, 7);
      model.SetExtendVertexAttribute(mesh, words, vertices, values.data());
      break;
    }
    case 4:
      model.SetSubMeshDensity(mesh, in.Real(), int32_t(in.Number()));
      break;
    default:
      if (vertices >= 2) {
        model.UpdateTriangleStrip(mesh, 0, vertices - 2, s.positions.data(), nullptr, s.uv.data(),
                                  s.colors.data());
      }
      break;
  }
}

void AddBone(Reader& in, S3DModelBuffer& model) {
  // Caps the bones, so that a long input does not spend its time on an ever larger skeleton.
  if (model.m_mapBone.GetLength() >= 40) {
    return;
  }
  auto* bone = new S3DModelBoneSpace;
  SSystem::SString name;
  // The name is the number of bones before the insert, so it has to be made first.
  name.FromInteger(model.m_mapBone.GetLength());
  model.m_mapBone.Insert(name.GetString(), bone);
  S3DScene::Space* parent = &model.GetBoneRoot();
  if (model.m_mapBone.GetLength() > 1 && (in.Byte() & 1) != 0) {
    parent = model.m_mapBone.GetValueAt(in.Byte() % model.m_mapBone.GetLength());
  }
  parent->AddChildSpace(bone);
  bone->m_transform.vPosition = {in.Real(), in.Real(), in.Real()};
  bone->m_nFlags = in.Byte() & 1;
  const uint32_t first = in.Number();
  const uint32_t count = in.Number() % 2048;
  std::vector<float> weights(count);
  for (float& w : weights) {
    w = in.Real();
  }
  // first may be any 32-bit number, and the sum is unsigned: 4294967295 + 2 wraps to 1. weights
  // holds exactly count values, at most 2047.
  bone->SetWeights(&model, first, first + in.Byte() % 3, count, weights.data());
  float inverse[16], relative[16];
  S3DModelBoneEntry::SetIdentity(inverse);
  S3DModelBoneEntry::SetIdentity(relative);
  // Each matrix departs from the identity in a single element, the last diagonal one here and one
  // off the diagonal in inverse.
  relative[15] = in.Real();
  inverse[3] = in.Real();
  bone->SetMeshMatrices(int32_t(in.Number()), inverse, relative);
}

void AddMorph(Reader& in, S3DModelBuffer& model) {
  // Besides capping the targets, this guards the modulo by the mesh count further down.
  if (model.m_mapMorphMesh.GetLength() >= 16 || model.GetMeshEntryCount() == 0) {
    return;
  }
  auto* target = new S3DModelBuffer::MeshVertices;
  target->countVertex = in.Number() % kMaxStream;
  // The array lengths are drawn apart from countVertex, so a target may claim more or fewer
  // vertices than its arrays hold. Colours either match the count or are absent.
  target->arrayVertex.SetLength(in.Number() % kMaxStream);
  target->arrayWeight.SetLength(in.Number() % kMaxStream);
  target->arrayColor.SetLength(in.Byte() % 4 == 0 ? target->countVertex : 0);
  SSystem::SString name;
  name.FromInteger(in.Byte() % 8);
  model.AddMorphMesh(name.GetString(), target);
  S3DModelBuffer::MeshEntry* entry = model.GetMeshEntry(in.Number() % model.GetMeshEntryCount());
  if (entry != nullptr && entry->arrayMorphTarget.GetLength() < 8) {
    // Targets are named from 0 to 7 but referred to from 0 to 9, so some references name a target
    // that this code does not add.
    name.FromInteger(in.Byte() % 10);
    entry->arrayMorphTarget.Add(new SSystem::SString(name));
  }
}

void Step(Reader& in, S3DModelBuffer& model, S3DModelBuffer& other, S3DMaterial* material) {
  // Two of the 14 values add a list, since many other operations need a mesh to work on. The
  // helpers may return early, but control still reaches CheckAlike after the switch.
  switch (in.Byte() % 14) {
    case 0:
    case 1:
      AddList(in, model, material);
      break;
    case 2:
      UpdateList(in, model);
      break;
    case 3:
      model.SetVertexArrayLength(in.Number() % 4096);
      model.SetNormalArrayLength(in.Number() % 4096);
      break;
    case 4:
      model.ValidateVertexRange(in.Number(), in.Number());
      model.ValidateNormalRange(in.Number(), in.Number());
      break;
    case 5:
      AddBone(in, model);
      break;
    case 6:
      // This is a global, so the choice also holds for the later steps of the same input.
      g_fFloatTextureSkinning = (in.Byte() & 1) != 0;
      model.ApplyBoneWeights();
      break;
    case 7:
      if (model.m_mapBone.GetLength() > 0) {
        S3DModelBoneSpace* bone = model.m_mapBone.GetValueAt(in.Byte() % model.m_mapBone.GetLength());
        bone->m_vPositionOffset = {in.Real(), in.Real(), in.Real()};
      }
      model.UpdateBoneMatrices();
      break;
    case 8:
      AddMorph(in, model);
      model.ApplyMorphTargets();
      break;
    case 9: {
      // The first target runs from -4 to 995, so negative numbers are tried too. The count passed
      // below is 0 to 2, never more than the two elements of these arrays.
      const int32_t targets[2] = {int32_t(in.Number() % 1000) - 4, int32_t(in.Number() % 1000)};
      const float weights[2] = {in.Real(), in.Real()};
      model.SetMorphingApplication(in.Number(), targets, weights, in.Byte() % 3);
      break;
    }
    case 10:
      model.RebuildRenderBuffer();
      break;
    case 11:
      model.ClearBuffer();
      break;
    case 12:
      // An instance drawn, cleared, or asked to be its master's master.
      switch (in.Byte() % 3) {
        case 0:
          if (other.InstantiateFrom(&model) == 0) {
            S3DRenderBuffer target;
            other.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr);
          }
          break;
        case 1:
          other.ClearBuffer();
          break;
        default:
          // When other has no master, the model is handed itself instead. The result is ignored,
          // as a refusal is an acceptable answer.
          model.InstantiateFrom(other.GetMaster() != nullptr ? &other : &model);
          break;
      }
      break;
    default: {
      S3DRenderBuffer target;
      model.m_fDirtyBoneMatrix = true;
      model.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr);
      target.ClearBuffer();
      break;
    }
  }
  CheckAlike(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) {
    return 0;
  }
  std::vector<uint8_t> bytes(data, data + size);  // exactly size bytes, so an overread is caught
  Reader in(bytes.data(), bytes.size());
  // Steps may change this global, and the process runs many inputs. Putting it back at the end
  // keeps one input from altering how the next behaves.
  const bool flag = g_fFloatTextureSkinning;
  {
    // The instance goes first: a master outlives its instances.
    S3DModelBuffer model;
    // Locals are destroyed in reverse order, so declaring other after model is what ends it first;
    // the two must not be swapped.
    S3DModelBuffer other;
    // The input is tested only between steps, so a step begun on the last bytes runs to its end.
    // The limit of 64 bounds the time of one input.
    for (int steps = 0; in.More() && steps < 64; ++steps) {
      Step(in, model, other, nullptr);
    }
  }
  g_fFloatTextureSkinning = flag;
  return 0;
}
