// ZorvikGL::ZGLOpenGLVertexBuffer: mesh layouts, vertex textures,
// notifications and commits.
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

// Lays out a render buffer's meshes in shared vertex and index storage and uploads the parts that
// changed to each GL context. NotifyFlush assigns byte offsets and, for some deformed meshes, a
// float texture; the other notifications mark mesh ranges dirty in the per-context records chained
// from m_pFirstResource. CommitDeviceBuffer finds or adds the record of its context, takes the
// dirty range, sizes the storage and sends the meshes through UploadMesh. Offsets, byte totals and
// records are shared state under m_lock; where the global lock is needed too, it is taken first.
// Both locks are taken again by a thread that already holds them, so they must be re-entrant.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLVertexBuffer, "ZorvikGL::ZGLOpenGLVertexBuffer", S3DVertexDeviceBufferInterface)

namespace {

// Rounds the quotient up, so 5 over 4 gives 2 and 8 over 4 gives 2. A zero divisor yields 0
// instead of a division fault.
uint32_t VertexBufferCeilDiv(uint32_t a, uint32_t b) { return b != 0 ? (a + b - 1) / b : 0; }

// The power of two at or above n (1 for 0).
uint32_t VertexBufferPowerOf2(uint32_t n) {
  uint32_t p = 1;
  while (p < n) {
    p <<= 1;
  }
  return p;
}

// Any one kind of deformation or extended data is enough. NotifyFlush combines this answer with
// the multi-variant draw switch before it builds a texture.
bool VertexBufferUsesTexture(const S3DRenderMesh& mesh) {
  return mesh.weightMapCount > 0 || mesh.morphTargetCount > 0 || mesh.extendedCount > 0;
}

// A normal texture on either face is enough, because both faces draw from the same vertex streams.
// A mesh without a material needs no axes.
bool VertexBufferWantsAxes(const S3DRenderMesh& mesh) {
  const S3DMaterial* m = mesh.material;
  return m != nullptr && ((m->front.flagsShading & shadingNormalTexture) != 0 || (m->back.flagsShading & shadingNormalTexture) != 0);
}

}  // namespace

ZGLOpenGLVertexBuffer::~ZGLOpenGLVertexBuffer() {
  // Under the global lock, so that a context's release notification does
  // not meet a record half deleted here.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  // The chain is unlinked under m_lock but deleted after that lock is released, while the global
  // lock is still held.
  GLResource* chain = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    chain = m_pFirstResource;
    m_pFirstResource = nullptr;
  }
  DeleteChain(chain);
}

void ZGLOpenGLVertexBuffer::DeleteChain(GLResource* chain) { delete chain; }

// The texture array grows only as far as the last mesh that received a texture, so it can be
// shorter than the layout array. An index past its end therefore means no texture, the same as a
// null entry.
ZGLImage* ZGLOpenGLVertexBuffer::GetVertexTexture(unsigned mesh) const {
  return mesh < m_arrayVertexTextures.GetLength() ? m_arrayVertexTextures[mesh] : nullptr;
}

// ---- layouts

