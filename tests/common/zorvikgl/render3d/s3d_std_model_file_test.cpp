// The standard model file: models built in code saved and loaded back
// record for record and byte for byte, the layout against an independent
// writer, the reader's edge cases, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "model_file_test_support.h"
#include "model_test_support.h"
#include "support/allocation_meter.h"
#include "support/python_script.h"
#include "support/trace_capture.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/header_only_images.h"

namespace s3d_std_model_file_test {

using namespace ZorvikGL;
using namespace model_file_test;

// A model with every kind of record: two textures, a two-sided material
// with texture slots and a plain one, a triangle list with colours, UVs,
// sub-index lists, density and extended attributes, a strip, a line list,
// a group, a morph target and a division.
class StdModelFileTest : public image_test::ImageMemoryFixture {
 protected:
  // The base fixture is set up first. Decoders and encoders are both registered because a save
  // encodes the textures and a load decodes them again.
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZGLImageDecoderManager::RegisterDefaultDecoders();
    ZGLImageEncoderManager::RegisterDefaultEncoders();
  }


  // Textures come before the materials that point at their images, and materials before the meshes
  // drawn with them. The order of the mesh calls fixes the mesh numbers, 0 to 2, which the group
  // and the tests rely on.
  void Build(S3DModelBuffer& model) {
    ZGLImageObject* wood = AddTexture(model, u"wood", 0xFF102030);
    ZGLImageObject* bump = AddTexture(model, u"bump", 0xFF405060);
    auto* paint = new S3DMaterial;
    paint->front.nDiffusion = 200;
    paint->front.fpRimLight = 0.25f;
    // Slots 0 and 2 are filled and slot 1 is left empty, so a reader that packed the slots
    // together would be caught. The last two numbers are fpApply and fpParam1.
    paint->frontTextures[0] = {wood, SSystem::SString(u"wood"), textureDiffusion, 0.5f, 2.0f};
    paint->frontTextures[2] = {bump, SSystem::SString(u"bump"), textureNormal, 1.0f, 0.0f};
    paint->m_flagBackSurface = 1;
    paint->back.nAmbient = 77;
    paint->backTextures[1] = {bump, SSystem::SString(u"bump"), textureHeight, 0.75f, 1.5f};
    model.m_libMaterial.AddMaterial(u"paint", paint);
    auto* plain = new S3DMaterial;
    plain->front.colorBase = {0x123456, 0x10};
    model.m_libMaterial.AddMaterial(u"plain", plain);

    const auto v = model_test::Row(5);
    const auto n = model_test::Row(5, 3.0f);
    const auto indices = model_test::Fan(5);
    std::vector<S2DVector> uv;
    std::vector<S3DVertexColorPair> colours;
    for (unsigned i = 0; i < 5; ++i) {
      // Each vertex gets its own UV and colour, so shifted entries show. The added colour of
      // vertex 4 is 4 * 3 = 12, which is checked after loading.
      uv.push_back({float(i) * 0.5f, 1.0f - float(i)});
      colours.push_back({0xFF000000u | i, i * 3});
    }
    ASSERT_EQ(model.AddIndexedTriangleList(paint, 0, 3, 5, v.data(), n.data(), uv.data(), colours.data(),
                                           indices.data()),
              0);
    // Two triangles whose six indices all stay below the mesh's five vertices, as the loader skips
    // a mesh with a sub-index beyond them.
    const uint32_t sub[] = {0, 1, 2, 2, 3, 4};
    ASSERT_EQ(model.UpdateSubIndexedTriangleList(0, 1, 0, 2, sub), 0);
    ASSERT_EQ(model.SetSubMeshDensity(0, 7.5f, -1), 0);
    // Two words for each of five vertices; word 9 is the second word of vertex 4 and holds 10.
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(model.SetExtendVertexAttribute(0, 2, 5, words), 0);
    // A strip of two triangles needs 2 + 2 = 4 vertices and no index list. The positions also
    // serve as normals, since only their coming back matters here.
    const auto strip = model_test::Row(4, 9.0f);
    ASSERT_EQ(model.AddTriangleStrip(plain, 0, 2, strip.data(), strip.data(), nullptr, nullptr), 0);
    const auto lineVertices = model_test::Row(3, 20.0f);
    // Three lines closing a loop over three vertices, two indices to a line.
    const uint32_t lineIndices[] = {0, 1, 1, 2, 2, 0};
    ASSERT_EQ(model.AddIndexedPrimitiveList(plain, 0, primitiveLine, 6, 3, lineVertices.data(), nullptr, nullptr,
                                            nullptr, lineIndices),
              0);

    S3DModelBuffer::MeshGroup group;
    // Meshes 1 and 2, the strip and the line list. The range ends exactly at the last mesh; a
    // group reaching past the meshes would not survive a load.
    group.iFirstMesh = 1;
    group.countMesh = 2;
    group.vCenter = {1.5, -2.0, 0.25};
    model.m_mapMeshGroup.Insert(u"legs", group);

    // Adds the morph target and the division; the tests later look for a weight of 1 at vertex 4
    // and a split mesh naming "smile.0".
    AddSmileAndFace(model);
  }
};

