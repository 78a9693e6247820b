// ZorvikGL::S3DMeshBufferData: a set of meshes, each with its vertex and
// index arrays and named byte blobs, and its stored forms: a little-endian
// binary record and the Base64 text of that record. It is what mesh buffer
// slots, edited meshes and modifier operands keep in scene documents, and it
// can hand its meshes to a vertex buffer.
//
// Binary record: a 16-byte header (version, a second word, payload size =
// total - 16, 0), the mesh count and a table of {block offset from byte 16,
// block size}, zero padding to 16 + ((8n + 19) rounded down to 16), then one
// block per mesh, each a multiple of 16 bytes. A block holds a 28-byte fixed
// part (primitive type, name offset, primitive, vertex and index counts,
// index offset, entry count), 16-byte entries {kind, name offset, data
// offset, data size}, the UTF-16 names, padding to 16, the data of the
// entries (blobs padded to 4), the indices, and padding to 16.
//
// Reading trusts nothing: every name, entry, data and index range must lie
// inside its block (sizes in 64 bits); an entry that does not fit is
// skipped, a mesh whose positions or indices do not fit (or whose counts
// pass the limits header's caps) is dropped.
//
// The blocks are cached per mesh and rebuilt only after the mesh changed
// (the non-const array accessors mark it); the text is built on request.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DMeshBufferData {
 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  // Versions a record may carry: a plain set, and a set holding an edited
  // mesh with its blobs.
  static constexpr uint32_t versionPlain = 0x200;
  static constexpr uint32_t versionEditable = 0x210;

  // Entry kinds of a mesh block.
  enum EntryKind : uint32_t {
    entryPositions = 0,
    entryNormals = 1,
    entryTextureCoordinates = 2,
    entryColors = 3,
    entryBlob = 4,
  };

  class ZORVIK_API Mesh {
   public:
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const SSystem::SString& GetName() const { return m_name; }
    void SetName(const char16_t* name);
    uint32_t GetPrimitiveType() const { return m_typePrimitive; }
    uint32_t GetPrimitiveCount() const { return m_countPrimitive; }
    uint32_t GetVertexCount() const { return m_countVertex; }
    uint32_t GetIndexCount() const { return m_countIndex; }
    void SetCounts(uint32_t primitiveType, uint32_t primitiveCount, uint32_t vertexCount, uint32_t indexCount);

    // The arrays; an array whose length differs from the vertex count (the
    // index count for indices) counts as absent. The non-const forms mark
    // the cached block stale.
    const SSystem::SArray<S3DVertexPosition>& Positions() const { return m_positions; }
    const SSystem::SArray<S3DVertexPosition>& Normals() const { return m_normals; }
    const SSystem::SArray<S2DVector>& TextureCoordinates() const { return m_uvs; }
    const SSystem::SArray<S3DVertexColorPair>& Colors() const { return m_colors; }
    const SSystem::SArray<uint32_t>& Indices() const { return m_indices; }
    SSystem::SArray<S3DVertexPosition>& Positions() { return Modified(m_positions); }
    SSystem::SArray<S3DVertexPosition>& Normals() { return Modified(m_normals); }
    SSystem::SArray<S2DVector>& TextureCoordinates() { return Modified(m_uvs); }
    SSystem::SArray<S3DVertexColorPair>& Colors() { return Modified(m_colors); }
    SSystem::SArray<uint32_t>& Indices() { return Modified(m_indices); }

    // Named blobs, sorted by name (ordinal comparison).
    unsigned GetBlobCount() const { return m_blobs.GetLength(); }
    const SSystem::SString& GetBlobName(unsigned index) const { return m_blobs[index]->name; }
    const SSystem::SArray<uint8_t>& GetBlobData(unsigned index) const { return m_blobs[index]->data; }
    // The blob of that name, or null.
    const SSystem::SArray<uint8_t>* FindBlob(const char16_t* name) const;
    // Stores a copy of size bytes under name, replacing (and freeing) a
    // blob of the same name.
    void AttachBlob(const char16_t* name, const void* data, uint32_t size);
    // Removes the blob of that name; false when there is none.
    bool RemoveBlob(const char16_t* name);

    // Marks the cached block stale (after a change made elsewhere).
    void MarkModified() { m_bBlockStale = 1; }

   private:
    friend class S3DMeshBufferData;

    struct Blob {
      static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
      static void operator delete(void* block) { vkl_stub_free(block); }
      SSystem::SString name;
      SSystem::SArray<uint8_t> data;
    };

    template <class T>
    T& Modified(T& array) {
      m_bBlockStale = 1;
      return array;
    }
    // Index of name in the sorted blobs when found; else where it would go,
    // with found false.
    unsigned LowerBound(const char16_t* name, bool& found) const;
    // Rebuilds the block header and size when stale.
    void UpdateBlock();
    // Writes the block (header and data) at out; m_nBlockSize bytes there
    // are zero already.
    void WriteBlock(uint8_t* out) const;
    // Reads one block of size bytes; false drops the mesh.
    bool ReadBlock(const uint8_t* block, uint32_t size);

    SSystem::SString m_name;
    uint32_t m_typePrimitive = 4;
    uint32_t m_countPrimitive = 0;
    uint32_t m_countVertex = 0;
    uint32_t m_countIndex = 0;
    SSystem::SArray<S3DVertexPosition> m_positions;
    SSystem::SArray<S3DVertexPosition> m_normals;
    SSystem::SArray<S2DVector> m_uvs;
    SSystem::SArray<S3DVertexColorPair> m_colors;
    SSystem::SArray<uint32_t> m_indices;
    SSystem::SObjectArray<Blob> m_blobs;
    uint8_t m_bBlockStale = 1;
    uint32_t m_nBlockSize = 0;
    SSystem::SArray<uint8_t> m_blockHeader;
  };

  S3DMeshBufferData() = default;
  S3DMeshBufferData(const S3DMeshBufferData&) = delete;
  S3DMeshBufferData& operator=(const S3DMeshBufferData&) = delete;

  uint32_t GetVersion() const { return m_header[0]; }
  void SetVersion(uint32_t version) {
    m_header[0] = version;
    m_bTextStale = 1;
  }
  unsigned GetMeshCount() const { return m_meshes.GetLength(); }
  const Mesh* GetMesh(unsigned index) const { return m_meshes[index]; }
  // The mesh to change: marks the text stale.
  Mesh* GetMesh(unsigned index) {
    m_bTextStale = 1;
    return m_meshes[index];
  }
  // A new empty mesh at the end.
  Mesh* AddMesh();
  // Position of mesh in the list, or -1.
  int FindMesh(const Mesh* mesh) const;
  void SwapMeshes(unsigned a, unsigned b);
  // Deletes the mesh at index (nothing past the end).
  void RemoveMesh(unsigned index);
  // The word after the version.
  void SetSecondWord(uint32_t word) {
    m_header[1] = word;
    m_bTextStale = 1;
  }
  void RemoveAllMeshes();

  // The Base64 text of the binary record, rebuilt when stale.
  const SSystem::SString& GetText();
  // Reads the record from Base64 text; keeps the text but leaves it stale.
  // False when the text is not Base64 or the record was refused.
  bool SetText(const char16_t* text, int length = -1);

  // Size of the binary record; tableSize receives the table's size.
  uint64_t CalcBinarySize(uint32_t& tableSize);
  // Writes the record into buffer (size bytes from CalcBinarySize with its
  // tableSize); 0, or 1 when size is not the record's size.
  int WriteBinary(void* buffer, uint64_t size, uint32_t tableSize);
  // The record as a binary parameter of an item: no buffer, the size
  // needed; 16 bytes, the header {version, 0, size − 16, 0}; exactly the
  // size needed, the record; any other size 0, nothing written.
  uint32_t WriteBinaryParameter(void* buffer, uint32_t bytes, uint32_t version);
  // Replaces every mesh by those of the record; false (and no mesh) when
  // the record is shorter than 28 bytes, carries another version than the
  // two known, or states a payload past size.
  bool ReadBinary(const void* data, uint64_t size);

  // Adds every mesh whose positions hold vertex-count elements to buffer as
  // a primitive list without a material; 0, or the first failure.
  int RenderTo(S3DVertexBufferInterface* buffer) const;

 private:
  SSystem::SString m_text;
  uint32_t m_header[4] = {versionPlain, 0, 0, 0};
  SSystem::SObjectArray<Mesh> m_meshes;
  uint8_t m_bTextStale = 1;
};

}  // namespace ZorvikGL