ZGLOpenGLVertexBuffer::VertexTextureLayout ZGLOpenGLVertexBuffer::LayoutVertexTexture(uint32_t vertices,
                                                                                      uint32_t targets,
                                                                                      uint32_t weightMaps,
                                                                                      uint32_t extended) {
  VertexTextureLayout t{};
  // Extended floats are packed four to a texel, so a vertex with 6 of them takes 2 texels.
  const uint32_t a = VertexBufferCeilDiv(extended, 4);
  const uint64_t x = uint64_t(vertices) * a;
  // Counts the texels wanted: the extended ones, two per vertex for each target (position and
  // normal), and two more per vertex for bone weights and bone indices. The square root of this
  // total keeps the texture roughly square.
  const uint64_t n = x + uint64_t(targets + 1) * vertices * 2;
  const uint32_t s = uint32_t(std::floor(std::sqrt(double(n))));
  // A row should also hold three texels per weight map, so many weight maps can widen the texture
  // beyond the square root. The cap on the width below still applies.
  const uint32_t d = std::max(s, 3 * weightMaps);
  const uint32_t p = VertexBufferPowerOf2(d);
  // Keeps the width a power of two between 4 and 2048: 1 and 2 become 4, 128 stays 128, and 4096
  // becomes 2048.
  t.width = std::clamp<int64_t>(int64_t(p) - 4, 0, 2044) + 4;
  const uint32_t w = t.width;
  // Each per-vertex block starts on a fresh row. With 1000 vertices, 2 targets and no other data,
  // the total is 6000 texels, the root 77 and the width 128, so a block takes 8 rows. Normals then
  // start at row 16, bone weights at 32, bone indices at 40 and extended data at 48, and the
  // instance rows at 49.
  const uint32_t r = VertexBufferCeilDiv(vertices, w);
  t.rowsPerBlock = r;
  t.morphPositionRow = 0;
  t.morphNormalRow = targets * r;
  t.boneWeightRow = 2 * targets * r;
  t.boneIndexRow = t.boneWeightRow + r;
  t.extendedRow = t.boneWeightRow + 2 * r;
  t.extendedTexels = a;
  t.morphInstanceRow = t.extendedRow + uint32_t(VertexBufferCeilDiv(uint32_t(x), w)) + 1;
  const uint32_t m = t.morphInstanceRow;
  // Without bones the rows from m to the bottom hold morph instances, each taking two texels. In
  // the 1000-vertex example the height is 64, which leaves 15 rows of 64 instances, a capacity of
  // 960.
  if (weightMaps == 0) {
    t.height = VertexBufferPowerOf2(m + 1);
    t.boneMatrixRow = m;
    t.instanceCapacity = (t.height - m) * (w / 2);
  } else {
    // Adding 17 leaves one row for morph instances and at least 16 rows for bone matrices, before
    // the height is rounded up to a power of two.
    t.height = VertexBufferPowerOf2(m + 17);
    t.boneMatrixRow = m + 1;
    uint32_t left = t.height - (m + 1);
    if (targets > 0) {
      uint32_t h = w / 2;
      if (h < left) {
        // Trades bone rows for more instance rows while the bone rows are still the larger number.
        // With width 128 and 200 rows left, h is 64 and u is 136 / 65 = 2: three instance rows
        // hold 192 instances and 198 bone rows remain, so the capacity is 192.
        const uint32_t u = (left - h) / (h + 1);
        t.boneMatrixRow += u;
        left -= u;
        h *= u + 1;
      }
      t.instanceCapacity = std::min(left, h);
    } else {
      t.instanceCapacity = left;
    }
  }
  // Every draw through the texture needs room for one instance at least.
  t.instanceCapacity = std::max<uint32_t>(t.instanceCapacity, 1);
  return t;
}

// Appends one mesh to the running byte totals, reserving space only for streams that exist.
// UploadMesh walks the vertex streams again in the same order and with the same sizes, so a change
// to either order or size must be made in both places.
void ZGLOpenGLVertexBuffer::AllocateMeshOffsets(MeshLayout& layout, const S3DRenderMesh& mesh, uint32_t& vertexBytes,
                                                uint32_t& indexBytes) {
  const uint32_t v = mesh.vertexCount;
  layout.vertexOffset = vertexBytes;
  layout.indexOffset = indexBytes;
  vertexBytes += mesh.positions != nullptr ? 16 * v : 0;
  vertexBytes += mesh.normals != nullptr ? 16 * v : 0;
  vertexBytes += mesh.textureCoordinates != nullptr ? 8 * v : 0;
  vertexBytes += mesh.colors != nullptr ? 8 * v : 0;
  indexBytes += mesh.indices != nullptr ? 4 * mesh.indexCount : 0;
  vertexBytes += mesh.axisX != nullptr ? 16 * v : 0;
  vertexBytes += mesh.axisY != nullptr ? 16 * v : 0;
  for (int k = 0; k < S3DRenderMesh::kExtraIndexLists; ++k) {
    // A list that is the same array as the main indices gets no space of its own. Its offset stays
    // 0, which UploadMesh reads as nothing to upload.
    if (mesh.extraIndices[k] != nullptr && mesh.extraIndices[k] != mesh.indices) {
      layout.extraIndexOffsets[k] = indexBytes;
      layout.extraIndexBytes[k] = 4 * mesh.extraIndexCounts[k];
      indexBytes += layout.extraIndexBytes[k];
    }
  }
  // Meshes served by a vertex texture, or marked as deformed by the engine, need no morph or bone
  // streams in the vertex buffer, and UploadMesh skips those streams for them.
  if (layout.engineDeformed || layout.vertexTexture) {
    return;
  }
  if (mesh.morphTargetCount > 0) {
    layout.morphOffset = vertexBytes;
    // A target takes 80 bytes per vertex: position 16, normal 16, texture coordinates 8, colors 8
    // and two axes of 16 each, as in the table of UploadMorphAndBones.
    vertexBytes += v * mesh.morphTargetCount * 80;
  }
  if (mesh.weightMapCount > 0) {
    layout.boneOffset = vertexBytes;
    // Weights go in groups of four floats, 16 bytes per vertex and group. Six channels take two
    // groups, or 32 bytes per vertex.
    vertexBytes += v * VertexBufferCeilDiv(mesh.WeightChannels(), 4) * 16;
  }
}

