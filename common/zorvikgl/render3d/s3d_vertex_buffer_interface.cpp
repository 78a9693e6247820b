// ZorvikGL::S3DVertexBufferInterface: the answers of a buffer without
// meshes, and the operations computed from the others (primitive buffers,
// the visibility test, bounds and totals).
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

#include <algorithm>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

// Gives the base behaviour of a stored mesh set without keeping state in the object. Simple
// operations return fixed answers that derived buffers override. The computed ones reach the data
// through virtual calls: bounds and totals walk GetMeshCount and GetMeshInfoAt, the visibility
// test asks GetCircumscribedSphere, and AddPrimitiveBuffer records through
// AddIndexedPrimitiveList. A derived buffer that supplies those gets the computed ones with them.
// Scratch arrays go from AllocatePrimitiveBuffer through the caller's filling to
// AddPrimitiveBuffer, or to FreePrimitiveBuffer when they are not recorded.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexBufferInterface, "ZorvikGL::S3DVertexBufferInterface", S3DRenderBufferInterface)

namespace {

// Bytes a vertex takes in a primitive buffer: position, normal, texture
// coordinate and colour pair.
constexpr size_t kPrimitiveBufferVertexBytes =
    2 * sizeof(S3DVertexPosition) + sizeof(S2DVector) + sizeof(S3DVertexColorPair);
static_assert(kPrimitiveBufferVertexBytes == 48, "a primitive buffer takes 48 bytes a vertex");

}  // namespace

uint32_t S3DVertexBufferInterface::GetBufferControlFlags() { return 0; }

// The flags are dropped, so GetBufferControlFlags still answers 0 after a set.
void S3DVertexBufferInterface::SetBufferControlFlags(uint32_t) {}

S3DMaterial* S3DVertexBufferInterface::GetDefaultMaterial() { return GetEngineDefaultMaterial(); }

S3DMaterial* S3DVertexBufferInterface::GetEngineDefaultMaterial() {
  // Built on the first call and shared by every caller, so a change made through the pointer shows
  // wherever this default is used. It has static storage: nobody may delete it.
  static S3DMaterial material;  // holds no memory of the heap
  return &material;
}

void S3DVertexBufferInterface::AttachDefaultMaterial(S3DMaterial*) {}

int S3DVertexBufferInterface::AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t, uint32_t indexCount,
                                                      uint32_t vertexCount) {
  // Cleared before the limits are tested, so a refusal leaves null pointers. This also overwrites
  // whatever the structure held: arrays from an earlier allocation must be freed or added first,
  // or they leak.
  buffer = {};
  if (vertexCount > SSystem::kMaxPrimitiveVertices || indexCount > SSystem::kMaxPrimitiveIndices) {
    return 1;
  }
  // One block holds the four vertex streams back to back; 100 vertices take 4800 bytes. Each
  // stream begins where the previous one ends, so the positions of the later ones depend on
  // vertexCount. Writing more vertices than were allocated runs from one stream into the next.
  auto* block = static_cast<uint8_t*>(SSystem::AllocateMemory(kPrimitiveBufferVertexBytes * vertexCount));
  buffer.pvVertex = reinterpret_cast<S3DVertexPosition*>(block);
  buffer.pvNormal = buffer.pvVertex + vertexCount;
  buffer.pvUVMap = reinterpret_cast<S2DVector*>(buffer.pvNormal + vertexCount);
  buffer.pColor = reinterpret_cast<S3DVertexColorPair*>(buffer.pvUVMap + vertexCount);
  if (indexCount != 0) {
    buffer.pIndexedList = static_cast<uint32_t*>(SSystem::AllocateMemory(sizeof(uint32_t) * indexCount));
  }
  return 0;
}

int S3DVertexBufferInterface::AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                                 PrimitiveBuffer& buffer, uint32_t indexCount, uint32_t vertexCount) {
  // The counts are passed on as given and not checked against the allocation, so they must not
  // exceed those used in AllocatePrimitiveBuffer.
  const int result = AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, buffer.pvVertex,
                                             buffer.pvNormal, buffer.pvUVMap, buffer.pColor, buffer.pIndexedList);
  // The arrays are gone once this returns, so an AddIndexedPrimitiveList override has to copy what
  // it wants to keep and must not store these pointers.
  FreePrimitiveBuffer(buffer);
  return result;
}

