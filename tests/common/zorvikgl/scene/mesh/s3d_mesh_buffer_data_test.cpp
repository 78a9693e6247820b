// The mesh set record against an independent writer of its layout
// (mesh_set_writer.py), lying records, the blob map and drawing.
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "support/python_script.h"

namespace {

using ZorvikGL::S3DMeshBufferData;
using Bytes = std::vector<uint8_t>;

// Both maps are keyed by case name. A record holds the raw bytes of a set, and a text holds the
// string that GetText should give for the same set.
struct Golden {
  std::map<std::string, Bytes> records;
  std::map<std::string, std::string> texts;
};

const Golden& Reference() {
  // The function-local static runs the script once per process, in the first test that asks.
  // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
  // failed run, the maps hold whatever was parsed, and a missing case surfaces as an exception
  // from at().
  static const Golden golden = [] {
    Golden g;
    std::string output;
    EXPECT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/zorvikgl/scene/mesh/mesh_set_writer.py"), {}, output),
              0)
        << output;
    std::istringstream lines(output);
    std::string kind, name, value;
    // Each line is read as three words split by whitespace, so the writer must give every case a
    // non-empty value. An empty one would make the next line's first word the value and shift all
    // later triples.
    while (lines >> kind >> name >> value) {
      if (kind == "text") {
        g.texts[name] = value;
        continue;
      }
      Bytes bytes;
      // Two hex digits make one byte: "200a" becomes 0x20, 0x0A. The bound i + 1 keeps substr from
      // reading half a pair at the end.
      for (size_t i = 0; i + 1 < value.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoul(value.substr(i, 2), nullptr, 16)));
      }
      g.records[name] = bytes;
    }
    return g;
  }();
  return golden;
}

Bytes Written(S3DMeshBufferData& set) {
  uint32_t table = 0;
  // CalcBinarySize must come first: it sets the table value that WriteBinary takes along with the
  // size.
  const uint64_t size = set.CalcBinarySize(table);
  Bytes bytes(size);
  EXPECT_EQ(set.WriteBinary(bytes.data(), size, table), 0);
  return bytes;
}

// Each UTF-16 unit is cut down to a char, which keeps its value only for ASCII. That is enough for
// the base64 text compared here.
std::string Narrow(const SSystem::SString& text) { return std::string(text.begin(), text.end()); }

// The quad of the writer's "full" case, its blobs attached out of order.
void BuildQuad(S3DMeshBufferData::Mesh& mesh) {
  mesh.SetName(u"quad");
  // The arguments are primitive type, primitives, vertices and indices. SetCounts does not size
  // the arrays, so the loops below have to add exactly 4 vertices and 6 indices to match.
  mesh.SetCounts(4, 2, 4, 6);
  for (unsigned i = 0; i < 4; ++i) {
    // Every vertex gets different values, so a swapped or shifted element shows in the bytes:
    // vertex 3 is (3, 3.5, -3, 1) with the colours 0xFF000003 and 0x03030303.
    mesh.Positions().Add({float(i), float(i) + 0.5f, -float(i), 1});
    mesh.Normals().Add({0, -1, 0, 0});
    mesh.TextureCoordinates().Add({float(i) / 4, 1 - float(i) / 4});
    mesh.Colors().Add({0xFF000000u | i, i * 0x01010101u});
  }
  for (uint32_t index : {0, 1, 2, 2, 1, 3}) {
    mesh.Indices().Add(index);
  }
  const uint8_t weights[] = {1, 2, 3, 4, 5};
  const uint8_t faces[] = {0xFA, 0xFB, 0xFC};
  mesh.AttachBlob(u"weight_maps", weights, sizeof weights);
  mesh.AttachBlob(u"face_maps", faces, sizeof faces);
}