// Writes the parts of the texture named by flags into locked pixels, where line is the byte
// distance between rows. It touches the blocks above morphInstanceRow, so the instance and bone
// matrix rows are left as they are.
void ZGLOpenGLVertexBuffer::FillVertexTexture(const MeshLayout& layout, const S3DRenderMesh& mesh, uint32_t flags,
                                              uint8_t* pixels, int32_t line) {
  const VertexTextureLayout& t = layout.texture;
  const uint32_t v = mesh.vertexCount;
  // Wraps an index that runs past the row into the rows below. With width 128, index 300 lands two
  // rows down in column 44, which is float 176 of that row.
  auto texel = [&](uint32_t row, uint32_t index) {
    return reinterpret_cast<float*>(pixels + int64_t(row + index / t.width) * line) + (index % t.width) * 4;
  };
  for (uint32_t target = 0; target < mesh.morphTargetCount; ++target) {
    const uint32_t b = t.morphPositionRow + target * t.rowsPerBlock;
    const uint32_t a = t.morphNormalRow + target * t.rowsPerBlock;
    for (uint32_t i = 0; i < v; ++i) {
      // Targets are stored one after another, v entries each. Without per-vertex morph weights the
      // full difference is used.
      const float w = mesh.morphWeightsPresent ? mesh.morphWeights[target * v + i] : 1.0f;
      const size_t j = size_t(target) * v + i;
      if ((flags & dirtyMorphPositions) != 0 && mesh.morphPositions != nullptr && mesh.positions != nullptr) {
        float* out = texel(b, i);
        // Stores the weighted difference from the base mesh, not the target position itself: base
        // 2, target 5 and weight 0.5 give 1.5. A change to the base positions therefore makes
        // these texels stale until the morph position flag is raised too. The fourth component is
        // not written.
        out[0] = (mesh.morphPositions[j].x - mesh.positions[i].x) * w;
        out[1] = (mesh.morphPositions[j].y - mesh.positions[i].y) * w;
        out[2] = (mesh.morphPositions[j].z - mesh.positions[i].z) * w;
      }
      if ((flags & dirtyMorphNormals) != 0 && mesh.morphNormals != nullptr && mesh.normals != nullptr) {
        float* out = texel(a, i);
        out[0] = (mesh.morphNormals[j].x - mesh.normals[i].x) * w;
        out[1] = (mesh.morphNormals[j].y - mesh.normals[i].y) * w;
        out[2] = (mesh.morphNormals[j].z - mesh.normals[i].z) * w;
      }
    }
  }
  if (mesh.weightMapCount > 0 && (flags & dirtyBoneWeights) != 0) {
    const uint32_t c = mesh.WeightChannels();
    for (uint32_t i = 0; i < v; ++i) {
      float* weights = texel(t.boneWeightRow, i);
      float* bones = texel(t.boneIndexRow, i);
      for (uint32_t k = 0; k < 4; ++k) {
        const bool channel = k < c;
        // The source keeps one array of v weights per channel, while a texel wants the four
        // channels of one vertex together. Channels the mesh lacks get weight 0, so their index
        // has no effect.
        weights[k] = channel ? mesh.weights[size_t(k) * v + i] : 0.0f;
        // Without a bone index list, channel k stands for bone k. This is why NotifyFlush accepts
        // at most four weight maps for the texture when there is no such list.
        bones[k] = channel && mesh.boneIndices != nullptr ? float(mesh.boneIndices[size_t(k) * v + i]) : float(k);
      }
    }
  }
  if (mesh.extendedCount > 0 && (flags & dirtyExtended) != 0) {
    for (uint32_t i = 0; i < v; ++i) {
      // Texels of one vertex may run over a row's end: count from the row.
      const uint32_t first = i * t.extendedTexels;
      for (uint32_t e = 0; e < mesh.extendedCount; ++e) {
        // With 6 floats per vertex, vertex 5 starts at texel 10 and its float 5 goes to component
        // 1 of texel 11.
        texel(t.extendedRow, first + e / 4)[e % 4] = mesh.extended[size_t(i) * mesh.extendedCount + e];
      }
    }
  }
}

// ---- notifications

