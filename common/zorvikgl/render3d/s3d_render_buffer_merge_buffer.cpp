// ZorvikGL::S3DRenderBuffer::MergeBuffer: small lists folded into one.
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

namespace {

// Appending keeps parallel vertex streams in step: positions are present for every vertex, while
// normals, texture coordinates, colours and extension words appear only once a list needs them and
// are then filled in for the vertices before it. Append checks the whole list first, then copies
// each stream, transforms the new tail in place and adds the vertex count last, because the colour
// step still reads the old count. The first list into an empty buffer fixes material, type and
// extension stride until Reset. Vertex buffers and recorded render lists both enter through that
// same Append.
constexpr S3DVertexColorPair kMergeNeutral{0xFFFFFFFF, 0};

// Reads the nine elements from m11 on as contiguous rows and narrows them to float. The remaining
// elements stay zero, as the translation is handed to TransformVectors separately.
S3DFloatMatrix MergeMatrix(const S3DMatrix& m) {
  S3DFloatMatrix f{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      f.At(r, c) = float((&m.m11)[r * 3 + c]);
    }
  }
  return f;
}

// Only the low 24 bits count, so a colorMul of 0x00FFFFFF is as neutral as 0xFFFFFFFF; opacity is
// handled apart from the tint.
bool MergeTintsColours(const S3DRenderBuffer::TransformationEntry* t) {
  return t != nullptr && ((t->colorMul & 0xFFFFFF) != 0xFFFFFF || (t->colorAdd & 0xFFFFFF) != 0);
}

// Appends count elements of from, or count copies of fill; first pads to
// the old vertex count with fill.
template <class T>
void MergeAppend(SSystem::SHookVector<T>& to, size_t oldCount, const T* from, size_t count, const T& fill) {
  // This is a no-op for a stream already in use. For a new one it covers the earlier vertices:
  // after 4 vertices without normals, a list of 3 with normals gives 4 fills and 3 copies, 7 in
  // all.
  to.resize(oldCount, fill);
  if (from != nullptr) {
    to.insert(to.end(), from, from + count);
  } else {
    to.resize(oldCount + count, fill);
  }
}

}  // namespace

void S3DRenderBuffer::MergeBuffer::Reset() {
  m_pMaterial = nullptr;
  m_type = primitiveTriangle;
  m_nVertexCount = m_nExtensionWords = m_nIndexCount = 0;
  m_arrayPositions.clear();
  m_arrayNormals.clear();
  m_arrayTextureCoordinates.clear();
  m_arrayColors.clear();
  m_arrayExtensions.clear();
  m_arrayIndices.clear();
}

bool S3DRenderBuffer::MergeBuffer::Fits(S3DMaterial* material, int32_t type, uint32_t extensionWords,
                                        const S3DVertexPosition* positions) const {
  if (positions == nullptr) {
    return false;
  }
  // An empty buffer has no material or type to match yet, so even a strip may start it.
  if (IsEmpty()) {
    return true;
  }
  // Strips appended to strips would join into one.
  if (type == primitiveLineStrip || type == primitiveTriangleStrip) {
    return false;
  }
  // A list without extension words fits any stride, because Append pads its vertices with zero
  // words.
  return material == m_pMaterial && type == m_type && (extensionWords == 0 || extensionWords == m_nExtensionWords);
}

