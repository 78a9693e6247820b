// The GLB importer: the loader table, parsing and refusals, meshes and their
// format messages, accessors that leave their buffers, files named inside
// the document, node cycles and deep chains, files past the size cap and
// files that cannot seek, images (PNG, JPEG, 16-bit PNG) and materials.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_stb_image.h"
#include "gltf_test_support.h"
#include "tests/common/zorvikgl/stream_test_support.h"

namespace gltf_test {

// Nine floats, three vertices of 12 bytes each. The view lengths of 36 bytes written out in later
// tests count on this size, and the expected positions are worked out from these corners.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// One node with one triangle mesh (material 0); extra members of the
// primitive and of the node as JSON text.
GlbBuilder TriangleDocument(const std::string& nodeExtra = "", const std::string& primitiveExtra = "") {
  // Both extras are pasted directly before a closing brace, so text that is not empty has to begin
  // with a comma, as in ",\"mode\":1".
  GlbBuilder b;
  const int position = b.Floats(kTriangle, "VEC3", 3);
  const int indices = b.Indices({0, 1, 2});
  b.Set("materials", "[{\"name\":\"skin\"}]");
  // The values returned by Floats and Indices go into the JSON as accessor numbers, so both
  // accessors have to be added before this text is put together.
  b.Set("meshes", "[{\"name\":\"tri\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      "},\"indices\":" + std::to_string(indices) + ",\"material\":0" + primitiveExtra + "}]}]");
  b.Set("nodes", "[{\"name\":\"root\",\"mesh\":0" + nodeExtra + "}]");
  b.Set("scenes", "[{\"nodes\":[0]}]");
  b.Set("scene", "0");
  return b;
}

std::u16string Text(const char16_t* text) { return std::u16string(text); }

TEST(GLTFImporterTable, ExtensionsAndMediaTypesIgnoreCase) {
  S3DModelGLTFImporter importer;
  for (const char16_t* extension : {u"glb", u"GLB", u"Glb", u"vrm", u"VRM"}) {
    EXPECT_TRUE(importer.IsLoadableFileExtension(extension));
  }
  EXPECT_FALSE(importer.IsLoadableFileExtension(u"gltf"));
  EXPECT_TRUE(importer.IsLoadableMIMEType(u"modle/gltf+binary"));
  EXPECT_TRUE(importer.IsLoadableMIMEType(u"MODEL/GLTF-BINARY"));
  EXPECT_FALSE(importer.IsLoadableMIMEType(u"model/gltf+json"));
  EXPECT_EQ(zglFindModelLoaderByExtension(u"Vrm"), modelLoaderGLTF);
  S3DModelLoaderInterface* loader = S3DModelLoaderInterface::CreateLoader(modelLoaderGLTF);
  ASSERT_NE(loader, nullptr);
  // The table hands out loaders through their interface, and the cast proves which class stands
  // behind the enum value.
  EXPECT_NE(vkl_cast<S3DModelGLTFImporter>(loader), nullptr);
  // CreateLoader passes ownership to its caller. The assertion above leaves the test early just
  // when there is nothing to delete.
  delete loader;
}

// Text glTF, an empty file and cut or lying containers fail the load with
// the parser's message; the model stays empty.
TEST(GLTFImporterParse, RefusesWhatIsNoWellFormedGLB) {
  // The trace below gives the place in this list: 0 is bare JSON text, 1 is empty, 2 is cut short,
  // and 3 to 5 are one sound container with a single length field raised.
  std::vector<std::vector<uint8_t>> inputs;
  const std::string text = "{\"asset\":{\"version\":\"2.0\"}}";
  inputs.emplace_back(text.begin(), text.end());
  inputs.emplace_back();
  const std::vector<uint8_t> good = TriangleDocument().Build();
  // The container header takes 12 bytes and the chunk header 8, so 30 bytes keep both headers
  // whole but leave just 10 bytes of the JSON they announce.
  inputs.emplace_back(good.begin(), good.begin() + 30);  // cut inside the JSON chunk
  std::vector<uint8_t> longJson = good;
  // Bytes 12 to 15 hold the JSON chunk's length in little-endian order. Filling the low two makes
  // it at least 65535, far more than this small document holds.
  longJson[12] = 0xFF;  // JSON chunk longer than the file
  longJson[13] = 0xFF;
  inputs.push_back(longJson);
  std::vector<uint8_t> longTotal = good;
  // Bytes 8 to 11 hold the container's total length. With 0x7F in the top byte it claims more than
  // two thousand million bytes.
  longTotal[8] = 0xFF;  // total length past the data
  longTotal[11] = 0x7F;
  inputs.push_back(longTotal);
  std::vector<uint8_t> longBin = good;
  // The JSON text starts at byte 20, after 12 bytes of file header and 8 of chunk header, and the
  // BIN chunk's header follows it directly. Two length bytes are enough while the JSON stays below
  // 64 KiB, which a longer document here would break.
  const size_t binHeader = 20 + (size_t(good[12]) | size_t(good[13]) << 8);
  // This is the top byte of the little-endian chunk length, so 0x40 adds 2^30 to it while the BIN
  // header itself stays inside the data.
  longBin[binHeader + 3] = 0x40;  // BIN chunk past the end
  inputs.push_back(longBin);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    RecordingImporter importer;
    S3DModelBuffer model;
    // Import gives 1 for a refused document and 0 for a loaded one; the tests below rely on the
    // same values.
    EXPECT_EQ(Import(importer, model, inputs[i]), 1);
    EXPECT_FALSE(importer.errors.empty());
    EXPECT_EQ(model.GetMeshEntryCount(), 0u);
  }
}

// A seekable file that reports a length of its own and counts the reads
// asked of it (each reads nothing).
class ReportedLengthFile : public SSystem::SFileInterface {
 public:
  ReportedLengthFile(uint64_t length, uint64_t position) : m_nLength(length), m_nPosition(position) {}
  SSystem::SFileInterface* Duplicate() override { return nullptr; }
  bool IsSeekable() override { return true; }
  uint64_t GetLength() override { return m_nLength; }
  // Seeking leaves the position as it was set, so however the importer measures the rest of the
  // file, it meets the numbers the case was built with.
  uint64_t Seek(int64_t, int) override { return m_nPosition; }
  uint64_t GetPosition() override { return m_nPosition; }
  int SetEndOfFile() override { return 1; }
  // A result of 0 means no data, so a caller that trusts the reported length finds out at its
  // first read that nothing comes.
  unsigned Read(void*, unsigned) override {
    ++reads;
    return 0;
  }
  unsigned Write(const void*, unsigned) override { return 0; }
  unsigned reads = 0;

 private:
  uint64_t m_nLength;
  uint64_t m_nPosition;
};