void ZGLOpenGLVertexBuffer::NotifyFlush(S3DRenderBuffer* buffer) {
  {
    // Making (and replacing) a vertex texture takes the global lock, which
    // comes before the buffer's.
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    SSystem::SCriticalSection::Scope scope(m_lock);
    // Must be set before any record is looked up through CommitDeviceBuffer, which uses it to
    // flush and to choose the interleaved form.
    m_pRenderBuffer = buffer;
    const unsigned end = buffer->GetMeshCount();
    // Meshes already laid out keep their offsets; only those added since the last call are
    // processed. After NotifyClearBuffer the count is 0, so the layout starts again from mesh 0.
    const unsigned start = m_arrayLayouts.GetLength();
    if (start < end) {
      m_arrayLayouts.SetLength(end);
      for (unsigned i = start; i < end; ++i) {
        MeshLayout& layout = m_arrayLayouts[i];
        // Zero is a meaningful start value: a morph, bone or extra index offset of 0 means no
        // space has been assigned yet, and the later notifications test for it.
        std::memset(&layout, 0, sizeof(layout));
        S3DRenderMesh* mesh = buffer->GetMesh(i);
        // The streams have to be prepared before AllocateMeshOffsets runs, since that method sizes
        // the layout by which stream pointers are set.
        buffer->PrepareDeviceStreams(
            mesh, prepareNormals | prepareColors | (VertexBufferWantsAxes(*mesh) ? prepareTextureAxes : 0));
        layout.mesh = mesh;
        if (ZGLOpenGLContext::m_bMultiVariantDraw.load() && VertexBufferUsesTexture(*mesh)) {
          // A texel holds four weights, so the mesh fits with up to four weight maps, or with more
          // maps if an index list limits each vertex to four channels. A mesh with 20 bones and 4
          // indexed channels fits; one with 20 plain maps falls back to engine deformation.
          const bool fits = mesh->weightMapCount <= 4 || (mesh->boneIndices != nullptr && mesh->weightChannelCount <= 4);
          if (fits) {
            layout.vertexTexture = true;
            layout.texture =
                LayoutVertexTexture(mesh->vertexCount, mesh->morphTargetCount, mesh->weightMapCount, mesh->extendedCount);
            auto* image = new ZGLImage;
            image->CreateBuffer(int(layout.texture.width), int(layout.texture.height), kVertexTextureFormat, 128,
                                bufferSampleNoSmooth);
            image->SetBufferName(u"texture for vertex");
            if (m_arrayVertexTextures.GetLength() <= i) {
              m_arrayVertexTextures.SetLength(i + 1);
            }
            delete m_arrayVertexTextures[i];
            m_arrayVertexTextures[i] = image;
          } else {
            layout.engineDeformed = true;
          }
        }
        AllocateMeshOffsets(layout, *mesh, m_nVertexBytes, m_nIndexBytes);
      }
      MarkDirty(start, end, dirtyAll);
    }
  }
  // Called after both locks taken above are released, so the base class does not run under them on
  // this method's account.
  S3DVertexDeviceBufferInterface::NotifyFlush(buffer);
}

void ZGLOpenGLVertexBuffer::MarkMesh(unsigned mesh, uint32_t flags) { MarkDirty(mesh, mesh + 1, flags); }

void ZGLOpenGLVertexBuffer::NotifyUpdatePrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, uint32_t renderFlags,
                                                      uint32_t indexCount, uint32_t vertexCount,
                                                      const S3DVertexPosition* positions,
                                                      const S3DVertexPosition* normals,
                                                      const S2DVector* textureCoordinates,
                                                      const S3DVertexColorPair* colors, const uint32_t* indices) {
  // A null pointer means that stream did not change, so its flag stays clear and the commit does
  // not send it again.
  const uint32_t flags = (positions != nullptr ? dirtyPositions : 0) | (normals != nullptr ? dirtyNormals : 0) |
                         (textureCoordinates != nullptr ? dirtyTextureCoordinates : 0) |
                         (colors != nullptr ? dirtyColors : 0) | (indices != nullptr ? dirtyIndices : 0);
  MarkMesh(mesh, flags);
  S3DVertexDeviceBufferInterface::NotifyUpdatePrimitiveList(buffer, mesh, renderFlags, indexCount, vertexCount,
                                                            positions, normals, textureCoordinates, colors, indices);
}

