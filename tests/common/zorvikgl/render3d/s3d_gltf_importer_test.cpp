// The GLB importer: the loader table, parsing and refusals, meshes and their
// format messages, accessors that leave their buffers, files named inside
// the document, node cycles and deep chains, images and materials.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_stb_image.h"
#include "gltf_test_support.h"

namespace gltf_test {

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// One node with one triangle mesh (material 0); extra members of the
// primitive and of the node as JSON text.
GlbBuilder TriangleDocument(const std::string& nodeExtra = "", const std::string& primitiveExtra = "") {
  GlbBuilder b;
  const int position = b.Floats(kTriangle, "VEC3", 3);
  const int indices = b.Indices({0, 1, 2});
  b.Set("materials", "[{\"name\":\"skin\"}]");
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
  EXPECT_NE(vkl_cast<S3DModelGLTFImporter>(loader), nullptr);
  delete loader;
}

// Text glTF, an empty file and cut or lying containers fail the load with
// the parser's message; the model stays empty.
TEST(GLTFImporterParse, RefusesWhatIsNoWellFormedGLB) {
  std::vector<std::vector<uint8_t>> inputs;
  const std::string text = "{\"asset\":{\"version\":\"2.0\"}}";
  inputs.emplace_back(text.begin(), text.end());
  inputs.emplace_back();
  const std::vector<uint8_t> good = TriangleDocument().Build();
  inputs.emplace_back(good.begin(), good.begin() + 30);  // cut inside the JSON chunk
  std::vector<uint8_t> longJson = good;
  longJson[12] = 0xFF;  // JSON chunk longer than the file
  longJson[13] = 0xFF;
  inputs.push_back(longJson);
  std::vector<uint8_t> longTotal = good;
  longTotal[8] = 0xFF;  // total length past the data
  longTotal[11] = 0x7F;
  inputs.push_back(longTotal);
  std::vector<uint8_t> longBin = good;
  const size_t binHeader = 20 + (size_t(good[12]) | size_t(good[13]) << 8);
  longBin[binHeader + 3] = 0x40;  // BIN chunk past the end
  inputs.push_back(longBin);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    RecordingImporter importer;
    S3DModelBuffer model;
    EXPECT_EQ(Import(importer, model, inputs[i]), 1);
    EXPECT_FALSE(importer.errors.empty());
    EXPECT_EQ(model.GetMeshEntryCount(), 0u);
  }
}