// Files whose rest is past kMaxGLBFileBytes fail before a byte is read or
// a buffer sized; bytes handed to ParseGLB past the cap are refused before
// one is looked at; a file shorter than it says fails with the read message.
TEST(GLTFImporterParse, FilesPastTheSizeCap) {
  constexpr uint64_t cap = SSystem::kMaxGLBFileBytes;
  struct Case {
    uint64_t length;
    uint64_t position;
    const char16_t* message;
    bool read;
  };
  // The size that counts is length minus position: cap + 2 read from position 1 still leaves cap +
  // 1 bytes and is refused like the first case. The 4096 byte case is under the cap, so it does
  // reach Read and fails there with the other message.
  const Case cases[] = {
      {cap + 1, 0, u"GLB ファイルが大きすぎます", false},
      {cap + 2, 1, u"GLB ファイルが大きすぎます", false},
      {UINT64_MAX, 0, u"GLB ファイルが大きすぎます", false},
      {4096, 0, u"GLB ファイルを読み込めません", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ReportedLengthFile file(c.length, c.position);
    RecordingImporter importer;
    S3DModelBuffer model;
    EXPECT_EQ(importer.Load(&model, &file), 1);
    // Comparing the whole list also proves that the refusal is reported once, with no second
    // message from a later stage.
    EXPECT_EQ(importer.errors, std::vector<std::u16string>{c.message});
    EXPECT_EQ(file.reads > 0, c.read);
  }
  const std::vector<uint8_t> good = TriangleDocument().Build();
  RecordingImporter importer;
  // The vector is far shorter than the length passed with it, so the size has to be compared
  // before the data is touched; reading up to the claimed end would leave the allocation.
  EXPECT_EQ(importer.ParseGLB(good.data(), cap + 1), 1);
  EXPECT_EQ(importer.errors, std::vector<std::u16string>{u"GLB ファイルが大きすぎます"});
  S3DModelBuffer model;
  // After a refused parse there is nothing to build from, and BuildModel has to report failure
  // instead of giving an empty model as a success.
  EXPECT_EQ(importer.BuildModel(&model), 1);
}

// A file that cannot seek is read to its end.
TEST(GLTFImporterParse, ReadsFilesThatCannotSeek) {
  ZorvikTest::MemoryPipeFile pipe;
  pipe.bytes = TriangleDocument().Build();
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(importer.Load(&model, &pipe), 0);
  EXPECT_TRUE(importer.errors.empty());
  EXPECT_EQ(model.GetMeshEntryCount(), 1u);
}

// JSON nested deeper than the cap is refused before the parser sees it.
TEST(GLTFImporterParse, RefusesDeeplyNestedJSON) {
  GlbBuilder b = TriangleDocument();
  // The 100000 brackets are balanced, so this is valid JSON and nesting depth is the one reason to
  // refuse it. A parser that recursed once per bracket could exhaust the stack.
  b.Set("extras", std::string(100000, '[') + std::string(100000, ']'));
  RecordingImporter importer;
  S3DModelBuffer model;
  EXPECT_EQ(Import(importer, model, b.Build()), 1);
  ASSERT_EQ(importer.errors.size(), 1u);
}

TEST(GLTFImporterMesh, RootTranslationMovesBoneAndVerticesIntoEngineAxes) {
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, TriangleDocument(",\"translation\":[1,2,3]").Build()), 0);
  EXPECT_TRUE(importer.errors.empty());
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(0);
  ASSERT_EQ(mesh->countVertex, 3u);
  const S3DVertexPosition* v = model.GetVertexAt(mesh->iFirstVertex);
  // The first corner is the origin, so it shows the node's translation alone: (1, 2, 3) becomes
  // (1, -2, -3), as Y and Z change sign on the way into the engine's axes. The vertices are
  // therefore stored with the node transform already applied.
  EXPECT_FLOAT_EQ(v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v[0].y, -2.0f);
  EXPECT_FLOAT_EQ(v[0].z, -3.0f);
  EXPECT_FLOAT_EQ(v[2].y, -3.0f);  // (0, 1, 0) + (1, 2, 3) flipped
  // The node has no skin, yet it becomes a bone under its own name. Its position goes through the
  // same change of axes as the vertices, so the two stay together.
  ASSERT_EQ(model.m_mapBone.GetLength(), 1u);
  EXPECT_EQ(std::u16string(model.m_mapBone.GetKeyAt(0).GetString()), u"root");
  const S3DModelBoneSpace* bone = model.m_mapBone.GetValueAt(0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.x, 1.0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.y, -2.0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.z, -3.0);
  ASSERT_EQ(model.m_mapMeshGroup.GetLength(), 1u);
  // The mesh group takes its key from the mesh's name, not from the node that places it.
  EXPECT_EQ(std::u16string(model.m_mapMeshGroup.GetKeyAt(0).GetString()), u"tri");
  EXPECT_EQ(model.m_libMaterial.GetMaterialCount(), 1u);
}