void ZGLOpenGLVertexBuffer::NotifyUpdateSubPrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, unsigned list,
                                                         uint32_t renderFlags, uint32_t triangleCount,
                                                         const uint32_t* triangles) {
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    if (mesh < m_arrayLayouts.GetLength() && list < 4) {
      MeshLayout& layout = m_arrayLayouts[mesh];
      uint32_t& offset = layout.extraIndexOffsets[list];
      // A list keeps its place while it fits the space reserved at its
      // first update; a larger one moves to the end of the index buffer,
      // so that it never runs into the indices laid out after it.
      if (offset == 0 || triangleCount * 12 > layout.extraIndexBytes[list]) {
        offset = m_nIndexBytes;
        m_nIndexBytes += triangleCount * 12;
        // Not reduced when a shorter list reuses its place. With 120 bytes reserved, 8 triangles
        // (96 bytes) stay put and a later 10 still fit, while 12 triangles need 144 bytes and
        // move. The old place is not reused; the total starts over in NotifyClearBuffer.
        layout.extraIndexBytes[list] = triangleCount * 12;
      }
    }
    MarkMesh(mesh, dirtyExtraIndices);
  }
  S3DVertexDeviceBufferInterface::NotifyUpdateSubPrimitiveList(buffer, mesh, list, renderFlags, triangleCount,
                                                               triangles);
}

void ZGLOpenGLVertexBuffer::NotifyExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh,
                                                        uint32_t wordsPerVertex, uint32_t vertexCount,
                                                        const uint32_t* words) {
  MarkMesh(mesh, dirtyExtended);
  S3DVertexDeviceBufferInterface::NotifyExtendVertexAttribute(buffer, mesh, wordsPerVertex, vertexCount, words);
}

void ZGLOpenGLVertexBuffer::NotifyBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t weightMaps,
                                                const float* const* maps) {
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    // Space is assigned once, at the first weight map of a mesh that has none. The total grows
    // before the mesh is marked dirty, which matters because CommitDeviceBuffer checks the storage
    // size only when some flag is set.
    if (mesh < m_arrayLayouts.GetLength() && m_arrayLayouts[mesh].boneOffset == 0) {
      MeshLayout& layout = m_arrayLayouts[mesh];
      layout.boneOffset = m_nVertexBytes;
      m_nVertexBytes += VertexBufferCeilDiv(weightMaps, 4) * 16 * layout.mesh->vertexCount;
    }
    MarkMesh(mesh, dirtyBoneWeights);
  }
  S3DVertexDeviceBufferInterface::NotifyBoneWeightMap(buffer, mesh, weightMaps, maps);
}

void ZGLOpenGLVertexBuffer::NotifyAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets) {
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    // As with bones, a mesh that already has a morph block keeps it, and a later call only marks
    // the mesh dirty.
    if (mesh < m_arrayLayouts.GetLength() && m_arrayLayouts[mesh].morphOffset == 0) {
      MeshLayout& layout = m_arrayLayouts[mesh];
      layout.morphOffset = m_nVertexBytes;
      m_nVertexBytes += targets * layout.mesh->vertexCount * 80;
    }
    // These bits cover each mask in the stream table of UploadMorphAndBones, so the next commit
    // sends whichever morph streams the mesh has.
    MarkMesh(mesh, 0xF0);
  }
  S3DVertexDeviceBufferInterface::NotifyAllocateMorphing(buffer, mesh, targets);
}

void ZGLOpenGLVertexBuffer::NotifyMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target,
                                                     uint32_t vertexCount, const S3DVertexPosition* positions,
                                                    const S3DVertexPosition* normals,
                                                    const S2DVector* textureCoordinates,
                                                    const S3DVertexColorPair* colors) {
  const uint32_t flags = (positions != nullptr ? dirtyMorphPositions : 0) |
                         (normals != nullptr ? dirtyMorphNormals : 0) |
                         (textureCoordinates != nullptr ? dirtyMorphTextureCoordinates : 0) |
                         (colors != nullptr ? dirtyMorphColors : 0);
  MarkMesh(mesh, flags);
  S3DVertexDeviceBufferInterface::NotifyMorphingTargetMesh(buffer, mesh, target, vertexCount, positions, normals,
                                                           textureCoordinates, colors);
}

void ZGLOpenGLVertexBuffer::NotifyClearBuffer(S3DRenderBuffer* buffer) {
  // The global lock first: deleting the vertex textures takes it, and a
  // context's release notification must not meet a record half deleted.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  GLResource* chain = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    // The layouts name the meshes that are gone: they go in any case; the
    // records (GL storage) stay when the buffer asks to keep them.
    if ((buffer->GetBufferControlFlags() & bufferKeepDeviceBuffer) == 0) {
      chain = m_pFirstResource;
      m_pFirstResource = nullptr;
    }
    m_arrayLayouts.RemoveAll();
    m_arrayVertexTextures.RemoveAll();
    // The layouts are gone, so offsets start again from 0. Records that were kept are marked fully
    // dirty by the next NotifyFlush that finds meshes.
    m_nVertexBytes = 0;
    m_nIndexBytes = 0;
  }
  DeleteChain(chain);
  S3DVertexDeviceBufferInterface::NotifyClearBuffer(buffer);
}

