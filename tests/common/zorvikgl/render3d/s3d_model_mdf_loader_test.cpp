// The legacy model file: files written by a script from the legacy record
// layout read to the expected textures, materials, meshes and groups; every
// refusal of the strict reader answers 1 keeping what came before; the
// alpha hints; damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_mdf_loader.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "model_file_test_support.h"
#include "support/allocation_meter.h"
#include "support/python_script.h"
#include "support/source_path.h"
#include "support/trace_capture.h"
#include "tests/common/zorvikgl/header_only_images.h"

namespace s3d_model_mdf_loader_test {

using namespace ZorvikGL;
using namespace model_file_test;

// Feeds the bytes of legacy model files to S3DModelMDFLoader and compares what the model buffer
// then holds. Files runs a script once and turns its lines of name and hex digits into bytes with
// FromHex; File looks one up and LoadLegacy wraps it in a buffer for the loader. SetUp registers
// the image decoders first, as the textures inside the files have to be decoded. The file "full"
// is the reference that the refused files are measured against. Other tests assemble chunks in
// place or read stored seed files.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  // Two digits make a byte. The bound i + 1 leaves a single last digit unread and keeps an empty
  // string from being read at all.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The script's files by case name, made once.
const std::map<std::string, Bytes>& Files() {
  // A local static is initialised at the first call and kept until the process ends, so the script
  // runs once and references into the map stay valid across tests.
  static const std::map<std::string, Bytes> files = [] {
    std::map<std::string, Bytes> out;
    std::string text;
    // EXPECT and not ASSERT: the lambda returns a map, and a fatal assertion can only leave a
    // function that returns void. If the script fails, the map stays short and File reports the
    // missing names.
    EXPECT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/zorvikgl/render3d/legacy_model_files.py"), {}, text),
              0)
        << text;
    std::istringstream lines(text);
    std::string name, hex;
    // Names and digits are read in pairs split by white space. A case without digits would take
    // the next name for its bytes and shift the pairs after it.
    while (lines >> name >> hex) {
      out[name] = FromHex(hex);
    }
    return out;
  }();
  return files;
}

int LoadLegacy(S3DModelBuffer& model, const Bytes& bytes) {
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(bytes.size()));
  // data() of an empty vector may be null, which memcpy must not be given even for a length of 0.
  if (!bytes.empty()) {
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
  }
  S3DModelMDFLoader loader;
  return loader.Load(&model, &file);
}

class LegacyModelFileTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZGLImageDecoderManager::RegisterDefaultDecoders();
  }

  const Bytes& File(const char* name) {
    const auto found = Files().find(name);
    EXPECT_NE(found, Files().end()) << name;
    // An unknown name fails the test but still needs something to refer to. The static empty
    // vector outlives the call, where a local one would not.
    static const Bytes none;
    return found != Files().end() ? found->second : none;
  }
};

