// The XML model file: a model built in code saved with its textures beside
// the document (OXQ and JPEG) and loaded back record for record, a second
// save giving the same text; the number forms; the reader's edge cases and
// refusals; texture names that must not open; damaged documents.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_saver.h"
#include "common/zorvikgl/render3d/s3d_xml_number_list.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "model_file_test_support.h"
#include "model_test_support.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "support/write_faults.h"

namespace s3d_std_xml_model_file_test {

using namespace ZorvikGL;
using namespace model_file_test;

// Widens byte by byte without decoding, so it is right for ASCII text alone: a two-byte UTF-8
// letter would come out as two units. The callers pass it paths built from temporary folders.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Opened in binary so that line ends reach the comparison unchanged. A file that can't be opened
// gives an empty string, not a failure.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shared by the tests below: codecs registered before each one, and one builder for the full
// model, so that the round trip, the failed writes, the filling stream and the damaged documents
// all work on the same records.
class XMLModelFileTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZGLImageDecoderManager::RegisterDefaultDecoders();
    ZGLImageEncoderManager::RegisterDefaultEncoders();
  }


  // Two textures, a textured material, a triangle list with every list, a
  // strip, a line list, a group, a morph target, a division, two bones with
  // weights, a marker, a pose and both documents.
  static void Build(S3DModelBuffer& model, bool textures = true) {
    auto* paint = new S3DMaterial;
    paint->front.nDiffusion = 120;
    if (textures) {
      // The two ids differ in case alone. Saved image names are in lower case, so both would want
      // the same file name, and the saver has to tell them apart.
      AddTexture(model, u"Wood", 0xFF808080);
      AddTexture(model, u"wood", 0xFF404040);
      paint->frontTextures[0] = {model.m_libTexture.GetTexture(u"Wood", true), SSystem::SString(u"Wood"),
                                 textureDiffusion, 1.0f, 0.0f};
    }
    model.m_libMaterial.AddMaterial(u"paint", paint);
    const auto v = model_test::Row(5);
    const auto n = model_test::Row(5, 3.0f);
    const auto indices = model_test::Fan(5);
    std::vector<S2DVector> uv;
    std::vector<S3DVertexColorPair> colours;
    for (unsigned i = 0; i < 5; ++i) {
      // The numbers differ from vertex to vertex and are exact in binary, so the round trip can be
      // checked with plain equality: vertex 2 has u = 0.125 * 2 = 0.25 and colour 4 has the added
      // part 0x10 * 4 = 0x40.
      uv.push_back({0.125f * float(i), -1.5f});
      colours.push_back({0xFF000000u | i, 0x10u * i});
    }
    // Three triangles over five vertices, with normals, texture coordinates and colours all given.
    // The index and weight calls that follow refer to this mesh as number 0, so it has to be added
    // first.
    ASSERT_EQ(model.AddIndexedTriangleList(paint, 0, 3, 5, v.data(), n.data(), uv.data(), colours.data(),
                                           indices.data()),
              0);
    const uint32_t sub[] = {0, 1, 2};
    ASSERT_EQ(model.UpdateSubIndexedTriangleList(0, 2, 0, 1, sub), 0);
    ASSERT_EQ(model.SetSubMeshDensity(0, 6.0f, -1), 0);
    // The extended attribute is stored as raw 32-bit words. The floats go in by their bit
    // patterns, and the round trip test copies word 4 back into a float to find 4.5 again.
    const float words[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
    ASSERT_EQ(model.SetExtendVertexAttribute(0, 1, 5, reinterpret_cast<const uint32_t*>(words)), 0);
    // Two triangles in a strip take 2 + 2 = 4 vertices. The same row serves as positions and
    // normals, and the null pointers leave out texture coordinates and colours, so the file also
    // holds a mesh without these lists.
    const auto strip = model_test::Row(4, 9.0f);
    ASSERT_EQ(model.AddTriangleStrip(paint, 0, 2, strip.data(), strip.data(), nullptr, nullptr), 0);
    S3DModelBuffer::MeshGroup group;
    group.iFirstMesh = 0;
    group.countMesh = 2;
    group.vCenter = {0.5, 0.25, -1.0};
    model.m_mapMeshGroup.Insert(u"body", group);
    AddSmileAndFace(model);

    auto* hip = new S3DModelBoneSpace;
    // A bone is entered twice: in the map under its name, and in the tree of spaces under its
    // parent. The document has to restore both, which is why the round trip looks bones up by name
    // and then compares their parents.
    model.m_mapBone.Insert(u"hip", hip);
    model.m_spaceBoneRoot.AddChildSpace(hip);
    auto* leg = new S3DModelBoneSpace;
    model.m_mapBone.Insert(u"leg", leg);
    hip->AddChildSpace(leg);
    hip->SetLocalPosition({1.0, 2.0, 3.0});
    hip->m_nFlags = boneFlagPhysics | boneFlagOriginalMatrix;
    // Element k holds k / 2, so a shifted or transposed matrix would show; the last one, 15, is
    // 7.5. The flag set above marks the matrix as present.
    for (int k = 0; k < 16; ++k) {
      hip->m_matOriginal[k] = float(k) * 0.5f;
    }
    hip->m_ikParameter = {0x8004, 0.5f, 5.0f, 90.0f, 0.0f, 1.0f, 0.0f};
    // The bone refers to its physics material by name, so the entry itself can follow later, where
    // "soft" is put into the map.
    hip->m_strPhysMaterial = u"soft";
    auto* link = new S3DModelBoneSpace::EffectiveBone;
    link->bone = u"leg";
    link->weight = 0.25;
    hip->m_arrayEffectiveBone.Add(link);
    // One weight for each of the five vertices of mesh 0. They fall by a quarter per vertex, so
    // vertex 1 has 0.75, and the last is a zero inside a list that is otherwise in use.
    const float weights[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    ASSERT_EQ(hip->SetWeights(&model, 0, 0, 5, weights), 0);
    model.m_mapPhysMaterial.SetAt(u"soft", S3DBonePhysicsParameter());
    // Run after the bones, their names and the weights are all in place, since both calls work
    // over the whole model.
    model.UpdateBoneNames();
    model.ApplyBoneWeights();

    AddMarkerPoseAndDocuments(model);
  }
};

TEST_F(XMLModelFileTest, ModelsComeBackWithTheirTexturesBesideTheDocumentAndSaveToTheSameText) {
  const struct {
    const char16_t* imageMime;
    const char* extension;
  } formats[] = {{u"image/x-oxq", ".oxq"}, {u"image/jpeg", ".jpg"}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.extension);
    // Two folders are needed. A second save into the first one would find wood and wood1 taken and
    // number its images further, and the two documents would then differ in their src names.
    ZorvikTest::TempDirectory first, second;
    S3DModelBuffer model;
    Build(model);
    const std::u16string path = U16(first / "m.xmlmdf");
    ASSERT_EQ(model.SaveModel(path.c_str(), u"application/x-xmlmdf", format.imageMime), 0);
    EXPECT_TRUE(std::filesystem::exists(first / (std::string("wood") + format.extension)));
    EXPECT_TRUE(std::filesystem::exists(first / (std::string("wood1") + format.extension)))
        << "ids differing in case get a number";

    S3DModelBuffer loaded;
    ASSERT_EQ(loaded.LoadModel(path.c_str(), u"application/x-xmlmdf"), 0);
    EXPECT_EQ(loaded.m_libTexture.GetOwnTextureCount(), 2u);
    S3DMaterial* paint = loaded.m_libMaterial.FindMaterial(u"paint");
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->front.nDiffusion, 120);
    // Compares pointers: the material must refer to the very texture held by the loaded model's
    // library, not to another image with equal pixels.
    EXPECT_EQ(paint->frontTextures[0].pImage, loaded.m_libTexture.GetTexture(u"Wood", true));
    ASSERT_EQ(loaded.GetMeshEntryCount(), 2u);
    const auto* mesh = loaded.GetMeshEntry(0);
    EXPECT_EQ(mesh->countPrimitive, 3u);
    EXPECT_EQ(mesh->arrayUV[2].x, 0.25f);
    EXPECT_EQ(mesh->arrayColor[4].rgbAdd, 0x40u);
    EXPECT_EQ(mesh->countSubIndex[2], 1u);
    EXPECT_EQ(mesh->fSubMeshDensity, 6.0f);
    ASSERT_EQ(mesh->arrayExtendAttr.GetLength(), 5u);
    float extend;
    std::memcpy(&extend, &mesh->arrayExtendAttr[4], 4);
    EXPECT_EQ(extend, 4.5f);
    EXPECT_EQ(loaded.GetMeshEntry(1)->typePrimitive, uint32_t(primitiveTriangleStrip));
    // The vertex array is shared by all meshes and mesh 0 comes first in it, so entry 3 is the
    // fourth vertex of the first row, at x = 3.
    EXPECT_EQ(loaded.m_arrayVertex[3].x, 3.0f);
    EXPECT_EQ(loaded.m_mapMeshGroup.GetAs(u"body").vCenter.z, -1.0);
    ASSERT_EQ(loaded.m_mapMorphMesh.GetLength(), 1u);
    EXPECT_EQ(loaded.m_mapMorphMesh.GetValueAt(0)->arrayWeight[4], 1.0f);
    EXPECT_EQ(loaded.GetMeshEntry(0)->FindMorphTarget(u"smile"), 0);
    ASSERT_EQ(loaded.m_mapMeshDivision.GetLength(), 1u);
    EXPECT_EQ(loaded.m_mapMeshDivision.GetValueAt(0)->arraySplitMesh[0]->name.Compare(u"face.0"), 0);

    S3DModelBoneSpace* hip = BoneOf(loaded, u"hip");
    S3DModelBoneSpace* leg = BoneOf(loaded, u"leg");
    ASSERT_TRUE(hip != nullptr && leg != nullptr);
    EXPECT_EQ(leg->GetParentSpace(), hip);
    EXPECT_EQ(hip->GetParentSpace(), &loaded.m_spaceBoneRoot);
    EXPECT_EQ(hip->m_nFlags, boneFlagPhysics | boneFlagOriginalMatrix);
    EXPECT_EQ(hip->m_matOriginal[15], 7.5f);
    EXPECT_EQ(hip->m_ikParameter.flags, 0x8004u);
    EXPECT_EQ(hip->m_ikParameter.weight, 0.5f);
    EXPECT_EQ(hip->m_ikParameter.bend_dir_y, 1.0f);
    EXPECT_EQ(hip->m_strPhysMaterial.Compare(u"soft"), 0);
    ASSERT_EQ(hip->m_arrayEffectiveBone.GetLength(), 1u);
    EXPECT_EQ(hip->m_arrayEffectiveBone[0]->weight, 0.25);
    EXPECT_EQ(hip->m_mapWeight.GetWeight(1), 0.75f);
    EXPECT_EQ(loaded.m_mapPhysMaterial.GetLength(), 1u);
    EXPECT_EQ(loaded.m_mapMarker.GetValueAt(0)->x, 1.25f);
    EXPECT_NE(loaded.m_libPose.FindPose(u"wave", true), nullptr);
    SSystem::SString author;
    EXPECT_EQ(loaded.m_xmlMetaInfo.GetValueByPath(author, u"author\\name").Compare(u"x"), 0);

    const std::u16string again = U16(second / "m.xmlmdf");
    ASSERT_EQ(loaded.SaveModel(again.c_str(), u"application/x-xmlmdf", format.imageMime), 0);
    // The second text is written from the loaded model, so a value that the reader drops or rounds
    // appears here as a difference, even where no check above names it. The pixels are not
    // compared, which lets the lossy JPEG run pass the same test.
    EXPECT_EQ(ReadText(second / "m.xmlmdf"), ReadText(first / "m.xmlmdf")) << "a second save writes the same text";
  }
}