int S3DRenderBuffer::MergeBuffer::Append(S3DMaterial* material, int32_t type, uint32_t indexCount,
                                         uint32_t vertexCount, uint32_t extensionWords,
                                         const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                         const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                         const uint32_t* extensions, const uint32_t* indices,
                                         const TransformationEntry* transformation) {
  // Tested before Fits, so an empty list succeeds even with null positions and does not fix the
  // material or type.
  if (vertexCount == 0) {
    return 0;
  }
  // Indices are still local to the list here and must lie below its own vertexCount. Testing them
  // all before the first insert is what leaves the buffer unchanged on failure.
  if (!Fits(material, type, extensionWords, positions) ||
      (indices != nullptr && std::any_of(indices, indices + indexCount, [&](uint32_t i) { return i >= vertexCount; }))) {
    return 1;
  }
  if (IsEmpty()) {
    m_pMaterial = material;
    m_type = type;
    m_nExtensionWords = extensionWords;
  }
  // The base for the new tail of every stream and for rebasing: with 4 vertices present, a local
  // index 2 becomes 6.
  const uint32_t old = m_nVertexCount;
  const S3DFloatMatrix matrix = transformation != nullptr ? MergeMatrix(transformation->matrix) : S3DFloatMatrix{};
  m_arrayPositions.insert(m_arrayPositions.end(), positions, positions + vertexCount);
  if (transformation != nullptr) {
    const S3DVector& t = transformation->translation;
    S3DFloatMatrix::TransformVectors(matrix, m_arrayPositions.data() + old, m_arrayPositions.data() + old,
                                     vertexCount, {float(t.x), float(t.y), float(t.z)});
  }
  if (normals != nullptr || !m_arrayNormals.empty()) {
    MergeAppend(m_arrayNormals, old, normals, vertexCount, S3DVertexPosition{0, 0, 0, 0});
    // Normals are rotated but not translated. Zero normals filled in for a list without any need
    // no transformation.
    if (normals != nullptr && transformation != nullptr) {
      S3DFloatMatrix::TransformVectors(matrix, m_arrayNormals.data() + old, m_arrayNormals.data() + old,
                                       vertexCount, {0, 0, 0});
    }
  }
  if (textureCoordinates != nullptr || !m_arrayTextureCoordinates.empty()) {
    MergeAppend(m_arrayTextureCoordinates, old, textureCoordinates, vertexCount, S2DVector{0, 0});
  }
  // Must come before m_nVertexCount grows, since AppendColors takes that count as the start of the
  // new vertices.
  AppendColors(vertexCount, colors, transformation);
  // The stride fixed by the first list, not the argument: 3 vertices without extensions in a
  // buffer of stride 2 add 6 zero words.
  const size_t words = m_nExtensionWords;
  if (extensions != nullptr || !m_arrayExtensions.empty()) {
    MergeAppend(m_arrayExtensions, old * words, extensions, vertexCount * words, 0u);
  }
  m_nVertexCount += vertexCount;
  if (indices != nullptr) {
    for (uint32_t k = 0; k < indexCount; ++k) {
      m_arrayIndices.push_back(indices[k] + old);
    }
    m_nIndexCount += indexCount;
  } else {
    // Sequential indices are generated so that the merged list is indexed throughout; the caller's
    // indexCount is ignored in this case.
    for (uint32_t k = 0; k < vertexCount; ++k) {
      m_arrayIndices.push_back(old + k);
    }
    m_nIndexCount += vertexCount;
  }
  return 0;
}

