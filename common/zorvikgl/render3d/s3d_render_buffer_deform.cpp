// ZorvikGL::S3DRenderBuffer: bones and morph targets of its lists, the
// streams the devices want made, and the CPU deformations.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_storage.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

namespace {

// A weight at or above this counts as full.
constexpr float kRenderBufferFullWeight = 0.999999f;

// pair moved toward target by w from own, byte by byte.
S3DVertexColorPair RenderBufferBlendPair(const S3DVertexColorPair& pair, const S3DVertexColorPair& own,
                                         const S3DVertexColorPair& target, float w) {
  // Adds the weighted difference between target and own to the running value, so several targets
  // add up on the same bytes. With own 100, a target of 200 at w 0.5 gives 150, and a second
  // target of 0 at w 0.25 then gives 125.
  auto blend = [w](uint32_t to, uint32_t from, uint32_t goal) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const float value = float((to >> shift) & 0xFF) + (float((goal >> shift) & 0xFF) - float((from >> shift) & 0xFF)) * w;
      // Clamping comes before the shift: a value above 255 would spill into the next byte, and a
      // negative one would set all the bits above it.
      out |= uint32_t(std::lround(std::clamp(value, 0.0f, 255.0f))) << shift;
    }
    return out;
  };
  return {blend(pair.rgbMul, own.rgbMul, target.rgbMul), blend(pair.rgbAdd, own.rgbAdd, target.rgbAdd)};
}

}  // namespace

// Returns null for a mesh number without a list and for a list that only refers to another vertex
// buffer. The methods below take the lock first, then turn that null into their failure result.
S3DRenderBuffer::Storage* S3DRenderBuffer::StorageAt(unsigned mesh) {
  PrimitiveList* list = ListAt(mesh);
  return list != nullptr && list->kind != primitiveVertexBufferReference ? StorageOf(list) : nullptr;
}

// Stores the weights map by map: the weight of map c for vertex i is at c * v + i. Every check
// comes before the first copy, so a refused call (result 1) leaves the former bones in place.
// Without boneIndices, map c drives bone c.
int S3DRenderBuffer::SetBoneWeightMap(unsigned mesh, uint32_t boneCount, uint32_t weightMaps, const float* weights,
                                      uint32_t channelCount, const uint32_t* boneIndices) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || weights == nullptr || weightMaps == 0 || !RenderBufferDeformFits(weightMaps, s->vertexCount) ||
      !RenderBufferDeformFits(channelCount, s->vertexCount) || boneCount > SSystem::kMaxDeformMapsPerList) {
    return 1;
  }
  const size_t v = s->vertexCount;
  RenderBufferCopy(s->weights, weights, weightMaps * v);
  RenderBufferCopy(s->boneIndices, boneIndices, size_t(channelCount) * v);
  S3DRenderMesh& m = *s;
  m.boneCount = boneCount;
  m.weightMapCount = weightMaps;
  m.weightChannelCount = boneIndices != nullptr ? channelCount : 0;
  m.fullWeightBoneCount = 0;
  if (boneIndices == nullptr) {
    // Counts only the leading maps that are full on every vertex and stops at the first other one.
    // For two vertices, maps {1, 1}, {1, 0.5}, {1, 1} give 1, not 2.
    while (m.fullWeightBoneCount < weightMaps) {
      const float* map = weights + m.fullWeightBoneCount * v;
      if (!std::all_of(map, map + v, [](float w) { return w >= kRenderBufferFullWeight; })) {
        break;
      }
      ++m.fullWeightBoneCount;
    }
  }
  // Each bone starts as the identity with no translation, so skinning before SetBoneMatrices works
  // on defined values. A matrix is three rows of four floats, which puts the diagonal at 0, 5 and
  // 10.
  s->boneMatrices.assign(size_t(boneCount) * 12, 0.0f);
  s->boneTranslations.assign(size_t(boneCount) * 3, 0.0f);
  for (uint32_t b = 0; b < boneCount; ++b) {
    s->boneMatrices[b * 12] = s->boneMatrices[b * 12 + 5] = s->boneMatrices[b * 12 + 10] = 1.0f;
  }
  m.bonesChanged = true;
  // Until SetBoneMatrices runs again, GetBoneMatrix copies nothing, so these identity defaults are
  // not handed out as matrices that were set.
  s->boneMatricesSet = false;
  // The assignments above may have moved the vectors' memory, so Point() follows the last of them
  // and precedes the notification.
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyBoneWeightMap(this, mesh, weightMaps, nullptr);
  }
  return 0;
}