// The file layer fails the 1st, 2nd, 3rd ... write of a save in either
// format: each run reports failure, the model file in place stays as it was
// and no texture file of the failed save is left beside it.
TEST_F(XMLModelFileTest, EveryFailedWriteKeepsTheOldModelAndLeavesNoTexture) {
  for (const char16_t* mime : {u"application/x-xmlmdf", u"application/x-mdfx"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(mime));
    ZorvikTest::TempDirectory folder;
    const std::string path = folder / "m.model";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its bytes are read on the next line.
    std::ofstream(path) << "old model";
    const std::vector<uint8_t> old = ZorvikTest::FileBytes(path);
    S3DModelBuffer model;
    Build(model);
    const std::u16string wide = U16(path);
    // The second callback learns whether the run failed. After a failure the folder may hold one
    // entry, the old model file; the run that succeeds puts its own files there, so it is not
    // counted.
    const unsigned failures = ZorvikTest::ForEachFailedWrite(
        [&] { return model.SaveModel(wide.c_str(), mime, u"image/x-oxq"); },
        [&, keeps = ZorvikTest::KeepsOldFile(path, old)](bool failed) {
          keeps(failed);
          if (failed) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                    std::filesystem::directory_iterator()),
                      1);
          }
        });
    // Guards the test itself: if the fault layer broke no write, the checks on failed runs would
    // pass without having been used.
    EXPECT_GT(failures, 3u);
    S3DModelBuffer loaded;
    ASSERT_EQ(loaded.LoadModel(wide.c_str(), mime), 0);
    EXPECT_EQ(loaded.GetMeshEntryCount(), model.GetMeshEntryCount());
    EXPECT_EQ(loaded.m_libTexture.GetOwnTextureCount(), 2u);
  }
}