// Compares indices by value, but UVs, colours, attributes and morph targets by length and
// positions by y alone. The callers that need more check single values or compare the bytes of a
// second save.
void ExpectSameMeshes(S3DModelBuffer& a, S3DModelBuffer& b) {
  ASSERT_EQ(a.GetMeshEntryCount(), b.GetMeshEntryCount());
  for (unsigned i = 0; i < a.GetMeshEntryCount(); ++i) {
    const auto* x = a.GetMeshEntry(i);
    const auto* y = b.GetMeshEntry(i);
    // Puts the mesh number into each failure message of this round.
    SCOPED_TRACE(i);
    EXPECT_EQ(x->typePrimitive, y->typePrimitive);
    EXPECT_EQ(x->countPrimitive, y->countPrimitive);
    EXPECT_EQ(x->countVertex, y->countVertex);
    EXPECT_EQ(x->fSubMeshDensity, y->fSubMeshDensity);
    EXPECT_EQ(x->countExtendAttr, y->countExtendAttr);
    EXPECT_TRUE(std::equal(x->arrayIndex.begin(), x->arrayIndex.end(), y->arrayIndex.begin(), y->arrayIndex.end()));
    EXPECT_EQ(x->arrayUV.GetLength(), y->arrayUV.GetLength());
    EXPECT_EQ(x->arrayColor.GetLength(), y->arrayColor.GetLength());
    EXPECT_EQ(x->arrayExtendAttr.GetLength(), y->arrayExtendAttr.GetLength());
    EXPECT_EQ(x->arrayMorphTarget.GetLength(), y->arrayMorphTarget.GetLength());
    for (unsigned j = 0; j < 4; ++j) {
      EXPECT_EQ(x->countSubIndex[j], y->countSubIndex[j]) << j;
    }
  }
  // Asserted before the loop, which uses the first model's length to index both arrays.
  ASSERT_EQ(a.GetVertexArrayLength(), b.GetVertexArrayLength());
  for (unsigned i = 0; i < a.GetVertexArrayLength(); ++i) {
    EXPECT_EQ(a.m_arrayVertex[i].y, b.m_arrayVertex[i].y) << i;
  }
}