TEST_F(LegacyModelFileTest, TheScriptsFileReadsToTheExpectedModel) {
  S3DModelBuffer model;
  const Bytes& full = File("full");
  for (const auto& [name, bytes] : Files()) {
    WriteSeedWhenAsked((name + ".mdf").c_str(), bytes);
  }
  ASSERT_EQ(LoadLegacy(model, full), 0);

  ZGLImageObject* wood = model.m_libTexture.GetTexture(u"wood", true);
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->GetSize().w, 2);

  S3DMaterial* paint = model.m_libMaterial.FindMaterial(u"paint");
  ASSERT_NE(paint, nullptr);
  // 0x100000 is the value GetAlphaHint gives for an opaque image, so this flag comes from the
  // pixels of "wood".
  EXPECT_EQ(paint->front.flagsShading, 0x1000u | 0x100000u | 0x400000u) << "textured, opaque hint, luminous";
  EXPECT_EQ(paint->front.colorBase.rgbMul, 0xFF102030u);
  EXPECT_EQ(paint->front.colorBase.rgbAdd, 0x00010203u);
  EXPECT_EQ(paint->front.colorShade.rgbMul, 0x111111u);
  EXPECT_EQ(paint->front.colorShade.rgbAdd, 0x222222u);
  EXPECT_EQ(paint->front.nAmbient, 7);
  EXPECT_EQ(paint->front.nDiffusion, 100);
  EXPECT_EQ(paint->front.nSpecular, 30);
  EXPECT_EQ(paint->front.nSpecularSize, 8);
  EXPECT_EQ(paint->front.nDeepness, 2);
  EXPECT_EQ(paint->front.nDeepnessPower, 256);
  EXPECT_EQ(paint->front.nReflection, 5);
  EXPECT_EQ(paint->front.fpRefraction, 1.5f);
  EXPECT_EQ(paint->m_flagBackSurface, 0);
  EXPECT_EQ(paint->frontTextures[0].pImage, wood);
  EXPECT_EQ(paint->frontTextures[0].flagsTexture, textureDiffusion);
  EXPECT_EQ(paint->frontTextures[1].pImage, wood);
  EXPECT_EQ(paint->frontTextures[1].flagsTexture, textureLuminous);
  EXPECT_EQ(paint->frontTextures[1].fpApply, 0.75f);

  S3DMaterial* glass = model.m_libMaterial.FindMaterial(u"glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->front.flagsShading, 0x10000u) << "a two-sided translucent surface becomes single-sided";
  EXPECT_EQ(glass->m_flagBackSurface, 1);
  // The back surface has to equal the front in every byte, so the single-sided change of the flags
  // applies to both.
  EXPECT_EQ(std::memcmp(&glass->front, &glass->back, sizeof(S3DSurfaceAttribute)), 0);

  S3DMaterial* env = model.m_libMaterial.FindMaterial(u"env");
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->frontTextures[0].flagsTexture, textureEnvironment);
  EXPECT_EQ(env->frontTextures[0].pImage, wood);
  EXPECT_EQ(env->frontTextures[1].pImage, nullptr) << "the luminous texture is never read beside an environment map";
  EXPECT_EQ(env->front.flagsShading & 0x400000u, 0u);

  // The pentagon uses shared vertices 0 to 4 and the triangle 5 to 7, which makes the 8.
  EXPECT_EQ(model.GetVertexArrayLength(), 8u);
  ASSERT_EQ(model.GetMeshEntryCount(), 2u) << "two primitives skipped by kind, one without geometry";
  const S3DModelBuffer::MeshEntry* pentagon = model.GetMeshEntry(0);
  EXPECT_EQ(pentagon->material, paint);
  // A polygon of n corners gives n - 2 triangles: 5 give 3 and 2 give none.
  EXPECT_EQ(pentagon->countPrimitive, 3u) << "a pentagon is a fan of three; two corners add nothing";
  const std::vector<uint32_t> fan(pentagon->arrayIndex.begin(), pentagon->arrayIndex.end());
  // The triangles share corner 0 and take the others in pairs, (0, i, i + 1).
  EXPECT_EQ(fan, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  ASSERT_EQ(pentagon->arrayUV.GetLength(), 5u);
  EXPECT_EQ(pentagon->arrayUV[4].y, 8.0f);
  const S3DModelBuffer::MeshEntry* turned = model.GetMeshEntry(1);
  EXPECT_EQ(turned->iFirstVertex, 5);
  EXPECT_EQ(turned->material, glass);
  // Indices count from the mesh's own first vertex: 0 to 2 here stand for vertices 5 to 7 of the
  // shared array.
  const std::vector<uint32_t> triangle(turned->arrayIndex.begin(), turned->arrayIndex.end());
  EXPECT_EQ(triangle, (std::vector<uint32_t>{0, 2, 1})) << "turned to face its normals";
  ASSERT_EQ(turned->arrayColor.GetLength(), 3u);
  EXPECT_EQ(turned->arrayColor[2].rgbAdd, 3u);

  ASSERT_EQ(model.m_mapMeshGroup.GetLength(), 1u);
  EXPECT_EQ(model.m_mapMeshGroup.GetValueAt(0).countMesh, 2u);
}