// Every mesh format message, each for one broken primitive; the primitive
// is skipped and the load still succeeds.
TEST(GLTFImporterMesh, FormatMessagesSkipThePrimitive) {
  struct Case {
    const char* name;
    std::u16string message;
    std::function<void(GlbBuilder&, std::string&)> build;  // fills the primitive's JSON
  };
  // Gives the inside of a primitive object without its braces. The extra text lands inside the
  // attributes object, while members of the primitive are added after the returned string. The
  // case of the missing material adds a second "material" member in that way, and its message is
  // expected because 7, the later value, is the one that counts.
  auto attributes = [](GlbBuilder& b, const std::string& extra) {
    const int position = b.Floats(kTriangle, "VEC3", 3);
    const int indices = b.Indices({0, 1, 2});
    return "\"attributes\":{\"POSITION\":" + std::to_string(position) + extra + "},\"indices\":" +
           std::to_string(indices) + ",\"material\":0";
  };
  const std::vector<Case> cases = {
      {"material missing", u"tri：マテリアル情報が見つかりません",
       [&](GlbBuilder& b, std::string& p) { p = attributes(b, "") + ",\"material\":7"; }},
      {"position as VEC2", u"tri：頂点座標形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // Six floats make three VEC2 elements, one for each index used, so the element type is
         // the single thing wrong.
         const int a = b.Floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
         p = "\"attributes\":{\"POSITION\":" + std::to_string(a) + "},\"indices\":" +
             std::to_string(b.Indices({0, 1, 2})) + ",\"material\":0";
       }},
      {"normal as bytes", u"tri：法線形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // Twelve bytes are enough for three elements of three bytes, so the refusal comes from
         // the component type and not from a view that is too short.
         const int n = b.Accessor(std::vector<uint8_t>(12, 1), 5121, "VEC3", 3);
         p = attributes(b, ",\"NORMAL\":" + std::to_string(n));
       }},
      {"uv as VEC3", u"tri：UV座標形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // The triangle's positions serve again as an attribute with one element per vertex; the
         // count agrees and just the type differs.
         p = attributes(b, ",\"TEXCOORD_0\":" + std::to_string(b.Floats(kTriangle, "VEC3", 3)));
       }},
      {"weights as VEC3", u"tri：ウェイトマップ形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         p = attributes(b, ",\"WEIGHTS_0\":" + std::to_string(b.Floats(kTriangle, "VEC3", 3)));
       }},
      {"joints as floats", u"tri：ジョイントマップ形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // Twelve zeros make three VEC4 elements, one per vertex, so shape and count are right and
         // the float components alone are refused.
         p = attributes(b, ",\"JOINTS_0\":" + std::to_string(b.Floats(std::vector<float>(12, 0), "VEC4", 4)));
       }},
      {"float indices", u"tri：インデックス形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // The values 0, 1 and 2 would be good indices, which leaves their float type as the
         // reason for the message.
         const int position = b.Floats(kTriangle, "VEC3", 3);
         p = "\"attributes\":{\"POSITION\":" + std::to_string(position) + "},\"indices\":" +
             std::to_string(b.Floats({0, 1, 2}, "SCALAR", 1)) + ",\"material\":0";
       }},
      {"index past the vertices", u"tri：インデックス形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         // Three vertices allow indices 0 to 2, so 3 is the first one outside. It gives the same
         // message as a wrong component type.
         const int position = b.Floats(kTriangle, "VEC3", 3);
         p = "\"attributes\":{\"POSITION\":" + std::to_string(position) + "},\"indices\":" +
             std::to_string(b.Indices({0, 1, 3})) + ",\"material\":0";
       }},
      {"line loop", u"tri：未対応のプリミティブモードです",
       [&](GlbBuilder& b, std::string& p) { p = attributes(b, "") + ",\"mode\":2"; }},
      {"triangle fan", u"tri：未対応のプリミティブモードです",
       [&](GlbBuilder& b, std::string& p) { p = attributes(b, "") + ",\"mode\":6"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlbBuilder b;
    std::string primitive;
    c.build(b, primitive);
    // A single unnamed material makes index 0 valid and the 7 of the first case invalid.
    b.Set("materials", "[{}]");
    b.Set("meshes", "[{\"name\":\"tri\",\"primitives\":[{" + primitive + "}]}]");
    b.Set("nodes", "[{\"mesh\":0}]");
    b.Set("scenes", "[{\"nodes\":[0]}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
    // Exactly one message is wanted. A primitive with one mistake has to be dropped at that point
    // and not go on to collect further complaints.
    ASSERT_EQ(importer.errors.size(), 1u);
    EXPECT_EQ(importer.errors[0], c.message);
    EXPECT_EQ(model.GetMeshEntryCount(), 0u);
  }
}

// Modes 0, 1, 4 and 5 become points, lines, triangles and strips; a
// primitive without indices is passed over silently.
TEST(GLTFImporterMesh, ModesAndPrimitivesWithoutIndices) {
  const std::pair<int, uint32_t> modes[] = {{0, primitivePoint}, {1, primitiveLine}, {4, primitiveTriangle},
                                            {5, primitiveTriangleStrip}};
  for (const auto& [mode, kind] : modes) {
    RecordingImporter importer;
    S3DModelBuffer model;
    // Three indices are enough to form at least one primitive in each of the four modes, so the
    // same triangle document serves for all of them.
    ASSERT_EQ(Import(importer, model, TriangleDocument("", ",\"mode\":" + std::to_string(mode)).Build()), 0);
    ASSERT_EQ(model.GetMeshEntryCount(), 1u) << mode;
    EXPECT_EQ(model.GetMeshEntry(0)->typePrimitive, kind);
  }
  // The material is present and the positions are sound, so the lack of indices is all that keeps
  // this primitive out. Unlike the format cases, it must leave the error list empty.
  GlbBuilder b;
  b.Set("materials", "[{}]");
  b.Set("meshes", "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(b.Floats(kTriangle, "VEC3", 3)) +
                      "},\"material\":0}]}]");
  b.Set("nodes", "[{\"mesh\":0}]");
  b.Set("scenes", "[{\"nodes\":[0]}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, b.Build()), 0);
  EXPECT_TRUE(importer.errors.empty());
  EXPECT_EQ(model.GetMeshEntryCount(), 0u);
}

// One node with mesh "m" of one primitive over the position and index
// accessors, material 0.
void MeshOfPositions(GlbBuilder& b, int position, int indices) {
  b.Set("materials", "[{}]");
  b.Set("meshes", "[{\"name\":\"m\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      "},\"indices\":" + std::to_string(indices) + ",\"material\":0}]}]");
  b.Set("nodes", "[{\"mesh\":0}]");
  // No "scene" member names a default here, yet tests built on this helper expect the mesh to
  // arrive, so the importer has to fall back on the scene list.
  b.Set("scenes", "[{\"nodes\":[0]}]");
}

// Accessors whose elements leave their view or buffer are never read: the
// position format message, no mesh, no crash under the sanitizers.
TEST(GLTFImporterHostile, AccessorsOutsideTheirBuffers) {
  // View 0 has 36 bytes. Four elements need 48, and three from offset 4 end at 40. The largest
  // offset plus 36 would wrap to 35 in 64 bits and seem to fit, and with a stride of 2^31 the
  // third element starts at 2^32, which is 0 in 32 bits. Range checks therefore have to be made
  // without letting sums or products wrap.
  const std::vector<std::string> positions = {
      "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"}",            // one past the view
      "{\"bufferView\":0,\"byteOffset\":4,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",
      "{\"bufferView\":0,\"componentType\":5126,\"count\":4294967295,\"type\":\"VEC3\"}",
      "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"byteOffset\":18446744073709551615}",
      "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",            // stride 2^31
      "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",            // view past the buffer
      "{\"bufferView\":3,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",            // stride below an element
      "{\"bufferView\":9,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",            // no such view
      "{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",                             // no view at all
      "{\"bufferView\":0,\"componentType\":5126,\"count\":1,\"type\":\"VEC3\",\"sparse\":{\"count\":1,"
      "\"indices\":{\"bufferView\":0,\"componentType\":5125},\"values\":{\"bufferView\":0}}}",
  };
  for (size_t i = 0; i < positions.size(); ++i) {
    SCOPED_TRACE(positions[i]);
    GlbBuilder b;
    // The accessor texts name views by number, so the order of these four calls matters: triangle
    // bytes 0, huge stride 1, past the buffer 2, small stride 3. Indices comes after them so that
    // nothing it adds can shift those numbers.
    b.View(kTriangle.data(), kTriangle.size() * 4);
    b.RawView("{\"buffer\":0,\"byteLength\":36,\"byteStride\":2147483648}");
    // This view runs from byte 32 to byte 68, while the binary data holds little more than the 36
    // bytes of positions and three indices.
    b.RawView("{\"buffer\":0,\"byteOffset\":32,\"byteLength\":36}");
    b.RawView("{\"buffer\":0,\"byteLength\":36,\"byteStride\":4}");
    const int position = b.RawAccessor(positions[i]);
    const int indices = b.Indices({0, 0, 0});
    MeshOfPositions(b, position, indices);
    RecordingImporter importer;
    S3DModelBuffer model;
    const int result = Import(importer, model, b.Build());
    // A bad accessor may be stopped at two places: by the parser, which fails the load, or by the
    // importer, which drops the primitive and succeeds. Both are accepted as long as something is
    // reported.
    if (result == 0) {
      // The last case reads only its base view: one vertex, so the
      // indices 0 stay valid.
      if (i + 1 == positions.size()) {
        EXPECT_EQ(model.GetMeshEntryCount(), 1u);
        continue;
      }
      // Has to be an assertion that ends the test, because the next line reads the first message.
      ASSERT_FALSE(importer.errors.empty());
      EXPECT_EQ(importer.errors[0], u"m：頂点座標形式が不正です");
      EXPECT_EQ(model.GetMeshEntryCount(), 0u);
    } else {
      EXPECT_FALSE(importer.errors.empty());  // the parser refused it already
    }
  }
}