// Into a memory stream that fills up, with no disk to catch it: each saver
// itself tells that the model file is short.
TEST_F(XMLModelFileTest, AStreamThatFillsUpFailsTheSave) {
  S3DModelBuffer model;
  // Textures are left out because a memory stream has no folder to put image files in.
  Build(model, false);
  S3DStdModelSaver standard;
  S3DStdXMLModelSaver xml;
  for (S3DModelSaverInterface* saver : {static_cast<S3DModelSaverInterface*>(&standard),
                                        static_cast<S3DModelSaverInterface*>(&xml)}) {
    // The complete save goes first to learn the full length. The capacities then run 0, 97, 194
    // and so on, stopping below that length, so every stream in the inner loop is too short; the
    // step of 97 saves trying each single byte.
    SSystem::SSmartBuffer whole;
    ASSERT_EQ(saver->Save(&whole, &model), 0);
    for (uint64_t capacity = 0; capacity < whole.GetLength(); capacity += 97) {
      SSystem::SByteBuffer full;
      full.SetLength(static_cast<unsigned>(capacity));
      EXPECT_EQ(saver->Save(&full, &model), 1) << capacity;
    }
  }
}

// The document is overwritten but images are not. The first save takes a and a1; the second finds
// both names in use and writes a2 and a3, and the new document has to refer to those. A null image
// type gives .oxq files.
TEST_F(XMLModelFileTest, SavingAgainIntoTheSameFolderNumbersTheTextures) {
  ZorvikTest::TempDirectory folder;
  S3DModelBuffer model;
  AddTexture(model, u"A", 0xFF000000);
  AddTexture(model, u"a", 0xFFFFFFFF);
  const std::u16string path = U16(folder / "m.xmlmdf");
  ASSERT_EQ(model.SaveModel(path.c_str(), u"application/x-xmlmdf", nullptr), 0);
  ASSERT_EQ(model.SaveModel(path.c_str(), u"application/x-xmlmdf", nullptr), 0);
  for (const char* name : {"a.oxq", "a1.oxq", "a2.oxq", "a3.oxq"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }
  const std::string text = ReadText(folder / "m.xmlmdf");
  EXPECT_NE(text.find("src=\"a2.oxq\""), std::string::npos) << text;
}

// Reals are written with eight decimals and an exponent that is left out when it is zero, so 5 has
// none while 10 ends in e+1. The digits are those of the float: 0.001f is slightly above 0.001 and
// shows as 1.00000005e-3, and 9.999999999f is already 10 before it is formatted.
TEST_F(XMLModelFileTest, NumberForms) {
  const struct {
    float value;
    const char16_t* text;
  } reals[] = {
      {123.5f, u"1.23500000e+2"}, {10.0f, u"1.00000000e+1"}, {5.0f, u"5.00000000"},  {0.5f, u"5.00000000e-1"},
      {0.001f, u"1.00000005e-3"}, {1.0f, u"1.00000000"},     {0.0f, u"0.00000000"}, {-0.25f, u"-2.50000000e-1"},
      {0.1f, u"1.00000001e-1"},   {9.999999999f, u"1.00000000e+1"},
  };
  for (const auto& c : reals) {
    std::u16string out;
    AppendReal(out, c.value);
    EXPECT_EQ(out, std::u16string(c.text)) << c.value;
  }
  std::vector<uint32_t> twelve(12);
  for (uint32_t i = 0; i < 12; ++i) {
    twelve[i] = i;
  }
  // The index list breaks after nine numbers, and each number is followed by its separator, so a
  // space remains after 11. The real list below breaks after the given three and ends without a
  // separator.
  EXPECT_EQ(FormatIndexList(twelve.data(), 12), u"0 1 2 3 4 5 6 7 8\n9 10 11 ");
  const float four[] = {1, 2, 3, 4};
  EXPECT_EQ(FormatRealArray(four, 4, 3), u"1.00000000 2.00000000 3.00000000\n4.00000000");
  // The count given is in pairs, so 2 covers all four words. Six digits is the least width, not a
  // limit: 0x1234567 keeps its seven.
  const uint32_t colours[] = {0xFF, 0x1234567, 1, 2};
  EXPECT_EQ(FormatColorPairs(colours, 2), u"0000FF 1234567 000001 000002 ");

  std::vector<float> values;
  EXPECT_EQ(ParseRealList(u"1.5, 2 3", 10, values), 1u) << "a comma ends the list";
  values.clear();
  // Between numbers a no-break space counts as a blank, and a sign or a leading point is accepted.
  // The x ends the list, so the 7 behind it is not read and two values remain.
  EXPECT_EQ(ParseRealList(u" \u00a0-1e2\n+.5 x 7", 10, values), 2u);
  EXPECT_EQ(values[0], -100.0f);
  EXPECT_EQ(values[1], 0.5f);
  std::vector<uint32_t> words;
  // Digits are accepted in either case. The limit of 2 stops the reader before the third number.
  EXPECT_EQ(ParseHexList(u"ff Aa 10", 2, words), 2u);
  EXPECT_EQ(words[1], 0xAAu);
  float matrix[16];
  // Element 1 is the telling one: it would be 2 if the fifteen numbers had been kept, whereas
  // element 0 is 1 either way.
  ParseMatrixText(u"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", matrix);
  EXPECT_EQ(matrix[0], 1.0f);
  EXPECT_EQ(matrix[1], 0.0f) << "fifteen numbers give the identity";
  EXPECT_EQ(matrix[15], 1.0f);
}

// Loads from memory and returns the reader's result, 0 for success and 1 for a refusal. The length
// comes from the string's size, so text with zero bytes inside arrives whole. The bytes are copied
// in directly, not written through the stream, so no seek is needed before loading.
int LoadText(S3DModelBuffer& model, const std::string& text) {
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(text.size()));
  std::memcpy(file.GetData(), text.data(), text.size());
  S3DStdXMLModelLoader loader;
  return loader.Load(&model, &file);
}