TEST_F(StdModelFileTest, EveryRecordComesBackAndASecondSaveGivesTheSameBytes) {
  S3DModelBuffer model;
  Build(model);
  const Bytes first = Save(model);
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, first), 0);

  EXPECT_EQ(loaded.m_libTexture.GetOwnTextureCount(), 2u);
  S3DMaterial* paint = loaded.m_libMaterial.FindMaterial(u"paint");
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->front.nDiffusion, 200);
  EXPECT_EQ(paint->front.fpRimLight, 0.25f);
  EXPECT_EQ(paint->m_flagBackSurface, 1);
  EXPECT_EQ(paint->back.nAmbient, 77);
  // Compares pointers: the slot must share the image in the texture library, found by its name,
  // and not hold another copy.
  EXPECT_EQ(paint->frontTextures[0].pImage, loaded.m_libTexture.GetTexture(u"wood", true));
  EXPECT_EQ(paint->frontTextures[0].fpParam1, 2.0f);
  EXPECT_EQ(paint->frontTextures[2].flagsTexture, textureNormal);
  EXPECT_EQ(paint->frontTextures[1].pImage, nullptr);
  EXPECT_EQ(paint->backTextures[1].strName.Compare(u"bump"), 0);
  EXPECT_EQ(paint->backTextures[1].fpApply, 0.75f);
  ZGLImageInfo info;
  // The pixels can be read while the buffer is locked, so they are checked before the matching
  // UnlockBuffer.
  auto* pixels = reinterpret_cast<uint32_t*>(paint->frontTextures[0].pImage->LockBuffer(&info, 0, nullptr));
  ASSERT_NE(pixels, nullptr);
  // Pixel 3 is expected as the colour 0xFF102030 plus 3, which shows that the pixels came through
  // encoding and decoding without loss.
  EXPECT_EQ(pixels[3], 0xFF102033u);
  paint->frontTextures[0].pImage->UnlockBuffer(0);
  EXPECT_EQ(loaded.m_libMaterial.FindMaterial(u"plain")->front.colorBase.rgbMul, 0x123456u);

  ExpectSameMeshes(model, loaded);
  EXPECT_EQ(loaded.GetMeshEntry(0)->fSubMeshDensity, 7.5f);
  EXPECT_EQ(loaded.GetMeshEntry(0)->arrayExtendAttr[9], 10u);
  EXPECT_EQ(loaded.GetMeshEntry(0)->arrayColor[4].rgbAdd, 12u);
  ASSERT_EQ(loaded.m_mapMeshGroup.GetLength(), 1u);
  EXPECT_EQ(loaded.m_mapMeshGroup.GetValueAt(0).countMesh, 2u);
  EXPECT_EQ(loaded.m_mapMeshGroup.GetValueAt(0).vCenter.z, 0.25);
  ASSERT_EQ(loaded.m_mapMorphMesh.GetLength(), 1u);
  EXPECT_EQ(loaded.m_mapMorphMesh.GetValueAt(0)->arrayWeight[4], 1.0f);
  ASSERT_EQ(loaded.m_mapMeshDivision.GetLength(), 1u);
  const auto* division = loaded.m_mapMeshDivision.GetValueAt(0);
  ASSERT_EQ(division->arraySplitMesh.GetLength(), 1u);
  // A division refers to morph targets by name, so the text itself must return.
  EXPECT_EQ(division->arraySplitMesh[0]->arrayMorphTarget[0]->Compare(u"smile.0"), 0);

  EXPECT_EQ(Save(loaded), first) << "a second save writes the same bytes";
}

TEST_F(StdModelFileTest, AnInstanceWritesAndReadsItsMastersLibraries) {
  S3DModelBuffer master;
  Build(master);
  // The instance has no meshes of its own, but its materials and divisions are those of the
  // master, and saving must reach through to them.
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master), 0);
  S3DModelBuffer copy;
  ASSERT_EQ(Load(copy, Save(instance)), 0);
  EXPECT_NE(copy.m_libMaterial.FindMaterial(u"paint"), nullptr);
  EXPECT_EQ(copy.m_mapMeshGroup.GetLength(), 0u) << "the group's meshes were not written, so it leaves the model";
  EXPECT_EQ(copy.m_mapMeshDivision.GetLength(), 1u);

  S3DModelBuffer other;
  ASSERT_EQ(other.InstantiateFrom(&master), 0);
  S3DModelBuffer source;
  Build(source);
  // Taken before the load because the load adds to this same library.
  const unsigned materials = master.m_libMaterial.GetMaterialCount();
  ASSERT_EQ(Load(other, Save(source)), 0);
  // The source has the same two material names as the master, yet they are added and not merged: 2
  // becomes 4.
  EXPECT_EQ(master.m_libMaterial.GetMaterialCount(), materials * 2) << "read into the master";
  EXPECT_EQ(other.m_libMaterial.GetMaterialCount(), 0u);
}