TEST(MeshSetRecord, BuiltSetsWriteTheBytesAndTextOfTheIndependentWriter) {
  const Golden& golden = Reference();
  ASSERT_EQ(golden.records.size(), 3u);

  S3DMeshBufferData empty;
  EXPECT_EQ(Written(empty), golden.records.at("empty"));
  EXPECT_EQ(Written(empty).size(), 32u);
  EXPECT_EQ(Narrow(empty.GetText()), golden.texts.at("empty"));

  S3DMeshBufferData full;
  BuildQuad(*full.AddMesh());
  EXPECT_EQ(Written(full), golden.records.at("full"));
  EXPECT_EQ(Narrow(full.GetText()), golden.texts.at("full"));
  // Byte 20 is the low byte of the first block offset. Offsets count from the end of the 16-byte
  // header, so 16 stored means byte 16 + 16 = 32.
  EXPECT_EQ(golden.records.at("full")[20], 16) << "one mesh's block starts at byte 32";

  S3DMeshBufferData editable;
  editable.SetVersion(S3DMeshBufferData::versionEditable);
  S3DMeshBufferData::Mesh* a = editable.AddMesh();
  a->SetName(u"a");
  a->SetCounts(4, 1, 3, 3);
  for (unsigned i = 0; i < 3; ++i) {
    a->Positions().Add({float(i), float(i) + 0.5f, -float(i), 1});
    a->Indices().Add(i);
  }
  const uint8_t info[] = {1, 2, 3, 4};
  a->AttachBlob(u"mesh_info", info, sizeof info);
  // The second mesh has no vertices or indices, so the record must also carry an empty block
  // without losing its place in the mesh count.
  editable.AddMesh()->SetCounts(4, 0, 0, 0);
  // The second header word is only ever read from a record: take it so.
  S3DMeshBufferData fromGolden;
  ASSERT_TRUE(fromGolden.ReadBinary(golden.records.at("editable").data(), golden.records.at("editable").size()));
  EXPECT_EQ(fromGolden.GetVersion(), S3DMeshBufferData::versionEditable);
  Bytes built = Written(editable);
  ASSERT_EQ(built.size(), golden.records.at("editable").size());
  // The golden record has 7 in the low byte of its second header word, which a set built here does
  // not. With that byte patched, all the others must agree on their own.
  built[4] = 7;
  EXPECT_EQ(built, golden.records.at("editable"));
}

// Every golden case goes through both forms: bytes to set and text to set, each written back to
// the same bytes. For "editable" this also shows that the second header word survives reading and
// writing.
TEST(MeshSetRecord, GoldenRecordsReadBackAndWriteTheSameBytes) {
  for (const auto& [name, bytes] : Reference().records) {
    SCOPED_TRACE(name);
    S3DMeshBufferData set;
    ASSERT_TRUE(set.ReadBinary(bytes.data(), bytes.size()));
    EXPECT_EQ(Written(set), bytes);
    EXPECT_EQ(Narrow(set.GetText()), Reference().texts.at(name));
    S3DMeshBufferData fromText;
    ASSERT_TRUE(fromText.SetText(SSystem::SString(Reference().texts.at(name).c_str())));
    EXPECT_EQ(Written(fromText), bytes);
  }
  S3DMeshBufferData set;
  const Bytes& full = Reference().records.at("full");
  ASSERT_TRUE(set.ReadBinary(full.data(), full.size()));
  ASSERT_EQ(set.GetMeshCount(), 1u);
  const S3DMeshBufferData::Mesh* mesh = set.GetMesh(0);
  EXPECT_EQ(mesh->GetName(), u"quad");
  EXPECT_EQ(mesh->GetPrimitiveCount(), 2u);
  ASSERT_EQ(mesh->Positions().GetLength(), 4u);
  EXPECT_EQ(mesh->Positions()[3].y, 3.5f);
  EXPECT_EQ(mesh->Colors()[2].rgbAdd, 0x02020202u);
  EXPECT_EQ(mesh->Indices()[5], 3u);
  ASSERT_EQ(mesh->GetBlobCount(), 2u);
  // BuildQuad attaches weight_maps first, yet face_maps comes back at index 0, because blobs are
  // stored in name order and not in order of attachment.
  EXPECT_EQ(mesh->GetBlobName(0), u"face_maps");
  ASSERT_NE(mesh->FindBlob(u"weight_maps"), nullptr);
  EXPECT_EQ(mesh->FindBlob(u"weight_maps")->GetLength(), 5u);
  // A name that is merely a prefix of a stored one must not match.
  EXPECT_EQ(mesh->FindBlob(u"weight_map"), nullptr);
}

