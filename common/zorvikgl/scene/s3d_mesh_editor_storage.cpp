// Storage of the editable mesh in a mesh set (version 0x210): one record
// per patch with a drawable triangulation and the blobs a plain mesh cannot
// carry; the first record also holds "mesh_info" and "seams_set". Every
// count and index read back is checked against the blob, the record and
// the caps before it sizes or indexes anything.
#include <algorithm>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

namespace {

// Writes an editable mesh into a mesh set and reads it back. SaveMeshData moves the records into
// patch order, exports the modified patches through ExportMeshData and puts the weight map table
// and the seams into the first record. LoadMeshData makes the patches first and only then reads
// that table and the seams, because seams name patches by index and vertices by number. Writer and
// reader share no layout description beyond PatchHeader, so a change to the words of a blob has to
// be made on both sides.
constexpr uint32_t kPatchHeaderBytes = 64;

// Little-endian words appended to a byte array.
void PutWord(SSystem::SArray<uint8_t>& out, uint32_t word) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  for (uint8_t b : bytes) {
    out.Add(b);
  }
}

// Each byte is widened to uint32_t before the shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t GetWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Word i of a blob known to hold it.
uint32_t WordAt(const SSystem::SArray<uint8_t>& blob, uint64_t offset) { return GetWord(blob.GetData() + offset); }

void Attach(S3DMeshBufferData::Mesh& mesh, const char16_t* name, const SSystem::SArray<uint8_t>& bytes) {
  mesh.AttachBlob(name, bytes.GetData(), bytes.GetLength());
}

// Stores the elements as they lie in memory, unlike PutWord, which fixes the byte order.
template <class T>
void AttachArray(S3DMeshBufferData::Mesh& mesh, const char16_t* name, const SSystem::SArray<T>& array) {
  mesh.AttachBlob(name, array.GetData(), static_cast<uint32_t>(sizeof(T) * array.GetLength()));
}

// Copies as many bytes as both the blob and the array hold.
template <class T>
void CopyBlobInto(const S3DMeshBufferData::Mesh& mesh, const char16_t* name, SSystem::SArray<T>& array) {
  const SSystem::SArray<uint8_t>* blob = mesh.FindBlob(name);
  // The array must have its final length before the call, as it is never grown. A shorter blob
  // leaves the tail alone: 24 bytes for an array of ten floats replace the first six. A missing
  // blob changes nothing.
  const size_t bytes = blob == nullptr ? 0 : std::min<size_t>(blob->GetLength(), sizeof(T) * array.GetLength());
  if (bytes != 0) {
    std::memcpy(array.GetData(), blob->GetData(), bytes);
  }
}

// The header's sizes, accepted only when they agree with the record.
struct PatchHeader {
  // In the order of the stored words, at byte offsets 0 to 20; ExportMeshData writes them in this
  // order and ImportMeshData fills the struct by position.
  uint32_t flags, columns, lines, weightMaps, extraTriangles, layer;
};

// Neither side may pass the vertices either: a grid of no columns and
// a billion lines has no vertex, but every pass over its lines would run.
bool HeaderFits(const PatchHeader& h, const S3DMeshBufferData::Mesh& mesh) {
  // Multiplied in 64 bits, since 65536 columns by 65536 lines would wrap to 0 in 32 and pass. The
  // grid may be smaller than the vertex count: 4 by 5 with 26 vertices leaves 6 loose ones.
  const uint64_t grid = uint64_t{h.columns} * h.lines;
  const uint32_t vertices = mesh.GetVertexCount();
  // What passes here is relied on later without another test: the 32-bit grid product in
  // ImportMeshData, the reads of three indices per triangle in ImportExtraTriangles and the size
  // of the weight array.
  return grid <= vertices && h.columns <= vertices && h.lines <= vertices &&
         vertices <= SSystem::kMaxMeshPatchVertices &&
         uint64_t{h.extraTriangles} * 3 <= std::min(mesh.GetIndexCount(), mesh.Indices().GetLength()) &&
         grid + h.extraTriangles <= SSystem::kMaxMeshPatchVertices && h.weightMaps <= SSystem::kMaxMeshEditorWeightMaps &&
         uint64_t{h.weightMaps} * vertices <= SSystem::kMaxMeshPatchWeightFloats;
}

}  // namespace

