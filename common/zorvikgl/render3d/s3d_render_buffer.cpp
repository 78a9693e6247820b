// ZorvikGL::S3DRenderBuffer: meshes in engine memory, their notifications
// and the CPU deformations.
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBuffer, "ZorvikGL::S3DRenderBuffer", S3DVertexBufferInterface)

namespace {

// A weight at or above this counts as full.
constexpr float kRenderBufferFullWeight = 0.999999f;

template <class T>
T* RenderBufferData(std::vector<T>& v) {
  return v.empty() ? nullptr : v.data();
}

template <class T>
void RenderBufferCopy(std::vector<T>& to, const T* from, size_t count) {
  if (from == nullptr) {
    to.clear();
    return;
  }
  to.assign(from, from + count);
}

// pair moved toward target by w from own, byte by byte.
S3DVertexColorPair RenderBufferBlendPair(const S3DVertexColorPair& pair, const S3DVertexColorPair& own,
                                         const S3DVertexColorPair& target, float w) {
  auto blend = [w](uint32_t to, uint32_t from, uint32_t goal) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const float value = float((to >> shift) & 0xFF) + (float((goal >> shift) & 0xFF) - float((from >> shift) & 0xFF)) * w;
      out |= uint32_t(std::lround(std::clamp(value, 0.0f, 255.0f))) << shift;
    }
    return out;
  };
  return {blend(pair.rgbMul, own.rgbMul, target.rgbMul), blend(pair.rgbAdd, own.rgbAdd, target.rgbAdd)};
}

}  // namespace

// A mesh with the memory its record points at.
struct S3DRenderBuffer::Storage {
  S3DRenderMesh mesh;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> extra[S3DRenderMesh::kExtraIndexLists];
  std::vector<S3DVertexPosition> positions, normals, axisX, axisY;
  std::vector<S2DVector> textureCoordinates;
  std::vector<S3DVertexColorPair> colors;
  std::vector<float> extended;
  std::vector<uint32_t> boneIndices;
  std::vector<float> weights;
  std::vector<float> boneMatrices;
  std::vector<float> boneTranslations;
  std::vector<float> morphWeights;
  std::vector<S3DVertexPosition> morphPositions, morphNormals, morphAxisX, morphAxisY;
  std::vector<S2DVector> morphTextureCoordinates;
  std::vector<S3DVertexColorPair> morphColors;
  std::vector<int32_t> activeTargets;
  std::vector<float> activeWeights;
  std::vector<S3DVertexPosition> deformedPositions, deformedNormals;
  std::vector<S2DVector> deformedTextureCoordinates;
  std::vector<S3DVertexColorPair> deformedColors;

  // Points the record at the vectors.
  void Point() {
    S3DRenderMesh& m = mesh;
    m.indices = RenderBufferData(indices);
    for (int i = 0; i < S3DRenderMesh::kExtraIndexLists; ++i) {
      m.extraIndices[i] = RenderBufferData(extra[i]);
    }
    m.positions = RenderBufferData(positions);
    m.normals = RenderBufferData(normals);
    m.textureCoordinates = RenderBufferData(textureCoordinates);
    m.colors = RenderBufferData(colors);
    m.axisX = RenderBufferData(axisX);
    m.axisY = RenderBufferData(axisY);
    m.extended = RenderBufferData(extended);
    m.boneIndices = RenderBufferData(boneIndices);
    m.weights = RenderBufferData(weights);
    m.boneMatrices = reinterpret_cast<float(*)[12]>(RenderBufferData(boneMatrices));
    m.boneTranslations = reinterpret_cast<float(*)[3]>(RenderBufferData(boneTranslations));
    m.morphWeights = RenderBufferData(morphWeights);
    m.morphPositions = RenderBufferData(morphPositions);
    m.morphNormals = RenderBufferData(morphNormals);
    m.morphTextureCoordinates = RenderBufferData(morphTextureCoordinates);
    m.morphColors = RenderBufferData(morphColors);
    m.morphAxisX = RenderBufferData(morphAxisX);
    m.morphAxisY = RenderBufferData(morphAxisY);
    m.activeTargets = RenderBufferData(activeTargets);
    m.activeWeights = RenderBufferData(activeWeights);
    m.deformedPositions = RenderBufferData(deformedPositions);
    m.deformedNormals = RenderBufferData(deformedNormals);
    m.deformedTextureCoordinates = RenderBufferData(deformedTextureCoordinates);
    m.deformedColors = RenderBufferData(deformedColors);
  }
};

S3DRenderBuffer::S3DRenderBuffer() = default;