TEST(MeshSetRecord, TextIsKeptStaleAfterSetTextAndFollowsChanges) {
  S3DMeshBufferData set;
  const std::string full = Reference().texts.at("full");
  // Whitespace between groups decodes; the text is rebuilt from the meshes.
  const std::string spaced = full.substr(0, 8) + "\n" + full.substr(8);
  ASSERT_TRUE(set.SetText(SSystem::SString(spaced.c_str())));
  EXPECT_EQ(Narrow(set.GetText()), full);
  // The change is made through the mesh pointer and not through the set, so the set may not go on
  // handing out the text it was given.
  set.GetMesh(0)->RemoveBlob(u"face_maps");
  EXPECT_NE(Narrow(set.GetText()), full);
  // A text that cannot be decoded does not leave the old meshes in place: the set ends up empty
  // and its text is that of an empty set.
  EXPECT_FALSE(set.SetText(u"not base64!"));
  EXPECT_EQ(set.GetMeshCount(), 0u);
  EXPECT_EQ(Narrow(set.GetText()), Reference().texts.at("empty"));
}

TEST(MeshSetRecord, BlobMapStaysSortedAndReplacesByName) {
  S3DMeshBufferData::Mesh mesh;
  const char16_t* names[] = {u"seams_set", u"mesh_info", u"Z", u"face_maps", u"mesh_info", u"edge_set", u""};
  for (unsigned i = 0; i < 7; ++i) {
    // Each blob holds its own position in the list, so the surviving "mesh_info" can be told
    // apart: 1 was attached first, 4 second. The variable lives for one pass, so the mesh needs
    // its own copy of the byte.
    const uint8_t value = uint8_t(i);
    mesh.AttachBlob(names[i], &value, 1);
  }
  ASSERT_EQ(mesh.GetBlobCount(), 6u);
  for (unsigned i = 1; i < mesh.GetBlobCount(); ++i) {
    // Strictly less, not less or equal: this checks the order and also that no name occurs twice.
    EXPECT_LT(mesh.GetBlobName(i - 1).Compare(mesh.GetBlobName(i)), 0);
  }
  EXPECT_EQ(mesh.GetBlobName(0), u"");
  EXPECT_EQ(mesh.GetBlobName(1), u"Z") << "ordinal: upper case first";
  EXPECT_EQ((*mesh.FindBlob(u"mesh_info"))[0], 4) << "the second attachment replaced the first";
  EXPECT_TRUE(mesh.RemoveBlob(u"Z"));
  EXPECT_FALSE(mesh.RemoveBlob(u"Z"));
  EXPECT_EQ(mesh.GetBlobCount(), 5u);
}