const char kMaterials[] =
    "<materials><material id=\"m\"><face><attribute/></face></material></materials>";

// An entry without a target name is skipped, so a split mesh may name fewer
// targets than its division; the model still saves as a standard model
// file that loads again.
TEST_F(XMLModelFileTest, ASplitMeshShortOfTargetsSavesInTheStandardFormat) {
  S3DModelBuffer model;
  // The attribute morph_Xarget is misspelt on purpose: the entry is present but names no target.
  // The division thus has one target and its split mesh none.
  ASSERT_EQ(LoadText(model,
                     "<model><mesh_div><mesh id=\"face\"><morph_entries><entry morph_target=\"smile\"/>"
                     "</morph_entries><splitted_mesh id=\"face.0\"><entry morph_Xarget=\"smile.0\"/>"
                     "</splitted_mesh></mesh></mesh_div></model>"),
            0);
  ASSERT_EQ(model.m_mapMeshDivision.GetLength(), 1u);
  ASSERT_EQ(model.m_mapMeshDivision.GetValueAt(0)->arraySplitMesh.GetLength(), 1u);
  EXPECT_EQ(model.m_mapMeshDivision.GetValueAt(0)->arraySplitMesh[0]->arrayMorphTarget.GetLength(), 0u);
  S3DModelBuffer again;
  ASSERT_EQ(Load(again, Save(model)), 0);
  EXPECT_EQ(again.m_mapMeshDivision.GetLength(), 1u);
}