int S3DVertexBufferInterface::FreePrimitiveBuffer(PrimitiveBuffer& buffer) {
  // Frees normals, texture coordinates and colours too, since they point into this same block;
  // they must not be freed on their own. pvVertex must still be the address that
  // AllocatePrimitiveBuffer set, not one advanced while filling.
  vkl_stub_free(buffer.pvVertex);
  vkl_stub_free(buffer.pIndexedList);
  // Leaves no dangling pointers in the caller's structure, which can then be passed to
  // AllocatePrimitiveBuffer again.
  buffer = {};
  return 0;
}

unsigned S3DVertexBufferInterface::GetMeshCount() { return 0; }

int S3DVertexBufferInterface::GetMeshInfoAt(MeshInfo&, unsigned, uint32_t, uint32_t, uint32_t) { return 1; }

int S3DVertexBufferInterface::UpdateIndexedTriangleList(unsigned, uint32_t, unsigned, unsigned,
                                                        const S3DVertexPosition*, const S3DVertexPosition*,
                                                        const S2DVector*, const S3DVertexColorPair*, const uint32_t*) {
  return 1;
}

int S3DVertexBufferInterface::UpdateTriangleStrip(unsigned, uint32_t, unsigned, const S3DVertexPosition*,
                                                  const S3DVertexPosition*, const S2DVector*,
                                                  const S3DVertexColorPair*) {
  return 1;
}

int S3DVertexBufferInterface::UpdateIndexedPrimitiveList(unsigned, uint32_t, unsigned, unsigned,
                                                         const S3DVertexPosition*, const S3DVertexPosition*,
                                                         const S2DVector*, const S3DVertexColorPair*,
                                                         const uint32_t*) {
  return 1;
}

int S3DVertexBufferInterface::UpdateSubIndexedTriangleList(unsigned, unsigned, uint32_t, uint32_t, const uint32_t*) {
  return 1;
}

int S3DVertexBufferInterface::SetExtendVertexAttribute(unsigned, uint32_t, uint32_t, const uint32_t*) { return 1; }

int S3DVertexBufferInterface::SetSubMeshDensity(unsigned, float, int32_t) { return 1; }

int S3DVertexBufferInterface::SetBoneWeightMap(unsigned, uint32_t, const float* const*) { return 1; }

int S3DVertexBufferInterface::SetBoneJointMap(unsigned, uint32_t, uint32_t, const uint32_t* const*) { return 1; }

int S3DVertexBufferInterface::AllocateMorphing(unsigned, uint32_t) { return 1; }

int S3DVertexBufferInterface::SetMorphingTargetMesh(unsigned, uint32_t, uint32_t, const S3DVertexPosition*,
                                                    const S3DVertexPosition*, const S2DVector*,
                                                    const S3DVertexColorPair*) {
  return 1;
}

int S3DVertexBufferInterface::SetMorphingTargetWeight(unsigned, uint32_t, uint32_t, const float*) { return 1; }

S3DVertexVariantBuffer* S3DVertexBufferInterface::CreateVariantBuffer() { return nullptr; }

int S3DVertexBufferInterface::UpdateVertexVariant(S3DVertexVariantBuffer*, int, int) { return 1; }

S3DVertexBufferInterface* S3DVertexBufferInterface::NewReferenceVariantBuffer() { return nullptr; }

int S3DVertexBufferInterface::RenderBufferTo(S3DRenderBufferInterface*, uint32_t, uint32_t, int, int, unsigned,
                                             const S4DMatrix*, const S3DVertexColorPair*) {
  return 1;
}

bool S3DVertexBufferInterface::IsIntoView(S3DRenderContextInterface* context, double a, double b) {
  // The base GetCircumscribedSphere leaves the centre unwritten, so it needs a value here; such a
  // buffer is tested as a sphere of radius b at the origin.
  S3DVector centre{0, 0, 0};
  const double radius = GetCircumscribedSphere(&centre);
  // a widens the sphere in proportion and b by a fixed distance: radius 10 with a = 0.5 and b = 2
  // is tested as 17.
  return context->IsSphereIntoView(centre, (a + 1.0) * radius + b);
}

void S3DVertexBufferInterface::ClearBuffer() {}

void S3DVertexBufferInterface::ReleaseDeviceBuffers() {}

// Answers 0 although the size is ignored, unlike the mesh operations above, which answer 1 when
// they do nothing.
int S3DVertexBufferInterface::SetBufferUnitSize(uint32_t) { return 0; }

double S3DVertexBufferInterface::GetCircumscribedSphere(S3DVector*) { return 0.0; }