// Updates bones 0 to count - 1 and leaves the later ones alone. Either array may be null, which
// keeps that half as it was. The values go into arrays already sized for boneCount, so nothing is
// reallocated and Point() is not needed; a count above boneCount is refused because it would write
// past them.
int S3DRenderBuffer::SetBoneMatrices(unsigned mesh, uint32_t count, const float (*matrices)[12],
                                     const float (*translations)[3]) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || count > s->boneCount) {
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
  s->boneMatricesSet = true;
  s->bonesChanged = true;
  return 0;
}

int S3DRenderBuffer::AllocateMorphing(unsigned mesh, uint32_t targets) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || targets == 0 || !RenderBufferDeformFits(targets, s->vertexCount)) {
    return 1;
  }
  const size_t n = size_t(targets) * s->vertexCount;
  // Every target starts as the mesh itself.
  auto repeat = [&](auto& to, const auto& from) {
    // Lays the copies end to end, target by target: with 3 vertices, vertex 1 of target 1 is
    // element 4. A stream the mesh lacks stays empty here, and ApplyMorphing takes that emptiness
    // as the sign to skip it.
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
  // Weights and the application belong to the former targets: kept, they
  // would index past the new ones (or leave some without weights).
  s->morphWeights.clear();
  s->morphWeightsPresent = false;
  s->activeCount = 0;
  s->morphTargetCount = targets;
  s->morphChanged = true;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    m_pDeviceBuffer->NotifyAllocateMorphing(this, mesh, targets);
  }
  return 0;
}

// Takes one weight per vertex for each target, in the same target-by-target order as the morph
// streams, so AllocateMorphing has to come first.
int S3DRenderBuffer::SetMorphingWeights(unsigned mesh, const float* weights) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || s->morphTargetCount == 0) {
    return 1;
  }
  RenderBufferCopy(s->morphWeights, weights, size_t(s->morphTargetCount) * s->vertexCount);
  // Null weights are a valid call: with the flag off, ApplyMorphing uses 1 for every vertex and
  // only the weight of the active slot counts.
  s->morphWeightsPresent = weights != nullptr;
  s->morphChanged = true;
  s->Point();
  if (m_pDeviceBuffer != nullptr) {
    const PrimitiveList& list = *s;
    m_pDeviceBuffer->NotifyMorphingTargetMesh(this, mesh, 0, s->vertexCount, list.morphPositions, list.morphNormals,
                                              nullptr, nullptr);
  }
  return 0;
}

// Replaces the whole list of active targets. A count of 0 is accepted, even with null arrays, and
// makes the next ApplyMorphing return to the undeformed mesh.
int S3DRenderBuffer::SetActiveMorphTargets(unsigned mesh, uint32_t count, const int32_t* targets,
                                           const float* weights) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || (count > 0 && (targets == nullptr || weights == nullptr))) {
    return 1;
  }
  for (uint32_t k = 0; k < count; ++k) {
    // The limit is cast to signed so that negative numbers pass: they mark an idle slot, which
    // ApplyMorphing skips. With 2 targets, -1, 0 and 1 are accepted and 2 is refused. All are
    // checked before any is stored, so a refusal keeps the former list.
    if (targets[k] >= int32_t(s->morphTargetCount)) {
      return 1;
    }
  }
  RenderBufferCopy(s->activeTargets, targets, count);
  RenderBufferCopy(s->activeWeights, weights, count);
  s->activeCount = count;
  s->morphChanged = true;
  s->Point();
  return 0;
}