TEST_F(LegacyModelFileTest, TypesExtensionsAndTheStandardReader) {
  S3DModelBuffer fortyBytes;
  ASSERT_EQ(LoadLegacy(fortyBytes, File("forty_vertex_bytes")), 0);
  EXPECT_EQ(fortyBytes.GetVertexArrayLength(), 2u) << "the last 8 bytes are ignored";

  S3DModelBuffer standardType;
  ASSERT_EQ(LoadLegacy(standardType, File("standard_type_as_mdf")), 0) << "the type id is not checked";
  EXPECT_EQ(standardType.GetMeshEntryCount(), 2u);

  S3DModelBuffer throughStandard;
  // Load is the entry for standard files, as opposed to LoadLegacy above. The same bytes have to
  // give the same number of meshes either way.
  ASSERT_EQ(Load(throughStandard, File("full")), 0) << "the standard reader hands the legacy type on";
  EXPECT_EQ(throughStandard.GetMeshEntryCount(), 2u);

  // The caller owns the loader that CreateLoader returns, hence the unique_ptr.
  std::unique_ptr<S3DModelLoaderInterface> loader(S3DModelLoaderInterface::CreateLoader(modelLoaderLegacy));
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->IsLoadableFileExtension(u"MDF"));
  EXPECT_TRUE(loader->IsLoadableMIMEType(u"application/x-mdf"));
  EXPECT_EQ(zglFindModelLoaderByExtension(u"mdf"), modelLoaderLegacy);

  S3DModelBuffer emptyName;
  ASSERT_EQ(LoadLegacy(emptyName, File("empty_group_name")), 0) << "a string of no units";
  ASSERT_EQ(emptyName.m_mapMeshGroup.GetLength(), 1u);
  EXPECT_EQ(emptyName.m_mapMeshGroup.GetKeyAt(0).GetLength(), 0u);

  S3DModelBuffer levels;
  ASSERT_EQ(LoadLegacy(levels, File("luminous_levels")), 0);
  const struct {
    const char16_t* name;
    float apply;
  } cases[] = {{u"l0", 1.0f}, {u"l256", 0.0f}, {u"l512", 16777215.0f}};
  // With the level taken from the material's name the values follow (256 - level) / 256 in
  // unsigned 32-bit arithmetic: 0 gives 1 and 256 gives 0. For 512 the difference wraps to
  // 4294967040, and a 256th of that is 16777215.
  for (const auto& c : cases) {
    S3DMaterial* material = levels.m_libMaterial.FindMaterial(c.name);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->frontTextures[1].fpApply, c.apply);
  }
}

// A std::vector copy lets the assertions compare whole index lists and print them when they
// differ.
std::vector<uint32_t> IndicesOf(const S3DModelBuffer::MeshEntry& mesh) {
  return std::vector<uint32_t>(mesh.arrayIndex.begin(), mesh.arrayIndex.end());
}

// The script's pentagon exactly as "full" reads it: material "paint", the
// first five shared vertices, a fan of three and its five coordinates.
void ExpectPentagon(S3DModelBuffer& model, const S3DModelBuffer::MeshEntry& mesh) {
  // The material is looked up in the same model because materials are compared by pointer, and
  // another load of the file has its own objects.
  EXPECT_EQ(mesh.material, model.m_libMaterial.FindMaterial(u"paint"));
  EXPECT_EQ(mesh.iFirstVertex, 0);
  EXPECT_EQ(mesh.countVertex, 5u);
  EXPECT_EQ(mesh.countPrimitive, 3u);
  EXPECT_EQ(IndicesOf(mesh), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  ASSERT_EQ(mesh.arrayUV.GetLength(), 5u);
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(mesh.arrayUV[i].x, float(i)) << i;
    // Vertex i has the coordinates (i, 2i), so the last one is (4, 8).
    EXPECT_EQ(mesh.arrayUV[i].y, float(2 * i)) << i;
  }
  EXPECT_EQ(mesh.arrayColor.GetLength(), 0u);
}

