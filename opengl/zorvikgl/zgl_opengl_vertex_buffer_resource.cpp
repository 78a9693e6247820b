// ZorvikGL::ZGLOpenGLVertexBuffer::GLResource: one context's buffer
// objects of a render buffer, its instance buffer and vertex-array tables,
// and their destroyer.
#include <algorithm>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

namespace ZorvikGL {

using VertexRecord = ZGLOpenGLVertexBuffer::GLResource;

// The record registers itself with the context so that the context's release reaches
// OnReleaseDevice. A null context leaves it unregistered, and the destructor makes the same test
// before it removes the notification.
VertexRecord::GLResource(ZGLOpenGLVertexBuffer* bufferOwner, ZGLOpenGLContext* context)
    : owner(bufferOwner), refContext(context) {
  if (context != nullptr) {
    context->AddNotify(this);
  }
}

// Ends the notifications first, then gathers what GL holds for this record. No GL call is made
// here: the names and their number travel to the destroyer by value, so they outlive the record.
VertexRecord::~GLResource() {
  ZGLOpenGLContext* context = GetContext();
  if (context != nullptr) {
    S3DRenderDevice::RemoveNotify(this);
  }
  SSystem::SArray<uint32_t> arrays;
  for (VertexArrayTable* table : tables) {
    // An entry whose name is still 0 has no vertex-array object behind it, so there is nothing to
    // delete for it.
    for (const VertexArrayEntry& entry : table->entries) {
      if (entry.name != 0) {
        arrays.Add(entry.name);
      }
    }
    delete table;
  }
  tables.RemoveAll();
  if (vertexBuffer != 0 || indexBuffer != 0 || instanceBuffer != 0 || arrays.GetLength() != 0) {
    const uint32_t buffers[3] = {vertexBuffer, indexBuffer, instanceBuffer};
    if (context != nullptr) {
      // Takes back exactly what EnsureStorage and EnsureInstanceStorage added, since the three
      // sizes change only together with the context's count.
      context->AddBufferBytes(-int64_t(vertexSize) - int64_t(indexSize) - int64_t(instanceSize));
    }
    // The destroyer gets this record's address as an identity to compare, not as an object to use,
    // because the record is gone once this destructor ends.
    zglPostGLDestroyer(context, new ZGLOpenGLVertexBuffer::BufferDestroyer(context, this, buffers, std::move(arrays)));
  }
  vertexBuffer = indexBuffer = instanceBuffer = 0;
  // The chain is short (one record per context): recursion stays shallow.
  delete next;
}

void VertexRecord::OnReleaseDevice(S3DRenderDevice* device) {
  if (device != static_cast<S3DRenderDevice*>(GetContext())) {
    return;
  }
  bool linked = false;
  {
    // The lock covers only the unlinking. It is released at the end of the block, before the
    // record is deleted.
    SSystem::SCriticalSection::Scope scope(owner->m_lock);
    // Walking the links instead of the records lets the head of the chain and a record in its
    // middle be unlinked by the same assignment.
    for (GLResource** link = &owner->m_pFirstResource; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        linked = true;
        break;
      }
    }
  }
  // A record no longer in its chain is being deleted by its owner.
  if (linked) {
    // The destructor deletes everything that next leads to, so without this the records of the
    // other contexts would go too.
    next = nullptr;
    delete this;
  }
}