// Names end at a zero unit in the model's tables and the standard file's
// string tables, so the reader cuts them there: the model then saves and
// loads again in both forms with the same names (found by the XML model
// fuzz target on a split mesh id).
TEST_F(XMLModelFileTest, NamesEndAtAZeroUnit) {
  // An array, because the text has zeros inside; its length is taken with sizeof less the closing
  // zero. The literal is broken before "ace" because a, c and e are hex digits and would otherwise
  // be read as part of the escape \x9D.
  static const char raw[] =
      "<model><materials><material id=\"m\0x\"><face><attribute/></face></material></materials>"
      "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>0 0 0 1 0 0 0 1 0"
      "</vertex><indexed_list>0 1 2</indexed_list></indexed_triangle_list></meshs>"
      "<mesh_div><mesh id=\"face\"><morph_entries><entry morph_target=\"sm\0ile\"/></morph_entries>"
      "<splitted_mesh id=\"f\0\xC2\x9D" "ace.0\"><entry morph_target=\"smile.0\"/></splitted_mesh>"
      "<splitted_mesh id=\"face.1\"><entry morph_target=\"smile.1\"/></splitted_mesh></mesh></mesh_div>"
      "<bones><bone id=\"h\0ip\"/><bone id=\"leg\" parent=\"h\0ip\"/></bones></model>";
  S3DModelBuffer model;
  ASSERT_EQ(LoadText(model, std::string(raw, sizeof raw - 1)), 0);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u) << "the material's name is cut as its mesh's reference is";
  const auto* division = model.m_mapMeshDivision.GetValueAt(0);
  EXPECT_EQ(division->arrayMorphTarget[0]->Compare(u"sm"), 0);
  ASSERT_EQ(division->arraySplitMesh.GetLength(), 2u);
  EXPECT_EQ(division->arraySplitMesh[0]->name.Compare(u"f"), 0);
  // Both the id and the parent reference are cut to "h". Cutting just one of them would leave the
  // leg without its parent.
  EXPECT_EQ(BoneOf(model, u"leg")->GetParentSpace(), BoneOf(model, u"h"));

  S3DModelBuffer standard;
  ASSERT_EQ(Load(standard, Save(model)), 0);
  const auto* reloaded = standard.m_mapMeshDivision.GetValueAt(0);
  ASSERT_EQ(reloaded->arraySplitMesh.GetLength(), 2u);
  EXPECT_EQ(reloaded->arraySplitMesh[0]->name.Compare(u"f"), 0);
  EXPECT_EQ(reloaded->arraySplitMesh[1]->name.Compare(u"face.1"), 0);
  EXPECT_EQ(standard.m_mapBone.GetLength(), 2u);

  SSystem::SSmartBuffer saved;
  S3DStdXMLModelSaver saver;
  ASSERT_EQ(saver.Save(&saved, &model), 0);
  // Saving leaves the position at the end of the buffer, so it has to be set back before the
  // loader reads.
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  S3DModelBuffer again;
  S3DStdXMLModelLoader loader;
  ASSERT_EQ(loader.Load(&again, &saved), 0);
  EXPECT_EQ(again.m_mapMeshDivision.GetValueAt(0)->arraySplitMesh[0]->name.Compare(u"f"), 0);
  // Both models are written in the standard format and compared as bytes, so the trip through XML
  // may not change anything that format records.
  EXPECT_EQ(Save(again), Save(model));
}