// A view's stride picks the elements: 0 (written out) and 12 read packed
// VEC3 floats, 16 passes over a padding float after each; a stride below
// an element is refused with the position message.
TEST(GLTFImporterMesh, ViewStridesSelectTheElements) {
  struct Case {
    int stride;
    std::vector<float> data;
    bool read;
  };
  // With stride 16 the second vertex starts at float 4 and reads (1, 0, 0). Read as packed data it
  // would start at float 3 and take in the padding as (9, 1, 0), so a stride that was ignored
  // shows up at once. Stride 8 is shorter than the 12 bytes of one element.
  const std::vector<Case> cases = {
      {0, kTriangle, true},
      {12, kTriangle, true},
      {16, {0, 0, 0, 9, 1, 0, 0, 9, 0, 1, 0, 9}, true},
      {8, kTriangle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    GlbBuilder b;
    // View 0 carries the bytes into the buffer. The view under test is number 1, laid over the
    // same bytes from offset 0 with the stride of the case, and the accessor below refers to that
    // one.
    b.View(c.data.data(), c.data.size() * 4);
    b.RawView("{\"buffer\":0,\"byteLength\":" + std::to_string(c.data.size() * 4) +
              ",\"byteStride\":" + std::to_string(c.stride) + "}");
    const int position = b.RawAccessor("{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
    const int indices = b.Indices({0, 1, 2});
    MeshOfPositions(b, position, indices);
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
    if (!c.read) {
      EXPECT_EQ(importer.errors, std::vector<std::u16string>{u"m：頂点座標形式が不正です"});
      EXPECT_EQ(model.GetMeshEntryCount(), 0u);
      continue;
    }
    EXPECT_TRUE(importer.errors.empty());
    ASSERT_EQ(model.GetMeshEntryCount(), 1u);
    const S3DVertexPosition* v = model.GetVertexAt(model.GetMeshEntry(0)->iFirstVertex);
    // Flipping the sign of a zero coordinate may give -0, which compares equal to 0 here, so the
    // table can use plain zeros.
    const float expected[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};  // (x, -y, -z)
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
      EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
      EXPECT_FLOAT_EQ(v[k].z, expected[k][2]) << k;
    }
  }
}

// A listening loopback socket that counts the connections it is offered.
class Listener {
 public:
  Listener() {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zero initialisation, so the system picks a free one. That keeps
    // parallel test runs from colliding, and getsockname reads the choice back afterwards.
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_socket, 4);
    socklen_t length = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { close(m_socket); }
  int Port() const { return m_port; }
  bool WasContacted() const {
    // A connection waiting in the queue makes a listening socket readable, so accept need not be
    // called. The wait of up to 50 ms leaves time for a request that is still on its way.
    pollfd entry{m_socket, POLLIN, 0};
    return poll(&entry, 1, 50) > 0;
  }

 private:
  int m_socket = -1;
  int m_port = 0;
};

// Buffers and images named by path or URL are never opened: the load
// fails (a buffer is required) and the server sees no request.
TEST(GLTFImporterHostile, FilesNamedInsideTheDocumentAreNotOpened) {
  // The listener has to exist before the list, which contains its port, and stay open until the
  // check after the loop.
  Listener server;
  const std::vector<std::string> uris = {"file:///etc/passwd", "../x.bin", "/etc/passwd",
                                         "http://127.0.0.1:" + std::to_string(server.Port()) + "/x.bin"};
  for (const std::string& uri : uris) {
    SCOPED_TRACE(uri);
    GlbBuilder b = TriangleDocument();
    b.SetBuffers("[{\"byteLength\":64},{\"uri\":\"" + uri + "\",\"byteLength\":8}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    EXPECT_EQ(Import(importer, model, b.Build()), 1);
    ASSERT_FALSE(importer.errors.empty());
    // The same name is now tried for an image. An image that cannot be had costs the model its
    // texture but not the load, so the result differs from the buffer's.
    GlbBuilder image = TriangleDocument();
    image.Set("images", "[{\"uri\":\"" + uri + "\"}]");
    RecordingImporter imageImporter;
    S3DModelBuffer imageModel;
    EXPECT_EQ(Import(imageImporter, imageModel, image.Build()), 0);
    EXPECT_EQ(imageModel.m_libTexture.GetOwnTextureCount(), 0u);
  }
  // Asked once after the loop, so that it covers both the buffer and the image that named the
  // server.
  EXPECT_FALSE(server.WasContacted());
}

// A buffer in a data: URI is read.
TEST(GLTFImporterParse, ReadsBuffersFromDataURIs) {
  GlbBuilder b;
  // Both views point into buffer 1: 36 bytes of positions, then 6 bytes of indices from offset 36,
  // together the 42 bytes put together below.
  b.RawView("{\"buffer\":1,\"byteLength\":36}");
  b.RawView("{\"buffer\":1,\"byteOffset\":36,\"byteLength\":6}");
  std::vector<uint8_t> data(42);
  std::memcpy(data.data(), kTriangle.data(), 36);
  const uint16_t indices[3] = {0, 1, 2};
  std::memcpy(data.data() + 36, indices, 6);
  SSystem::SString base64;
  base64.EncodeBase64(data.data(), unsigned(data.size()));
  std::string encoded;
  // Base64 text is plain ASCII, so cutting each character down to one byte loses nothing.
  for (unsigned i = 0; i < base64.GetLength(); ++i) {
    encoded += char(base64.GetString()[i]);
  }
  // In a GLB the first buffer, when it has no URI, stands for the binary chunk. The encoded data
  // is therefore given as the second one, which the views refer to as 1.
  b.SetBuffers("[{\"byteLength\":4},{\"byteLength\":42,\"uri\":\"data:application/octet-stream;base64," + encoded +
               "\"}]");
  // The mesh names its accessors as 0 and 1 in fixed text, so positions have to be added first and
  // indices second.
  b.RawAccessor("{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
  b.RawAccessor("{\"bufferView\":1,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}");
  b.Set("materials", "[{}]");
  b.Set("meshes", "[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"material\":0}]}]");
  b.Set("nodes", "[{\"mesh\":0}]");
  b.Set("scenes", "[{\"nodes\":[0]}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, b.Build()), 0);
  EXPECT_EQ(model.GetMeshEntryCount(), 1u);
}

// Cycles, a node named by two parents, missing node indices and a chain
// deeper than the cap: each skipped node is reported once and the walk
// ends.
TEST(GLTFImporterHostile, NodeCyclesAndDeepChains) {
  struct Case {
    const char* name;
    std::string nodes;
    std::string roots;
    unsigned bones;
    size_t warnings;
  };
  // Each node has the next one as its only child: node 0 gets [1], node 1 gets [2], and the last
  // gets an empty list.
  std::string chain = "[";
  for (int i = 0; i < 10000; ++i) {
    chain += std::string(i > 0 ? "," : "") + "{\"children\":[" + (i + 1 < 10000 ? std::to_string(i + 1) : "") + "]}";
  }
  chain += "]";
  // The last two numbers are bones and warnings. In the cycle 0 leads to 1 and 1 back to 0, so
  // both nodes become bones and the second visit to 0 gives the warning. With two parents, node 2
  // is kept under node 0 and refused under node 1. The deep chain warns once, because nothing
  // below the node that was cut off is visited.
  const std::vector<Case> cases = {
      {"cycle", "[{\"children\":[1]},{\"children\":[0]}]", "[0]", 2, 1},
      {"self", "[{\"children\":[0]}]", "[0]", 1, 1},
      {"two parents", "[{\"children\":[2]},{\"children\":[2]},{}]", "[0,1]", 3, 1},
      {"missing child", "[{\"children\":[5,-1]}]", "[0]", 1, 2},
      {"missing root", "[{}]", "[3]", 0, 1},
      {"deep chain", chain, "[0]", SSystem::kMaxGLTFNodeDepth, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlbBuilder b;
    b.Set("nodes", c.nodes);
    b.Set("scenes", "[{\"nodes\":" + c.roots + "}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
    // The bone tree also stops at the scene's depth cap, one level below.
    EXPECT_LE(model.m_mapBone.GetLength(), c.bones);
    // The count may fall one short of the table. It is written as length + 1 because bones - 1
    // would wrap to a huge unsigned number for the missing root, where no bones are expected.
    EXPECT_GE(model.m_mapBone.GetLength() + 1, c.bones);
    EXPECT_EQ(importer.warnings.size(), c.warnings);
  }
}

// A document without a usable scene gives a model without bones; its
// materials are still imported.
TEST(GLTFImporterParse, DocumentWithoutUsableScene) {
  // The empty string leaves the document's own "scene": 0, which then points into an empty list;
  // "5" replaces it with an index that is out of range too.
  for (const char* scene : {"", "5"}) {
    GlbBuilder b = TriangleDocument();
    b.Set("scenes", "[]");
    if (*scene != 0) {
      b.Set("scene", scene);
    }
    RecordingImporter importer;
    S3DModelBuffer model;
    EXPECT_EQ(Import(importer, model, b.Build()), 0);
    EXPECT_EQ(model.m_mapBone.GetLength(), 0u);
    EXPECT_EQ(model.GetMeshEntryCount(), 0u);
    EXPECT_EQ(model.m_libMaterial.GetMaterialCount(), 1u);
  }
}

// The context is the vector that collects the output. Each call adds at its end, so an encoder may
// deliver the file in several pieces.
void AppendTo(void* context, void* data, int size) {
  auto* target = static_cast<std::vector<uint8_t>*>(context);
  target->insert(target->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Pixels of a pattern that changes from one byte to the next.
std::vector<uint8_t> PatternPixels(int width, int height, int channels) {
  std::vector<uint8_t> pixels(size_t(width) * height * channels);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The factor 37 is odd, so the values modulo 256 do not repeat within 256 bytes: 11, 48, 85
    // and so on. Shifted rows or swapped channels therefore change the result.
    pixels[i] = uint8_t(i * 37 + 11);
  }
  return pixels;
}

std::vector<uint8_t> EncodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  zglStbWritePNG(&AppendTo, &out, width, height, channels, pixels.data());
  return out;
}

std::vector<uint8_t> EncodePNG(int width, int height, int channels) {
  return EncodePNG(width, height, channels, PatternPixels(width, height, channels));
}

// A JPEG by the engine's writer, every pixel of colour (red, green, blue).
std::vector<uint8_t> EncodeJPEG(int width, int height, const std::vector<uint8_t>& colour) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    // The writer below is told three channels, so colour has to hold exactly three bytes.
    pixels.insert(pixels.end(), colour.begin(), colour.end());
  }
  std::vector<uint8_t> out;
  zglStbWriteJPEG(&AppendTo, &out, width, height, 3, pixels.data(), 100);
  return out;
}

// A JPEG by the JPEG library the engine links (the engine's writer gives
// colour files only): grey, or CMYK, of one value a channel.
std::vector<uint8_t> LibraryJPEG(int width, int height, int pixelFormat, int subsampling, uint8_t value) {
  // tjPixelSize gives the bytes of one pixel in the chosen format, 1 for grey and 4 for CMYK, so
  // one helper can fill both.
  std::vector<uint8_t> pixels(size_t(width) * height * size_t(tjPixelSize[pixelFormat]), value);
  tjhandle handle = tjInitCompress();
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  // The output pointer starts as null, which makes the library allocate the buffer itself. It is
  // copied out before tjFree releases it, and a failed compression returns an empty vector.
  if (tjCompress2(handle, pixels.data(), width, 0, height, pixelFormat, &bytes, &size, subsampling, 95, 0) == 0) {
    out.assign(bytes, bytes + size);
  }
  tjFree(bytes);
  tjDestroy(handle);
  return out;
}

// jpeg with the sides of its frame header replaced.
std::vector<uint8_t> WithJPEGSides(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  // The search starts behind the two bytes of the start marker and stops at the first baseline
  // frame header, FF C0. After the marker come two length bytes and one for precision, then height
  // and width, which is why height sits at offset 5 and width at 7. Data without such a header
  // comes back unchanged.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      break;
    }
  }
  return jpeg;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
      // is applied exactly when the bit shifted out was 1. This is the bit-reversed CRC-32 that
      // PNG prescribes.
      crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  // For 4 bytes the shifts are 24, 16, 8 and 0, so 0x1234 is written as 00 00 12 34; with 2 bytes
  // it is 12 34. The shift has to be signed, or the loop condition would hold for ever.
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(uint8_t(value >> shift));
  }
}

void AppendPNGChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, uint32_t(data.size()), 4);
  // The checksum covers the chunk's type and data but not its length, so the start is noted after
  // the length has been written.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc32(out.data() + start, out.size() - start), 4);
}