TEST_F(StdModelFileTest, SmallModelMatchesTheIndependentLayout) {
  S3DModelBuffer model;
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"m", material);
  // One triangle with neither UVs nor colours keeps the expected file small enough to compare in
  // full.
  const S3DVertexPosition v[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const S3DVertexPosition n[] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  const uint32_t indices[] = {0, 1, 2};
  ASSERT_EQ(model.AddIndexedTriangleList(material, 0, 1, 3, v, n, nullptr, nullptr, indices), 0);
  std::string expected;
  // If the script fails, its output in "expected" is shown as the reason.
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/render3d/model_file_reference.py"), {"model"}, expected),
            0)
      << expected;
  // Round trips cannot notice a mistake that saver and loader share; bytes from a separate writer
  // can. The line break matches the one that ends the script's output.
  EXPECT_EQ(Hex(Save(model)) + "\n", expected);
}

TEST_F(StdModelFileTest, StringTablesSplitAtEveryZeroUnit) {
  // A zero unit ends a string and the end of the record ends an unfinished one: "a", zero, "b"
  // gives two strings. Two zeros alone give two empty strings, and an empty record gives none.
  const struct {
    std::u16string units;
    std::vector<std::u16string> strings;
  } cases[] = {
      {std::u16string(u"a\0b", 3), {u"a", u"b"}},
      {std::u16string(u"\0\0", 2), {u"", u""}},
      {u"", {}},
      {std::u16string(u"abc\0", 4), {u"abc"}},
  };
  for (const auto& c : cases) {
    Bytes content = Units(c.units);
    content.push_back(0x41);  // a trailing odd byte is ignored
    SSystem::SByteBuffer file;
    const Bytes bytes = ChunkFileOf(kStdModelFileType, Chunk("strings", content));
    file.SetLength(unsigned(bytes.size()));
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
    SSystem::SChunkFile chunks;
    ASSERT_EQ(chunks.Open(&file, false, SSystem::modeRead, nullptr), 0);
    // ReadStringsRecord reads the chunk the file currently stands in, so it must be entered first.
    ASSERT_EQ(chunks.DescendChunk("strings"), 0);
    Strings strings;
    ASSERT_EQ(S3DStdModelLoader::ReadStringsRecord(strings, chunks), 0);
    ASSERT_EQ(strings.GetLength(), c.strings.size());
    for (unsigned i = 0; i < strings.GetLength(); ++i) {
      EXPECT_EQ(std::u16string(strings[i]->GetString()), c.strings[i]);
    }
  }
  Strings table;
  // Two names that differ in case alone: the search must pass "x" and return 1 for "X", and -1 for
  // a name that is absent.
  table.Add(new SSystem::SString(u"x"));
  table.Add(new SSystem::SString(u"X"));
  EXPECT_EQ(S3DStdModelSaver::FindStringIndex(table, u"X"), 1);
  EXPECT_EQ(S3DStdModelSaver::FindStringIndex(table, u"y"), -1);
}

// A texture whose image holds its headers alone (a bitmap declaring
// 13314 x 24578 pixels without a row of them was a fuzzer's find) is left
// out with its trace, never made at the size it declares; the texture
// beside it and the rest of the model load. The same for the headers of
// every image format the engine decodes.
TEST_F(StdModelFileTest, ATextureOfHeadersAloneIsLeftOutWithoutItsMemory) {
  // A complete small image, three pixels wide, which shows that the reader carries on after the
  // unusable one.
  const Bytes small = bitmap_test::MakeBitmap(bitmap_test::BitmapFields());
  // The two strings are the texture's id and its image type, each ended by a zero unit.
  auto texture = [](const std::u16string& id, const char16_t* mime, const Bytes& image) {
    return Chunk("image", Chunk("strings", Units(id + u'\0' + mime + u'\0')) + Chunk("txt_info", Bytes(8, 0)) +
                              Chunk("img_data", image));
  };
  for (const header_only::File& file : header_only::Files()) {
    SCOPED_TRACE(file.name);
    const Bytes bytes = ChunkFileOf(
        kStdModelFileType, Chunk("texture", texture(u"big", file.mime, file.bytes) + texture(u"small", u"image/bmp", small)));
    // Trace and meter are started after the file's bytes are made and before the load, so they
    // watch the load itself.
    ZorvikTest::TraceCapture trace;
    AllocationMeter meter;
    S3DModelBuffer model;
    EXPECT_EQ(Load(model, bytes), 0);
    // The bound is on the largest single allocation, 16 MiB. At four bytes a pixel, 13314 x 24578
    // pixels would ask for about 1.3 GB at once.
    EXPECT_LT(meter.Largest(), size_t{16} << 20);
    EXPECT_EQ(model.m_libTexture.GetTexture(u"big", true), nullptr);
    ZGLImageObject* kept = model.m_libTexture.GetTexture(u"small", true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetSize().w, 3);
    EXPECT_TRUE(trace.Contains("failed to read texture image 'big'"));
  }
}