TEST_F(XMLModelFileTest, ReaderEdgeCasesAndRefusals) {
  const std::string m = kMaterials;
  const std::string three = "0 0 0 1 0 0 0 1 0";
  // Each case gives the text inside the model element, the expected result and the number of
  // meshes then present. An ignored second meshs shows by success, as its unknown material would
  // be refused. Two strip triangles need four vertices, so three are too few. With three vertices
  // the highest index is 2. In the broken vertex list the x ends reading after four of nine
  // numbers.
  const struct {
    const char* what;
    std::string body;
    int result;
    unsigned meshes;
  } cases[] = {
      {"empty model", "", 0, 0},
      {"children in any order, the second meshs ignored",
       "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>" + three +
           "</vertex><indexed_list>0 1 2</indexed_list></indexed_triangle_list></meshs>" + m +
           "<meshs><indexed_triangle_list material=\"nothing\"/></meshs>",
       0, 1},
      {"lists as attributes", m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\" vertex=\"" +
                                  three + "\" indexed_list=\"0 1 2\"/></meshs>",
       0, 1},
      {"unknown material", m + "<meshs><indexed_triangle_list material=\"x\"/></meshs>", 1, 0},
      {"no material", m + "<meshs><indexed_triangle_list polygons=\"0\"/></meshs>", 1, 0},
      {"strip too short", m + "<meshs><triangle_strip material=\"m\" polygons=\"2\" vertics=\"3\"><vertex>" + three +
                              "</vertex></triangle_strip></meshs>",
       1, 0},
      {"no index list", m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>" +
                            three + "</vertex></indexed_triangle_list></meshs>",
       1, 0},
      {"vertex list shorter than declared",
       m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>0 0 0 1 x 0 0 1 0"
           "</vertex><indexed_list>0 1 2</indexed_list></indexed_triangle_list></meshs>",
       1, 0},
      {"normal list shorter than declared",
       m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>" + three +
           "</vertex><normal>0 0 1</normal><indexed_list>0 1 2</indexed_list></indexed_triangle_list></meshs>",
       1, 0},
      {"index at the vertex count",
       m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>" + three +
           "</vertex><indexed_list>0 1 3</indexed_list></indexed_triangle_list></meshs>",
       1, 0},
      {"sub-list index at the vertex count",
       m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>" + three +
           "</vertex><indexed_list>0 1 2</indexed_list><indexed_list2>0 1 9</indexed_list2>"
           "</indexed_triangle_list></meshs>",
       1, 0},
      {"huge declared counts", m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"2000000000\" "
                                   "vertics=\"2000000000\"><vertex>0</vertex></indexed_triangle_list></meshs>",
       1, 0},
      {"negative counts", m + "<meshs><indexed_triangle_list material=\"m\" polygons=\"-1\" vertics=\"3\"/></meshs>",
       1, 0},
  };
  for (const auto& c : cases) {
    // A new model for each case, so the mesh count belongs to this text alone. For the refused
    // cases it also shows that no half-read mesh was left behind.
    S3DModelBuffer model;
    EXPECT_EQ(LoadText(model, "<model>" + c.body + "</model>"), c.result) << c.what;
    EXPECT_EQ(model.GetMeshEntryCount(), c.meshes) << c.what;
  }
  S3DModelBuffer none;
  EXPECT_EQ(LoadText(none, "<other/>"), 1) << "no model element";
  EXPECT_EQ(LoadText(none, "<model><a></b></model>"), 1) << "not well-formed";
  static const char zeroBeforeName[] = "<model><scene>\0<\0?light/></scene></model>";
  EXPECT_EQ(LoadText(none, std::string(zeroBeforeName, sizeof zeroBeforeName - 1)), 1)
      << "\"<?light/>\" would be written back, an instruction its reader refuses (found by fuzzing)";
}