std::vector<uint8_t> PNGStart(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutBigEndian(header, width, 4);
  PutBigEndian(header, height, 4);
  // Depth and colour type are followed by zeros for compression, filter and interlacing, which
  // completes the 13 bytes of an IHDR chunk.
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  AppendPNGChunk(out, "IHDR", header);
  return out;
}

// The signature and an IHDR chunk declaring width × height, nothing else.
std::vector<uint8_t> PNGHeader(uint32_t width, uint32_t height) { return PNGStart(width, height, 8, 6); }

// A PNG of 16-bit samples (colour type 0 grey, 2 colour, 6 colour and
// alpha), its rows unfiltered in one stored deflate block.
std::vector<uint8_t> EncodePNG16(uint32_t width, uint32_t height, uint8_t colourType,
                                 const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> raw;
  // Samples per row follow from the total: 5 × 3 pixels of three channels are 45 samples, 15 a
  // row. Height must not be 0 and has to divide the number of samples.
  const size_t rowSamples = samples.size() / height;
  for (uint32_t y = 0; y < height; ++y) {
    // Every PNG row begins with a byte naming its filter, and 0 means the samples follow
    // unchanged.
    raw.push_back(0);
    for (size_t k = 0; k < rowSamples; ++k) {
      PutBigEndian(raw, samples[y * rowSamples + k], 2);
    }
  }
  // The zlib header 78 01 is followed by 01 for a final stored block, then its length and the
  // complement of that length, both in little-endian order. The length has 16 bits, so raw may
  // hold at most 65535 bytes; the largest image used here has 3 × (1 + 40) = 123.
  std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8),
                               uint8_t(~raw.size()), uint8_t(~raw.size() >> 8)};
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  // This is the Adler-32 sum that closes a zlib stream. It is taken over the uncompressed bytes
  // and written in big-endian order, unlike the block length above.
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(zlib, b << 16 | a, 4);
  std::vector<uint8_t> out = PNGStart(width, height, 16, colourType);
  AppendPNGChunk(out, "IDAT", zlib);
  AppendPNGChunk(out, "IEND", {});
  return out;
}