void S3DMeshEditor::Patch::ExportMeshData(S3DMeshBufferData::Mesh& mesh) const {
  const uint32_t n = GetVertexCount();
  mesh.SetName(m_name);
  SSystem::SArray<uint32_t>& indices = mesh.Indices();
  // The extra triangles go first, because the import takes them from the front of the index list.
  // The grid's triangles behind them serve drawing only; the import gets the grid back from the
  // header and "face_maps".
  indices = m_extraTriangles;
  const bool linesClosed = (m_nFlags & flagLinesClosed) != 0;
  const bool columnsClosed = (m_nFlags & flagColumnsClosed) != 0;
  // An open grid has one row of quads fewer than lines, a closed one also joins the last line to
  // the first: 4 lines give 3 or 4 rows. The test for 0 keeps 0 - 1 from wrapping into a huge
  // count.
  const uint32_t quadLines = m_nLines == 0 ? 0 : (linesClosed ? m_nLines : m_nLines - 1);
  const uint32_t quadColumns = m_nColumns == 0 ? 0 : (columnsClosed ? m_nColumns : m_nColumns - 1);
  for (uint32_t l = 0; l < quadLines; ++l) {
    for (uint32_t c = 0; c < quadColumns; ++c) {
      const uint32_t face = l * m_nColumns + c;
      // A face has the number of its first grid vertex, so the map has places that an open grid
      // does not use. An entry of 0 is a hole and gives no triangles.
      if (face >= m_faceMap.GetLength() || m_faceMap[face] == 0) {
        continue;
      }
      const uint32_t l1 = (l + 1) % m_nLines;
      const uint32_t c1 = (c + 1) % m_nColumns;
      const uint32_t p00 = face, p01 = l * m_nColumns + c1, p10 = l1 * m_nColumns + c, p11 = l1 * m_nColumns + c1;
      // Two triangles along the diagonal from p00 to p11. In a grid of 3 columns the first quad
      // has p00 = 0, p01 = 1, p10 = 3 and p11 = 4, which gives 0 3 4 and 0 4 1.
      for (uint32_t v : {p00, p10, p11, p00, p11, p01}) {
        indices.Add(v);
      }
    }
  }
  mesh.SetCounts(primitiveTriangle, indices.GetLength() / 3, n, indices.GetLength());
  SSystem::SArray<S3DVertexPosition>& positions = mesh.Positions();
  SSystem::SArray<S3DVertexPosition>& normals = mesh.Normals();
  SSystem::SArray<S2DVector>& uvs = mesh.TextureCoordinates();
  SSystem::SArray<S3DVertexColorPair>& colors = mesh.Colors();
  positions.SetLength(n);
  normals.SetLength(n);
  uvs.SetLength(n);
  colors.SetLength(n);
  for (uint32_t i = 0; i < n; ++i) {
    positions[i] = {m_positions[i].x, m_positions[i].y, m_positions[i].z, 0};
    normals[i] = {m_normals[i].x, m_normals[i].y, m_normals[i].z, 0};
    uvs[i] = {m_uvs[i].u, m_uvs[i].v};
    colors[i] = {m_colors[i].rgbMul, m_colors[i].rgbAdd};
  }

  SSystem::SArray<uint8_t> header;
  for (uint32_t word : {m_nFlags, m_nColumns, m_nLines, m_nWeightMaps, GetTriangleCount(), m_nLayer}) {
    PutWord(header, word);
  }
  // The six words fill 24 bytes; the array is lengthened to 64 because ImportMeshData refuses a
  // shorter header.
  header.SetLength(kPatchHeaderBytes);
  Attach(mesh, u"patch_header", header);
  AttachArray(mesh, u"weight_maps", m_weights);
  AttachArray(mesh, u"face_maps", m_faceMap);
  AttachArray(mesh, u"face_shifter", m_faceShifter);
  SSystem::SArray<uint8_t> edges;
  for (const Edge& e : m_edgeSet) {
    PutWord(edges, e.a);
    PutWord(edges, e.b);
  }
  Attach(mesh, u"edge_set", edges);
  // Lengthened in a copy, as the method is const and the stored map must have one entry per
  // vertex.
  SSystem::SArray<uint32_t> map(m_degenerateMap);
  map.SetLength(n);
  AttachArray(mesh, u"degenerate_map", map);
  SSystem::SArray<uint8_t> groups;
  // Two counts, then flags, count and first member for each group, then the members. One group of
  // three vertices takes 8 + 12 + 12 = 32 bytes.
  PutWord(groups, m_degenerateGroups.GetLength());
  PutWord(groups, m_degenerateMembers.GetLength());
  for (const DegenerateGroup& g : m_degenerateGroups) {
    PutWord(groups, g.flags);
    PutWord(groups, g.count);
    PutWord(groups, g.first);
  }
  for (uint32_t m : m_degenerateMembers) {
    PutWord(groups, m);
  }
  Attach(mesh, u"degenerate_set", groups);
  mesh.MarkModified();
}