S3DRenderBuffer::~S3DRenderBuffer() { delete m_pDeviceBuffer; }

S3DVertexDeviceBufferInterface* S3DRenderBuffer::FindDeviceBuffer(uint32_t key) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  for (S3DVertexDeviceBufferInterface* device = m_pDeviceBuffer; device != nullptr;
       device = device->m_pNextDeviceBuffer) {
    if (device->m_nKey == key) {
      return device;
    }
  }
  return nullptr;
}

S3DVertexDeviceBufferInterface* S3DRenderBuffer::FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  for (S3DVertexDeviceBufferInterface* device = m_pDeviceBuffer; device != nullptr;
       device = device->m_pNextDeviceBuffer) {
    if (device->IsKindOf(deviceClass)) {
      return device;
    }
  }
  return nullptr;
}

void S3DRenderBuffer::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) {
  if (device == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  device->m_pNextDeviceBuffer = m_pDeviceBuffer;
  m_pDeviceBuffer = device;
}

void S3DRenderBuffer::ReleaseDeviceBuffers() {
  S3DVertexDeviceBufferInterface* chain = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(m_lockBuffer);
    chain = m_pDeviceBuffer;
    m_pDeviceBuffer = nullptr;
  }
  delete chain;
}

S3DRenderBuffer::Storage* S3DRenderBuffer::MeshStorage(unsigned mesh) {
  return mesh < m_meshes.size() ? m_meshes[mesh].get() : nullptr;
}

S3DRenderBuffer::Storage* S3DRenderBuffer::StorageOf(const S3DRenderMesh* mesh) {
  for (auto& candidate : m_meshes) {
    if (&candidate->mesh == mesh) {
      return candidate.get();
    }
  }
  return nullptr;
}

unsigned S3DRenderBuffer::GetMeshCount() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return unsigned(m_meshes.size());
}

S3DRenderMesh* S3DRenderBuffer::GetMesh(unsigned index) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(index);
  return s != nullptr ? &s->mesh : nullptr;
}

int S3DRenderBuffer::AddIndexedTriangleList(S3DMaterial* material, uint32_t, unsigned triangleCount,
                                            unsigned vertexCount, const S3DVertexPosition* positions,
                                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                            const S3DVertexColorPair* colors, const uint32_t* indices) {
  MeshSource source;
  source.material = material;
  source.vertexCount = vertexCount;
  source.positions = positions;
  source.normals = normals;
  source.textureCoordinates = textureCoordinates;
  source.colors = colors;
  source.indexCount = indices != nullptr ? triangleCount * 3 : 0;
  source.indices = indices;
  return AddMesh(source) >= 0 ? 0 : 1;
}

int S3DRenderBuffer::AddMesh(const MeshSource& source) {
  if (source.vertexCount == 0 || source.positions == nullptr) {
    return -1;
  }
  auto storage = std::make_unique<Storage>();
  const size_t v = source.vertexCount;
  RenderBufferCopy(storage->positions, source.positions, v);
  RenderBufferCopy(storage->normals, source.normals, v);
  RenderBufferCopy(storage->textureCoordinates, source.textureCoordinates, v);
  RenderBufferCopy(storage->colors, source.colors, v);
  RenderBufferCopy(storage->indices, source.indices, source.indexCount);
  S3DRenderMesh& m = storage->mesh;
  m.kind = source.kind;
  m.material = source.material;
  m.vertexCount = source.vertexCount;
  m.indexed = source.indices != nullptr ? 1 : 0;
  m.indexCount = source.indices != nullptr ? source.indexCount : source.vertexCount;
  storage->Point();
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  m_meshes.push_back(std::move(storage));
  return int(m_meshes.size() - 1);
}

int S3DRenderBuffer::Flush() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (m_nFlushed == m_meshes.size()) {
    return 0;
  }
  m_nFlushed = unsigned(m_meshes.size());
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyFlush(this);
  }
  return 0;
}

int S3DRenderBuffer::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t first, uint32_t count,
                                                const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                                const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors, uint32_t indexCount,
                                                const uint32_t* indices) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || uint64_t(first) + count > s->mesh.vertexCount ||
      (indices != nullptr && indexCount > s->indices.size())) {
    return 1;
  }
  auto write = [&](auto& to, const auto* from) {
    if (from != nullptr && !to.empty()) {
      std::copy(from, from + count, to.begin() + first);
    }
  };
  write(s->positions, positions);
  write(s->normals, normals);
  write(s->textureCoordinates, textureCoordinates);
  write(s->colors, colors);
  if (indices != nullptr) {
    std::copy(indices, indices + indexCount, s->indices.begin());
  }
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyUpdatePrimitiveList(this, mesh, 0, indexCount, count, positions, normals,
                                               textureCoordinates, colors, indices);
  }
  return 0;
}

