// The shared render-buffer calls of vertex buffers and render contexts.
#include "common/script_vm/qys_render_buffer_calls.h"

#include <cstring>

#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace QYSZorvik2 {

using ZorvikGL::S2DVector;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DRenderBufferInterface;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::ZGLColorEffect;

namespace {

// Carries out transformation and primitive calls on any S3DRenderBufferInterface with arguments
// taken from script slots. A call first checks what it requires, the matrix and vector addresses
// or the material, and returns the caller's error text if that fails; otherwise it stores the
// engine's result in the call and returns null. The primitive calls then note who holds the
// material and fetch their arrays with ReadStreams. The ScriptArrays has to outlive the engine
// call, since it owns the copies that the stream pointers may point to.
const char16_t* const kRenderBufferNoError = nullptr;
constexpr uint64_t kMatrixBytes = sizeof(S3DMatrix);
constexpr uint64_t kVectorBytes = sizeof(S3DVector);
static_assert(kMatrixBytes == 72 && kVectorBytes == 24, "scripts pass 3 x 3 and 3 doubles");
static_assert(sizeof(ZGLColorEffect) == 8, "scripts pass a colour pair in 8 bytes");

}  // namespace

// Returns the host pointer itself if it is 4-aligned and no private copy is wanted; an address
// ending in 2, for example, gets a copy. Copies stay in m_copies and are freed with the
// ScriptArrays.
void* ScriptArrays::Aligned(void* host, uint64_t bytes, bool output, bool copy) {
  if (!copy && reinterpret_cast<uintptr_t>(host) % alignof(uint32_t) == 0) {
    return host;
  }
  // The size is rounded up to whole words, so 10 bytes take 3. The host address is kept for
  // outputs alone, which is how Commit tells them from inputs.
  Copy made{std::make_unique<uint32_t[]>((bytes + 3) / 4), output ? host : nullptr, bytes};
  // An output block stays zeroed as make_unique left it, so places the engine does not write go
  // back to the script as zeros.
  if (!output) {
    std::memcpy(made.words.get(), host, bytes);
  }
  // Read before the move empties made.words. The block itself does not move, so pointers handed
  // out earlier survive growth of m_copies.
  void* aligned = made.words.get();
  m_copies.push_back(std::move(made));
  return aligned;
}

// The pointer and ok answer different questions: an optional address of 0 gives a null pointer
// with ok true.
const void* ScriptArrays::InAt(uint64_t address, uint64_t bytes, AddressKind kind, bool* ok, bool copy) {
  void* host = nullptr;
  const bool translated = m_call.AddressOf(address, bytes, kind, host);
  if (ok != nullptr) {
    *ok = translated;
  }
  return host != nullptr ? Aligned(host, bytes, false, copy) : nullptr;
}

void* ScriptArrays::Out(uint64_t address, uint64_t bytes) {
  void* host = nullptr;
  // The result is not looked at, because a host that stayed null already tells of the failure.
  m_call.AddressOf(address, bytes, AddressKind::unchecked, host, true);
  return host != nullptr ? Aligned(host, bytes, true, false) : nullptr;
}

// Has to be called after the engine has written and while the ScriptArrays is alive; its
// destruction frees the copies without writing them back.
void ScriptArrays::Commit() {
  for (const Copy& made : m_copies) {
    if (made.script != nullptr) {
      std::memcpy(made.script, made.words.get(), made.bytes);
    }
  }
}

void NoteListObject(const BindingCall& call, uint32_t objectSlot, uint32_t holderSlot) {
  Object* holder = call.ObjectAt(holderSlot);
  // An object that is neither a script material nor a script vertex buffer is passed over without
  // an error.
  if (auto* material = call.As<MaterialObject>(objectSlot)) {
    material->NoteHolder(holder);
  } else if (auto* buffer = call.As<VertexBufferObject>(objectSlot)) {
    buffer->NoteHolder(holder);
  }
}

// One vertex count sizes the four vertex streams: 100 vertices ask for 1600 bytes of positions and
// of normals, and 800 bytes of each pair stream. A stream that is 0 or does not translate becomes
// null and is left to the engine to judge.
ScriptStreams ReadStreams(ScriptArrays& arrays, uint32_t first, uint64_t vertexCount, uint64_t indexBytes) {
  ScriptStreams streams;
  streams.positions = static_cast<const S3DVertexPosition*>(arrays.In(first, vertexCount * kScriptPositionBytes));
  streams.normals = static_cast<const S3DVertexPosition*>(arrays.In(first + 1, vertexCount * kScriptPositionBytes));
  streams.textureCoordinates = static_cast<const S2DVector*>(arrays.In(first + 2, vertexCount * kScriptPairBytes));
  streams.colors = static_cast<const S3DVertexColorPair*>(arrays.In(first + 3, vertexCount * kScriptPairBytes));
  if (indexBytes != 0) {
    // A private copy: the engine checks every index against the vertex
    // count before it copies them, and a script thread could change one
    // between the two.
    streams.indices = static_cast<const uint32_t*>(
        arrays.In(first + 4, indexBytes, AddressKind::unchecked, nullptr, true));
  }
  return streams;
}