TEST_F(StdModelFileTest, ReaderEdgeCases) {
  S3DModelBuffer empty;
  EXPECT_EQ(Load(empty, ChunkFileOf(kStdModelFileType, {})), 0) << "header only";
  EXPECT_EQ(empty.GetMeshEntryCount(), 0u);
  S3DModelBuffer other;
  // Loading succeeds although the type number is not the standard one, and a group list with no
  // entries is no error.
  EXPECT_EQ(Load(other, ChunkFileOf(0x12345678, Chunk("mesh_grp", Chunk("strings", {})))), 0)
      << "any other type id reads as a standard file";
  S3DModelBuffer legacy;
  EXPECT_EQ(Load(legacy, ChunkFileOf(kLegacyModelFileType, Chunk("texture", {}))), 1)
      << "legacy files go to the strict legacy reader, which wants a name list";

  // A group record without strings fails the load, keeping what came first.
  S3DModelBuffer failing;
  const Bytes material = Chunk("surface", Chunk("strings", Units(std::u16string(u"m\0", 2))) +
                                              Chunk("faceattr", Bytes(128, 0)) + Chunk("face_txt", Bytes(496, 0)));
  // The material stands before the failing record; the load returns 1, but what was already read
  // stays in the model.
  EXPECT_EQ(Load(failing, ChunkFileOf(kStdModelFileType, Chunk("material", material) +
                                                             Chunk("mesh_grp", Chunk("group", Bytes(32, 0))))),
            1);
  EXPECT_NE(failing.m_libMaterial.FindMaterial(u"m"), nullptr);

  // A slot count above 5 reads slots 0 to 4; a texture id the library lacks
  // leaves its slot empty.
  S3DModelBuffer slots;
  auto* image = new ZGLMultiImage;
  ASSERT_EQ(image->CreateBuffer(2, 2, formatARGB, 32), 0);
  slots.m_libTexture.AddTexture(u"t", image);
  // A 16-byte head starting with the slot count, then fifteen entries of 32 bytes: 16 + 15 * 32 =
  // 496.
  Bytes slotRecord(496, 0);
  const int32_t slotWords[][2] = {{0, 9}, {1, 0}};  // count 9; slot index 0 names "t", slot 1 names "gone"
  std::memcpy(slotRecord.data(), &slotWords[0][1], 4);
  for (int k = 0; k < 15; ++k) {
    // Strings count from 0 as "m", "t", "gone", so entry 1 gets index 2, a texture the library
    // lacks, and every other entry gets index 1.
    const int32_t index = k == 1 ? 2 : 1;
    std::memcpy(slotRecord.data() + 16 + 32 * k, &index, 4);
  }
  const Bytes surface = Chunk("surface", Chunk("strings", Units(std::u16string(u"m\0t\0gone\0", 9))) +
                                             Chunk("faceattr", Bytes(128, 0)) + Chunk("face_txt", slotRecord));
  ASSERT_EQ(Load(slots, ChunkFileOf(kStdModelFileType, Chunk("material", surface))), 0);
  S3DMaterial* m = slots.m_libMaterial.FindMaterial(u"m");
  ASSERT_NE(m, nullptr);
  for (int k = 0; k < textureMaxCount; ++k) {
    // The missing texture costs its own slot alone, and that slot loses its name too. Slots 2 to 4
    // after it are still filled.
    EXPECT_EQ(m->frontTextures[k].pImage, k == 1 ? nullptr : image) << k;
    EXPECT_EQ(m->frontTextures[k].strName.IsEmpty(), k == 1) << k;
  }
  EXPECT_EQ(m->front.colorBase.rgbMul, 0u) << "the 124 bytes as stored";
}

