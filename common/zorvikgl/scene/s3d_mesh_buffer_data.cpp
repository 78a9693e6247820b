/*
 * Keeps a set of meshes and turns it into a binary record, Base64 text or vertex buffer
 * primitives, and reads the record and the text back. Writing takes two passes: CalcBinarySize has
 * each mesh refresh its cached block header and size, then WriteBinary lays out header, table and
 * blocks from those values, so no mesh may change in between. Reading runs from ReadBinary to
 * ReadBlock, which checks counts and offsets against the block before copying. The mesh setters
 * mark the block stale, and changes to the mesh list mark the cached text stale.
 */
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"

#include <bit>
#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

static_assert(std::endian::native == std::endian::little, "the record's arrays are copied as little-endian bytes");
static_assert(sizeof(S3DVertexPosition) == 16 && sizeof(S2DVector) == 8 && sizeof(S3DVertexColorPair) == 8,
              "the record's element sizes");

namespace {

// Seven words: primitive type, name offset, primitive count, vertex count, index count, index
// offset and entry count. Offsets inside a block count from the block's first byte.
constexpr uint32_t kBlockFixedBytes = 28;
// Four words: kind, name offset, data offset and size in bytes. Vertex arrays have name offset 0;
// blobs point to their name behind the entry table.
constexpr uint32_t kMeshEntryBytes = 16;
constexpr uint32_t kSetHeaderBytes = 16;
// Bytes per element of the entry kinds holding vertex arrays.
constexpr uint32_t kElementBytes[4] = {16, 16, 8, 8};

// Copies the bytes instead of casting the pointer, since offsets taken from a record need not be
// aligned to 4.
uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}

void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }

void AppendWord(SSystem::SArray<uint8_t>& out, uint32_t w) {
  const unsigned at = out.GetLength();
  out.SetLength(at + 4);
  PutWord(out.GetData() + at, w);
}

// A multiple stays as it is: 16 to 4 gives 16, while 13 to 4 gives 16 / 4 * 4 = 16. A zero step
// would divide by zero.
uint64_t RoundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

// The zero-terminated UTF-16 text at offset inside a block of size bytes;
// false when it does not end inside the block.
bool ReadName(const uint8_t* block, uint32_t size, uint32_t offset, SSystem::SString& name) {
  // Kept in 64 bits so that an offset close to the 32-bit limit cannot wrap round the bounds test.
  // On failure name is left as it was.
  uint64_t end = offset;
  for (;; end += 2) {
    if (end + 2 > size) {
      return false;
    }
    if (block[end] == 0 && block[end + 1] == 0) {
      break;
    }
  }
  const unsigned length = unsigned((end - offset) / 2);
  char16_t* text = name.GetBuffer(length);
  std::memcpy(text, block + offset, size_t(length) * 2);
  name.ReleaseBuffer(int(length));
  return true;
}

// Appends name with its terminator.
void AppendName(SSystem::SArray<uint8_t>& out, const SSystem::SString& name) {
  const unsigned at = out.GetLength();
  out.SetLength(at + (name.GetLength() + 1) * 2);
  std::memcpy(out.GetData() + at, name.GetString(), size_t(name.GetLength()) * 2);
}

template <class T>
bool Holds(const SSystem::SArray<T>& array, uint32_t count) {
  return array.GetLength() == count;
}

// Whether an optional vertex array is recorded: a mesh without vertices
// records none, so that a record read back writes the same entries.
template <class T>
bool Recorded(const SSystem::SArray<T>& array, uint32_t vertices) {
  return vertices != 0 && array.GetLength() == vertices;
}

template <class T>
void CopyElements(SSystem::SArray<T>& array, const uint8_t* from, uint32_t count) {
  array.SetLength(count);
  if (count != 0) {
    std::memcpy(static_cast<void*>(array.GetData()), from, size_t(count) * sizeof(T));
  }
}

}  // namespace

// ---- mesh

void S3DMeshBufferData::Mesh::SetName(const char16_t* name) {
  m_name = name;
  m_bBlockStale = 1;
}