int S3DRenderBuffer::UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t triangleCount,
                                                  const uint32_t* indices) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || list >= unsigned(S3DRenderMesh::kExtraIndexLists) || indices == nullptr) {
    return 1;
  }
  RenderBufferCopy(s->extra[list], indices, size_t(triangleCount) * 3);
  s->mesh.extraIndexCounts[list] = triangleCount * 3;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyUpdateSubPrimitiveList(this, mesh, list, 0, triangleCount, indices);
  }
  return 0;
}

int S3DRenderBuffer::SetExtendVertexAttribute(unsigned mesh, uint32_t elements, const float* data) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || data == nullptr || elements == 0) {
    return 1;
  }
  RenderBufferCopy(s->extended, data, size_t(elements) * s->mesh.vertexCount);
  s->mesh.extendedCount = elements;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyExtendVertexAttribute(this, mesh, elements, s->mesh.vertexCount, nullptr);
  }
  return 0;
}

int S3DRenderBuffer::SetBoneWeightMap(unsigned mesh, uint32_t boneCount, uint32_t weightMaps, const float* weights,
                                      uint32_t channelCount, const uint32_t* boneIndices) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || weights == nullptr || weightMaps == 0) {
    return 1;
  }
  const size_t v = s->mesh.vertexCount;
  RenderBufferCopy(s->weights, weights, weightMaps * v);
  RenderBufferCopy(s->boneIndices, boneIndices, size_t(channelCount) * v);
  S3DRenderMesh& m = s->mesh;
  m.boneCount = boneCount;
  m.weightMapCount = weightMaps;
  m.weightChannelCount = boneIndices != nullptr ? channelCount : 0;
  m.fullWeightBoneCount = 0;
  if (boneIndices == nullptr) {
    while (m.fullWeightBoneCount < weightMaps) {
      const float* map = weights + m.fullWeightBoneCount * v;
      if (!std::all_of(map, map + v, [](float w) { return w >= kRenderBufferFullWeight; })) {
        break;
      }
      ++m.fullWeightBoneCount;
    }
  }
  s->boneMatrices.assign(size_t(boneCount) * 12, 0.0f);
  s->boneTranslations.assign(size_t(boneCount) * 3, 0.0f);
  for (uint32_t b = 0; b < boneCount; ++b) {
    s->boneMatrices[b * 12] = s->boneMatrices[b * 12 + 5] = s->boneMatrices[b * 12 + 10] = 1.0f;
  }
  m.bonesChanged = true;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyBoneWeightMap(this, mesh, weightMaps, nullptr);
  }
  return 0;
}

int S3DRenderBuffer::SetBoneMatrices(unsigned mesh, uint32_t count, const float (*matrices)[12],
                                     const float (*translations)[3]) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || count > s->mesh.boneCount) {
    return 1;
  }
  for (uint32_t b = 0; b < count; ++b) {
    if (matrices != nullptr) {
      std::copy(matrices[b], matrices[b] + 12, s->boneMatrices.begin() + b * 12);
    }
    if (translations != nullptr) {
      std::copy(translations[b], translations[b] + 3, s->boneTranslations.begin() + b * 3);
    }
  }
  s->mesh.bonesChanged = true;
  return 0;
}

int S3DRenderBuffer::AllocateMorphing(unsigned mesh, uint32_t targets) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || targets == 0) {
    return 1;
  }
  const size_t n = size_t(targets) * s->mesh.vertexCount;
  // Every target starts as the mesh itself.
  auto repeat = [&](auto& to, const auto& from) {
    to.clear();
    for (uint32_t t = 0; t < targets && !from.empty(); ++t) {
      to.insert(to.end(), from.begin(), from.end());
    }
  };
  repeat(s->morphPositions, s->positions);
  repeat(s->morphNormals, s->normals);
  repeat(s->morphTextureCoordinates, s->textureCoordinates);
  repeat(s->morphColors, s->colors);
  repeat(s->morphAxisX, s->axisX);
  repeat(s->morphAxisY, s->axisY);
  s->morphPositions.resize(n);
  s->mesh.morphTargetCount = targets;
  s->mesh.morphChanged = true;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyAllocateMorphing(this, mesh, targets);
  }
  return 0;
}