bool VertexRecord::EnsureStorage(uint32_t vertexBytes, uint32_t indexBytes) {
  ZGLOpenGLContext* context = GetContext();
  // Both names are made in one call, so a vertex buffer name of 0 stands for both being missing.
  if (vertexBuffer == 0) {
    GLuint names[2] = {};
    g_gl.glGenBuffers(2, names);
    zglTraceGLError("glGenBuffers(2)");
    vertexBuffer = names[0];
    indexBuffer = names[1];
  }
  BindBuffers();
  bool reallocated = false;
  // Storage only grows. With size 4000 and want 4800 the buffer is allocated anew at 4800 bytes
  // and the context's count rises by 800; with want 3000 nothing happens.
  auto grow = [&](GLenum target, uint32_t& size, uint32_t want, const char* label) {
    if (size >= want) {
      return;
    }
    // Errors left by earlier calls are dropped so that the check below speaks for glBufferData
    // alone.
    zglClearGLErrors();
    g_gl.glBufferData(target, want, nullptr, GL_STREAM_DRAW);
    if (zglCheckGLError(label) == 0) {
      if (context != nullptr) {
        context->AddBufferBytes(int64_t(want) - int64_t(size));
      }
      // The size moves only on success, so after a failure the next call tries again. The result
      // is true in both cases, as the old contents can no longer be relied on.
      size = want;
    }
    reallocated = true;
  };
  grow(GL_ARRAY_BUFFER, vertexSize, vertexBytes, "glBufferData(GL_ARRAY_BUFFER)");
  grow(GL_ELEMENT_ARRAY_BUFFER, indexSize, indexBytes, "glBufferData(GL_ELEMENT_ARRAY_BUFFER)");
  // Both targets are left unbound, so a caller that goes on to upload has to call BindBuffers
  // again.
  ZGLOpenGLVertexBuffer::UnbindBuffers();
  return reallocated;
}

void VertexRecord::BindBuffers() {
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  zglTraceGLError("glBindBuffer(GL_ARRAY_BUFFER)");
  g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  zglTraceGLError("glBindBuffer(GL_ELEMENT_ARRAY_BUFFER)");
}

void VertexRecord::UploadStreams(uint32_t offset, const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                 const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                 uint32_t vertexCount, bool meshHasTextureCoordinates) {
  const uint32_t v = vertexCount;
  if (interleaved) {
    constexpr uint32_t stride = ZGLOpenGLVertexBuffer::kInterleavedStride;
    // The scratch array is kept between calls and only grows; the added part is zeroed so that a
    // stream which is not given does not send uninitialised bytes.
    if (interleaveScratch.GetLength() < v * stride) {
      const unsigned old = interleaveScratch.GetLength();
      interleaveScratch.SetLength(v * stride);
      std::memset(interleaveScratch.GetData() + old, 0, v * stride - old);
    }
    uint8_t* out = interleaveScratch.GetData();
    for (uint32_t i = 0; i < v; ++i) {
      uint8_t* vertex = out + i * stride;
      if (positions != nullptr) {
        // Positions and normals take 16 bytes each in their own streams but only their first 12
        // here, which gives 12 + 12 + 8 + 8 = 40 bytes per vertex.
        std::memcpy(vertex, &positions[i], 12);
      }
      if (normals != nullptr) {
        std::memcpy(vertex + 12, &normals[i], 12);
      }
      if (textureCoordinates != nullptr) {
        std::memcpy(vertex + 24, &textureCoordinates[i], 8);
      }
      if (colors != nullptr) {
        std::memcpy(vertex + 32, &colors[i], 8);
      }
    }
    g_gl.glBufferSubData(GL_ARRAY_BUFFER, offset, GLsizeiptr(v) * stride, out);
    zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
    return;
  }
  // Writes one whole stream; bytes is the size per vertex. A null stream is skipped, so its range
  // in the buffer stays untouched.
  auto put = [&](uint32_t at, const void* data, uint32_t bytes) {
    if (data != nullptr) {
      g_gl.glBufferSubData(GL_ARRAY_BUFFER, at, GLsizeiptr(bytes) * v, data);
      zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
    }
  };
  put(offset, positions, 16);
  put(offset + 16 * v, normals, 16);
  put(offset + 32 * v, textureCoordinates, 8);
  // The colours close up when the mesh has no texture coordinates. For 100 vertices at offset 0,
  // normals start at 1600, texture coordinates at 3200 and colours at 4000, or at 3200 without
  // texture coordinates. The flag describes the mesh, not this call: a null textureCoordinates
  // pointer alone must not move the colours.
  put(offset + (meshHasTextureCoordinates ? 40 : 32) * v, colors, 8);
}