TEST_F(StdModelFileTest, MeshesOutsideTheOwnLibraryAreNotWrittenAndStripsKeepTheirDensity) {
  S3DModelBuffer model;
  S3DMaterialLibrary linked;
  // Belongs to a linked library, not to the model's own map, so a mesh drawn with it has no
  // material in the saved file.
  auto* foreign = new S3DMaterial;
  linked.AddMaterial(u"far", foreign);
  ASSERT_GE(model.m_libMaterial.AddLibrary(&linked), 0);
  auto* own = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"near", own);
  // This becomes mesh 0 and the strip below mesh 1. When mesh 0 is not written, the strip comes
  // back as mesh 0.
  ASSERT_EQ(model_test::AddRow(model, 3, foreign), 0);
  const auto strip = model_test::Row(5);
  ASSERT_EQ(model.AddTriangleStrip(own, 0, 3, strip.data(), nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(model.SetSubMeshDensity(1, 9.0f, -1), 0);
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, Save(model)), 0);
  ASSERT_EQ(loaded.GetMeshEntryCount(), 1u);
  EXPECT_EQ(loaded.GetMeshEntry(0)->typePrimitive, uint32_t(primitiveTriangleStrip));
  // Expects the density of a fresh MeshEntry, not the 9.0 set on the strip before the save.
  EXPECT_EQ(loaded.GetMeshEntry(0)->fSubMeshDensity, S3DModelBuffer::MeshEntry().fSubMeshDensity);
  EXPECT_EQ(loaded.m_libMaterial.GetMaterialCount(), 1u) << "only the own map is written";
}

TEST_F(StdModelFileTest, ExtendedAttributesOfThreeVerticesTakeTwentyFourBytes) {
  S3DModelBuffer model;
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"m", material);
  ASSERT_EQ(model_test::AddRow(model, 3, material), 0);
  const uint32_t words[] = {11, 12, 13, 14, 15, 16};
  ASSERT_EQ(model.SetExtendVertexAttribute(0, 2, 3, words), 0);
  const Bytes bytes = Save(model);
  // The header built here includes the length, 3 vertices * 2 words * 4 bytes = 24, so the search
  // fails if the record is padded or cut.
  const Bytes header = Chunk("ex_attr", Words({11, 12, 13, 14, 15, 16}));
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), header.begin(), header.end()), bytes.end());
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, bytes), 0);
  ASSERT_EQ(loaded.GetMeshEntry(0)->arrayExtendAttr.GetLength(), 6u);
  EXPECT_EQ(loaded.GetMeshEntry(0)->arrayExtendAttr[5], 16u);
}

TEST_F(StdModelFileTest, AFailedTextureEncodingFailsTheSave) {
  S3DModelBuffer model;
  AddTexture(model, u"wood", 0xFF000000);
  S3DStdModelSaver saver;
  // No encoder is registered for this type, so the one texture cannot be written and Save must
  // return 1 instead of leaving it out.
  saver.SetImageFormat(u"image/x-nothing-encodes-this", nullptr, nullptr);
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(saver.Save(&buffer, &model), 1);
}

// A decoder gives an image without pixels for a file of width or height 0:
// nothing can encode it, so its texture is left out and the rest saves.
TEST_F(StdModelFileTest, AnEmptyTextureImageIsLeftOutAndTheRestSaves) {
  S3DModelBuffer model;
  AddTexture(model, u"wood", 0xFF000000);
  // Made without CreateBuffer, so it has no pixels. Unlike a failed encoding, this does not fail
  // the save.
  model.m_libTexture.AddTexture(u"empty", new ZGLMultiImage);
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, Save(model)), 0);
  EXPECT_EQ(loaded.m_libTexture.GetTextureCount(), 1);
  EXPECT_NE(loaded.m_libTexture.GetTexture(u"wood", false), nullptr);
}