const char16_t* PutTransformation(const BindingCall& call, S3DRenderBufferInterface& target, bool append,
                                  const char16_t* pointerError) {
  void* matrixAt = nullptr;
  void* vectorAt = nullptr;
  if (!call.Address(1, kMatrixBytes, AddressKind::required, matrixAt) ||
      !call.Address(2, kVectorBytes, AddressKind::required, vectorAt)) {
    return pointerError;
  }
  S3DMatrix matrix;
  S3DVector vector;
  // Copied bytewise, since a script address need not be aligned for doubles.
  std::memcpy(&matrix, matrixAt, sizeof matrix);
  std::memcpy(&vector, vectorAt, sizeof vector);
  ZGLColorEffect effectCopy;
  // effectCopy is declared outside this call because effect may point at it until the engine
  // returns.
  const ZGLColorEffect* effect = call.CopyOptional(3, effectCopy);
  const unsigned transparency = call.Uint(4);
  call.SetInt(append ? target.AddMatrixTransformation(matrix, vector, effect, transparency)
                     : target.SetMatrixTransformation(matrix, vector, effect, transparency));
  return kRenderBufferNoError;
}

const char16_t* ReadTransformation(const BindingCall& call, S3DRenderBufferInterface& target,
                                   const char16_t* pointerError) {
  void* matrixAt = nullptr;
  void* vectorAt = nullptr;
  if (!call.Address(1, kMatrixBytes, AddressKind::required, matrixAt, true) ||
      !call.Address(2, kVectorBytes, AddressKind::required, vectorAt, true)) {
    return pointerError;
  }
  void* effectAt = nullptr;
  void* transparencyAt = nullptr;
  // These two places are optional: one that does not translate stays null, and its value is
  // neither asked for nor written.
  call.Address(3, sizeof(ZGLColorEffect), AddressKind::unchecked, effectAt, true);
  call.Address(4, sizeof(uint32_t), AddressKind::unchecked, transparencyAt, true);
  // Zeroed beforehand, because the matrix and vector are copied out whatever result the engine
  // gives.
  S3DMatrix matrix{};
  S3DVector vector{0, 0, 0};
  ZGLColorEffect effect;
  unsigned transparency = 0;
  const int result = target.GetMatrixTransformation(&matrix, &vector, effectAt != nullptr ? &effect : nullptr,
                                                    transparencyAt != nullptr ? &transparency : nullptr);
  std::memcpy(matrixAt, &matrix, sizeof matrix);
  std::memcpy(vectorAt, &vector, sizeof vector);
  if (effectAt != nullptr) {
    std::memcpy(effectAt, &effect, sizeof effect);
  }
  if (transparencyAt != nullptr) {
    // Fixes the written width at the four bytes that were translated.
    const uint32_t value = transparency;
    std::memcpy(transparencyAt, &value, sizeof value);
  }
  call.SetInt(result);
  return kRenderBufferNoError;
}

const char16_t* PutIndexedTriangleList(const BindingCall& call, S3DRenderBufferInterface& target,
                                       const char16_t* objectError) {
  S3DMaterial* material = call.As<S3DMaterial>(1);
  if (material == nullptr) {
    return objectError;
  }
  // Noted before the engine is called, so the note stands even when the list is refused.
  NoteListObject(call, 1);
  const uint32_t triangles = call.Uint(3);
  const uint32_t vertices = call.Uint(4);
  ScriptArrays arrays(call);
  // Streams fill slots 5 to 8 and indices slot 9. The triangle constant is 64-bit, so the product
  // cannot wrap; 2 triangles take 24 bytes.
  const ScriptStreams s = ReadStreams(arrays, 5, vertices, triangles * kScriptTriangleBytes);
  call.SetInt(target.AddIndexedTriangleList(material, call.Uint(2), triangles, vertices, s.positions, s.normals,
                                            s.textureCoordinates, s.colors, s.indices));
  return kRenderBufferNoError;
}

const char16_t* PutTriangleStrip(const BindingCall& call, S3DRenderBufferInterface& target,
                                 const char16_t* objectError) {
  S3DMaterial* material = call.As<S3DMaterial>(1);
  if (material == nullptr) {
    return objectError;
  }
  NoteListObject(call, 1);
  const uint32_t triangles = call.Uint(3);
  ScriptArrays arrays(call);
  // A strip of 1 triangle has 3 vertices. Widening before the addition matters: in 32 bits,
  // 0xFFFFFFFF + 2 would wrap to 1 and far too few bytes would be translated.
  const ScriptStreams s = ReadStreams(arrays, 4, uint64_t{triangles} + 2, 0);
  call.SetInt(target.AddTriangleStrip(material, call.Uint(2), triangles, s.positions, s.normals,
                                      s.textureCoordinates, s.colors));
  return kRenderBufferNoError;
}

const char16_t* PutIndexedPrimitiveList(const BindingCall& call, S3DRenderBufferInterface& target,
                                        const char16_t* objectError) {
  S3DMaterial* material = call.As<S3DMaterial>(1);
  if (material == nullptr) {
    return objectError;
  }
  NoteListObject(call, 1);
  const int32_t type = call.Int(3);
  const uint32_t indexCount = call.Uint(4);
  const uint32_t vertices = call.Uint(5);
  ScriptArrays arrays(call);
  // The index bytes follow from the index count, whatever the primitive type: 6 indices take 24
  // bytes, from slot 10.
  const ScriptStreams s = ReadStreams(arrays, 6, vertices, indexCount * kScriptIndexBytes);
  call.SetInt(target.AddIndexedPrimitiveList(material, call.Uint(2), type, indexCount, vertices, s.positions,
                                             s.normals, s.textureCoordinates, s.colors, s.indices));
  return kRenderBufferNoError;
}

}  // namespace QYSZorvik2