void VertexRecord::UploadIndices(unsigned mesh, uint32_t offset, const uint32_t* indices, uint32_t count) {
  if (indexType != GL_UNSIGNED_SHORT) {
    g_gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset, GLsizeiptr(count) * 4, indices);
    zglTraceGLError("glBufferSubData(GL_ELEMENT_ARRAY_BUFFER)");
    return;
  }
  if (shortIndexScratch.GetLength() < count) {
    shortIndexScratch.SetLength(count);
  }
  bool wide = false;
  for (uint32_t i = 0; i < count; ++i) {
    // The cast below keeps the low 16 bits, so 65536 would turn into 0. One such index is enough
    // to mark the whole mesh.
    wide = wide || indices[i] > 0xFFFF;
    shortIndexScratch[i] = uint16_t(indices[i]);
  }
  if (wide) {
    // The marks grow on demand, and HasWideIndices reads a mesh beyond the end as not wide. With
    // two marks and mesh 5, marks 2 to 5 are cleared before 5 is set.
    if (wideIndexMeshes.GetLength() <= mesh) {
      const unsigned old = wideIndexMeshes.GetLength();
      wideIndexMeshes.SetLength(mesh + 1);
      std::memset(wideIndexMeshes.GetData() + old, 0, mesh + 1 - old);
    }
    wideIndexMeshes[mesh] = 1;
    SSystem::Trace("vertex buffer: mesh %u has indices above 65535 on a context of 16-bit indices\n", mesh);
  }
  g_gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offset, GLsizeiptr(count) * 2, shortIndexScratch.GetData());
  zglTraceGLError("glBufferSubData(GL_ELEMENT_ARRAY_BUFFER)");
}

void VertexRecord::EnsureInstanceStorage(uint32_t count) {
  if (instanceBuffer == 0) {
    g_gl.glGenBuffers(1, &instanceBuffer);
    zglTraceGLError("glGenBuffers(1)");
  }
  // Bound before the size test, so the instance buffer is the current array buffer even when the
  // storage already suffices; UploadInstances relies on this.
  BindInstanceBuffer();
  const uint32_t want = count * ZGLOpenGLVertexBuffer::kInstanceStride;
  if (instanceSize >= want) {
    return;
  }
  zglClearGLErrors();
  g_gl.glBufferData(GL_ARRAY_BUFFER, want, nullptr, GL_STREAM_DRAW);
  if (zglCheckGLError("glBufferData(GL_ARRAY_BUFFER)") == 0) {
    if (GetContext() != nullptr) {
      GetContext()->AddBufferBytes(int64_t(want) - int64_t(instanceSize));
    }
    instanceSize = want;
  }
  MarkVertexArrays();
}

void VertexRecord::BindInstanceBuffer() {
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  zglTraceGLError("glBindBuffer(GL_ARRAY_BUFFER)");
}

void VertexRecord::UploadInstances(const S4DMatrix* matrices, const ZGLPixelPair* colors, uint32_t count) {
  EnsureInstanceStorage(count);
  constexpr uint32_t floats = ZGLOpenGLVertexBuffer::kInstanceStride / 4;
  instanceScratch.SetLength(count * floats);
  float* out = instanceScratch.GetData();
  for (uint32_t i = 0; i < count; ++i) {
    const S4DMatrix& m = matrices[i];
    // Dividing by element [3][3] makes it 1, so it need not be stored. A zero there leaves the
    // matrix unscaled instead of dividing by zero.
    const float scale = m.At(3, 3) != 0.0f ? 1.0f / m.At(3, 3) : 1.0f;
    for (int k = 0; k < 12; ++k) {
      out[i * floats + k] = (&m.m11)[k] * scale;
    }
    // The colours are copied as raw bits into float slots, since a conversion to float would
    // change them. Instance 2 has its matrix at floats 28 to 39 and its colours at 40 and 41.
    std::memcpy(&out[i * floats + 12], &colors[i].rgbMul, 4);
    std::memcpy(&out[i * floats + 13], &colors[i].rgbAdd, 4);
  }
  g_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * ZGLOpenGLVertexBuffer::kInstanceStride, out);
  zglTraceGLError("glBufferSubData(GL_ARRAY_BUFFER)");
}