// Adds a change to the record of every context, since each one uploads at its own pace. The range
// is half open, from first up to but not including end.
void ZGLOpenGLVertexBuffer::MarkDirty(unsigned first, unsigned end, uint32_t flags) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (GLResource* r = m_pFirstResource; r != nullptr; r = r->next) {
    // A clean record still carries the range of its last upload, which must be replaced and not
    // widened.
    if (r->dirtyFlags == 0) {
      r->firstDirty = first;
      r->endDirty = end;
      r->dirtyFlags = flags;
      continue;
    }
    r->dirtyFlags |= flags;
    // One range serves all changes, so marking mesh 2 and then mesh 5 gives 2 to 6, and meshes 3
    // and 4 are sent as well with the combined flags.
    r->firstDirty = std::min(r->firstDirty, first);
    r->endDirty = std::max(r->endDirty, end);
  }
}

// ---- device side

ZGLOpenGLVertexBuffer* ZGLOpenGLVertexBuffer::GetDeviceBuffer(S3DVertexBufferInterface* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  auto* found = static_cast<ZGLOpenGLVertexBuffer*>(buffer->FindDeviceBufferOf(&m_RuntimeClass));
  if (found != nullptr) {
    return found;
  }
  auto* render = vkl_cast<S3DRenderBuffer>(buffer);
  if (render == nullptr) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope scope(render->GetBufferLock());
  // Looked up again under the buffer's lock, because another thread may have attached a device
  // buffer since the first look-up. Without this, two could be attached to the same buffer.
  found = static_cast<ZGLOpenGLVertexBuffer*>(buffer->FindDeviceBufferOf(&m_RuntimeClass));
  if (found == nullptr) {
    found = new ZGLOpenGLVertexBuffer;
    // The layout is made before the object is attached, so a thread that finds it through the
    // buffer sees a finished one.
    found->NotifyFlush(render);
    buffer->AttachDeviceBuffer(found);
  }
  return found;
}

ZGLOpenGLVertexBuffer::GLResource* ZGLOpenGLVertexBuffer::FindResource(ZGLOpenGLContext* context) {
  if (context == nullptr) {
    return nullptr;
  }
  // The global lock first, as a context's release notification takes them:
  // a new record joins its context's notifications under it.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  SSystem::SCriticalSection::Scope scope(m_lock);
  // Walks the links and not the records, so that at the end link is the place where a new record
  // is hung, whether the chain was empty or not.
  GLResource** link = &m_pFirstResource;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->GetContext() == context) {
      return *link;
    }
  }
  auto* record = new GLResource(this, context);
  record->interleaved = context->GetCapabilities().multiVariantDraw &&
                        (m_pRenderBuffer == nullptr || (m_pRenderBuffer->GetBufferControlFlags() & bufferDeviceNotInterleaved) == 0);
  record->firstDirty = 0;
  record->endDirty = m_arrayLayouts.GetLength();
  // Contexts without 32-bit element indices draw with 16-bit ones. The layout still reserves 4
  // bytes per index, so the offsets are the same for every context.
  record->indexType = context->GetCapabilities().elementIndexUint ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  *link = record;
  return record;
}