// A split mesh may name fewer targets than its division (the XML file lets
// it); the file pads it with empty names, which read back.
TEST_F(StdModelFileTest, SplitMeshesWithFewerTargetsThanTheirDivisionReload) {
  // Runs with no target named and with one of two, so padding is tested from the start of the list
  // and from its middle.
  for (const unsigned named : {0u, 1u}) {
    S3DModelBuffer model;
    auto* division = new S3DModelBuffer::MeshDivision;
    division->arrayMorphTarget.Add(new SSystem::SString(u"smile"));
    division->arrayMorphTarget.Add(new SSystem::SString(u"frown"));
    auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
    split->name = u"face.0";
    if (named == 1) {
      split->arrayMorphTarget.Add(new SSystem::SString(u"smile.0"));
    }
    division->arraySplitMesh.Add(split);
    model.m_mapMeshDivision.Insert(u"face", division);
    S3DModelBuffer loaded;
    ASSERT_EQ(Load(loaded, Save(model)), 0) << named;
    ASSERT_EQ(loaded.m_mapMeshDivision.GetLength(), 1u);
    const auto* again = loaded.m_mapMeshDivision.GetValueAt(0);
    ASSERT_EQ(again->arraySplitMesh.GetLength(), 1u);
    const auto& targets = again->arraySplitMesh[0]->arrayMorphTarget;
    // The count always becomes that of the division. With one name given, "smile.0" keeps position
    // 0 and the padding follows it, so each target still lines up with the division's.
    ASSERT_EQ(targets.GetLength(), 2u) << named;
    EXPECT_EQ(targets[0]->Compare(named == 1 ? u"smile.0" : u""), 0) << named;
    EXPECT_TRUE(targets[1]->IsEmpty()) << named;
  }
}

// A name holding a zero unit (possible in a model built in code) is written
// up to that unit, and the names after it keep their indices.
TEST_F(StdModelFileTest, ANameWithAZeroUnitSavesAsFarAsThatUnit) {
  S3DModelBuffer model;
  auto* division = new S3DModelBuffer::MeshDivision;
  // The explicit length keeps the zero unit and what follows it; without it the string would end
  // at "sm" and test nothing.
  division->arrayMorphTarget.Add(new SSystem::SString(u"sm\0ile", 6));
  // The cut name comes first on purpose. Were "f", zero, "ace.0" written whole, it would read back
  // as two strings, and every later index would point one string too early.
  for (const SSystem::SString& name : {SSystem::SString(u"f\0ace.0", 7), SSystem::SString(u"face.1")}) {
    auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
    split->name = name;
    split->arrayMorphTarget.Add(new SSystem::SString(u"smile.0"));
    division->arraySplitMesh.Add(split);
  }
  model.m_mapMeshDivision.Insert(u"face", division);
  S3DModelBuffer loaded;
  ASSERT_EQ(Load(loaded, Save(model)), 0);
  ASSERT_EQ(loaded.m_mapMeshDivision.GetLength(), 1u);
  const auto* again = loaded.m_mapMeshDivision.GetValueAt(0);
  EXPECT_EQ(again->arrayMorphTarget[0]->Compare(u"sm"), 0);
  ASSERT_EQ(again->arraySplitMesh.GetLength(), 2u);
  EXPECT_EQ(again->arraySplitMesh[0]->name.Compare(u"f"), 0);
  // Shows that the names after the cut one did not shift.
  EXPECT_EQ(again->arraySplitMesh[1]->name.Compare(u"face.1"), 0);
  EXPECT_EQ(again->arraySplitMesh[1]->arrayMorphTarget[0]->Compare(u"smile.0"), 0);
  EXPECT_EQ(Save(loaded), Save(model)) << "the cut names save to the same bytes";
}

