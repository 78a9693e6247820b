// The calls that vertex buffers and render contexts share, over the render
// buffer each of them is: the transformation stack and the three primitive
// calls, reading their records and arrays from script memory.
//
// Scripts may pass arrays at any address: ScriptArrays hands the engine
// each array in place when its host pointer is aligned for its elements and
// an aligned copy otherwise, translated for exactly the bytes the call's
// counts give, so the engine never reads past what a script owns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/script_vm/qys_binding.h"

namespace ZorvikGL {
class S3DRenderBufferInterface;
struct S3DVertexPosition;
struct S3DVertexColorPair;
struct S2DVector;
}  // namespace ZorvikGL

namespace QYSZorvik2 {

// Element sizes of the script arrays.
inline constexpr uint64_t kScriptPositionBytes = 16;
inline constexpr uint64_t kScriptPairBytes = 8;  // texture coordinates, colour pairs
inline constexpr uint64_t kScriptIndexBytes = 4;
inline constexpr uint64_t kScriptTriangleBytes = 12;

class ScriptArrays {
 public:
  explicit ScriptArrays(const BindingCall& call) : m_call(call) {}
  ScriptArrays(const ScriptArrays&) = delete;
  ScriptArrays& operator=(const ScriptArrays&) = delete;

  // The array of bytes at the address (of the slot), 4-aligned, read-only:
  // null for 0 bytes and, unless kind refuses it, for an address that is 0
  // or does not translate. ok turns false when kind refuses it. copy asks
  // for a private copy, which script threads cannot change meanwhile.
  const void* In(uint32_t slot, uint64_t bytes, AddressKind kind = AddressKind::unchecked,
                 bool* ok = nullptr, bool copy = false) {
    return InAt(m_call.Slot(slot), bytes, kind, ok, copy);
  }
  const void* InAt(uint64_t address, uint64_t bytes, AddressKind kind = AddressKind::unchecked,
                   bool* ok = nullptr, bool copy = false);
  // A 4-aligned place for bytes that the engine writes, or null when the
  // address does not translate writable for them. Commit copies what was
  // written into places that were not used in place.
  void* Out(uint64_t address, uint64_t bytes);
  void Commit();

 private:
  struct Copy {
    std::unique_ptr<uint32_t[]> words;
    void* script;  // null for inputs
    uint64_t bytes;
  };
  void* Aligned(void* host, uint64_t bytes, bool output, bool copy);

  const BindingCall& m_call;
  std::vector<Copy> m_copies;
};

// The vertex streams of a primitive call: positions, normals, texture
// coordinates, colour pairs (and indices) at consecutive slots from first.
struct ScriptStreams {
  const ZorvikGL::S3DVertexPosition* positions = nullptr;
  const ZorvikGL::S3DVertexPosition* normals = nullptr;
  const ZorvikGL::S2DVector* textureCoordinates = nullptr;
  const ZorvikGL::S3DVertexColorPair* colors = nullptr;
  const uint32_t* indices = nullptr;
};
ScriptStreams ReadStreams(ScriptArrays& arrays, uint32_t first, uint64_t vertexCount, uint64_t indexBytes);

// The script material or vertex buffer at objectSlot learns that the
// script object at holderSlot now names it in its lists, so that deleting
// it makes the holder let go first.
void NoteListObject(const BindingCall& call, uint32_t objectSlot, uint32_t holderSlot = 0);

// (matrix 72 bytes, vector 24 bytes, colour pair or 0, transparency): the
// matrix and vector required.
const char16_t* PutTransformation(const BindingCall& call, ZorvikGL::S3DRenderBufferInterface& target,
                                  bool append, const char16_t* pointerError);
// (matrix out, vector out, colour pair out or 0, transparency out or 0).
const char16_t* ReadTransformation(const BindingCall& call, ZorvikGL::S3DRenderBufferInterface& target,
                                   const char16_t* pointerError);
// (material, flags, triangles, vertices, positions, normals, texture
// coordinates, colour pairs, indices).
const char16_t* PutIndexedTriangleList(const BindingCall& call, ZorvikGL::S3DRenderBufferInterface& target,
                                       const char16_t* objectError);
// (material, flags, triangles, positions, normals, texture coordinates,
// colour pairs) over triangles + 2 vertices.
const char16_t* PutTriangleStrip(const BindingCall& call, ZorvikGL::S3DRenderBufferInterface& target,
                                 const char16_t* objectError);
// (material, flags, type, indices, vertices, positions, normals, texture
// coordinates, colour pairs, indices).
const char16_t* PutIndexedPrimitiveList(const BindingCall& call, ZorvikGL::S3DRenderBufferInterface& target,
                                        const char16_t* objectError);

}  // namespace QYSZorvik2
