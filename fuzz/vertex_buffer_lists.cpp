// Runs arbitrary bytes as a script of calls on a vertex buffer, the way
// scripts and model files drive one: lists of every type with chosen
// counts and indices, updates, sub lists, extension words, references,
// primitive buffers written in place, transformations, mesh queries with
// copies, bone weight and joint maps with bone matrices, morph targets with
// their weights and applications, per-mesh visibility, deformed copies,
// playing into a second buffer and clearing. The arrays handed over
// always hold what the call says; counts and indices are the fuzzer's. No
// call may read or write outside what it was given or what it holds.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "engine_fuzz_support.h"

namespace {

using namespace ZorvikGL;

// Reads the input as a stream of small choices. Past the end Byte gives 0 without moving on, so a
// step that runs out of input still completes. It holds a plain pointer and owns nothing: the
// bytes must outlive it.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint32_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8; }
  // A count up to limit, small ones most often.
  uint32_t Count(uint32_t limit) {
    // A first byte below 200 is itself the number; from 200 on, a word is read in its place. With
    // a limit of 96, a byte of 150 gives 150 % 97 = 53. The limit must be below 0xFFFFFFFF, or
    // limit + 1 wraps to 0 and the remainder divides by zero.
    const uint32_t b = Byte();
    return (b < 200 ? b : Word()) % (limit + 1);
  }
  // An index near a count: inside, at it, past it, or anywhere.
  uint32_t Index(uint32_t count) {
    // Three of the eight values give special indices and the other five an index inside the range.
    // Once the input has run out, Byte gives 0 and the result is always count, one past the last
    // valid index.
    switch (Byte() & 7) {
      case 0:
        return count;
      case 1:
        return 0xFFFFFFFF;
      case 2:
        return Word() << 16 | Word();
      default:
        // With a count of 0 there is no valid index; 0 is returned rather than dividing by zero.
        return count > 0 ? Word() % count : 0;
    }
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Source data for the calls of one step. Fill resizes and overwrites it at the next step, so a
// buffer may not rely on a pointer it was handed once the call has returned.
struct Arrays {
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> coordinates;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> indices, words;

  // Gives the four vertex arrays the same length, which lets one count bound them all. A vertex
  // uses 7 input bytes, so 10 vertices take 70; an index takes from 1 to 5.
  void Fill(Script& s, uint32_t vertices, uint32_t indexCount) {
    positions.resize(vertices);
    normals.resize(vertices);
    coordinates.resize(vertices);
    colors.resize(vertices);
    for (uint32_t i = 0; i < vertices; ++i) {
      // Bytes become whole numbers from -128 to 127: 0 gives -128 and 128 gives 0.
      positions[i] = {float(int(s.Byte()) - 128), float(int(s.Byte()) - 128), float(int(s.Byte()) - 128), 1};
      normals[i] = {0, 0, 1, 0};
      coordinates[i] = {float(s.Byte()) / 16, float(s.Byte()) / 16};
      colors[i] = {0xFF000000u | s.Byte(), s.Byte()};
    }
    indices.resize(indexCount);
    for (uint32_t& index : indices) {
      // Indices are made against the vertex count but may equal or exceed it, so the buffer has to
      // deal with bad ones itself.
      index = s.Index(vertices);
    }
    // Four words per vertex, matching the largest count, 4, that the extension step passes.
    words.resize(size_t{vertices} * 4);
  }
  // Null for an empty array or when the script says so.
  template <class T>
  static const T* Maybe(Script& s, const std::vector<T>& v) {
    // An empty array returns null without using up a byte of the script, because the test stops at
    // the first condition.
    return v.empty() || (s.Byte() & 1) != 0 ? nullptr : v.data();
  }
};

// The vertex count of a mesh that is a list, or 0.
uint32_t MeshVertices(S3DVertexBuffer& buffer, unsigned mesh) {
  // With the info zeroed and a count of 0 this only asks for sizes; no destination is given. A
  // failed query counts as 0 vertices, so callers then make empty arrays.
  S3DVertexBufferInterface::MeshInfo info{};
  return buffer.GetMeshInfoAt(info, mesh, 0, 0, 0) == 0 ? info.countVertex : 0;
}

// Weight maps (and joint maps) sized to the mesh, then bone matrices.
void Bones(Script& s, S3DVertexBuffer& buffer, unsigned mesh) {
  // The maps carry no length in the calls below, so they are sized from the mesh's own vertex
  // count, not from the count this step drew.
  const uint32_t v = MeshVertices(buffer, mesh);
  const uint32_t maps = s.Count(4);
  const uint32_t bones = s.Count(4);
  std::vector<std::vector<float>> weights(maps, std::vector<float>(v));
  std::vector<std::vector<uint32_t>> joints(maps, std::vector<uint32_t>(v));
  // These hold pointers into the inner vectors. Neither weights nor joints may be resized before
  // the calls are done.
  std::vector<const float*> weightMaps;
  std::vector<const uint32_t*> jointMaps;
  for (uint32_t k = 0; k < maps; ++k) {
    for (uint32_t i = 0; i < v; ++i) {
      // Weights run from 0 to about 1.99 (255 / 128) and are not normalised, so those of one
      // vertex need not add up to 1.
      weights[k][i] = float(s.Byte()) / 128;
      joints[k][i] = s.Index(bones);
    }
    weightMaps.push_back(weights[k].data());
    jointMaps.push_back(joints[k].data());
  }
  // The joint map is left out about half the time, so weights also arrive for a mesh with no joint
  // map or with one from an earlier step.
  if ((s.Byte() & 1) != 0) {
    buffer.SetBoneJointMap(mesh, bones, maps, maps > 0 ? jointMaps.data() : nullptr);
  }
  buffer.SetBoneWeightMap(mesh, maps, maps > 0 ? weightMaps.data() : nullptr);
  // Drawn separately from bones, so there may be fewer matrices than the joint map refers to, or
  // none.
  const uint32_t count = s.Count(4);
  std::vector<S3DFloatMatrix> matrices(count);
  std::vector<S3DFloatVector> translations(count);
  for (uint32_t b = 0; b < count; ++b) {
    matrices[b].SetIdentity();
    // An identity with one off-diagonal term from -2 to about 1.98, which makes the transformation
    // a shear.
    matrices[b].m12 = float(int(s.Byte()) - 128) / 64;
    translations[b] = {float(s.Byte()), 0, 0};
  }
  buffer.SetBoneMatrix(mesh, count, matrices.data(), translations.data());
}

// Targets, their streams and weights (at most what the arrays hold), and
// an application of fuzzer-chosen slots.
void Morphing(Script& s, S3DVertexBuffer& buffer, unsigned mesh, Arrays& a) {
  // Allocates 0 to 3 targets, while the target numbers below also run from 0 to 3, so they may
  // name one that was not allocated.
  buffer.AllocateMorphing(mesh, s.Count(3));
  const uint32_t target = s.Count(3);
  // Capped by the positions, which also bounds normals, coordinates and colors because Fill makes
  // them equally long. It need not match the mesh's vertex count: 80 drawn with 30 filled gives
  // 30.
  const uint32_t n = std::min<uint32_t>(s.Count(96), uint32_t(a.positions.size()));
  buffer.SetMorphingTargetMesh(mesh, target, n, n > 0 ? a.positions.data() : nullptr, Arrays::Maybe(s, a.normals),
                               Arrays::Maybe(s, a.coordinates), Arrays::Maybe(s, a.colors));
  std::vector<float> weights(n);
  for (float& w : weights) {
    w = float(s.Byte()) / 128;
  }
  // Draws its own target, so weights can reach one that received no mesh. Null is passed when
  // there are no weights or the script says so.
  buffer.SetMorphingTargetWeight(mesh, s.Count(3), n, n > 0 && (s.Byte() & 1) != 0 ? weights.data() : nullptr);
  const uint32_t slots = s.Count(5);
  std::vector<int32_t> targets(slots);
  std::vector<float> slotWeights(slots);
  for (uint32_t k = 0; k < slots; ++k) {
    // Slots name targets from -1 to 3, and two slots may name the same one.
    targets[k] = int32_t(s.Count(4)) - 1;
    slotWeights[k] = float(s.Byte()) / 255;
  }
  buffer.SetMorphingApplication(mesh, targets.data(), slotWeights.data(), slots);
}

// A variant buffer changed and applied back, and a reference buffer drawn
// through its own state.
void Variants(Script& s, S3DVertexBuffer& buffer, S3DVertexBuffer& other, unsigned mesh) {
  // The variant is held here and lent to the calls below as a plain pointer. The reference is
  // declared after it and so destroyed first, while the variant it was given still exists.
  std::unique_ptr<S3DVertexVariantBuffer> variant(buffer.CreateVariantBuffer());
  if (variant == nullptr) {
    return;
  }
  variant->EnableToRenderMesh(int(s.Count(8)) - 1, int(s.Count(8)) - 1, (s.Byte() & 1) != 0);
  const int32_t targets[2] = {int32_t(s.Count(4)) - 1, -1};
  const float weights[2] = {float(s.Byte()) / 255, 0.5f};
  variant->SetMorphingApplication(mesh, targets, weights, s.Count(3));
  buffer.UpdateVertexVariant(variant.get(), int(s.Count(8)) - 1, int(s.Count(8)) - 1);
  std::unique_ptr<S3DVertexBufferInterface> reference(buffer.NewReferenceVariantBuffer());
  if (reference == nullptr) {
    return;
  }
  // Set before the variant is added as an instance, so adding and playing both happen under the
  // chosen mode.
  reference->EnableMultiInstancingMode((s.Byte() & 1) != 0);
  reference->AddInstanceVariant(variant.get(), nullptr, nullptr);
  reference->RenderBufferTo(&other, s.Byte(), 0, int(s.Count(8)) - 1, int(s.Count(8)) - 1, 0, nullptr, nullptr);
  // Drops what was just played into the other buffer while the variant and the reference are still
  // alive.
  other.ClearBuffer();
}

// Performs one operation. The arrays are filled before the switch for every operation, including
// those that do not use them, so the step's size and content come from the same leading bytes
// whatever the operation.
void Step(Script& s, S3DVertexBuffer& buffer, S3DVertexBuffer& other, Arrays& a) {
  const uint32_t op = s.Byte() % 18;
  const uint32_t vertices = s.Count(96);
  const uint32_t indexCount = s.Count(192);
  a.Fill(s, vertices, indexCount);
  const uint32_t flags = s.Byte() & 0x701;
  // Goes from 0 to 8 regardless of how many meshes the buffer has, so calls often name one that is
  // not there.
  const unsigned mesh = s.Count(8);
  const S3DVertexPosition* p = vertices > 0 ? a.positions.data() : nullptr;
  switch (op) {
    case 0:
      // Rounding down keeps the triangles within the index array: 20 indices make 6 triangles,
      // which use 18.
      buffer.AddIndexedTriangleList(nullptr, flags, indexCount / 3, vertices, p, Arrays::Maybe(s, a.normals),
                                    Arrays::Maybe(s, a.coordinates), Arrays::Maybe(s, a.colors),
                                    Arrays::Maybe(s, a.indices));
      break;
    case 1:
      // A strip of n vertices has n - 2 triangles, so 5 give 3. Below 2 the unsigned subtraction
      // would wrap to a huge count.
      if (vertices >= 2) {
        buffer.AddTriangleStrip(nullptr, flags, vertices - 2, p, Arrays::Maybe(s, a.normals),
                                Arrays::Maybe(s, a.coordinates), Arrays::Maybe(s, a.colors));
      }
      break;
    case 2:
      // The type runs from -1 to 6, so it includes a negative value.
      buffer.AddIndexedPrimitiveList(nullptr, flags, int32_t(s.Byte() % 8) - 1, indexCount, vertices, p,
                                     Arrays::Maybe(s, a.normals), Arrays::Maybe(s, a.coordinates),
                                     Arrays::Maybe(s, a.colors), Arrays::Maybe(s, a.indices));
      break;
    case 3:
      // Unlike the adding calls, positions may be null here even when the vertex count is not 0.
      buffer.UpdateIndexedPrimitiveList(mesh, flags, indexCount, vertices, Arrays::Maybe(s, a.positions),
                                        Arrays::Maybe(s, a.normals), Arrays::Maybe(s, a.coordinates),
                                        Arrays::Maybe(s, a.colors), Arrays::Maybe(s, a.indices));
      break;
    case 4:
      buffer.UpdateSubIndexedTriangleList(mesh, s.Byte() % 6, 0, indexCount / 3, a.indices.data());
      break;
    case 5:
      buffer.SetExtendVertexAttribute(mesh, s.Count(4), vertices, a.words.data());
      break;
    case 6: {
      S3DVertexBufferInterface::MeshInfo info{};
      std::vector<S3DVertexPosition> out(vertices), normals(vertices);
      std::vector<S2DVector> coordinates(vertices);
      std::vector<S3DVertexColorPair> colors(vertices);
      std::vector<uint32_t> indices(3u << 16), sub(3u << 16), words(size_t{vertices} * 64);
      info.pvVertex = out.data();
      info.pvNormal = normals.data();
      info.pvUVMap = coordinates.data();
      info.pColor = colors.data();
      info.pIndexedList = indices.data();
      info.pSubIndexedList[s.Byte() % 4] = sub.data();
      info.pExtendAttr = words.data();
      // Asking only for what the destinations hold.
      S3DVertexBufferInterface::MeshInfo sizes{};
      // The sizes are asked for first because the vertex destinations hold only this step's count:
      // a mesh of 50 vertices is not copied into arrays of 40.
      if (buffer.GetMeshInfoAt(sizes, mesh, 0, 0, 0) == 0 && sizes.countVertex <= vertices) {
        buffer.GetMeshInfoAt(info, mesh, vertices, s.Count(vertices), s.Byte() & 3);
      }
      break;
    }
    case 7:
      // The source may be the buffer itself, in which case it grows while its own meshes are being
      // read.
      buffer.AddVertexBuffer(nullptr, flags, (s.Byte() & 1) != 0 ? &other : &buffer, int(s.Count(4)) - 1,
                             int(s.Count(6)) - 1, 0, nullptr, nullptr);
      break;
    case 8: {
      S3DVertexBufferInterface::PrimitiveBuffer primitives;
      // Merge pools take what the type allows; the added type may differ.
      if (buffer.AllocatePrimitiveBuffer(primitives, int32_t(s.Byte() % 6), indexCount, vertices) != 0) {
        break;
      }
      // An empty vector may give a null pointer, which memcpy must not get even for a length of 0.
      if (vertices > 0) {
        std::memcpy(primitives.pvVertex, a.positions.data(), vertices * sizeof(S3DVertexPosition));
      }
      // Indices go in unchecked, bad ones included, so the buffer has to cope with them when the
      // primitives are added.
      if (indexCount > 0) {
        std::memcpy(primitives.pIndexedList, a.indices.data(), indexCount * sizeof(uint32_t));
      }
      // An allocated primitive buffer goes to exactly one of these calls: freed unused, or added
      // to the vertex buffer.
      if ((s.Byte() & 1) != 0) {
        buffer.FreePrimitiveBuffer(primitives);
      } else {
        buffer.AddPrimitiveBuffer(nullptr, flags, int32_t(s.Byte() % 6), primitives, indexCount, vertices);
      }
      break;
    }
    case 9: {
      // Scales one axis by -2 to about 1.98. A byte of 128 gives 0, a matrix with no inverse;
      // smaller bytes mirror the axis.
      S3DMatrix m{double(int(s.Byte()) - 128) / 64, 0, 0, 0, 1, 0, 0, 0, 1};
      buffer.AddMatrixTransformation(m, {double(s.Byte()), 0, 0}, nullptr, s.Word() % 400);
      break;
    }
    case 10:
      // Pushes and pops are not paired: a pop can come with nothing pushed, and pushes can be left
      // open at the end.
      if ((s.Byte() & 1) != 0) {
        buffer.PushTransformation();
      } else {
        buffer.PopTransformation();
      }
      break;
    case 11:
      // The other buffer keeps what is played into it across steps until a later operation clears
      // it, so it can also serve as a filled source for an added buffer.
      buffer.RenderBufferTo(&other, s.Byte(), 0, int(s.Count(8)) - 1, int(s.Count(8)) - 1, 0, nullptr, nullptr);
      break;
    case 12:
      buffer.Flush();
      other.ClearBuffer();
      // Masked so that no flag besides bufferAutoMerge is ever set; merging can switch on or off
      // between steps.
      buffer.SetBufferControlFlags(s.Byte() & bufferAutoMerge);
      break;
    case 13:
      Bones(s, buffer, mesh);
      break;
    case 14:
      Morphing(s, buffer, mesh, a);
      break;
    case 15:
      buffer.EnableToRenderMesh(int(s.Count(8)) - 1, int(s.Count(8)) - 1, (s.Byte() & 1) != 0);
      buffer.SetMaterialToRenderMesh(mesh, nullptr);
      Variants(s, buffer, other, mesh);
      break;
    case 16: {
      // A deformed copy of the whole mesh.
      S3DVertexBufferInterface::MeshInfo info{};
      // The first query gives the vertex count, from which both destinations are sized before the
      // second query fills them.
      if (buffer.GetMeshInfoAt(info, mesh, 0, 0, 0) != 0) {
        break;
      }
      std::vector<S3DVertexPosition> positions(info.countVertex), normals(info.countVertex);
      info.pvVertex = positions.data();
      info.pvNormal = normals.data();
      buffer.GetMeshInfoAt(info, mesh, info.countVertex, 0, s.Byte() & 3);
      break;
    }
    default:
      // Reached by operation 17 alone, as 0 to 16 have their own cases.
      buffer.ClearBuffer();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine starts once per process, on the first input; the comma expression turns the call
  // into a value the static can hold.
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 14) {
    return 0;
  }
  // Script points into this copy, so the vector must stay unchanged and alive until the loop ends.
  std::vector<uint8_t> bytes(data, data + size);
  Script script(bytes.data(), bytes.size());
  S3DVertexBuffer buffer, other;
  Arrays arrays;
  // Stops at the end of the input or after 64 steps. The buffers keep their state from step to
  // step, so later operations act on what earlier ones left.
  for (int steps = 0; script.More() && steps < 64; ++steps) {
    Step(script, buffer, other, arrays);
  }
  float lo[3], hi[3];
  // The closing queries run on whatever state the script left, which may be an empty buffer. Their
  // results are not checked; the calls only have to stay within bounds.
  buffer.GetCircumscribedParallelepiped(lo, hi);
  buffer.CountOfTotalPolygons();
  return 0;
}