// Offsets inside the golden "full" record.
constexpr size_t kBlock = 32;  // its only block
// memcpy reads a word at any alignment. The caller must keep at + 4 within the record, since
// nothing is checked here.
uint32_t WordAt(const Bytes& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void SetWord(Bytes& b, size_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }

// One changed word or one cut, with the outcome expected of it. A record can be accepted and still
// yield no mesh, so the return value and the mesh count are stated separately.
struct Lie {
  const char* what;
  size_t at;           // word to change (SIZE_MAX: cut the record to value bytes)
  uint32_t value;
  bool accepted;
  int meshes;
  const char* check;   // what else holds of the one mesh left: "", "noname", "nonormals", "oneblob"
};

TEST(MeshSetRecord, LyingRecordsLoadToTheStatedResults) {
  const Bytes& full = Reference().records.at("full");
  const uint32_t blockSize = WordAt(full, 24);
  // Entries follow the 28 fixed bytes of the block and take 16 bytes each: kind at +0, name offset
  // at +4, data offset at +8. The fifth entry, face_maps, is therefore at entries + 64.
  const size_t entries = kBlock + 28;  // positions, normals, uvs, colours, face_maps, weight_maps
  // The damage is contained by level. A bad header fails the read, a bad block or a bad positions
  // entry drops the mesh, and another bad entry drops just itself. Several values aim at 32-bit
  // wrap: 0xFFFFFFF8 + 16 gives 8, and 0x40000001 indices of 4 bytes give 4, so either would pass
  // a check made in 32 bits.
  const Lie lies[] = {
      {"short", SIZE_MAX, 27, false, 0, ""},
      {"shortest accepted head", SIZE_MAX, 28, false, 0, ""},  // its payload word still says more
      {"wrong version", 0, 0x201, false, 0, ""},
      {"payload past the end", 8, uint32_t(full.size() - 15), false, 0, ""},
      {"payload wrapping 32 bits", 8, 0xFFFFFFF8u, false, 0, ""},
      {"block outside the payload", 20, uint32_t(full.size()), true, 0, ""},
      {"block offset + size wrapping", 24, 0xFFFFFFF8u, true, 0, ""},
      {"block shorter than its fixed part", 24, 27, true, 0, ""},
      {"block cut before its indices", 24, blockSize - 16, true, 0, ""},
      {"name outside the block", kBlock + 4, blockSize, true, 1, "noname"},
      {"name offset odd at the end", kBlock + 4, blockSize - 1, true, 1, "noname"},
      {"vertex count past the cap", kBlock + 12, SSystem::kMaxMeshSetVertices + 1, true, 0, ""},
      {"vertex count at the cap, no room", kBlock + 12, SSystem::kMaxMeshSetVertices, true, 0, ""},
      {"index count past the cap", kBlock + 16, SSystem::kMaxMeshSetIndices + 1, true, 0, ""},
      {"index count whose bytes wrap 32 bits", kBlock + 16, 0x40000001u, true, 0, ""},
      {"index offset past the block", kBlock + 20, blockSize, true, 0, ""},
      {"entry count one too many: the names read as an unknown kind", kBlock + 24, 7, true, 1, ""},
      {"entry count huge: the data read as positions past the block", kBlock + 24, 0xFFFFFFFFu, true, 0, ""},
      {"positions past the block", entries + 8, blockSize - 16, true, 0, ""},
      {"normals past the block", entries + 16 + 8, 0xFFFFFFF0u, true, 1, "nonormals"},
      {"unknown kind", entries + 16, 9, true, 1, "nonormals"},
      {"no positions entry", entries, 9, true, 0, ""},
      {"blob data past the block", entries + 64 + 12, 0xFFFFFFFFu, true, 1, "oneblob"},
      {"blob name outside the block", entries + 64 + 4, 0x7FFFFFFFu, true, 1, "oneblob"},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    Bytes bytes = full;
    if (lie.at == SIZE_MAX) {
      bytes.resize(lie.value);
    } else {
      SetWord(bytes, lie.at, lie.value);
    }
    S3DMeshBufferData set;
    // The set starts with a mesh of its own, so the expected count of 0 also proves that a refused
    // read clears what was there.
    set.AddMesh();
    EXPECT_EQ(set.ReadBinary(bytes.data(), bytes.size()), lie.accepted);
    ASSERT_EQ(set.GetMeshCount(), unsigned(lie.meshes));
    if (lie.meshes == 0) {
      continue;
    }
    const S3DMeshBufferData::Mesh* mesh = set.GetMesh(0);
    const std::string check = lie.check;
    // These comparisons work in both directions: the named part must be missing and the others
    // must be intact. For "oneblob" the name and all four normals are still expected.
    EXPECT_EQ(mesh->GetName() == u"", check == "noname");
    EXPECT_EQ(mesh->Normals().GetLength(), check == "nonormals" ? 0u : 4u);
    EXPECT_EQ(mesh->GetBlobCount(), check == "oneblob" ? 1u : 2u);
    EXPECT_EQ(mesh->Positions().GetLength(), 4u);
    EXPECT_EQ(mesh->Indices().GetLength(), 6u);
    // What was kept writes a record that reads back the same.
    const Bytes again = Written(set);
    S3DMeshBufferData reread;
    ASSERT_TRUE(reread.ReadBinary(again.data(), again.size()));
    EXPECT_EQ(Written(reread), again);
  }
}

// The counts given to SetCounts decide the record, not the array lengths. Positions are cut or
// zero-filled to the vertex count, normals of another length are left out, and indices of another
// length become zeros.
TEST(MeshSetRecord, ArraysOfOtherLengthsAreRecordedAsTheCountsSay) {
  S3DMeshBufferData set;
  S3DMeshBufferData::Mesh* mesh = set.AddMesh();
  mesh->SetCounts(4, 1, 3, 3);
  for (unsigned i = 0; i < 5; ++i) {  // two more positions than vertices
    mesh->Positions().Add({float(i), 0, 0, 1});
    mesh->Normals().Add({0, 1, 0, 0});  // five normals: absent
  }
  mesh->Indices().Add(1);  // one index of three: absent
  mesh->TextureCoordinates().SetLength(3);
  const Bytes bytes = Written(set);
  S3DMeshBufferData again;
  ASSERT_TRUE(again.ReadBinary(bytes.data(), bytes.size()));
  ASSERT_EQ(again.GetMeshCount(), 1u);
  const S3DMeshBufferData::Mesh* read = again.GetMesh(0);
  ASSERT_EQ(read->Positions().GetLength(), 3u);
  EXPECT_EQ(read->Positions()[2].x, 2.0f);
  EXPECT_EQ(read->Normals().GetLength(), 0u);
  EXPECT_EQ(read->TextureCoordinates().GetLength(), 3u);
  ASSERT_EQ(read->Indices().GetLength(), 3u) << "the index range is kept, zero-filled";
  EXPECT_EQ(read->Indices()[0], 0u);
  EXPECT_EQ(Written(again), bytes);
  // Shorter positions are recorded as zeros up to the vertex count.
  mesh->Positions().SetLength(1);
  const Bytes shorter = Written(set);
  ASSERT_TRUE(again.ReadBinary(shorter.data(), shorter.size()));
  ASSERT_EQ(again.GetMesh(0)->Positions().GetLength(), 3u);
  // Add stored w as 1, so a w of 0 shows that this vertex is filler and not a leftover from the
  // earlier, longer array.
  EXPECT_EQ(again.GetMesh(0)->Positions()[2].w, 0.0f);
}

TEST(MeshSetRecord, HugeMeshCountStopsAtTheEndOfThePayload) {
  Bytes bytes = Reference().records.at("empty");
  // The mesh count sits at byte 16, right after the header. The read has to stop where the 32
  // bytes end instead of looping or allocating for four billion meshes.
  SetWord(bytes, 16, 0xFFFFFFFFu);
  S3DMeshBufferData set;
  EXPECT_TRUE(set.ReadBinary(bytes.data(), bytes.size()));
  EXPECT_EQ(set.GetMeshCount(), 0u);
}

// Of the three meshes the middle one is skipped, so the third becomes mesh 1 of the buffer.
// Missing indices do not keep a mesh from being drawn, but too few positions do.
TEST(MeshSetRecord, RenderToAddsDrawableMeshesOnly) {
  S3DMeshBufferData set;
  BuildQuad(*set.AddMesh());
  S3DMeshBufferData::Mesh* wrong = set.AddMesh();
  wrong->SetCounts(4, 1, 3, 3);
  wrong->Positions().SetLength(2);  // fewer than its vertex count: not drawn
  S3DMeshBufferData::Mesh* bare = set.AddMesh();
  bare->SetCounts(4, 1, 3, 3);
  bare->Positions().SetLength(3);
  bare->Indices().SetLength(2);  // wrong index length: indices absent
  ZorvikGL::S3DRenderVertexBuffer* buffer = ZorvikGL::S3DRenderVertexBuffer::Create(0);
  ASSERT_EQ(set.RenderTo(buffer), 0);
  ASSERT_EQ(buffer->GetMeshCount(), 2u);
  ZorvikGL::S3DVertexPosition positions[4];
  ZorvikGL::S3DVertexColorPair colors[4];
  uint32_t indices[6];
  ZorvikGL::S3DVertexBufferInterface::MeshInfo info = {};
  // The pointers say what to copy out, and the caller provides the room: 4 vertices and 6 indices
  // for the quad.
  info.pvVertex = positions;
  info.pColor = colors;
  info.pIndexedList = indices;
  ASSERT_EQ(buffer->GetMeshInfoAt(info, 0, 4, 0, 0), 0);
  EXPECT_EQ(info.countVertex, 4u);
  EXPECT_EQ(positions[2].x, 2.0f);
  EXPECT_EQ(colors[3].rgbMul, 0xFF000003u);
  EXPECT_EQ(indices[5], 3u);
  // Without colours of its own a mesh is drawn unchanged (white, no adder).
  info = {};
  info.pColor = colors;
  ASSERT_EQ(buffer->GetMeshInfoAt(info, 1, 3, 0, 0), 0);
  EXPECT_EQ(info.countVertex, 3u);
  EXPECT_EQ(colors[2].rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(colors[2].rgbAdd, 0u);
  delete buffer;
}

}  // namespace