void S3DRenderBuffer::MergeBuffer::AppendColors(uint32_t vertexCount, const S3DVertexColorPair* colors,
                                                const TransformationEntry* t) {
  const bool tint = MergeTintsColours(t);
  const unsigned transparency = t != nullptr ? t->transparency : 0;
  // The colour stream stays absent while no list brings colours, a tint or transparency, and
  // GetColors then returns null.
  if (m_arrayColors.empty() && colors == nullptr && transparency == 0 && !tint) {
    return;
  }
  const size_t old = m_nVertexCount;
  MergeAppend(m_arrayColors, old, colors, vertexCount, kMergeNeutral);
  const ZGLColorEffect effect = t != nullptr ? ZGLColorEffect{t->colorMul | 0xFF000000, t->colorAdd & 0xFFFFFF}
                                             : ZGLColorEffect{};
  // Transparency 0 to 255 maps to a factor of 256 to 1, and larger values to 0. At 64 the factor
  // is 192, and an alpha of 255 becomes 255 * 192 >> 8 = 191.
  const uint32_t opacity = transparency < 256 ? 256 - transparency : 0;
  for (size_t i = old; i < m_arrayColors.size(); ++i) {
    S3DVertexColorPair& c = m_arrayColors[i];
    if (tint) {
      c.rgbAdd = effect.Apply(c.rgbAdd);
      uint32_t mul = c.rgbMul & 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        // Adding 1 to the factor makes 255 an exact identity (x * 256 >> 8 = x) while 0 still
        // gives 0. A channel of 128 with factor 127 yields 128 * 128 >> 8 = 64.
        mul |= ((((c.rgbMul >> shift) & 0xFF) * (((t->colorMul >> shift) & 0xFF) + 1)) >> 8) << shift;
      }
      c.rgbMul = mul;
    }
    if (transparency != 0) {
      c.rgbMul = (c.rgbMul & 0xFFFFFF) | (((c.rgbMul >> 24) * opacity) >> 8) << 24;
    }
  }
}

int S3DRenderBuffer::MergeBuffer::AppendVertexBuffer(S3DVertexBufferInterface* source) {
  if (source == nullptr) {
    return 1;
  }
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> extensions, indices;
  const unsigned meshes = source->GetMeshCount();
  for (unsigned mesh = 0; mesh < meshes; ++mesh) {
    MeshInfo info{};
    // Asked first with no room for vertices, just to learn the counts; meshes that fail or are
    // empty are skipped without failing the call.
    if (source->GetMeshInfoAt(info, mesh, 0, 0, 0) != 0 || info.countVertex == 0) {
      continue;
    }
    const uint32_t n = info.countVertex;
    // Relies on the order of the primitive enumerators, and sizes the index array that the second
    // query fills.
    const uint32_t perPrimitive = info.typeMesh >= primitiveTriangle ? 3 : info.typeMesh >= primitiveLine ? 2 : 1;
    positions.resize(n);
    normals.resize(n);
    uv.resize(n);
    colors.resize(n);
    extensions.resize(size_t(n) * info.nExtendAttrCount);
    indices.resize(size_t(perPrimitive) * info.countPrimitive);
    info.pvVertex = positions.data();
    info.pvNormal = normals.data();
    info.pvUVMap = uv.data();
    info.pColor = colors.data();
    info.pExtendAttr = extensions.empty() ? nullptr : extensions.data();
    info.pIndexedList = indices.empty() ? nullptr : indices.data();
    if (source->GetMeshInfoAt(info, mesh, n, 0, 0) != 0) {
      continue;
    }
    const int result = Append(info.pMaterial, info.typeMesh, uint32_t(indices.size()), n, info.nExtendAttrCount,
                              info.pvVertex, info.pvNormal, info.pvUVMap, info.pColor, info.pExtendAttr,
                              info.pIndexedList, nullptr);
    // Meshes appended before the failing one stay in the buffer.
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

int S3DRenderBuffer::MergePrimitivesInto(MergeBuffer& merge) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Starts behind the consumed lists. The checks run list by list, so lists ahead of a rejected
  // one have already been appended when 1 is returned.
  for (size_t i = m_iConsumed; i < m_lists.size(); ++i) {
    const PrimitiveList* list = m_lists[i];
    if (list->kind == primitiveVertexBufferReference || list->boneCount > 0 || list->morphTargetCount > 0) {
      return 1;
    }
    const bool indexed = list->indexed != 0;
    const int result = merge.Append(list->material, list->kind, indexed ? list->indexCount : 0, list->vertexCount,
                                    list->extendedCount, list->positions, list->normals, list->textureCoordinates,
                                    list->colors, reinterpret_cast<const uint32_t*>(list->extended),
                                    indexed ? list->indices : nullptr, nullptr);
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

}  // namespace ZorvikGL