// A document with one image named "skin" over file.
GlbBuilder SingleImageDocument(const std::vector<uint8_t>& file, const char* mimeType) {
  GlbBuilder b;
  const int view = b.View(file.data(), file.size());
  b.Set("images", "[{\"name\":\"skin\",\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"" + mimeType +
                      "\"}]");
  return b;
}

// The pixel bytes of a texture, row after row, without the rows' padding.
std::vector<uint8_t> TexturePixels(S3DModelBuffer& model, const char16_t* id) {
  ZGLImageObject* image = model.m_libTexture.GetTexture(id, true);
  ZGLImageBuffer* buffer = image != nullptr ? image->GetImageBuffer() : nullptr;
  std::vector<uint8_t> out;
  if (buffer == nullptr || buffer->pPixels == nullptr) {
    // A texture that does not exist gives an empty result, so callers also check that the pixels
    // are not empty; otherwise two failed imports would compare as equal.
    return out;
  }
  const size_t rowBytes = size_t(buffer->width) * (buffer->depth / 8);
  for (int32_t y = 0; y < buffer->height; ++y) {
    // Rows lie pitchLine bytes apart, which may be more than their pixels take up. The product is
    // formed in 64 bits so that a large image cannot overflow it.
    const uint8_t* row = buffer->pPixels + int64_t{y} * buffer->pitchLine;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// Images of 1, 3 and 4 channels, PNG or JPEG, become textures; 2 channels,
// CMYK, a header past the side cap or the pixel-memory cap (refused before
// anything is decoded) and unknown data give the format message and no
// texture.
TEST(GLTFImporterImages, ChannelsAndCaps) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* mimeType;
    bool imported;
    uint32_t format;
  };
  const std::vector<uint8_t> jpeg = EncodeJPEG(4, 2, {200, 100, 50});
  // The names tell which limit a case is after: 40000 × 2 is just 80000 pixels, so its width alone
  // is at fault, while 30000 × 30000 makes 900 million pixels from sides that are smaller than
  // 40000.
  const std::vector<Case> cases = {
      {"grey PNG", EncodePNG(4, 2, 1), "image/png", true, formatGray},
      {"colour PNG", EncodePNG(4, 2, 3), "image/png", true, formatRGB},
      {"PNG with alpha", EncodePNG(4, 2, 4), "image/png", true, formatRGB | formatFlagAlpha},
      {"grey PNG with alpha", EncodePNG(4, 2, 2), "image/png", false, 0},
      {"PNG past the side cap", PNGHeader(40000, 40000), "image/png", false, 0},
      {"colour JPEG", jpeg, "image/jpeg", true, formatRGB},
      {"grey JPEG", LibraryJPEG(4, 2, TJPF_GRAY, TJSAMP_GRAY, 120), "image/jpeg", true, formatGray},
      {"CMYK JPEG", LibraryJPEG(4, 2, TJPF_CMYK, TJSAMP_444, 40), "image/jpeg", false, 0},
      {"JPEG past the side cap", WithJPEGSides(jpeg, 40000, 2), "image/jpeg", false, 0},
      {"JPEG past the pixel cap", WithJPEGSides(jpeg, 30000, 30000), "image/jpeg", false, 0},
      {"JPEG cut after its header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), "image/jpeg", false, 0},
      {"unknown data", {1, 2, 3, 4}, "image/png", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingImporter importer;
    S3DModelBuffer model;
    // A refused image is reported but does not fail the load, so 0 is expected for good and bad
    // images alike.
    ASSERT_EQ(Import(importer, model, SingleImageDocument(c.file, c.mimeType).Build()), 0);
    if (c.imported) {
      EXPECT_TRUE(importer.errors.empty());
      ASSERT_EQ(model.m_libTexture.GetOwnTextureCount(), 1u);
      ZGLImageObject* image = model.m_libTexture.GetTexture(u"skin", true);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), 4);
      EXPECT_EQ(image->GetHeight(), 2);
      // The mask keeps the colour type and the alpha flag and ignores the other format bits, which
      // this test has no opinion on.
      EXPECT_EQ(image->GetFormat() & (formatTypeMask | formatFlagAlpha), c.format);
    } else {
      ASSERT_EQ(importer.errors.size(), 1u);
      EXPECT_EQ(importer.errors[0], u"skin：未対応の画像形式のためインポートできません");
      EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
    }
  }
}