// Makes only those requested streams that are still empty; existing ones are never overwritten.
void S3DRenderBuffer::PrepareDeviceStreams(PrimitiveList* mesh, uint32_t flags) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = mesh != nullptr ? StorageOf(mesh) : nullptr;
  if (s == nullptr) {
    return;
  }
  const S3DRenderMesh& m = *s;
  const uint32_t* indices = m.indexed != 0 ? m.indices : nullptr;
  const uint32_t n = m.vertexCount;
  if ((flags & prepareNormals) != 0 && s->normals.empty()) {
    // The zero fill gives the stream its full length even if generation fails or yields fewer than
    // n normals; the vertices it did not reach keep zeros.
    s->normals.assign(n, S3DVertexPosition{0, 0, 0, 0});
    if (m_generatorNormals.Generate(m.kind, m.primitiveCount, n, m.positions, indices)) {
      std::copy_n(m_generatorNormals.GetNormals(), std::min(n, m_generatorNormals.GetCount()), s->normals.data());
    }
  }
  if ((flags & prepareColors) != 0 && s->colors.empty()) {
    s->colors.assign(n, S3DVertexColorPair{0xFFFFFFFF, 0});
  }
  // The axes derive from texture coordinates, so a list without them gets none. Both are made
  // together, which is why testing axisX is enough.
  if ((flags & prepareTextureAxes) != 0 && !s->textureCoordinates.empty() && s->axisX.empty()) {
    s->axisX.assign(n, S3DVertexPosition{0, 0, 0, 0});
    s->axisY.assign(n, S3DVertexPosition{0, 0, 0, 0});
    if (m_generatorTangents.Generate(m.kind, m.primitiveCount, n, m.positions, m.textureCoordinates, indices)) {
      std::copy_n(m_generatorTangents.GetTangents(), std::min(n, m_generatorTangents.GetCount()), s->axisX.data());
      std::copy_n(m_generatorTangents.GetBinormals(), std::min(n, m_generatorTangents.GetCount()), s->axisY.data());
    }
  }
  s->Point();
}