void S3DMeshEditor::Patch::ImportMeshData(const S3DMeshBufferData::Mesh& mesh) {
  if (mesh.GetPrimitiveType() != primitiveTriangle) {
    return;
  }
  // Name and modified mark are set before the header is checked, so a record with a missing or
  // refused header still gives a named patch, only without its geometry.
  m_name = mesh.GetName();
  m_bModified = 1;
  const SSystem::SArray<uint8_t>* blob = mesh.FindBlob(u"patch_header");
  if (blob == nullptr || blob->GetLength() < kPatchHeaderBytes) {
    return;
  }
  const PatchHeader h{WordAt(*blob, 0),  WordAt(*blob, 4),  WordAt(*blob, 8),
                      WordAt(*blob, 12), WordAt(*blob, 16), WordAt(*blob, 20)};
  if (!HeaderFits(h, mesh)) {
    return;
  }
  m_nFlags = h.flags;
  m_nLayer = h.layer;
  // The old grid is removed while m_nColumns and m_nLines still describe it; setting the new sizes
  // first would make both calls work with the wrong count.
  RemoveVertices(0, GetGridVertexCount());
  RemoveFaces(0, GetGridVertexCount());
  m_nColumns = h.columns;
  m_nLines = h.lines;
  const uint32_t grid = h.columns * h.lines;
  InsertVertices(0, grid);
  InsertFaces(0, grid);
  const uint32_t n = mesh.GetVertexCount();
  // Vertices beyond the grid are the loose ones used by extra triangles. For a 4 by 5 grid and 26
  // vertices in a new patch, this inserts 6 behind the first 20.
  if (n > GetVertexCount()) {
    InsertVertices(GetVertexCount(), n - GetVertexCount());
  }
  for (uint32_t k = 0; k < h.weightMaps; ++k) {
    InsertWeightMap(0);
  }
  const uint32_t count = std::min(n, GetVertexCount());
  // An attribute array that is too short is left out whole, so a patch does not end up with
  // normals, texture coordinates or colours for only some of its vertices. Positions are taken as
  // far as they go.
  const bool normals = mesh.Normals().GetLength() >= count;
  const bool uvs = mesh.TextureCoordinates().GetLength() >= count;
  const bool colors = mesh.Colors().GetLength() >= count;
  for (uint32_t i = 0; i < count && i < mesh.Positions().GetLength(); ++i) {
    m_positions[i] = {mesh.Positions()[i].x, mesh.Positions()[i].y, mesh.Positions()[i].z};
    if (normals) {
      m_normals[i] = {mesh.Normals()[i].x, mesh.Normals()[i].y, mesh.Normals()[i].z};
    }
    if (uvs) {
      m_uvs[i] = {mesh.TextureCoordinates()[i].x, mesh.TextureCoordinates()[i].y};
    }
    if (colors) {
      m_colors[i] = {mesh.Colors()[i].rgbMul, mesh.Colors()[i].rgbAdd};
    }
  }
  // Triangles and blobs come last: they refer to vertices, and ImportBlobs takes its sizes from
  // the faces, vertices and weight maps inserted above.
  ImportExtraTriangles(mesh, h.extraTriangles);
  ImportBlobs(mesh);
  m_bGeometryDirty = m_bModified = 1;
}

// Reads 3 * count indices without a check of its own, so count must have passed HeaderFits.
void S3DMeshEditor::Patch::ImportExtraTriangles(const S3DMeshBufferData::Mesh& mesh, uint32_t count) {
  const uint32_t* indices = mesh.Indices().GetData();
  for (uint32_t t = 0; t < count; ++t) {
    InsertTriangle(GetTriangleCount(), 1, indices + 3 * t);
  }
}