// Counts that claim more than the records hold, indices past the vertices,
// short strips, groups past the meshes and morph lists naming missing meshes.
TEST_F(StdModelFileTest, InconsistentCountsSkipTheMeshOrEntry) {
  const Bytes material = Chunk("surface", Chunk("strings", Units(std::u16string(u"m\0", 2))) +
                                              Chunk("faceattr", Bytes(128, 0)) + Chunk("face_txt", Bytes(496, 0)));
  const Bytes strings = Chunk("strings", Units(std::u16string(u"m\0", 2)));
  // The vertex record holds three vertices of 16 bytes whatever count the header claims, so a case
  // can claim too much without changing the data.
  auto mesh = [&](const char* id, uint32_t primitives, uint32_t vertices, uint32_t type, const Bytes& rest,
                  uint32_t extend = 0) {
    return Chunk(id, strings + Chunk("meshinfo", Words({0, primitives, vertices, 3, 0x40800000, type, extend, 0})) +
                         Chunk("vertex", Bytes(16 * 3, 0)) + rest);
  };
  const struct {
    const char* what;
    Bytes mesh;
    // How many meshes remain, 0 or 1. The huge counts are picked to overflow: 0x10000000 vertices
    // of 16 bytes make 2^32, which is 0 in 32 bits. Others miss by a little: a strip of 2
    // triangles needs 4 vertices and has 3, and 2 attribute words for 3 vertices need 24 bytes and
    // have 8.
    unsigned meshes;
  } cases[] = {
      {"fits", mesh("itrilist", 1, 3, 4, Chunk("index", Words({0, 1, 2}))), 1},
      {"vertex count past the record", mesh("itrilist", 1, 0x10000000, 4, {}), 0},
      {"primitive count past the index record", mesh("itrilist", 0x7FFFFFFF, 3, 4, Chunk("index", Words({0, 1, 2}))), 0},
      {"index past the vertices", mesh("itrilist", 1, 3, 4, Chunk("index", Words({0, 1, 3}))), 0},
      {"sub-index past the vertices", mesh("itrilist", 1, 3, 4, Chunk("index", Words({0, 1, 2})) +
                                                                   Chunk("index2", Words({0, 1, 7}))), 0},
      {"strip needs primitives + 2 vertices", mesh("tristrip", 2, 3, 5, {}), 0},
      {"strip that fits", mesh("tristrip", 1, 3, 5, {}), 1},
      {"indexed strip with an index past the vertices", mesh("primitiv", 1, 3, 5, Chunk("index", Words({0, 1, 5}))), 0},
      {"line list that fits", mesh("primitiv", 1, 3, 2, Chunk("index", Words({0, 2}))), 1},
      {"extended attributes past the record", mesh("itrilist", 1, 3, 4, Chunk("ex_attr", Bytes(8, 0)), 2), 0},
      {"extended attribute count past the cap", mesh("itrilist", 1, 3, 4, {}, 0x40000000), 0},
      {"primitive type past 5", mesh("primitiv", 1, 3, 9, {}), 0},
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    // "in" covers mesh 0 alone and "out" meshes 0 and 1. With at most one mesh loaded "out" never
    // fits, and "in" fits just when the mesh was kept, so the number of groups equals the number
    // of meshes.
    const Bytes groups = Chunk("mesh_grp", Chunk("strings", Units(std::u16string(u"in\0out\0", 7))) +
                                               Chunk("group", Words({0, 1, 0, 0, 0, 0, 0, 0})) +
                                               Chunk("group", Words({0, 2, 0, 0, 0, 0, 0, 0})));
    // The last two words are the list of meshes, 0 and 5. Mesh 5 does not exist; its entry is
    // passed over and mesh 0 still gets its target.
    const Bytes morph = Chunk("morphmsh", Chunk("strings", Units(std::u16string(u"t\0", 2))) +
                                              Chunk("mesh", Chunk("meshinfo", Words({0, 3, 2, 0, 0, 0, 0, 0, 0, 5}))));
    // Bad counts cost a mesh or an entry, not the load, so the result is 0 in every case. Groups
    // and morph targets follow the meshes they refer to by number.
    ASSERT_EQ(Load(model, ChunkFileOf(kStdModelFileType, Chunk("material", material) + Chunk("mesh", c.mesh) +
                                                              groups + morph)),
              0)
        << c.what;
    EXPECT_EQ(model.GetMeshEntryCount(), c.meshes) << c.what;
    EXPECT_EQ(model.m_mapMeshGroup.GetLength(), c.meshes) << c.what << ": only a group inside the meshes";
    // Entry 0 exists just in the cases that keep their mesh.
    if (c.meshes != 0) {
      EXPECT_EQ(model.GetMeshEntry(0)->arrayMorphTarget.GetLength(), 1u) << c.what;
    }
  }
}

TEST_F(StdModelFileTest, DamagedFilesLoadOrFailWithoutHarm) {
  S3DModelBuffer model;
  Build(model);
  ExpectDamagedBytesLoadOrFail(
      Save(model),
      [](const Bytes& bytes) {
        // Each damaged input is read into a new model, so a half-finished load cannot influence
        // the one after it.
        S3DModelBuffer target;
        return Load(target, bytes);
      },
      87, 2000);
}

}  // namespace s3d_std_model_file_test