// A JPEG's pixels arrive as the same colour a PNG of it gives (within the
// JPEG's rounding), grey and colour; a JPEG cut inside its picture data, or
// left with its headers alone, is refused as the image decoder refuses it:
// the model loads without that texture, with the image's message.
TEST(GLTFImporterImages, JPEGPixelsMatchThePNGOfTheirColour) {
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    // Must equal the number of bytes in colour, since the flat PNG made from it is encoded with
    // this many channels.
    int channels;
    std::vector<uint8_t> colour;
  };
  const std::vector<Case> cases = {
      {"colour", EncodeJPEG(16, 8, {200, 100, 50}), 3, {200, 100, 50}},
      {"grey", LibraryJPEG(16, 8, TJPF_GRAY, TJSAMP_GRAY, 120), 1, {120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> flat;
    for (int i = 0; i < 16 * 8; ++i) {
      flat.insert(flat.end(), c.colour.begin(), c.colour.end());
    }
    // The PNG goes through the same importer, so its texture serves as the reference whatever
    // channel order the engine stores.
    RecordingImporter pngImporter;
    S3DModelBuffer pngModel;
    ASSERT_EQ(Import(pngImporter, pngModel, SingleImageDocument(EncodePNG(16, 8, c.channels, flat), "image/png").Build()),
              0);
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, SingleImageDocument(c.jpeg, "image/jpeg").Build()), 0);
    EXPECT_TRUE(importer.errors.empty());
    const std::vector<uint8_t> expected = TexturePixels(pngModel, u"skin");
    const std::vector<uint8_t> got = TexturePixels(model, u"skin");
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_FALSE(got.empty());
    for (size_t i = 0; i < got.size(); ++i) {
      // Lossy coding may move a value slightly, so a difference of up to 3 out of 255 passes.
      // Swapped channels of (200, 100, 50) would be off by 50 or more.
      ASSERT_NEAR(got[i], expected[i], 3) << i;
    }
  }
  const std::vector<uint8_t> whole = EncodeJPEG(64, 64, {10, 20, 30});
  // Looks for the marker FF DA, which opens the scan, beginning behind the start marker. The
  // assertion after the loop makes sure it was found before the offsets are used.
  size_t scan = 2;
  while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA)) {
    ++scan;
  }
  ASSERT_LT(scan + 1, whole.size());
  // The segment's length is big-endian and counts its own two bytes. A length of 00 0C, for
  // example, puts the first coded byte at scan + 2 + 12.
  const size_t coded = scan + 2 + (size_t{whole[scan + 2]} << 8 | whole[scan + 3]);
  std::vector<uint8_t> headers(whole.begin(), whole.begin() + long(coded));
  // The end marker makes the shortened data finish as a JPEG should, so all it lacks is the coded
  // picture.
  headers.insert(headers.end(), {0xFF, 0xD9});
  // The first entry keeps half of the bytes from the scan marker on and has no end marker; the
  // second has complete headers and no picture at all.
  const std::vector<std::vector<uint8_t>> refused = {
      std::vector<uint8_t>(whole.begin(), whole.begin() + long(scan + (whole.size() - scan) / 2)), headers};
  for (const std::vector<uint8_t>& bytes : refused) {
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, SingleImageDocument(bytes, "image/jpeg").Build()), 0);
    EXPECT_EQ(model.m_libTexture.GetTexture(u"skin", true), nullptr);
    EXPECT_FALSE(importer.errors.empty());
  }
  // The uncut bytes do load, which shows that the two refusals above come from the cuts and not
  // from the way the JPEG was written.
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, SingleImageDocument(whole, "image/jpeg").Build()), 0);
  ZGLImageObject* image = model.m_libTexture.GetTexture(u"skin", true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64);
}

// 16-bit PNGs of grey, colour and colour with alpha keep the high byte of
// each sample: the same pixels as the 8-bit PNG of those bytes.
TEST(GLTFImporterImages, SixteenBitPNGsAreReducedToEightBits) {
  // Pairs of PNG colour type and the channels it stands for: 0 is grey with one, 2 is colour with
  // three, 6 is colour and alpha with four.
  const std::pair<uint8_t, int> forms[] = {{0, 1}, {2, 3}, {6, 4}};
  for (const auto& [colourType, channels] : forms) {
    SCOPED_TRACE(int(colourType));
    const std::vector<uint8_t> high = PatternPixels(5, 3, channels);
    std::vector<uint16_t> samples;
    for (size_t i = 0; i < high.size(); ++i) {
      // The low byte follows a pattern of its own, so an importer that took the wrong half would
      // be noticed. The third sample is 0x55BD, of which 0x55 has to remain.
      samples.push_back(uint16_t(high[i] << 8 | uint8_t(i * 91 + 7)));
    }
    RecordingImporter wideImporter;
    S3DModelBuffer wide;
    ASSERT_EQ(Import(wideImporter, wide, SingleImageDocument(EncodePNG16(5, 3, colourType, samples), "image/png").Build()),
              0);
    EXPECT_TRUE(wideImporter.errors.empty());
    RecordingImporter narrowImporter;
    S3DModelBuffer narrow;
    ASSERT_EQ(Import(narrowImporter, narrow, SingleImageDocument(EncodePNG(5, 3, channels, high), "image/png").Build()),
              0);
    const std::vector<uint8_t> pixels = TexturePixels(wide, u"skin");
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, TexturePixels(narrow, u"skin"));
  }
}