void S3DMeshEditor::Patch::ImportBlobs(const S3DMeshBufferData::Mesh& mesh) {
  const uint32_t n = GetVertexCount();
  m_weights.SetLength(n * m_nWeightMaps);
  CopyBlobInto(mesh, u"weight_maps", m_weights);
  CopyBlobInto(mesh, u"face_maps", m_faceMap);
  CopyBlobInto(mesh, u"face_shifter", m_faceShifter);
  for (int8_t& value : m_faceMap) {
    // Reduces every stored value to its sign, so 5 becomes 1 and -7 becomes -1.
    value = value < 0 ? -1 : (value > 0 ? 1 : 0);
  }
  if (const SSystem::SArray<uint8_t>* edges = mesh.FindBlob(u"edge_set")) {
    m_edgeSet.RemoveAll();
    // Eight bytes per pair, rounded down: a blob of 20 bytes gives two pairs and the last 4 bytes
    // are ignored.
    const uint32_t pairs = std::min(edges->GetLength() / 8, SSystem::kMaxMeshPatchEdgePairs);
    for (uint32_t i = 0; i < pairs; ++i) {
      const uint32_t a = WordAt(*edges, 8 * i), b = WordAt(*edges, 8 * i + 4);
      // Pairs are kept with the smaller vertex first, so 7 3 is stored as 3 7. An edge from a
      // vertex to itself or to a vertex the patch does not have is dropped.
      if (a < n && b < n && a != b) {
        m_edgeSet.Add({std::min(a, b), std::max(a, b)});
      }
    }
  }
  // The map follows from the groups: rebuilt from them, never trusted.
  const SSystem::SArray<uint8_t>* set = mesh.FindBlob(u"degenerate_set");
  if (set == nullptr || set->GetLength() < 8) {
    return;
  }
  // Held in 64 bits so that the size test below cannot wrap, whatever the two stored counts are.
  const uint64_t groups = WordAt(*set, 0), members = WordAt(*set, 4);
  if (8 + 12 * groups + 4 * members > set->GetLength() || groups > SSystem::kMaxMeshPatchDegenerateGroups ||
      members > SSystem::kMaxMeshPatchDegenerateMembers) {
    return;
  }
  m_degenerateGroups.RemoveAll();
  m_degenerateMembers.RemoveAll();
  m_degenerateMap.RemoveAll();
  m_degenerateMap.SetLength(n);
  const uint64_t memberBase = 8 + 12 * groups;
  SSystem::SArray<uint32_t> list;
  for (uint64_t g = 0; g < groups; ++g) {
    // Group g starts at byte 8 + 12 * g; for g = 1 the flags are at 20, the count at 24 and the
    // first member at 28. A group that reaches past the members is skipped and the next one still
    // read.
    const uint32_t flags = WordAt(*set, 8 + 12 * g), count = WordAt(*set, 12 + 12 * g);
    const uint32_t first = WordAt(*set, 16 + 12 * g);
    if (uint64_t{first} + count > members) {
      continue;
    }
    list.RemoveAll();
    for (uint32_t m = 0; m < count; ++m) {
      const uint32_t v = WordAt(*set, memberBase + 4 * (uint64_t{first} + m));
      // A vertex belongs to one group at most. GroupOf finds those taken by earlier groups, the
      // search in list finds repeats within this one, which is not added yet: 4 4 9 becomes 4 9.
      if (v < n && GroupOf(v) == 0 && std::find(list.begin(), list.end(), v) == list.end()) {
        list.Add(v);
      }
    }
    AddDegenerateGroup(flags, list.GetData(), list.GetLength());
  }
}

void S3DMeshEditor::WriteMeshInfo(S3DMeshBufferData::Mesh& mesh) const {
  const uint32_t n = GetWeightMapCount();
  SSystem::SArray<uint8_t> info;
  PutWord(info, 16);
  PutWord(info, 0);
  PutWord(info, n);
  // Byte offset of the names, behind the 16-byte head and the table: 176 for two maps. The 80 has
  // to equal sizeof(WeightMapInfo), which is what the loop writes for each map.
  PutWord(info, 16 + 80 * n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_weightMapInfos[k]);
    for (uint32_t b = 0; b < sizeof(WeightMapInfo); ++b) {
      info.Add(bytes[b]);
    }
  }
  for (uint32_t k = 0; k < n; ++k) {
    // Names are stored as two bytes per unit, low byte first, and end at a zero unit; the reader
    // finds the next name only by that end.
    for (char16_t c : *m_weightMapNames[k]) {
      info.Add(static_cast<uint8_t>(c));
      info.Add(static_cast<uint8_t>(c >> 8));
    }
    info.Add(0);
    info.Add(0);
  }
  Attach(mesh, u"mesh_info", info);

  SSystem::SArray<uint8_t> seams;
  uint32_t total = 0;
  for (const SeamSet* set : m_seamSets) {
    total += set->points.GetLength();
  }
  PutWord(seams, m_seamSets.GetLength());
  PutWord(seams, total);
  uint32_t position = 0;
  for (const SeamSet* set : m_seamSets) {
    PutWord(seams, set->flags);
    PutWord(seams, set->points.GetLength());
    // The index of the set's first entry in the common list: sets of 3 and 2 points get 0 and 3.
    PutWord(seams, position);
    position += set->points.GetLength();
  }
  for (const SeamSet* set : m_seamSets) {
    for (const PatchPoint& p : set->points) {
      const int index = FindPatch(p.patch);
      // A point whose patch is not in the mesh is still written, with an index no patch has.
      // Leaving it out would shift the entries behind it against the counts and first positions
      // already stored.
      PutWord(seams, index < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(index));
      PutWord(seams, p.vertex);
    }
  }
  Attach(mesh, u"seams_set", seams);
  mesh.MarkModified();
}