TEST_F(XMLModelFileTest, BonesMorphsAndDivisionsEdgeCases) {
  const std::string mesh =
      std::string(kMaterials) +
      "<meshs><indexed_triangle_list material=\"m\" polygons=\"1\" vertics=\"3\"><vertex>0 0 0 1 0 0 0 1 0</vertex>"
      "<indexed_list>0 1 2</indexed_list></indexed_triangle_list></meshs>";
  S3DModelBuffer model;
  // One document holds many oddities, and all of them must be passed over without failing the
  // load: indices that name no mesh, entries without names, a matrix cut short, a weight count of
  // 99 over six numbers, an unknown parent and a repeated material id. Each check below takes up
  // one of them.
  ASSERT_EQ(LoadText(model, "<model>" + mesh +
                                "<morph_meshs><mesh id=\"t\" vertics=\"3\"><vertex>1 1 1 2 2 2 3 3 3</vertex>"
                                "<rel_mesh>0 7 0</rel_mesh></mesh></morph_meshs>"
                                "<mesh_div><mesh><morph_entries><entry morph_target=\"t\"/><entry/></morph_entries>"
                                "<splitted_mesh><entry morph_target=\"t.0\"/></splitted_mesh>"
                                "<splitted_mesh id=\"s\"/></mesh></mesh_div>"
                                "<bones><bone id=\"a\" parent=\"nobody\"><original_matrix>1 2 3</original_matrix>"
                                "<weight_maps><weight_map target_mesh=\"0\" count=\"99\">1 1 1 1 1 1</weight_map>"
                                "<weight_map target_mesh=\"5\">1</weight_map></weight_maps></bone>"
                                "<bone id=\"\"><bone id=\"inner\"/></bone>"
                                "<phys_material_palette><phys_material id=\"p\" hardness=\"0.5\"/>"
                                "<phys_material id=\"p\" hardness=\"0.25\"/></phys_material_palette></bones>"
                                "</model>"),
            0);
  // The list is "0 7 0": the 7 is dropped, but the repeated 0 is not merged, which gives two
  // entries.
  EXPECT_EQ(model.GetMeshEntry(0)->arrayMorphTarget.GetLength(), 2u) << "index 7 names no mesh";
  ASSERT_EQ(model.m_mapMeshDivision.GetLength(), 1u);
  EXPECT_EQ(model.m_mapMeshDivision.GetKeyAt(0).GetLength(), 0u) << "stored under the empty name";
  const auto* division = model.m_mapMeshDivision.GetValueAt(0);
  EXPECT_EQ(division->arrayMorphTarget.GetLength(), 1u);
  EXPECT_EQ(division->arraySplitMesh.GetLength(), 1u) << "a split mesh without id is skipped";
  ASSERT_EQ(model.m_mapBone.GetLength(), 1u) << "a bone with an empty id is skipped with its children";
  S3DModelBoneSpace* a = BoneOf(model, u"a");
  EXPECT_EQ(a->GetParentSpace(), nullptr) << "an unknown parent leaves the bone unattached";
  // The flag comes from the element being present, even though its three numbers are too few and
  // the matrix falls back to the identity.
  EXPECT_EQ(a->m_nFlags, boneFlagOriginalMatrix);
  EXPECT_EQ(a->m_matOriginal[5], 1.0f) << "three numbers give the identity";
  EXPECT_EQ(a->m_mapWeight.GetWeight(2), 1.0f);
  EXPECT_EQ(a->m_mapWeight.GetWeight(3), 0.0f) << "weights stop at the mesh's vertex count";
  // For a repeated id the later entry replaces the earlier one, so 0.25 stands and not 0.5.
  EXPECT_EQ(model.m_mapPhysMaterial.GetAs(u"p").hardness, 0.25);

  S3DModelBuffer empty;
  ASSERT_EQ(LoadText(empty, "<model><morph_meshs/></model>"), 0);

  S3DModelBuffer noVertices;
  ASSERT_EQ(LoadText(noVertices, "<model><morph_meshs><mesh id=\"e\"/></morph_meshs></model>"), 0);
  SSystem::SSmartBuffer saved;
  S3DStdXMLModelSaver saver;
  EXPECT_EQ(saver.Save(&saved, &noVertices), 0) << "a morph mesh of no vertices writes empty lists";
}