ZGLOpenGLVertexBuffer::GLResource* ZGLOpenGLVertexBuffer::CommitDeviceBuffer(ZGLOpenGLContext* context,
                                                                              bool* uploaded) {
  if (uploaded != nullptr) {
    *uploaded = false;
  }
  if (m_pRenderBuffer != nullptr) {
    // Flushed before the dirty range is taken, so that whatever the flush marks is part of this
    // commit. No lock taken by this method is held here.
    m_pRenderBuffer->Flush();
  }
  GLResource* record = nullptr;
  uint32_t flags = 0, first = 0, end = 0;
  {
    // Only the look-up and the taking of the dirty range hold the global
    // lock (before the buffer's); the upload holds neither.
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    SSystem::SCriticalSection::Scope scope(m_lock);
    record = FindResource(context);
    if (record == nullptr) {
      return nullptr;
    }
    flags = record->dirtyFlags;
    first = record->firstDirty;
    // The layouts may have been cleared or become fewer since the range was marked, so the end is
    // limited to the current count.
    end = std::min<uint32_t>(record->endDirty, m_arrayLayouts.GetLength());
    // Cleared before the upload, not after it: a change marked while the upload runs sets the
    // flags again and is left for the next commit.
    record->dirtyFlags = 0;
  }
  if (flags == 0) {
    return record;
  }
  if (uploaded != nullptr) {
    *uploaded = true;
  }
  // A true result discards the partial range and sends every mesh with all flags, so nothing from
  // an earlier upload is relied on.
  if (record->EnsureStorage(m_nVertexBytes, m_nIndexBytes)) {
    first = 0;
    end = m_arrayLayouts.GetLength();
    flags = dirtyAll;
  }
  record->BindBuffers();
  for (uint32_t i = first; i < end; ++i) {
    const MeshLayout& layout = m_arrayLayouts[i];
    ZGLImage* texture = layout.vertexTexture ? GetVertexTexture(i) : nullptr;
    UploadMesh(*record, i, texture, layout, *layout.mesh, flags);
    if (texture != nullptr) {
      // Must follow UploadMesh, which writes the new pixels into the image that is committed here.
      context->CommitDeviceImage(texture, 0);
    }
    record->MarkVertexArrayEntry(i);
  }
  UnbindBuffers();
  return record;
}

void ZGLOpenGLVertexBuffer::UploadMesh(GLResource& record, unsigned index, ZGLImage* texture, const MeshLayout& layout,
                                       const S3DRenderMesh& mesh, uint32_t flags) {
  ZGLOpenGLContext* context = record.GetContext();
  const uint32_t v = mesh.vertexCount;
  if (context != nullptr) {
    context->FrameCounters().vertices += v;
  }
  uint32_t o = layout.vertexOffset;
  if (record.interleaved && mesh.positions != nullptr && mesh.normals != nullptr && mesh.colors != nullptr) {
    // The streams share one stride in this form, so a change to any of them sends them together.
    // The offset moves on in either case, because the axes follow.
    if ((flags & 0xF) != 0) {
      record.UploadStreams(o, mesh.positions, mesh.normals, mesh.textureCoordinates, mesh.colors, v,
                           mesh.textureCoordinates != nullptr);
    }
    o += kInterleavedStride * v;
  } else {
    struct Stream {
      const void* data;
      uint32_t flag;
      uint32_t bytes;
    };
    const Stream streams[] = {{mesh.positions, dirtyPositions, 16},
                              {mesh.normals, dirtyNormals, 16},
                              {mesh.textureCoordinates, dirtyTextureCoordinates, 8},
                              {mesh.colors, dirtyColors, 8}};
    for (const Stream& s : streams) {
      if (s.data == nullptr) {
        continue;
      }
      if ((flags & s.flag) != 0) {
        g_gl.glBufferSubData(GL_ARRAY_BUFFER, o, GLsizeiptr(s.bytes) * v, s.data);
        zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
      }
      // Advances even when the stream is not sent, or the later streams would land at the wrong
      // place. Streams that are absent were given no space and are skipped.
      o += s.bytes * v;
    }
  }
  for (const S3DVertexPosition* axis : {mesh.axisX, mesh.axisY}) {
    if (axis == nullptr) {
      continue;
    }
    if ((flags & 0x5) != 0) {
      g_gl.glBufferSubData(GL_ARRAY_BUFFER, o, GLsizeiptr(16) * v, axis);
      zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
    }
    o += 16 * v;
  }
  if (texture != nullptr) {
    if ((flags & 0x60F0) != 0) {
      ZGLImageInfo info{};
      // Locks only the rows above morphInstanceRow, the part that FillVertexTexture writes.
      const ZGLImageRect rows{0, 0, int32_t(layout.texture.width), int32_t(layout.texture.morphInstanceRow)};
      uint8_t* pixels = texture->LockBuffer(&info, lockWrite, &rows);
      if (pixels != nullptr) {
        FillVertexTexture(layout, mesh, flags, pixels, info.pitchLine);
        texture->UnlockBuffer(lockWrite);
      }
    }
  } else if (!layout.engineDeformed) {
    UploadMorphAndBones(record, layout, mesh, flags);
  }
  if ((flags & dirtyIndices) != 0 && mesh.indices != nullptr) {
    record.UploadIndices(index, layout.indexOffset, mesh.indices, mesh.indexCount);
  }
  if ((flags & dirtyExtraIndices) != 0) {
    for (int k = 0; k < S3DRenderMesh::kExtraIndexLists; ++k) {
      if (layout.extraIndexOffsets[k] != 0 && mesh.extraIndices[k] != nullptr) {
        record.UploadIndices(index, layout.extraIndexOffsets[k], mesh.extraIndices[k], mesh.extraIndexCounts[k]);
      }
    }
  }
}