ZGLOpenGLVertexBuffer::VertexArrayEntry* VertexRecord::GetVertexArrayEntry(const void* key, unsigned mesh,
                                                                          unsigned meshCount) {
  VertexArrayTable* table = nullptr;
  for (unsigned i = 0; i < tables.GetLength(); ++i) {
    if (tables[i]->key == key) {
      table = tables[i];
      // The table is taken out here and put back at the front below, which keeps the list in order
      // of use.
      tables.RemoveBetween(i, 1);
      break;
    }
  }
  if (table == nullptr && tables.GetLength() >= unsigned(ZGLOpenGLVertexBuffer::kVertexArrayTables)) {
    // The least recently used table serves the new key, names and all.
    table = tables[tables.GetLength() - 1];
    tables.RemoveBetween(tables.GetLength() - 1, 1);
    table->key = key;
    // The names are kept for reuse, but their attributes were set up for the former key, so each
    // entry must be configured again before it is drawn with.
    for (VertexArrayEntry& entry : table->entries) {
      entry.needsSetup = 1;
    }
  }
  if (table == nullptr) {
    table = new VertexArrayTable{key, {}};
  }
  tables.InsertAt(0, table);
  if (mesh < table->entries.GetLength()) {
    return &table->entries[mesh];
  }
  if (mesh >= meshCount) {
    return nullptr;
  }
  const unsigned old = table->entries.GetLength();
  table->entries.SetLength(meshCount);
  // New entries start with name 0 and needsSetup 0, so it is the zero name, not the flag, that
  // shows a vertex array has yet to be made. With 3 entries, mesh 5 and meshCount 8, entries 3 to
  // 7 are cleared.
  std::memset(table->entries.GetData() + old, 0, (meshCount - old) * sizeof(VertexArrayEntry));
  return &table->entries[mesh];
}

void VertexRecord::MarkVertexArrays() {
  for (VertexArrayTable* table : tables) {
    for (VertexArrayEntry& entry : table->entries) {
      entry.needsSetup = 1;
    }
  }
}

void VertexRecord::MarkVertexArrayEntry(unsigned mesh) {
  for (VertexArrayTable* table : tables) {
    // A table that has not grown as far as this mesh holds no entry to mark.
    if (mesh < table->entries.GetLength()) {
      table->entries[mesh].needsSetup = 1;
    }
  }
}

// ---- destroyer

ZGLOpenGLVertexBuffer::BufferDestroyer::BufferDestroyer(ZGLOpenGLContext* context, const GLResource* record,
                                                        const uint32_t (&buffers)[3],
                                                        SSystem::SArray<uint32_t>&& vertexArrays)
    : m_pContext(context), m_pRecord(record), m_arrayVertexArrays(std::move(vertexArrays)) {
  std::copy(buffers, buffers + 3, m_buffers);
}

void ZGLOpenGLVertexBuffer::BufferDestroyer::Run() {
  // The addresses are only compared. If the context still notes this record as bound, the buffers
  // are unbound and the note is cleared before the names go, so it does not keep pointing at a
  // deleted record.
  if (m_pContext != nullptr && m_pContext->BoundVertexBuffer().record == m_pRecord) {
    ZGLOpenGLVertexBuffer::UnbindBuffers();
    m_pContext->BoundVertexBuffer() = {};
  }
  for (const uint32_t name : m_buffers) {
    if (name != 0) {
      g_gl.glDeleteBuffers(1, &name);
      zglTraceGLError("glDeleteBuffers(1)");
    }
  }
  // The entry point is tested because it can be null where vertex-array objects are not available.
  if (m_arrayVertexArrays.GetLength() != 0 && g_gl.glDeleteVertexArrays != nullptr) {
    g_gl.glDeleteVertexArrays(GLsizei(m_arrayVertexArrays.GetLength()), m_arrayVertexArrays.GetData());
    zglTraceGLError("glDeleteVertexArrays()");
  }
}

}  // namespace ZorvikGL