void S3DMeshEditor::SaveMeshData(S3DMeshBufferData& set) {
  set.SetVersion(S3DMeshBufferData::versionEditable);
  set.SetSecondWord(0);
  for (uint32_t i = 0; i < GetPatchCount(); ++i) {
    Patch* patch = m_patches[i];
    int at = set.FindMesh(patch->GetMeshRecord());
    if (at >= 0) {
      // After step i, records 0 to i belong to patches 0 to i. For patches B, A and records A, B,
      // the first step swaps B to the front and the second finds A in place. The move comes before
      // the test for changes, because an unmodified patch may have changed its position too.
      set.SwapMeshes(static_cast<unsigned>(at), i);
      if (!patch->IsModified()) {
        continue;
      }
    } else {
      patch->SetMeshRecord(set.AddMesh());
      // The new record is appended and swapped into place. The one it displaces goes to the end,
      // where its own patch finds it later or the clean-up below removes it.
      set.SwapMeshes(set.GetMeshCount() - 1, i);
    }
    S3DMeshBufferData::Mesh* record = set.GetMesh(i);
    // ExportMeshData is const and writes what it finds, so groups, normals and corner table are
    // brought up to date first.
    patch->CleanupDegenerateGroups();
    patch->UpdateVertexNormals();
    patch->UpdateCornerTable();
    patch->ExportMeshData(*record);
    if (i == 0) {
      WriteMeshInfo(*record);
    }
  }
  // By now the swaps have pushed the records of removed patches behind those still in use, so
  // cutting the tail removes only them.
  while (set.GetMeshCount() > GetPatchCount()) {
    set.RemoveMesh(GetPatchCount());
  }
  // Written on every save, because names, seams or the patch order can change while the first
  // patch is unmodified. A mesh without patches gets a record just to hold this table;
  // LoadMeshData drops the empty patch that comes of it.
  WriteMeshInfo(set.GetMeshCount() != 0 ? *set.GetMesh(0) : *set.AddMesh());
  m_bModified = 0;
}

void S3DMeshEditor::LoadMeshData(const S3DMeshBufferData& set) {
  m_patches.RemoveAll();
  m_seamSets.RemoveAll();
  m_weightMapNames.RemoveAll();
  m_weightMapInfos.RemoveAll();
  m_bUpdateNeeded = 0;
  const uint32_t version = set.GetVersion();
  // An unknown version leaves the mesh empty, since the old content is already gone.
  if (version != S3DMeshBufferData::versionPlain && version != S3DMeshBufferData::versionEditable) {
    return;
  }
  const bool editable = version == S3DMeshBufferData::versionEditable;
  for (unsigned i = 0; i < set.GetMeshCount() && GetPatchCount() < SSystem::kMaxMeshEditorPatches; ++i) {
    const S3DMeshBufferData::Mesh* mesh = set.GetMesh(i);
    if (mesh == nullptr) {
      continue;
    }
    Patch* patch = new Patch(&m_seamSets);
    if (editable) {
      patch->ImportMeshData(*mesh);
      // Remembers the record, so that SaveMeshData finds it again and does not add a second one
      // for the same patch.
      patch->SetMeshRecord(const_cast<S3DMeshBufferData::Mesh*>(mesh));
    } else {
      patch->ImportTriangleMesh(*mesh);
    }
    m_patches.Add(patch);
  }
  if (!editable) {
    return;
  }
  if (set.GetMeshCount() != 0 && set.GetMesh(0) != nullptr) {
    ReadMeshInfo(*set.GetMesh(0));
    ReadSeamSets(*set.GetMesh(0));
  }
  // The counterpart of saving a mesh without patches. It runs after the table is read, so the
  // weight maps survive although the patch goes.
  if (GetPatchCount() == 1 && m_patches[0]->GetVertexCount() == 0 && m_patches[0]->GetFaceCount() == 0) {
    m_patches.RemoveAll();
  }
  m_bUpdateNeeded = 1;
  m_bModified = 0;
}