int S3DRenderBuffer::SetMorphingTargetMesh(unsigned mesh, uint32_t target, const S3DVertexPosition* positions,
                                           const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                           const S3DVertexColorPair* colors) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || target >= s->mesh.morphTargetCount) {
    return 1;
  }
  const size_t v = s->mesh.vertexCount;
  auto write = [&](auto& to, const auto* from) {
    if (from != nullptr && !to.empty()) {
      std::copy(from, from + v, to.begin() + target * v);
    }
  };
  write(s->morphPositions, positions);
  write(s->morphNormals, normals);
  write(s->morphTextureCoordinates, textureCoordinates);
  write(s->morphColors, colors);
  s->mesh.morphChanged = true;
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyMorphingTargetMesh(this, mesh, target, s->mesh.vertexCount, positions, normals,
                                              textureCoordinates, colors);
  }
  return 0;
}

int S3DRenderBuffer::SetMorphingWeights(unsigned mesh, const float* weights) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || s->mesh.morphTargetCount == 0) {
    return 1;
  }
  RenderBufferCopy(s->morphWeights, weights, size_t(s->mesh.morphTargetCount) * s->mesh.vertexCount);
  s->mesh.morphWeightsPresent = weights != nullptr;
  s->mesh.morphChanged = true;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyMorphingTargetMesh(this, mesh, 0, s->mesh.vertexCount, s->mesh.morphPositions,
                                              s->mesh.morphNormals, nullptr, nullptr);
  }
  return 0;
}

int S3DRenderBuffer::SetActiveMorphTargets(unsigned mesh, uint32_t count, const int32_t* targets,
                                           const float* weights) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || (count > 0 && (targets == nullptr || weights == nullptr))) {
    return 1;
  }
  for (uint32_t k = 0; k < count; ++k) {
    if (targets[k] >= int32_t(s->mesh.morphTargetCount)) {
      return 1;
    }
  }
  RenderBufferCopy(s->activeTargets, targets, count);
  RenderBufferCopy(s->activeWeights, weights, count);
  s->mesh.activeCount = count;
  s->mesh.morphChanged = true;
  s->Point();
  return 0;
}

void S3DRenderBuffer::ClearBuffer() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  m_meshes.clear();
  m_nFlushed = 0;
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyClearBuffer(this);
  }
}

void S3DRenderBuffer::PrepareDeviceStreams(S3DRenderMesh* mesh, uint32_t flags) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageOf(mesh);
  if (s == nullptr) {
    return;
  }
  const S3DRenderMesh& m = s->mesh;
  const unsigned triangles = m.kind == primitiveTriangleStrip ? (m.indexCount >= 2 ? m.indexCount - 2 : 0)
                                                             : m.indexCount / 3;
  const uint32_t* indices = m.indexed != 0 ? m.indices : nullptr;
  if ((flags & prepareNormals) != 0 && s->normals.empty()) {
    SSystem::SArray<S3DVertexPosition> normals;
    if (S3DMakeVertexNormals(normals, m.kind, triangles, m.vertexCount, m.positions, indices)) {
      s->normals.assign(normals.begin(), normals.end());
    }
  }
  if ((flags & prepareColors) != 0 && s->colors.empty()) {
    s->colors.assign(m.vertexCount, S3DVertexColorPair{0xFFFFFFFF, 0});
  }
  if ((flags & prepareTextureAxes) != 0 && !s->textureCoordinates.empty() && s->axisX.empty()) {
    SSystem::SArray<S3DVertexPosition> x, y;
    if (S3DMakeTextureAxes(x, y, m.kind, triangles, m.vertexCount, m.positions, m.textureCoordinates, indices)) {
      s->axisX.assign(x.begin(), x.end());
      s->axisY.assign(y.begin(), y.end());
    }
  }
  s->Point();
}