// A primitive of no vertices has empty coordinate and colour streams: the
// reader copies nothing into them (it once handed memcpy their null
// storage) and the meshes around it read as usual.
TEST_F(LegacyModelFileTest, APrimitiveOfNoVerticesReadsEmptyStreams) {
  S3DModelBuffer model;
  ASSERT_EQ(LoadLegacy(model, File("empty_vertex_streams")), 0);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u) << "a mesh of no vertices is not recorded";
  ExpectPentagon(model, *model.GetMeshEntry(0));
}

TEST_F(LegacyModelFileTest, EveryRefusalAnswersOneKeepingWhatCameBefore) {
  // A complete load, to compare the surface of "paint" in the refused files with.
  S3DModelBuffer full;
  ASSERT_EQ(LoadLegacy(full, File("full")), 0);
  // The counts show how far a load got, since textures come before materials and materials before
  // meshes. {1, 3, 0} ended after the last material and before a first mesh was finished, {1, 3,
  // 1} after the pentagon, and {1, 3, 2} after both meshes.
  const struct {
    const char* name;
    unsigned textures;
    unsigned materials;
    unsigned meshes;
  } cases[] = {
      {"no_txt_name", 0, 0, 0},
      {"short_name_count", 0, 0, 0},
      {"name_past_record", 0, 0, 0},
      {"missing_image", 1, 0, 0},
      {"bad_image", 0, 0, 0},
      {"no_surfname", 1, 0, 0},
      {"missing_surfattr", 1, 1, 0},
      {"no_vertexes", 1, 3, 0},
      {"no_normals", 1, 3, 0},
      {"no_primitiv", 1, 3, 0},
      {"short_primitive_count", 1, 3, 0},
      {"primitive_count_past_records", 1, 3, 2},
      {"primitive_length_past_record", 1, 3, 1},
      {"unknown_material", 1, 3, 1},
      {"first_vertex_past_array", 1, 3, 1},
      {"first_normal_past_array", 1, 3, 1},
      {"corner_past_vertices", 1, 3, 1},
      {"corner_count_past_record", 1, 3, 1},
      {"polygon_count_past_record", 1, 3, 1},
      {"uvs_past_record", 1, 3, 1},
      {"short_portion", 1, 3, 2},
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    EXPECT_EQ(LoadLegacy(model, File(c.name)), 1) << c.name;
    EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), c.textures) << c.name;
    EXPECT_EQ(model.m_libMaterial.GetMaterialCount(), c.materials) << c.name;
    EXPECT_EQ(model.GetMeshEntryCount(), c.meshes) << c.name;
    // Names the file in failures reported from ExpectPentagon, which does not know which case it
    // is checking.
    SCOPED_TRACE(c.name);
    if (c.textures != 0) {
      ZGLImageObject* wood = model.m_libTexture.GetTexture(u"wood", true);
      ASSERT_NE(wood, nullptr);
      EXPECT_EQ(wood->GetSize().w, 2);
    }
    // Holds for a full set alone: the file that stops at one material is checked by its count.
    if (c.materials == 3) {
      S3DMaterial* paint = model.m_libMaterial.FindMaterial(u"paint");
      ASSERT_NE(paint, nullptr);
      EXPECT_EQ(std::memcmp(&paint->front, &full.m_libMaterial.FindMaterial(u"paint")->front,
                            sizeof(S3DSurfaceAttribute)),
                0);
    }
    // Without a finished mesh there is no geometry to compare, and some of these files end before
    // the vertex or normal array is read.
    if (c.meshes == 0) {
      continue;
    }
    EXPECT_EQ(model.GetVertexArrayLength(), 8u) << "the shared arrays stay as read";
    EXPECT_EQ(model.GetNormalArrayLength(), 8u);
    ExpectPentagon(model, *model.GetMeshEntry(0));
    if (c.meshes == 2) {
      const S3DModelBuffer::MeshEntry& turned = *model.GetMeshEntry(1);
      EXPECT_EQ(turned.iFirstVertex, 5);
      EXPECT_EQ(turned.material, model.m_libMaterial.FindMaterial(u"glass"));
      ASSERT_EQ(turned.arrayColor.GetLength(), 3u);
      EXPECT_EQ(turned.arrayColor[2].rgbAdd, 3u);
      // The windings are fixed only when the whole geometry record was read.
      const bool geometryRead = std::string(c.name) == "short_portion";
      // Two files get here. "short_portion" fails after the geometry and has the turned order 0,
      // 2, 1; "primitive_count_past_records" fails inside it and still has the order of the file,
      // 0, 1, 2.
      EXPECT_EQ(IndicesOf(turned), (std::vector<uint32_t>{0, geometryRead ? 2u : 1u, geometryRead ? 1u : 2u}));
    }
  }
}