void S3DMeshEditor::ReadMeshInfo(const S3DMeshBufferData::Mesh& mesh) {
  const SSystem::SArray<uint8_t>* blob = mesh.FindBlob(u"mesh_info");
  if (blob != nullptr && blob->GetLength() >= 16) {
    const uint64_t size = blob->GetLength();
    const uint64_t infos = WordAt(*blob, 0), count = WordAt(*blob, 8);
    uint64_t name = WordAt(*blob, 12);
    for (uint64_t k = 0; k < count && k < SSystem::kMaxMeshEditorWeightMaps; ++k) {
      const uint64_t record = infos + sizeof(WeightMapInfo) * k;
      // A table cut short ends the loop: the maps read so far stay, this one and those after it
      // are left out.
      if (record + sizeof(WeightMapInfo) > size) {
        break;
      }
      uint64_t end = name;
      // Looks for the zero unit that ends the name. With one map the names start at 96; "ab" fills
      // 96 to 99, end stops at 100 and the next name would begin at 102. A name with no end inside
      // the blob stops the reading.
      while (end + 2 <= size && (blob->GetData()[end] | blob->GetData()[end + 1]) != 0) {
        end += 2;
      }
      if (end + 2 > size) {
        break;
      }
      SSystem::SString text;
      for (uint64_t at = name; at < end; at += 2) {
        const char16_t unit = static_cast<char16_t>(blob->GetData()[at] | blob->GetData()[at + 1] << 8);
        text.Append(unit);
      }
      // Allocated only after both checks, and always as a pair, so the infos and the names keep
      // the same length and index k means the same map in both.
      WeightMapInfo* info = new WeightMapInfo;
      std::memcpy(static_cast<void*>(info), blob->GetData() + record, sizeof(WeightMapInfo));
      m_weightMapInfos.Add(info);
      m_weightMapNames.Add(new SSystem::SString(text));
      name = end + 2;
    }
  }
  // Every patch carries exactly the table's maps.
  for (Patch* patch : m_patches) {
    // Also done when the blob is missing: the table is then empty, and the patches give up the
    // weight maps their own headers announced.
    patch->SetWeightMapCount(GetWeightMapCount());
  }
}

void S3DMeshEditor::ReadSeamSets(const S3DMeshBufferData::Mesh& mesh) {
  const SSystem::SArray<uint8_t>* blob = mesh.FindBlob(u"seams_set");
  if (blob == nullptr || blob->GetLength() < 8) {
    return;
  }
  const uint64_t sets = WordAt(*blob, 0), entries = WordAt(*blob, 4);
  // One test for the whole blob, in 64 bits. Together with the test of each set's range below, it
  // keeps every later WordAt inside.
  if (8 + 12 * sets + 8 * entries > blob->GetLength() || sets > SSystem::kMaxMeshEditorSeamSets) {
    return;
  }
  const uint64_t entryBase = 8 + 12 * sets;
  for (uint64_t s = 0; s < sets; ++s) {
    const uint32_t count = WordAt(*blob, 12 + 12 * s), first = WordAt(*blob, 16 + 12 * s);
    // Only the set at fault is skipped, so one bad range does not cost the others.
    if (uint64_t{first} + count > entries || count > SSystem::kMaxMeshSeamSetEntries) {
      continue;
    }
    SeamSet* set = new SeamSet;
    set->flags = WordAt(*blob, 8 + 12 * s);
    for (uint32_t e = 0; e < count; ++e) {
      const uint64_t at = entryBase + 8 * (uint64_t{first} + e);
      const uint32_t index = WordAt(*blob, at), vertex = WordAt(*blob, at + 4);
      Patch* patch = GetPatch(index);
      // The vertex is checked against the patch as loaded, which can have none if its header was
      // refused. Entries written for a patch that was not found are dropped here as well.
      if (patch != nullptr && vertex < patch->GetVertexCount()) {
        set->points.Append({patch, vertex});
      }
    }
    // A set that lost all its points is deleted and not kept empty, so the sets behind it move up
    // by one.
    if (set->points.GetLength() == 0) {
      delete set;
      continue;
    }
    m_seamSets.Add(set);
  }
}

}  // namespace ZorvikGL