TEST_F(XMLModelFileTest, TheWriterRefusesAMeshOutsideTheSharedArrayAndDropsZeroWeights) {
  S3DModelBuffer model;
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"m", material);
  ASSERT_EQ(model_test::AddRow(model, 3, material), 0);
  ASSERT_EQ(model_test::AddRow(model, 3, material), 0);
  auto* bone = new S3DModelBoneSpace;
  model.m_mapBone.Insert(u"b", bone);
  model.m_spaceBoneRoot.AddChildSpace(bone);
  const float zero[3] = {0, 0, 0};
  // The bone gets weights for mesh 0 that are all zero, and matrices for the same mesh as well.
  // Even with the matrices set, the writer must leave the map out.
  bone->SetWeights(&model, 0, 0, 3, zero);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bone->SetMeshMatrices(0, identity, identity);
  SSystem::SSmartBuffer good;
  S3DStdXMLModelSaver saver;
  ASSERT_EQ(saver.Save(&good, &model), 0);
  const Bytes text = BytesOf(good);
  // The space at the end of the search text matters: it matches an element with attributes but not
  // the enclosing weight_maps, which may still be written.
  EXPECT_EQ(std::string(text.begin(), text.end()).find("weight_map "), std::string::npos);

  // Moves the start of the second mesh far past the two short rows in the shared vertex array.
  model.GetMeshEntry(1)->iFirstVertex = 1000;
  SSystem::SSmartBuffer bad;
  // The result is 1, yet the writer carries on to the end: what it wrote is still a whole
  // document, and it loads below with the first mesh in it.
  EXPECT_EQ(saver.Save(&bad, &model), 1);
  S3DModelBuffer back;
  SSystem::SByteBuffer file;
  const Bytes written = BytesOf(bad);
  file.SetLength(unsigned(written.size()));
  std::memcpy(file.GetData(), written.data(), written.size());
  S3DStdXMLModelLoader loader;
  ASSERT_EQ(loader.Load(&back, &file), 0);
  EXPECT_EQ(back.GetMeshEntryCount(), 1u) << "the mesh outside the array is left out";
}

// A loopback listener that the test asks, afterwards, whether anyone came.
class Listener {
 public:
  Listener() {
    // The port is left at zero, so the system picks a free one and getsockname tells which. If any
    // step fails, the port stays 0, and the test checks for that before using it.
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_socket, 4) == 0 &&
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  ~Listener() { close(m_socket); }
  int Port() const { return m_port; }
  // No accept is needed: a connection waiting in the queue already makes the listening socket
  // readable. One made earlier is seen at once; otherwise the call waits up to 200 milliseconds
  // before it answers no.
  bool WasVisited() const {
    pollfd entry{m_socket, POLLIN, 0};
    return poll(&entry, 1, 200) > 0;
  }

 private:
  int m_socket = -1;
  int m_port = 0;
};

TEST_F(XMLModelFileTest, TextureNamesOutsideTheDocumentsFolderAreNotOpened) {
  ZorvikTest::TempDirectory folder;
  // The document goes one level down so that "../x.oxq" names a file that does exist. The three
  // sources are a path climbing out of the folder, an absolute path and a network address.
  std::filesystem::create_directories(folder / "inner");
  std::ofstream(folder / "x.oxq") << "not opened either";
  Listener listener;
  ASSERT_NE(listener.Port(), 0);
  const std::string sources[] = {"../x.oxq", "/etc/passwd", "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x.oxq"};
  for (const std::string& src : sources) {
    const std::string document = "<model><textures><image id=\"t\" src=\"" + src + "\"/></textures></model>";
    // Each round overwrites the document with the next source, and the stream closes at the end of
    // the statement, before the load.
    std::ofstream(folder / "inner/m.xmlmdf") << document;
    S3DModelBuffer model;
    const std::u16string path = U16(folder / "inner/m.xmlmdf");
    EXPECT_EQ(model.LoadModel(path.c_str(), u"application/x-xmlmdf"), 1) << src;
    EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 0u) << src;
  }
  // Asked once after the loop, so a late connection from any of the three loads would still be
  // counted.
  EXPECT_FALSE(listener.WasVisited()) << "the server saw no request";
}

TEST_F(XMLModelFileTest, DamagedDocumentsLoadOrFailWithoutHarm) {
  S3DModelBuffer model;
  Build(model, false);
  SSystem::SSmartBuffer buffer;
  S3DStdXMLModelSaver saver;
  ASSERT_EQ(saver.Save(&buffer, &model), 0);
  WriteSeedWhenAsked("model.xmlmdf", BytesOf(buffer));
  ExpectDamagedBytesLoadOrFail(
      BytesOf(buffer),
      [](const Bytes& bytes) {
        S3DModelBuffer target;
        SSystem::SByteBuffer file;
        file.SetLength(unsigned(bytes.size()));
        // An empty vector may return a null pointer from data(), and memcpy must not be given one
        // even for zero bytes. The empty file itself is still passed to the loader.
        if (!bytes.empty()) {
          std::memcpy(file.GetData(), bytes.data(), bytes.size());
        }
        S3DStdXMLModelLoader loader;
        return loader.Load(&target, &file);
      },
      141, 1500, 64, 13);
}

}  // namespace s3d_std_xml_model_file_test