// Makes an image one row high and as wide as the list is long. The caller owns the result.
ZGLMultiImage* Image(uint32_t format, uint32_t depth, const std::vector<uint32_t>& pixels) {
  auto* image = new ZGLMultiImage;
  EXPECT_EQ(image->CreateBuffer(int(pixels.size()), 1, format, depth), 0);
  ZGLImageInfo info;
  uint8_t* bytes = image->LockBuffer(&info, 0, nullptr);
  // Pixels are copied for a depth of 32 alone, and not at all if the lock gave no memory. With a
  // single row, i * 4 is the whole offset and the line pitch plays no part.
  for (size_t i = 0; bytes != nullptr && depth == 32 && i < pixels.size(); ++i) {
    std::memcpy(bytes + i * 4, &pixels[i], 4);
  }
  image->UnlockBuffer(0);
  return image;
}

std::vector<uint32_t> Pixels(unsigned opaque, unsigned empty, unsigned translucent) {
  // Alpha is the top byte: 0xFF for opaque, 0 for empty and 0x80 for translucent.
  std::vector<uint32_t> pixels(opaque, 0xFF123456);
  pixels.insert(pixels.end(), empty, 0);
  pixels.insert(pixels.end(), translucent, 0x80123456);
  return pixels;
}

TEST_F(LegacyModelFileTest, AlphaHints) {
  // Opaque and empty pixels count together: 90 + 5 = 95 of 100 is enough for 0x200000, while 90 +
  // 4 = 94 gives 0x300000. The first case has pixels with 0x80 in the top byte, yet reads as
  // opaque because its format has no alpha channel.
  const struct {
    const char* what;
    uint32_t format;
    uint32_t depth;
    std::vector<uint32_t> pixels;
    uint32_t hint;
  } cases[] = {
      {"no alpha channel", formatRGB, 32, Pixels(0, 0, 4), 0x100000},
      {"all opaque", formatARGB, 32, Pixels(10, 0, 0), 0x100000},
      {"95 of 100 opaque or empty", formatARGB, 32, Pixels(90, 5, 5), 0x200000},
      {"94 of 100", formatARGB, 32, Pixels(90, 4, 6), 0x300000},
      {"all empty", formatARGB, 32, Pixels(0, 8, 0), 0x200000},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ZGLMultiImage> image(Image(c.format, c.depth, c.pixels));
    EXPECT_EQ(S3DModelMDFLoader::GetAlphaHint(image.get()), c.hint) << c.what;
  }
}

TEST_F(LegacyModelFileTest, DamagedFilesLoadOrFailWithoutHarm) {
  ExpectDamagedBytesLoadOrFail(
      File("full"),
      [](const Bytes& bytes) {
        // A new model for each damaged copy, so that what one failed load left behind cannot
        // influence the next.
        S3DModelBuffer model;
        return LoadLegacy(model, bytes);
      },
      113, 3000, SIZE_MAX, 1);
}