// JSON nested deeper than the cap is refused before the parser sees it.
TEST(GLTFImporterParse, RefusesDeeplyNestedJSON) {
  GlbBuilder b = TriangleDocument();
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
  EXPECT_FLOAT_EQ(v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v[0].y, -2.0f);
  EXPECT_FLOAT_EQ(v[0].z, -3.0f);
  EXPECT_FLOAT_EQ(v[2].y, -3.0f);  // (0, 1, 0) + (1, 2, 3) flipped
  ASSERT_EQ(model.m_mapBone.GetLength(), 1u);
  EXPECT_EQ(std::u16string(model.m_mapBone.GetKeyAt(0).GetString()), u"root");
  const S3DModelBoneSpace* bone = model.m_mapBone.GetValueAt(0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.x, 1.0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.y, -2.0);
  EXPECT_DOUBLE_EQ(bone->m_transform.vPosition.z, -3.0);
  ASSERT_EQ(model.m_mapMeshGroup.GetLength(), 1u);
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
         const int a = b.Floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
         p = "\"attributes\":{\"POSITION\":" + std::to_string(a) + "},\"indices\":" +
             std::to_string(b.Indices({0, 1, 2})) + ",\"material\":0";
       }},
      {"normal as bytes", u"tri：法線形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         const int n = b.Accessor(std::vector<uint8_t>(12, 1), 5121, "VEC3", 3);
         p = attributes(b, ",\"NORMAL\":" + std::to_string(n));
       }},
      {"uv as VEC3", u"tri：UV座標形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         p = attributes(b, ",\"TEXCOORD_0\":" + std::to_string(b.Floats(kTriangle, "VEC3", 3)));
       }},
      {"weights as VEC3", u"tri：ウェイトマップ形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         p = attributes(b, ",\"WEIGHTS_0\":" + std::to_string(b.Floats(kTriangle, "VEC3", 3)));
       }},
      {"joints as floats", u"tri：ジョイントマップ形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         p = attributes(b, ",\"JOINTS_0\":" + std::to_string(b.Floats(std::vector<float>(12, 0), "VEC4", 4)));
       }},
      {"float indices", u"tri：インデックス形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
         const int position = b.Floats(kTriangle, "VEC3", 3);
         p = "\"attributes\":{\"POSITION\":" + std::to_string(position) + "},\"indices\":" +
             std::to_string(b.Floats({0, 1, 2}, "SCALAR", 1)) + ",\"material\":0";
       }},
      {"index past the vertices", u"tri：インデックス形式が不正です",
       [&](GlbBuilder& b, std::string& p) {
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
    b.Set("materials", "[{}]");
    b.Set("meshes", "[{\"name\":\"tri\",\"primitives\":[{" + primitive + "}]}]");
    b.Set("nodes", "[{\"mesh\":0}]");
    b.Set("scenes", "[{\"nodes\":[0]}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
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
    ASSERT_EQ(Import(importer, model, TriangleDocument("", ",\"mode\":" + std::to_string(mode)).Build()), 0);
    ASSERT_EQ(model.GetMeshEntryCount(), 1u) << mode;
    EXPECT_EQ(model.GetMeshEntry(0)->typePrimitive, kind);
  }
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

// Accessors whose elements leave their view or buffer are never read: the
// position format message, no mesh, no crash under the sanitizers.
TEST(GLTFImporterHostile, AccessorsOutsideTheirBuffers) {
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
    b.View(kTriangle.data(), kTriangle.size() * 4);
    b.RawView("{\"buffer\":0,\"byteLength\":36,\"byteStride\":2147483648}");
    b.RawView("{\"buffer\":0,\"byteOffset\":32,\"byteLength\":36}");
    b.RawView("{\"buffer\":0,\"byteLength\":36,\"byteStride\":4}");
    const int position = b.RawAccessor(positions[i]);
    const int indices = b.Indices({0, 0, 0});
    b.Set("materials", "[{}]");
    b.Set("meshes", "[{\"name\":\"m\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                        "},\"indices\":" + std::to_string(indices) + ",\"material\":0}]}]");
    b.Set("nodes", "[{\"mesh\":0}]");
    b.Set("scenes", "[{\"nodes\":[0]}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    const int result = Import(importer, model, b.Build());
    if (result == 0) {
      // The last case reads only its base view: one vertex, so the
      // indices 0 stay valid.
      if (i + 1 == positions.size()) {
        EXPECT_EQ(model.GetMeshEntryCount(), 1u);
        continue;
      }
      ASSERT_FALSE(importer.errors.empty());
      EXPECT_EQ(importer.errors[0], u"m：頂点座標形式が不正です");
      EXPECT_EQ(model.GetMeshEntryCount(), 0u);
    } else {
      EXPECT_FALSE(importer.errors.empty());  // the parser refused it already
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
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_socket, 4);
    socklen_t length = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { close(m_socket); }
  int Port() const { return m_port; }
  bool WasContacted() const {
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
    GlbBuilder image = TriangleDocument();
    image.Set("images", "[{\"uri\":\"" + uri + "\"}]");
    RecordingImporter imageImporter;
    S3DModelBuffer imageModel;
    EXPECT_EQ(Import(imageImporter, imageModel, image.Build()), 0);
    EXPECT_EQ(imageModel.m_libTexture.GetOwnTextureCount(), 0u);
  }
  EXPECT_FALSE(server.WasContacted());
}

// A buffer in a data: URI is read.
TEST(GLTFImporterParse, ReadsBuffersFromDataURIs) {
  GlbBuilder b;
  b.RawView("{\"buffer\":1,\"byteLength\":36}");
  b.RawView("{\"buffer\":1,\"byteOffset\":36,\"byteLength\":6}");
  std::vector<uint8_t> data(42);
  std::memcpy(data.data(), kTriangle.data(), 36);
  const uint16_t indices[3] = {0, 1, 2};
  std::memcpy(data.data() + 36, indices, 6);
  SSystem::SString base64;
  base64.EncodeBase64(data.data(), unsigned(data.size()));
  std::string encoded;
  for (unsigned i = 0; i < base64.GetLength(); ++i) {
    encoded += char(base64.GetString()[i]);
  }
  b.SetBuffers("[{\"byteLength\":4},{\"byteLength\":42,\"uri\":\"data:application/octet-stream;base64," + encoded +
               "\"}]");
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
  std::string chain = "[";
  for (int i = 0; i < 10000; ++i) {
    chain += std::string(i > 0 ? "," : "") + "{\"children\":[" + (i + 1 < 10000 ? std::to_string(i + 1) : "") + "]}";
  }
  chain += "]";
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
    EXPECT_GE(model.m_mapBone.GetLength() + 1, c.bones);
    EXPECT_EQ(importer.warnings.size(), c.warnings);
  }
}

// A document without a usable scene gives a model without bones; its
// materials are still imported.
TEST(GLTFImporterParse, DocumentWithoutUsableScene) {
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

std::vector<uint8_t> EncodePNG(int width, int height, int channels) {
  std::vector<uint8_t> pixels(size_t(width) * height * channels);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = uint8_t(i * 37 + 11);
  }
  std::vector<uint8_t> out;
  zglStbWritePNG(
      [](void* context, void* data, int size) {
        auto* target = static_cast<std::vector<uint8_t>*>(context);
        target->insert(target->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, width, height, channels, pixels.data());
  return out;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

// The signature and an IHDR chunk declaring width × height, nothing else.
std::vector<uint8_t> PNGHeader(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(uint8_t(value >> shift));
    }
  }
  for (uint8_t byte : {8, 6, 0, 0, 0}) {
    out.push_back(byte);
  }
  const uint32_t crc = Crc32(out.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(uint8_t(crc >> shift));
  }
  return out;
}

// Images of 1, 3 and 4 channels become textures; 2 channels and a header
// past the side cap give the format message and no texture.
TEST(GLTFImporterImages, ChannelsAndCaps) {
  struct Case {
    std::vector<uint8_t> png;
    bool imported;
    uint32_t format;
  };
  const std::vector<Case> cases = {
      {EncodePNG(4, 2, 1), true, formatGray},
      {EncodePNG(4, 2, 3), true, formatRGB},
      {EncodePNG(4, 2, 4), true, formatRGB | formatFlagAlpha},
      {EncodePNG(4, 2, 2), false, 0},
      {PNGHeader(40000, 40000), false, 0},
      {{1, 2, 3, 4}, false, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    GlbBuilder b;
    const int view = b.View(cases[i].png.data(), cases[i].png.size());
    b.Set("images", "[{\"name\":\"skin\",\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"image/png\"}]");
    RecordingImporter importer;
    S3DModelBuffer model;
    ASSERT_EQ(Import(importer, model, b.Build()), 0);
    if (cases[i].imported) {
      EXPECT_TRUE(importer.errors.empty());
      ASSERT_EQ(model.m_libTexture.GetOwnTextureCount(), 1u);
      ZGLImageObject* image = model.m_libTexture.GetTexture(u"skin", true);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->GetWidth(), 4);
      EXPECT_EQ(image->GetHeight(), 2);
      EXPECT_EQ(image->GetFormat() & (formatTypeMask | formatFlagAlpha), cases[i].format);
    } else {
      ASSERT_EQ(importer.errors.size(), 1u);
      EXPECT_EQ(importer.errors[0], u"skin：未対応の画像形式のためインポートできません");
      EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
    }
  }
}

// An image view that leaves the binary chunk is not decoded.
TEST(GLTFImporterHostile, ImageViewOutsideTheBuffer) {
  GlbBuilder b;
  const std::vector<uint8_t> png = EncodePNG(2, 2, 3);
  b.View(png.data(), png.size());
  b.RawView("{\"buffer\":0,\"byteOffset\":4,\"byteLength\":100000}");
  b.Set("images", "[{\"bufferView\":1,\"mimeType\":\"image/png\"}]");
  RecordingImporter importer;
  S3DModelBuffer model;
  Import(importer, model, b.Build());
  EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
}

TEST(GLTFImporterImages, DuplicateAndMissingNamesAreMadeUnique) {
  GlbBuilder b;
  const std::vector<uint8_t> png = EncodePNG(2, 2, 3);
  const int view = b.View(png.data(), png.size());
  const std::string image = "{\"bufferView\":" + std::to_string(view) + ",\"mimeType\":\"image/png\"";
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
  ASSERT_EQ(importer.errors.size(), 1u);
  EXPECT_EQ(importer.errors[0], u"lost：テクスチャソースが見つかりません");

  const S3DMaterial* plain = model.m_libMaterial.FindMaterial(u"plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->front.colorBase.rgbMul & 0xFFFFFF, 0x7F7F7Fu);
  EXPECT_EQ(plain->front.colorBase.rgbAdd, 0xFF0000u);
  EXPECT_EQ(plain->front.nSpecular, 128);
  EXPECT_EQ(plain->front.nReflection, 64);
  EXPECT_EQ(plain->front.nSpecularSize, 64);
  EXPECT_EQ(plain->front.nDiffusion, 256);
  EXPECT_EQ(plain->front.flagsShading & (shadingMethodGouraud | shadingSingleSidePlane),
            shadingMethodGouraud | shadingSingleSidePlane);
  EXPECT_EQ(plain->front.flagsShading & shadingTextureMapping, 0u);

  const S3DMaterial* textured = model.m_libMaterial.FindMaterial(u"textured");
  ASSERT_NE(textured, nullptr);
  EXPECT_EQ(textured->front.colorBase.rgbMul, 0xFF0000u);
  EXPECT_EQ(textured->front.colorBase.rgbAdd, 0u);
  EXPECT_EQ(textured->front.nTransparency, 128);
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
  EXPECT_EQ(broken->front.flagsShading & (shadingTextureMapping | shadingLuminousTexture), 0u);

  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(0);
  ASSERT_EQ(mesh->arrayUV.GetLength(), 3u);
  EXPECT_FLOAT_EQ(mesh->arrayUV[1].x, 8.0f);
  EXPECT_FLOAT_EQ(mesh->arrayUV[2].x, 4.0f);
  EXPECT_FLOAT_EQ(mesh->arrayUV[2].y, 4.0f);
}

TEST(GLTFImporterMaterials, ColorFactorRounding) {
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({}, 0x12345678), 0x12345678u);
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({0.5}, 0), 0xFF808080u);
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({1, 0, 0, 0.5}, 0), 0x80FF0000u);
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({-1, 2, 0.2}, 0), 0xFF00FF33u);
  EXPECT_EQ(S3DModelGLTFImporter::ColorFactorToARGB({NAN, 0, 0}, 0), 0xFF000000u);
}

}  // namespace gltf_test