// An image view that leaves the binary chunk is not decoded.
TEST(GLTFImporterHostile, ImageViewOutsideTheBuffer) {
  GlbBuilder b;
  const std::vector<uint8_t> png = EncodePNG(2, 2, 3);
  b.View(png.data(), png.size());
  // The view starts inside the image's bytes and claims 100000 of them, far more than a 2 × 2 PNG
  // takes up.
  b.RawView("{\"buffer\":0,\"byteOffset\":4,\"byteLength\":100000}");
  b.Set("images", "[{\"bufferView\":1,\"mimeType\":\"image/png\"}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  // The result is left open: the load may fail or succeed without the image, and in both cases
  // there must be no texture.
  Import(importer, model, b.Build());
  EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
}

TEST(GLTFImporterImages, DuplicateAndMissingNamesAreMadeUnique) {
  GlbBuilder b;
  const std::vector<uint8_t> png = EncodePNG(2, 2, 3);
  const int view = b.View(png.data(), png.size());
  const std::string image = "{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"image/png\"";
  // The shared text lacks its closing brace so that a name can be added. A second "N" becomes
  // "N1"; the two images without a name become "texture" and "texture1".
  b.Set("images", "[" + image + ",\"name\":\"N\"}," + image + ",\"name\":\"N\"}," + image + "}," + image + "}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, b.Build()), 0);
  for (const char16_t* id : {u"N", u"N1", u"texture", u"texture1"}) {
    EXPECT_NE(model.m_libTexture.GetTexture(id, true), nullptr);
  }
}

// Materials: colour factors, metal and roughness, texture slots in order,
// texture coordinates scaled by the base texture's size, and the messages
// of textures without a source.
TEST(GLTFImporterMaterials, FactorsSlotsAndTextureScales) {
  GlbBuilder b;
  const std::vector<uint8_t> png = EncodePNG(8, 4, 3);
  const int view = b.View(png.data(), png.size());
  const int position = b.Floats(kTriangle, "VEC3", 3);
  const int uv = b.Floats({0, 0, 1, 0, 0.5f, 1}, "VEC2", 2);
  const int indices = b.Indices({0, 1, 2});
  b.Set("images", "[{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"image/png\"}]");
  b.Set("samplers", "[{\"magFilter\":9729,\"wrapS\":33071}]");
  // There is one image, so source 4 of the texture "lost" leads nowhere, while textures 0 and 2
  // share image 0 and the same sampler.
  b.Set("textures", "[{\"source\":0,\"sampler\":0},{\"name\":\"lost\",\"source\":4},{\"source\":0,\"sampler\":0}]");
  b.Set("materials",
        "[{\"name\":\"plain\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,0,0.5],\"metallicFactor\":0.5,"
        "\"roughnessFactor\":0.25}},"
        "{\"name\":\"textured\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0},"
        "\"baseColorFactor\":[1,0,0,0.5],\"metallicFactor\":2.0},\"emissiveTexture\":{\"index\":2},"
        "\"emissiveFactor\":[1,1,1],\"normalTexture\":{\"index\":0}},"
        "{\"name\":\"broken\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}},"
        "\"emissiveTexture\":{\"index\":9}}]");
  b.Set("meshes", "[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                      ",\"TEXCOORD_0\":" + std::to_string(uv) + "},\"indices\":" + std::to_string(indices) +
                      ",\"material\":1}]}]");
  b.Set("nodes", "[{\"mesh\":0}]");
  b.Set("scenes", "[{\"nodes\":[0]}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  ASSERT_EQ(Import(importer, model, b.Build()), 0);
  // One message for two broken references: the texture "lost" exists but has no image and is
  // reported, whereas the emissive index 9, which matches no texture at all, is passed over
  // without a word.
  ASSERT_EQ(importer.errors.size(), 1u);
  EXPECT_EQ(importer.errors[0], u"lost：テクスチャソースが見つかりません");

  const S3DMaterial* plain = model.m_libMaterial.FindMaterial(u"plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->front.colorBase.rgbMul & 0xFFFFFF, 0x7F7F7Fu);
  // Without a base texture the material's colour is added as a constant, and the multiplier is a
  // grey of about one half.
  EXPECT_EQ(plain->front.colorBase.rgbAdd, 0xFF0000u);
  // Strengths are counted in 256ths here, so a metallic factor of 0.5 gives 128.
  EXPECT_EQ(plain->front.nSpecular, 128);
  EXPECT_EQ(plain->front.nReflection, 64);
  EXPECT_EQ(plain->front.nSpecularSize, 64);
  EXPECT_EQ(plain->front.nDiffusion, 256);
  EXPECT_EQ(plain->front.flagsShading & (shadingMethodGouraud | shadingSingleSidePlane),
            shadingMethodGouraud | shadingSingleSidePlane);
  EXPECT_EQ(plain->front.flagsShading & shadingTextureMapping, 0u);

  const S3DMaterial* textured = model.m_libMaterial.FindMaterial(u"textured");
  ASSERT_NE(textured, nullptr);
  // With a base texture the factor moves to the multiplier, where it tints the texture's pixels,
  // and nothing is added.
  EXPECT_EQ(textured->front.colorBase.rgbMul, 0xFF0000u);
  EXPECT_EQ(textured->front.colorBase.rgbAdd, 0u);
  EXPECT_EQ(textured->front.nTransparency, 128);
  // The metallic factor 2.0 is limited to 1 before scaling, which gives 256 and not 512.
  EXPECT_EQ(textured->front.nSpecular, 256);
  EXPECT_EQ(textured->front.nReflection, 256);
  const uint64_t flags = textured->front.flagsShading;
  EXPECT_NE(flags & shadingTextureMapping, 0u);
  EXPECT_NE(flags & shadingLuminousTexture, 0u);
  EXPECT_NE(flags & shadingNormalTexture, 0u);
  EXPECT_NE(flags & shadingTextureSmoothing, 0u);  // magFilter LINEAR
  EXPECT_EQ(flags & shadingTextureTiling, 0u);     // wrapS clamps
  EXPECT_EQ(textured->frontTextures[0].flagsTexture, textureMain);
  EXPECT_EQ(textured->frontTextures[1].flagsTexture, textureLuminous);
  EXPECT_FLOAT_EQ(textured->frontTextures[1].fpApply, 1.0f);
  EXPECT_EQ(textured->frontTextures[2].flagsTexture, textureNormal);
  EXPECT_NE(textured->frontTextures[2].pImage, nullptr);

  const S3DMaterial* broken = model.m_libMaterial.FindMaterial(u"broken");
  ASSERT_NE(broken, nullptr);
  // Both of its textures are unusable, so neither flag may be set; the material itself is still
  // there, because meshes refer to materials by index.
  EXPECT_EQ(broken->front.flagsShading & (shadingTextureMapping | shadingLuminousTexture), 0u);

  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(0);
  ASSERT_EQ(mesh->arrayUV.GetLength(), 3u);
  // Texture coordinates are stored in pixels of the 8 × 4 base texture: (1, 0) becomes (8, 0) and
  // (0.5, 1) becomes (4, 4).
  EXPECT_FLOAT_EQ(mesh->arrayUV[1].x, 8.0f);
  EXPECT_FLOAT_EQ(mesh->arrayUV[2].x, 4.0f);
  EXPECT_FLOAT_EQ(mesh->arrayUV[2].y, 4.0f);
}

TEST(GLTFImporterMaterials, ColorFactorRounding) {
  // An empty list means no factor was given, and the second argument comes back untouched. It
  // plays no role once there is at least one number.
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({}, 0x12345678), 0x12345678u);
  // A single number is used for red, green and blue, and alpha that is left out counts as opaque.
  // 0.5 × 255 = 127.5 rounds up to 128, which is 0x80.
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({0.5}, 0), 0xFF808080u);
  // Alpha is last in the list but takes the top byte of the result.
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({1, 0, 0, 0.5}, 0), 0x80FF0000u);
  // Values are limited to the range 0 to 1 first, so -1 gives 00 and 2 gives FF; 0.2 × 255 = 51 is
  // 0x33.
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({-1, 2, 0.2}, 0), 0xFF00FF33u);
  // NaN fails every ordered comparison, so a plain clamp may let it through to the integer
  // conversion; the result has to be 0 for that channel.
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({NAN, 0, 0}, 0), 0xFF000000u);
}

}  // namespace gltf_test