// A legacy texture whose image holds its headers alone fails the load, as
// any texture that does not decode, with its trace and without the memory
// its headers declare (the fuzzer's bitmap of 13314 x 24578 pixels and no
// rows once became a 3.9 GB texture of nothing); the same for the headers
// of every image format the engine decodes.
TEST_F(LegacyModelFileTest, ATextureOfHeadersAloneFailsTheLoadWithoutItsMemory) {
  for (const header_only::File& file : header_only::Files()) {
    SCOPED_TRACE(file.name);
    // The 3 is the length of "big" in units. This name has to turn up in the trace checked below.
    const Bytes names = Words({1, 3}) + Units(u"big");
    const Bytes bytes =
        ChunkFileOf(kLegacyModelFileType, Chunk("texture", Chunk("txt_name", names) + Chunk("txtimage", file.bytes)));
    // The trace and the meter are set up before the load so that they cover the whole of it.
    ZorvikTest::TraceCapture trace;
    AllocationMeter meter;
    S3DModelBuffer model;
    EXPECT_EQ(LoadLegacy(model, bytes), 1);
    // The limit is 16 MiB, 16777216 bytes, for the largest single allocation. It catches an image
    // buffer sized from the header even if that buffer is freed again before the load returns.
    EXPECT_LT(meter.Largest(), size_t{16} << 20);
    EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
    EXPECT_TRUE(trace.Contains("failed to read texture image 'big'"));
  }
}

// The fuzzer's own files, kept as seeds of the model targets: a legacy
// model whose texture is a bare bitmap header fails its load, a standard one
// loads without that texture, and neither asks for memory of the picture's
// size (once 3.9 GB, with the load reporting success).
TEST_F(LegacyModelFileTest, TheFuzzersFilesWithABitmapHeaderForATexture) {
  // The flag chooses both the reader and the answer to expect: 1 from the legacy reader, which
  // gives up, and 0 from the standard one, which goes on without the texture.
  const struct {
    const char* seed;
    bool legacy;
  } seeds[] = {{"fuzz/corpus/legacy_model_file/bmp_header_only_texture.mdf", true},
               {"fuzz/corpus/legacy_model_file/bmp_header_only_texture_found.mdf", true},
               {"fuzz/corpus/model_chunk_file/bmp_header_only_texture.mdfx", false}};
  for (const auto& c : seeds) {
    SCOPED_TRACE(c.seed);
    std::ifstream in(ZorvikTest::SourcePath(c.seed), std::ios::binary);
    // The extra parentheses round the first argument keep the line from being parsed as the
    // declaration of a function.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A seed that cannot be opened gives no bytes. Stopping here keeps the load of an empty file
    // from passing for the refusal that is expected.
    ASSERT_FALSE(bytes.empty());
    AllocationMeter meter;
    S3DModelBuffer model;
    EXPECT_EQ(c.legacy ? LoadLegacy(model, bytes) : Load(model, bytes), c.legacy ? 1 : 0);
    EXPECT_LT(meter.Largest(), size_t{16} << 20);
    EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u);
  }
}

// A texture whose image is a targa file of width 0 loads as an empty image;
// the model still saves as a standard model file that loads again.
TEST_F(LegacyModelFileTest, AnEmptyTextureImageStillSavesInTheStandardFormat) {
  // Saving writes texture images and so needs encoders, while the fixture registers just the
  // decoders.
  ZGLImageEncoderManager::RegisterDefaultEncoders();
  const Bytes file = FromHex(
      "4b656c746f1a000000120003000000006c6567616379206d6f64656c00000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "746578747572652076000000000000007478745f6e616d651000000000000000"
      "010000000400000077016f006f006400747874696d6167654600000000002800"
      "0000020000000200000000000000302010ff0364");
  S3DModelBuffer model;
  ASSERT_EQ(LoadLegacy(model, file), 0);
  ASSERT_EQ(model.m_libTexture.GetTextureCount(), 1);
  S3DModelBuffer again;
  ASSERT_EQ(Load(again, Save(model)), 0);
  // The model had one texture and the reloaded one has none: the empty image does not survive the
  // save, and the file loads all the same.
  EXPECT_EQ(again.m_libTexture.GetTextureCount(), 0);
}

}  // namespace s3d_model_mdf_loader_test