bool S3DVertexBufferInterface::GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) {
  bool any = false;
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  std::vector<S3DVertexPosition> scratch;
  const unsigned meshes = GetMeshCount();
  for (unsigned mesh = 0; mesh < meshes; ++mesh) {
    MeshInfo info{};
    // The first query copies no vertices and only learns the count, which sizes the scratch array
    // for the second one.
    if (GetMeshInfoAt(info, mesh, 0, 0, 0) != 0 || info.countVertex == 0) {
      continue;
    }
    scratch.resize(info.countVertex);
    // The first query filled the structure, so it is cleared again before the one destination
    // wanted is set.
    info = MeshInfo{};
    info.pvVertex = scratch.data();
    // Flags 0 ask for the positions without morphing or skinning, so the box does not follow a
    // posed mesh. A mesh lacking positions hands back a null pointer and must be skipped: scratch
    // is reused and could still hold the previous mesh's vertices.
    if (GetMeshInfoAt(info, mesh, uint32_t(scratch.size()), 0, 0) != 0 || info.pvVertex == nullptr) {
      continue;
    }
    for (const S3DVertexPosition& p : scratch) {
      const float v[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        // The first vertex sets both ends of the box. Starting from the zeros instead would pull
        // the origin in: x values 5 and 7 would give 0 to 7 rather than 5 to 7.
        low[k] = any ? std::min(low[k], v[k]) : v[k];
        high[k] = any ? std::max(high[k], v[k]) : v[k];
      }
      // Set only after all three axes are done, so that y and z also start from the first vertex.
      any = true;
    }
  }
  if (any) {
    std::copy(low, low + 3, minimum);
    std::copy(high, high + 3, maximum);
  }
  return any;
}

namespace {

// The sum of one count over the meshes GetMeshInfoAt describes.
uint64_t VertexBufferMeshTotal(S3DVertexBufferInterface& buffer,
                               uint32_t S3DVertexBufferInterface::MeshInfo::*count) {
  // The sum is 64 bits wide because the 32-bit counts of several meshes can together pass that
  // range: two meshes of 3,000,000,000 give 6,000,000,000.
  uint64_t total = 0;
  const unsigned meshes = buffer.GetMeshCount();
  for (unsigned mesh = 0; mesh < meshes; ++mesh) {
    S3DVertexBufferInterface::MeshInfo info{};
    if (buffer.GetMeshInfoAt(info, mesh, 0, 0, 0) == 0) {
      total += info.*count;
    }
  }
  return total;
}

}  // namespace

uint64_t S3DVertexBufferInterface::CountOfTotalPolygons() {
  // Adds up countPrimitive as the meshes report it; instances do not multiply it.
  return VertexBufferMeshTotal(*this, &MeshInfo::countPrimitive);
}

uint64_t S3DVertexBufferInterface::CountOfTotalVertices() {
  return VertexBufferMeshTotal(*this, &MeshInfo::countVertex);
}

// The instance operations refuse with −1 where the mesh operations answer 1, so a caller covering
// both should test for nonzero rather than for one value.
int S3DVertexBufferInterface::EnableMultiInstancingMode(bool) { return -1; }

bool S3DVertexBufferInterface::IsMultiInstancingMode() { return false; }

unsigned S3DVertexBufferInterface::GetInstanceCount() { return 0; }

unsigned S3DVertexBufferInterface::GetInstances(S3DVertexVariantBuffer**, S4DMatrix*, S3DVertexColorPair*, unsigned,
                                                unsigned) {
  return 0;
}

int S3DVertexBufferInterface::ClearAllInstance() { return -1; }

int S3DVertexBufferInterface::AddInstanceVariant(S3DVertexVariantBuffer*, const S4DMatrix*,
                                                 const S3DVertexColorPair*) {
  return -1;
}

S3DVertexBufferInterface* S3DVertexBufferInterface::GetRenderBuffer() { return this; }

S3DVertexDeviceBufferInterface* S3DVertexBufferInterface::FindDeviceBuffer(uint32_t) { return nullptr; }

S3DVertexDeviceBufferInterface* S3DVertexBufferInterface::FindDeviceBufferOf(const VKLRuntimeClass*) {
  return nullptr;
}

// Ownership passes with the call, and there is no chain here to hold the copy, so it is deleted at
// once. The caller must not use device afterwards; FindDeviceBuffer will not return it either.
void S3DVertexBufferInterface::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) { delete device; }

}  // namespace ZorvikGL