// Rebuilds the deformed streams from the mesh's own ones, and only after a change. Call it before
// ApplySkinning, which reads the blend copies saved here and then overwrites the deformed
// positions and normals.
void S3DRenderBuffer::ApplyMorphing(PrimitiveList* mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = mesh != nullptr ? StorageOf(mesh) : nullptr;
  if (s == nullptr || mesh->morphTargetCount == 0 || !mesh->morphChanged) {
    return;
  }
  const size_t v = mesh->vertexCount;
  // Starting from the undeformed streams keeps repeated calls from piling one morph on another.
  s->deformedPositions = s->positions;
  s->deformedNormals = s->normals;
  s->deformedTextureCoordinates = s->textureCoordinates;
  s->deformedColors = s->colors;
  // Each target pulls the mesh toward itself by its weight.
  for (uint32_t k = 0; k < mesh->activeCount; ++k) {
    const int32_t t = s->activeTargets[k];
    // Must precede the index arithmetic: multiplied by the unsigned v, a negative t would become a
    // huge index.
    if (t < 0) {
      continue;
    }
    for (size_t i = 0; i < v; ++i) {
      // Slot weight and vertex weight multiply: 0.5 and 0.5 give 0.25, so an own x of 2 with a
      // target x of 6 moves by 1, to 3.
      const float w = s->activeWeights[k] * (mesh->morphWeightsPresent ? s->morphWeights[t * v + i] : 1.0f);
      // The difference is taken from the own value, not from the partly blended one, so a target's
      // pull does not depend on those applied before it.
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
  // Kept apart because bones can change without the morph; ApplySkinning then starts again from
  // this result.
  s->blendPositions = s->deformedPositions;
  s->blendNormals = s->deformedNormals;
  mesh->morphChanged = false;
  // The deformed streams now hold unskinned vertices. Without this flag ApplySkinning would return
  // early and leave them so.
  if (mesh->boneCount > 0) {
    mesh->bonesChanged = true;
  }
  s->Point();
}

// Sums, for each vertex, its position under every bone that influences it, scaled by that bone's
// weight. The sum is not divided by the total weight, so weights are expected to add up to 1.
void S3DRenderBuffer::ApplySkinning(PrimitiveList* mesh) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = mesh != nullptr ? StorageOf(mesh) : nullptr;
  if (s == nullptr || mesh->boneCount == 0 || !mesh->bonesChanged) {
    return;
  }
  const size_t v = mesh->vertexCount;
  // Skins the morph result when there is one (never an earlier skin).
  const bool morphed = mesh->morphTargetCount > 0 && mesh->activeCount > 0 && s->blendPositions.size() == v;
  const auto& positions = morphed ? s->blendPositions : s->positions;
  // Falls back to the mesh's own normals when the saved ones differ in number, as when normals
  // were made after the last morph.
  const auto& normals =
      morphed && s->blendNormals.size() == s->normals.size() ? s->blendNormals : s->normals;
  s->deformedPositions.assign(v, S3DVertexPosition{0, 0, 0, 1});
  s->deformedNormals.assign(normals.size(), S3DVertexPosition{0, 0, 0, 0});
  const uint32_t channels = mesh->WeightChannels();
  for (size_t i = 0; i < v; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      // Without an index stream the channel number is the bone number. With 100 vertices, channel
      // 2 of vertex 7 is read at 207.
      const uint32_t bone = s->boneIndices.empty() ? c : s->boneIndices[c * v + i];
      const float w = s->weights[c * v + i];
      // SetBoneWeightMap stores bone indices without checking them, so this test is what keeps the
      // matrix reads below in range.
      if (bone >= mesh->boneCount || w == 0.0f) {
        continue;
      }
      const float* r = &s->boneMatrices[bone * 12];
      const float* t = &s->boneTranslations[bone * 3];
      const S3DVertexPosition& p = positions[i];
      S3DVertexPosition& out = s->deformedPositions[i];
      // Rows begin at r[0], r[4] and r[8]; the fourth float of each is not read, since the
      // translation comes from t. With an identity matrix, x 2, t[0] 5 and weight 0.5, the bone
      // adds 3.5.
      out.x += (r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0]) * w;
      out.y += (r[4] * p.x + r[5] * p.y + r[6] * p.z + t[1]) * w;
      out.z += (r[8] * p.x + r[9] * p.y + r[10] * p.z + t[2]) * w;
      // Normals are directions, so they take the matrix but not the translation.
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

// Reads back one slot of the active list. Either output may be null, and the target can be
// negative for an idle slot.
int S3DRenderBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr || slot >= s->activeCount) {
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

// Returns the list's bone count, not the number copied: with 40 bones and a maximum of 16, it
// copies 16 and returns 40. A maximum of 0 therefore just asks for the count.
uint32_t S3DRenderBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                        S3DFloatVector* translations) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  Storage* s = StorageAt(mesh);
  if (s == nullptr) {
    return 0;
  }
  const uint32_t n = s->boneMatricesSet ? std::min(maximum, s->boneCount) : 0;
  for (uint32_t b = 0; b < n; ++b) {
    if (matrices != nullptr) {
      // Writes 12 floats in a row starting at m11, so it relies on the matrix members being
      // contiguous and in the stored order.
      std::copy_n(&s->boneMatrices[b * 12], 12, &matrices[b].m11);
    }
    if (translations != nullptr) {
      std::copy_n(&s->boneTranslations[b * 3], 3, &translations[b].x);
    }
  }
  return s->boneCount;
}

}  // namespace ZorvikGL