// Sends the morph and bone streams of a mesh that has no vertex texture. Within a target each
// stream is a separate run of v entries, so its start is the per-vertex offset times v: with 100
// vertices, target 1 begins 8000 bytes into the morph block and its colors 4000 bytes after that.
void ZGLOpenGLVertexBuffer::UploadMorphAndBones(GLResource& record, const MeshLayout& layout,
                                                const S3DRenderMesh& mesh, uint32_t flags) {
  const uint32_t v = mesh.vertexCount;
  if (mesh.morphTargetCount > 0 && layout.morphOffset != 0) {
    for (uint32_t t = 0; t < mesh.morphTargetCount; ++t) {
      const uint32_t block = layout.morphOffset + t * 80 * v;
      const size_t first = size_t(t) * v;
      struct Stream {
        const void* data;
        uint32_t mask;
        uint32_t at;
        uint32_t bytes;
      };
      // The mask of the two axis rows shares a bit with the position row and one with the texture
      // coordinate row, so the axes are sent again when either of those is.
      const Stream streams[] = {
          {mesh.morphPositions != nullptr ? mesh.morphPositions + first : nullptr, 0x10, 0, 16},
          {mesh.morphNormals != nullptr ? mesh.morphNormals + first : nullptr, 0x20, 16, 16},
          {mesh.morphTextureCoordinates != nullptr ? mesh.morphTextureCoordinates + first : nullptr, 0x40, 32, 8},
          {mesh.morphColors != nullptr ? mesh.morphColors + first : nullptr, 0x80, 40, 8},
          {mesh.morphAxisX != nullptr ? mesh.morphAxisX + first : nullptr, 0x50, 48, 16},
          {mesh.morphAxisY != nullptr ? mesh.morphAxisY + first : nullptr, 0x50, 64, 16}};
      for (const Stream& s : streams) {
        if (s.data != nullptr && (flags & s.mask) != 0) {
          g_gl.glBufferSubData(GL_ARRAY_BUFFER, block + s.at * v, GLsizeiptr(s.bytes) * v, s.data);
          zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
        }
      }
    }
  }
  if (mesh.weightMapCount == 0 || layout.boneOffset == 0 || (flags & dirtyBoneWeights) == 0) {
    return;
  }
  const uint32_t c = mesh.WeightChannels();
  SSystem::SArray<float>& scratch = record.weightScratch;
  scratch.SetLength(4 * v);
  for (uint32_t g = 0; g * 4 < c; ++g) {
    for (uint32_t i = 0; i < v; ++i) {
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t channel = g * 4 + k;
        // Regroups the per-channel arrays into four floats per vertex. With 6 channels the second
        // group holds channels 4 and 5, and its last two floats are 0.
        scratch[i * 4 + k] = channel < c ? mesh.weights[size_t(channel) * v + i] : 0.0f;
      }
    }
    g_gl.glBufferSubData(GL_ARRAY_BUFFER, layout.boneOffset + g * 16 * v, GLsizeiptr(16) * v, scratch.GetData());
    zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
  }
}

// Leaves no buffer bound after a commit, so later GL calls that take client pointers do not have
// them read as offsets into these buffers.
void ZGLOpenGLVertexBuffer::UnbindBuffers() {
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  zglTraceGLError("glBindBuffer(GL_ARRAY_BUFFER,0)");
  g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  zglTraceGLError("glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,0)");
}

// ---- device hooks

ZGLOpenGLVertexBuffer* ZGLOpenGLVertexBuffer::GetVertexBufferHook(ZGLOpenGLContext*, S3DVertexBufferInterface* buffer) {
  return GetDeviceBuffer(buffer);
}

// Returns 0 on success and 1 when there is no buffer or no record could be found for the context,
// which happens with a null context.
int ZGLOpenGLVertexBuffer::CommitVertexBufferHook(ZGLOpenGLContext* context, ZGLOpenGLVertexBuffer* buffer) {
  return buffer != nullptr && buffer->CommitDeviceBuffer(context) != nullptr ? 0 : 1;
}

// Reports success for a null buffer too, as there is nothing to release.
int ZGLOpenGLVertexBuffer::ReleaseVertexBufferHook(S3DVertexBufferInterface* buffer) {
  if (buffer != nullptr) {
    buffer->ReleaseDeviceBuffers();
  }
  return 0;
}

}  // namespace ZorvikGL