void S3DRenderBuffer::ApplyMorphing(S3DRenderMesh* mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageOf(mesh);
  if (s == nullptr || mesh->morphTargetCount == 0 || !mesh->morphChanged) {
    return;
  }
  const size_t v = mesh->vertexCount;
  s->deformedPositions = s->positions;
  s->deformedNormals = s->normals;
  s->deformedTextureCoordinates = s->textureCoordinates;
  s->deformedColors = s->colors;
  // Each target pulls the mesh toward itself by its weight.
  for (uint32_t k = 0; k < mesh->activeCount; ++k) {
    const int32_t t = s->activeTargets[k];
    if (t < 0) {
      continue;
    }
    for (size_t i = 0; i < v; ++i) {
      const float w = s->activeWeights[k] * (mesh->morphWeightsPresent ? s->morphWeights[t * v + i] : 1.0f);
      auto blend = [&](float& to, float own, float target) { to += (target - own) * w; };
      const size_t j = t * v + i;
      if (!s->morphPositions.empty()) {
        blend(s->deformedPositions[i].x, s->positions[i].x, s->morphPositions[j].x);
        blend(s->deformedPositions[i].y, s->positions[i].y, s->morphPositions[j].y);
        blend(s->deformedPositions[i].z, s->positions[i].z, s->morphPositions[j].z);
      }
      if (!s->morphNormals.empty()) {
        blend(s->deformedNormals[i].x, s->normals[i].x, s->morphNormals[j].x);
        blend(s->deformedNormals[i].y, s->normals[i].y, s->morphNormals[j].y);
        blend(s->deformedNormals[i].z, s->normals[i].z, s->morphNormals[j].z);
      }
      if (!s->morphTextureCoordinates.empty()) {
        blend(s->deformedTextureCoordinates[i].x, s->textureCoordinates[i].x, s->morphTextureCoordinates[j].x);
        blend(s->deformedTextureCoordinates[i].y, s->textureCoordinates[i].y, s->morphTextureCoordinates[j].y);
      }
      if (!s->morphColors.empty()) {
        s->deformedColors[i] = RenderBufferBlendPair(s->deformedColors[i], s->colors[i], s->morphColors[j], w);
      }
    }
  }
  mesh->morphChanged = false;
  s->Point();
}

void S3DRenderBuffer::ApplySkinning(S3DRenderMesh* mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageOf(mesh);
  if (s == nullptr || mesh->boneCount == 0 || !mesh->bonesChanged) {
    return;
  }
  const size_t v = mesh->vertexCount;
  // Skins the morph result when there is one.
  const std::vector<S3DVertexPosition> positions =
      s->deformedPositions.size() == v && mesh->morphTargetCount > 0 ? s->deformedPositions : s->positions;
  const std::vector<S3DVertexPosition> normals =
      s->deformedNormals.size() == v && mesh->morphTargetCount > 0 ? s->deformedNormals : s->normals;
  s->deformedPositions.assign(v, S3DVertexPosition{0, 0, 0, 1});
  s->deformedNormals.assign(normals.size(), S3DVertexPosition{0, 0, 0, 0});
  const uint32_t channels = mesh->WeightChannels();
  for (size_t i = 0; i < v; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t bone = s->boneIndices.empty() ? c : s->boneIndices[c * v + i];
      const float w = s->weights[c * v + i];
      if (bone >= mesh->boneCount || w == 0.0f) {
        continue;
      }
      const float* r = &s->boneMatrices[bone * 12];
      const float* t = &s->boneTranslations[bone * 3];
      const S3DVertexPosition& p = positions[i];
      S3DVertexPosition& out = s->deformedPositions[i];
      out.x += (r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0]) * w;
      out.y += (r[4] * p.x + r[5] * p.y + r[6] * p.z + t[1]) * w;
      out.z += (r[8] * p.x + r[9] * p.y + r[10] * p.z + t[2]) * w;
      if (!normals.empty()) {
        const S3DVertexPosition& n = normals[i];
        S3DVertexPosition& o = s->deformedNormals[i];
        o.x += (r[0] * n.x + r[1] * n.y + r[2] * n.z) * w;
        o.y += (r[4] * n.x + r[5] * n.y + r[6] * n.z) * w;
        o.z += (r[8] * n.x + r[9] * n.y + r[10] * n.z) * w;
      }
    }
  }
  mesh->bonesChanged = false;
  s->Point();
}

int S3DRenderBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr || slot >= s->mesh.activeCount) {
    return 1;
  }
  if (target != nullptr) {
    *target = s->activeTargets[slot];
  }
  if (weight != nullptr) {
    *weight = s->activeWeights[slot];
  }
  return 0;
}

uint32_t S3DRenderBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                        S3DFloatVector* translations) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = MeshStorage(mesh);
  if (s == nullptr) {
    return 0;
  }
  const uint32_t n = std::min(maximum, s->mesh.boneCount);
  for (uint32_t b = 0; b < n; ++b) {
    if (matrices != nullptr) {
      std::copy_n(&s->boneMatrices[b * 12], 12, &matrices[b].m11);
    }
    if (translations != nullptr) {
      std::copy_n(&s->boneTranslations[b * 3], 3, &translations[b].x);
    }
  }
  return s->mesh.boneCount;
}

}  // namespace ZorvikGL