void S3DMeshBufferData::Mesh::SetCounts(uint32_t primitiveType, uint32_t primitiveCount, uint32_t vertexCount,
                                        uint32_t indexCount) {
  // The arrays are not resized here. An optional vertex array whose length differs from the new
  // vertex count is left out when the block is next built.
  m_typePrimitive = primitiveType;
  m_countPrimitive = primitiveCount;
  m_countVertex = vertexCount;
  m_countIndex = indexCount;
  m_bBlockStale = 1;
}

// Binary search over the blobs, kept sorted by name. The result is also the place to insert a
// missing name: with "a" and "c" stored, "b" gives 1 and found false.
unsigned S3DMeshBufferData::Mesh::LowerBound(const char16_t* name, bool& found) const {
  unsigned low = 0, high = m_blobs.GetLength();
  while (low < high) {
    const unsigned middle = low + (high - low) / 2;
    if (m_blobs[middle]->name.Compare(name) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  found = low < m_blobs.GetLength() && m_blobs[low]->name.Compare(name) == 0;
  return low;
}

const SSystem::SArray<uint8_t>* S3DMeshBufferData::Mesh::FindBlob(const char16_t* name) const {
  bool found;
  const unsigned at = LowerBound(name, found);
  return found ? &m_blobs[at]->data : nullptr;
}

void S3DMeshBufferData::Mesh::AttachBlob(const char16_t* name, const void* data, uint32_t size) {
  bool found;
  const unsigned at = LowerBound(name, found);
  // The new blob is complete before the old one is replaced, so data may point into the blob that
  // has the same name.
  Blob* blob = new Blob;
  blob->name = name;
  blob->data.SetLength(size);
  if (size != 0) {
    std::memcpy(blob->data.GetData(), data, size);
  }
  if (found) {
    m_blobs.SetAt(at, blob);
  } else {
    m_blobs.InsertAt(at, blob);
  }
  m_bBlockStale = 1;
}

bool S3DMeshBufferData::Mesh::RemoveBlob(const char16_t* name) {
  bool found;
  const unsigned at = LowerBound(name, found);
  if (!found) {
    return false;
  }
  m_blobs.RemoveBetween(at, 1);
  m_bBlockStale = 1;
  return true;
}

void S3DMeshBufferData::Mesh::UpdateBlock() {
  if (m_bBlockStale == 0) {
    return;
  }
  // Entries: positions always, the other vertex arrays when present, then
  // the blobs; data offsets count from the data for now.
  struct Entry {
    uint32_t kind;
    uint64_t size;
  };
  // Indexed by entry kind, in the same order as kElementBytes. WriteBlock repeats these tests in
  // this order, and the two must agree or the data no longer matches its offsets.
  const bool present[4] = {true, Recorded(m_normals, m_countVertex), Recorded(m_uvs, m_countVertex),
                           Recorded(m_colors, m_countVertex)};
  SSystem::SArray<uint8_t>& h = m_blockHeader;
  h.SetLength(0);
  const uint32_t entryCount =
      1 + uint32_t(present[1]) + uint32_t(present[2]) + uint32_t(present[3]) + m_blobs.GetLength();
  AppendWord(h, m_typePrimitive);
  AppendWord(h, kBlockFixedBytes + kMeshEntryBytes * entryCount);
  AppendWord(h, m_countPrimitive);
  AppendWord(h, m_countVertex);
  AppendWord(h, m_countIndex);
  AppendWord(h, 0);  // index offset, set below
  AppendWord(h, entryCount);
  // Reserves the whole entry table first, so that the names appended from here on land behind it;
  // putEntry fills the table in later.
  h.SetLength(kBlockFixedBytes + kMeshEntryBytes * entryCount);
  AppendName(h, m_name);
  uint64_t data = 0;
  unsigned entry = 0;
  auto putEntry = [&](uint32_t kind, uint32_t nameOffset, uint64_t size, uint64_t advance) {
    // The pointer is fetched anew for each entry because AppendName grows the array between
    // entries.
    uint8_t* e = h.GetData() + kBlockFixedBytes + kMeshEntryBytes * entry++;
    PutWord(e, kind);
    PutWord(e + 4, nameOffset);
    // The cast loses bits only when the data passes 32 bits, and then the block size below becomes
    // 0 and the block is not written.
    PutWord(e + 8, uint32_t(data));
    PutWord(e + 12, uint32_t(size));
    data += advance;
  };
  for (uint32_t kind = entryPositions; kind <= entryColors; ++kind) {
    if (present[kind]) {
      const uint64_t size = uint64_t{kElementBytes[kind]} * m_countVertex;
      putEntry(kind, 0, size, size);
    }
  }
  for (const Blob* blob : m_blobs) {
    const uint32_t nameOffset = h.GetLength();
    AppendName(h, blob->name);
    putEntry(entryBlob, nameOffset, blob->data.GetLength(), RoundUp(blob->data.GetLength(), 4));
  }
  // Only now is the header's length known, as each blob name made it longer. Rounding to 16 lets
  // the 16-byte positions start on a 16-byte boundary within the block.
  const uint32_t headerLength = uint32_t(RoundUp(h.GetLength(), 16));
  h.SetLength(headerLength);
  // Moves the data offsets from the start of the data to the start of the block.
  for (unsigned i = 0; i < entryCount; ++i) {
    uint8_t* e = h.GetData() + kBlockFixedBytes + kMeshEntryBytes * i + 8;
    PutWord(e, Word(e) + headerLength);
  }
  PutWord(h.GetData() + 20, uint32_t(headerLength + data));
  // The indices come last. Three vertices with positions only, three indices and the name "a" give
  // a header of 28 + 16 + 4 = 48 bytes, an index offset of 48 + 48 = 96 and a size of 108 rounded
  // up to 112.
  const uint64_t blockSize = RoundUp(headerLength + data + uint64_t{4} * m_countIndex, 16);
  // A block past 32 bits cannot be recorded; its size 0 makes the record
  // refuse to be written.
  m_nBlockSize = blockSize <= UINT32_MAX ? uint32_t(blockSize) : 0;
  m_bBlockStale = 0;
}

// Needs a header fresh from UpdateBlock and an output already zeroed: padding and absent elements
// are stepped over, not written.
void S3DMeshBufferData::Mesh::WriteBlock(uint8_t* out) const {
  std::memcpy(out, m_blockHeader.GetData(), m_blockHeader.GetLength());
  uint8_t* at = out + m_blockHeader.GetLength();
  auto put = [&](const void* from, uint64_t bytes) {
    if (bytes != 0) {
      std::memcpy(at, from, bytes);
    }
  };
  // Positions are always recorded as vertex-count elements: a longer array
  // gives its first ones, a shorter one leaves zeros.
  put(m_positions.GetData(), uint64_t{16} * std::min(m_positions.GetLength(), m_countVertex));
  at += uint64_t{16} * m_countVertex;
  if (Recorded(m_normals, m_countVertex)) {
    put(m_normals.GetData(), uint64_t{16} * m_countVertex);
    at += uint64_t{16} * m_countVertex;
  }
  if (Recorded(m_uvs, m_countVertex)) {
    put(m_uvs.GetData(), uint64_t{8} * m_countVertex);
    at += uint64_t{8} * m_countVertex;
  }
  if (Recorded(m_colors, m_countVertex)) {
    put(m_colors.GetData(), uint64_t{8} * m_countVertex);
    at += uint64_t{8} * m_countVertex;
  }
  for (const Blob* blob : m_blobs) {
    put(blob->data.GetData(), blob->data.GetLength());
    at += RoundUp(blob->data.GetLength(), 4);
  }
  // By now at stands on the index offset stored in the header. An index array of another length is
  // not copied, and its place stays zero.
  if (Holds(m_indices, m_countIndex)) {
    put(m_indices.GetData(), uint64_t{4} * m_countIndex);
  }
}

// Expects a new mesh, since blobs and arrays already there are not cleared. On false the mesh may
// be partly filled, and ReadBinary deletes it.
bool S3DMeshBufferData::Mesh::ReadBlock(const uint8_t* block, uint32_t size) {
  if (size < kBlockFixedBytes) {
    return false;
  }
  m_typePrimitive = Word(block);
  m_countPrimitive = Word(block + 8);
  m_countVertex = Word(block + 12);
  m_countIndex = Word(block + 16);
  // Checked before any array is sized, so a record cannot ask for more elements than the limits
  // allow.
  if (m_countVertex > SSystem::kMaxMeshSetVertices || m_countIndex > SSystem::kMaxMeshSetIndices) {
    return false;
  }
  if (!ReadName(block, size, Word(block + 4), m_name)) {
    m_name.Empty();
  }
  const uint32_t indexOffset = Word(block + 20);
  if (uint64_t{indexOffset} + uint64_t{4} * m_countIndex > size) {
    return false;
  }
  CopyElements(m_indices, block + indexOffset, m_countIndex);
  // The stored entry count is cut to what the block has room for: 60 bytes hold at most (60 - 28)
  // / 16 = 2 entries.
  const uint32_t entries = std::min(Word(block + 24), (size - kBlockFixedBytes) / kMeshEntryBytes);
  uint64_t blobBytes = 0;
  bool positions = false;
  SSystem::SString name;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = block + kBlockFixedBytes + kMeshEntryBytes * i;
    const uint32_t kind = Word(e);
    const uint32_t offset = Word(e + 8);
    if (kind <= entryColors) {
      // Positions that run past the block reject the mesh, whereas another vertex array that does
      // so is just skipped.
      if (offset + uint64_t{kElementBytes[kind]} * m_countVertex > size) {
        if (kind == entryPositions) {
          return false;
        }
        continue;
      }
      const uint8_t* from = block + offset;
      switch (kind) {
        case entryPositions:
          CopyElements(m_positions, from, m_countVertex);
          positions = true;
          break;
        case entryNormals:
          CopyElements(m_normals, from, m_countVertex);
          break;
        case entryTextureCoordinates:
          CopyElements(m_uvs, from, m_countVertex);
          break;
        default:
          CopyElements(m_colors, from, m_countVertex);
          break;
      }
    } else if (kind == entryBlob) {
      const uint32_t bytes = Word(e + 12);
      // A blob that is out of bounds, over the mesh's total or without a readable name is dropped
      // and the rest is still read. For a repeated name the last one wins, though each counts
      // towards the total.
      if (uint64_t{offset} + bytes > size || blobBytes + bytes > SSystem::kMaxMeshSetBlobBytes ||
          !ReadName(block, size, Word(e + 4), name)) {
        continue;
      }
      blobBytes += bytes;
      AttachBlob(name, block + offset, bytes);
    }
  }
  // Vertices without positions would be written back as zeros: a short
  // record could stand for a huge one.
  if (!positions && m_countVertex != 0) {
    return false;
  }
  m_bBlockStale = 1;
  return true;
}

// ---- set

S3DMeshBufferData::Mesh* S3DMeshBufferData::AddMesh() {
  Mesh* mesh = new Mesh;
  m_meshes.Add(mesh);
  m_bTextStale = 1;
  return mesh;
}

void S3DMeshBufferData::RemoveAllMeshes() {
  m_meshes.RemoveAll();
  m_bTextStale = 1;
}

uint64_t S3DMeshBufferData::CalcBinarySize(uint32_t& tableSize) {
  // The count and the table, padded so that the blocks start on 16 bytes.
  const uint64_t table = (8 * uint64_t{m_meshes.GetLength()} + 19) / 16 * 16;
  // The count takes 4 bytes and each mesh 8: one mesh needs 12, padded to 16, and two need 20,
  // padded to 32. A table too large for 32 bits becomes 0, which WriteBinary refuses.
  tableSize = table <= UINT32_MAX ? uint32_t(table) : 0;
  uint64_t total = kSetHeaderBytes + uint64_t{tableSize};
  for (Mesh* mesh : m_meshes) {
    mesh->UpdateBlock();
    total += mesh->m_nBlockSize;
  }
  return total;
}

// Returns the bytes written, or 0 on failure. A null buffer asks for the size of the whole record.
uint32_t S3DMeshBufferData::WriteBinaryParameter(void* buffer, uint32_t bytes, uint32_t version) {
  uint32_t tableSize = 0;
  const uint64_t total = CalcBinarySize(tableSize);
  if (total > UINT32_MAX) {
    return 0;
  }
  if (buffer == nullptr) {
    return static_cast<uint32_t>(total);
  }
  // A request for exactly 16 bytes gets the set header alone. It cannot be mistaken for a full
  // record, as even an empty set takes 16 + 16 = 32 bytes. The version argument is used only here.
  if (bytes == 16) {
    auto* p = static_cast<uint8_t*>(buffer);
    OXMIR::StoreLittleEndian32(p, version);
    OXMIR::StoreLittleEndian32(p + 4, 0);
    OXMIR::StoreLittleEndian32(p + 8, static_cast<uint32_t>(total - 16));
    OXMIR::StoreLittleEndian32(p + 12, 0);
    return 16;
  }
  if (bytes != total || WriteBinary(buffer, total, tableSize) != 0) {
    return 0;
  }
  return bytes;
}

// Returns 0 on success and 1 when the cached sizes do not fit the request. All checks come before
// the first byte is written.
int S3DMeshBufferData::WriteBinary(void* buffer, uint64_t size, uint32_t tableSize) {
  uint64_t total = kSetHeaderBytes + uint64_t{tableSize};
  for (const Mesh* mesh : m_meshes) {
    if (mesh->m_bBlockStale != 0 || mesh->m_nBlockSize == 0) {
      return 1;
    }
    total += mesh->m_nBlockSize;
  }
  if (total != size || total - kSetHeaderBytes > UINT32_MAX || tableSize < 4 + 8 * uint64_t{m_meshes.GetLength()}) {
    return 1;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Clears the gaps that WriteBlock leaves, such as padding between blobs and the places of
  // missing positions or indices.
  std::memset(out, 0, size);
  PutWord(out, m_header[0]);
  PutWord(out + 4, m_header[1]);
  PutWord(out + 8, uint32_t(total - kSetHeaderBytes));
  PutWord(out + 12, 0);
  PutWord(out + 16, m_meshes.GetLength());
  // Table offsets count from the end of the set header, so with one mesh the first block has
  // offset 16 and lies at byte 32. Table and block sizes are multiples of 16, which keeps later
  // blocks aligned too.
  uint32_t offset = tableSize;
  for (unsigned i = 0; i < m_meshes.GetLength(); ++i) {
    const Mesh* mesh = m_meshes[i];
    PutWord(out + 20 + 8 * i, offset);
    PutWord(out + 24 + 8 * i, mesh->m_nBlockSize);
    mesh->WriteBlock(out + kSetHeaderBytes + offset);
    offset += mesh->m_nBlockSize;
  }
  return 0;
}

bool S3DMeshBufferData::ReadBinary(const void* data, uint64_t size) {
  // The old meshes go first, so a rejected record leaves the set empty.
  RemoveAllMeshes();
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (size < 28) {
    return false;
  }
  const uint32_t version = Word(in);
  const uint32_t payload = Word(in + 8);
  if ((version != versionPlain && version != versionEditable) || uint64_t{payload} + kSetHeaderBytes > size) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    m_header[i] = Word(in + 4 * i);
  }
  const uint8_t* p = in + kSetHeaderBytes;
  const uint32_t count = Word(p);
  for (uint32_t i = 0; i < count && m_meshes.GetLength() < SSystem::kMaxMeshSetMeshes; ++i) {
    // A stored count larger than the table ends the loop at the first entry that would pass the
    // payload.
    if (4 + 8 * (uint64_t{i} + 1) > payload) {
      break;
    }
    const uint32_t offset = Word(p + 4 + 8 * i);
    const uint32_t blockSize = Word(p + 8 + 8 * i);
    if (uint64_t{offset} + blockSize > payload) {
      continue;
    }
    Mesh* mesh = new Mesh;
    if (mesh->ReadBlock(p + offset, blockSize)) {
      m_meshes.Add(mesh);
    } else {
      delete mesh;
    }
  }
  // Meshes that could not be read are left out without failing the whole record, so true can come
  // with fewer meshes than the stored count.
  return true;
}

const SSystem::SString& S3DMeshBufferData::GetText() {
  if (m_bTextStale == 0) {
    return m_text;
  }
  uint32_t tableSize;
  const uint64_t size = CalcBinarySize(tableSize);
  SSystem::SArray<uint8_t> bytes;
  // Base64 makes 4 characters of 3 bytes, so this bound keeps the text's length within 32 bits.
  if (size <= UINT32_MAX / 4 * 3) {
    bytes.SetLength(uint32_t(size));
    if (WriteBinary(bytes.GetData(), size, tableSize) == 0) {
      m_text.EncodeBase64(bytes.GetData(), bytes.GetLength());
      m_bTextStale = 0;
      return m_text;
    }
  }
  // The stale flag stays set, so the next call tries again.
  m_text.Empty();
  return m_text;
}

bool S3DMeshBufferData::SetText(const char16_t* text, int length) {
  SSystem::SArray<unsigned char> bytes;
  const bool decoded = SSystem::SString::DecodeBase64(bytes, text, length) == 0;
  const bool accepted = decoded ? ReadBinary(bytes.GetData(), bytes.GetLength()) : (RemoveAllMeshes(), false);
  m_text.Assign(text, length);
  // The text given is kept only until the next GetText, which encodes the meshes actually read.
  m_bTextStale = 1;
  return accepted;
}

// Adds one primitive per mesh and stops at the first nonzero result, returning it; meshes added
// before that stay in the buffer.
int S3DMeshBufferData::RenderTo(S3DVertexBufferInterface* buffer) const {
  for (const Mesh* mesh : m_meshes) {
    const uint32_t vertices = mesh->m_countVertex;
    const uint32_t indices = mesh->m_countIndex;
    // A mesh whose positions do not match its vertex count is skipped here, although WriteBlock
    // would record it.
    if (!Holds(mesh->m_positions, vertices) || vertices == 0) {
      continue;
    }
    const int32_t type = int32_t(mesh->m_typePrimitive);
    S3DVertexBufferInterface::PrimitiveBuffer pb;
    if (int result = buffer->AllocatePrimitiveBuffer(pb, type, indices, vertices); result != 0) {
      return result;
    }
    std::memcpy(pb.pvVertex, mesh->m_positions.GetData(), size_t(vertices) * 16);
    if (Holds(mesh->m_normals, vertices) && pb.pvNormal != nullptr) {
      std::memcpy(pb.pvNormal, mesh->m_normals.GetData(), size_t(vertices) * 16);
    }
    if (Holds(mesh->m_uvs, vertices) && pb.pvUVMap != nullptr) {
      std::memcpy(pb.pvUVMap, mesh->m_uvs.GetData(), size_t(vertices) * 8);
    }
    if (pb.pColor != nullptr) {
      if (Holds(mesh->m_colors, vertices)) {
        std::memcpy(pb.pColor, mesh->m_colors.GetData(), size_t(vertices) * 8);
      } else {
        // A mesh without matching colours still gets a defined value for each vertex.
        std::fill_n(pb.pColor, vertices, S3DVertexColorPair{0xFFFFFFFFu, 0});
      }
    }
    if (Holds(mesh->m_indices, indices) && indices != 0 && pb.pIndexedList != nullptr) {
      std::memcpy(pb.pIndexedList, mesh->m_indices.GetData(), size_t(indices) * 4);
    }
    if (int result = buffer->AddPrimitiveBuffer(nullptr, 0, type, pb, indices, vertices); result != 0) {
      return result;
    }
  }
  return 0;
}

// Compares addresses, not contents, and gives -1 for a mesh that is not in the set.
int S3DMeshBufferData::FindMesh(const Mesh* mesh) const {
  for (unsigned i = 0; i < m_meshes.GetLength(); ++i) {
    if (m_meshes[i] == mesh) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Equal or out-of-range positions change nothing. The blocks need no rebuild, as their offsets do
// not depend on the mesh's place in the set.
void S3DMeshBufferData::SwapMeshes(unsigned a, unsigned b) {
  if (a != b && a < m_meshes.GetLength() && b < m_meshes.GetLength()) {
    std::swap(m_meshes[a], m_meshes[b]);
    m_bTextStale = 1;
  }
}

void S3DMeshBufferData::RemoveMesh(unsigned index) {
  if (index < m_meshes.GetLength()) {
    m_meshes.RemoveBetween(index, 1);
    m_bTextStale = 1;
  }
}

}  // namespace ZorvikGL
