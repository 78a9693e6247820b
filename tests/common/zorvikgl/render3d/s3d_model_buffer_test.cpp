// The model buffer: its mesh record beside the device buffer, the shared
// arrays and their marks, instances and their masters, markers, choosing
// readers and writers, and the opener of files named inside a model.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "model_test_support.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace s3d_model_buffer_test {

using namespace ZorvikGL;
using namespace model_test;
using ZorvikTest::TempDirectory;
using ZorvikTest::Utf16;

// ---- the loader table

TEST(S3DModelLoaderTableTest, ExtensionIsTheTextAfterTheLastDotOfTheFileName) {
  // A dot counts only after the last separator, and both '/' and '\' separate: "dir\x.y\model"
  // gives "" because its dot belongs to a directory. The result has no leading dot and keeps its
  // case, so "MDFX" comes back as written and ignoring case is left to the row lookup.
  const struct {
    const char16_t* path;
    const char16_t* extension;
  } cases[] = {
      {u"model.MDFX", u"MDFX"},          {u"dir\\x.y\\model.mdfx", u"mdfx"}, {u"dir\\x.y\\model", u""},
      {u"a/b.c/noext", u""},             {u"archive.tar.mdf", u"mdf"},       {u"x.abc", u"abc"},
      {u"trailing.", u""},               {u"", u""},                         {u"/abs/path/m.glb", u"glb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(zglModelFileExtension(c.path)), std::u16string(c.extension))
        << ZorvikTest::Utf8(c.path);
  }
  // A null path gives an empty string rather than a null pointer; building a std::u16string from
  // null would be undefined behaviour.
  EXPECT_EQ(std::u16string(zglModelFileExtension(nullptr)), u"");
}

TEST(S3DModelLoaderTableTest, ExtensionsAndMediaTypesSelectRowsIgnoringCase) {
  const struct {
    const char16_t* extension;
    // The type is the row of the loader table, -1 when no row matches. Two extensions may share a
    // row, as glb and VRM share 3, and the whole extension has to match: "mdfxx" finds nothing
    // although it begins with "mdfx".
    int32_t type;
  } extensions[] = {{u"mdfx", 0}, {u"MDFX", 0}, {u"xmlmdf", 1}, {u"mdf", 2}, {u"Mdf", 2},
                    {u"glb", 3},  {u"VRM", 3},  {u"abc", -1},   {u"", -1},   {u"mdfxx", -1}};
  for (const auto& c : extensions) {
    EXPECT_EQ(zglFindModelLoaderByExtension(c.extension), c.type) << ZorvikTest::Utf8(c.extension);
  }
  // Row 3 answers to two media types, modle/gltf+binary and model/gltf-binary. They are compared
  // as whole strings, so model/gltf+binary, which mixes the two, gives -1.
  const struct {
    const char16_t* mime;
    int32_t type;
  } mimes[] = {{u"application/x-mdfx", 0},
               {u"APPLICATION/X-XMLMDF", 1},
               {u"application/x-mdf", 2},
               {u"MODLE/GLTF+BINARY", 3},
               {u"model/gltf-binary", 3},
               {u"Model/GLTF-Binary", 3},
               {u"model/gltf+binary", -1},
               {u"text/plain", -1}};
  for (const auto& c : mimes) {
    EXPECT_EQ(zglFindModelLoaderByMIMEType(c.mime), c.type) << ZorvikTest::Utf8(c.mime);
  }
  EXPECT_EQ(zglFindModelLoaderByMIMEType(nullptr), -1);
}

TEST(S3DModelLoaderTableTest, FactoriesGiveNullForUnknownOrUnregisteredTypes) {
  // -1 is what the two lookups return for no match, so the result of a failed lookup can go
  // straight to the factory and comes out as null.
  EXPECT_EQ(S3DModelLoaderInterface::CreateLoader(4), nullptr);
  EXPECT_EQ(S3DModelLoaderInterface::CreateLoader(-1), nullptr);
  EXPECT_EQ(S3DModelSaverInterface::CreateSaver(2), nullptr);
  // The null results above are taken before this object exists, the non-null ones below while it
  // lives. MissingFilesAndReadersFail creates no such object and finds no reader for row 3.
  RecordingFiles files;
  std::unique_ptr<S3DModelLoaderInterface> loader(S3DModelLoaderInterface::CreateLoader(3));
  ASSERT_NE(loader, nullptr);
  // The interface defaults refuse everything.
  EXPECT_FALSE(loader->IsLoadableFileExtension(u"glb"));
  EXPECT_FALSE(loader->IsLoadableMIMEType(u"modle/gltf+binary"));
  std::unique_ptr<S3DModelSaverInterface> saver(S3DModelSaverInterface::CreateSaver(0));
  ASSERT_NE(saver, nullptr);
  EXPECT_FALSE(saver->IsSupportedMIMEType(u"application/x-mdfx"));
  // The qualified name switches off virtual dispatch, so the interface's own default runs even if
  // the created saver overrides SetImageFormat. An unqualified call would test the override
  // instead.
  EXPECT_EQ(saver->S3DModelSaverInterface::SetImageFormat(u"image/png", u".png", nullptr), -1);
}

TEST(S3DModelLoaderTableTest, TextureExtensionFollowsTheImageType) {
  // Unlike zglModelFileExtension, the result includes the dot, ready to be appended to a name. An
  // unlisted type and a null one both fall back to .oxq instead of failing.
  const struct {
    const char16_t* mime;
    const char16_t* extension;
  } cases[] = {{u"image/png", u".png"}, {u"IMAGE/PNG", u".png"}, {u"image/jpg", u".jpg"},
               {u"IMAGE/JPEG", u".jpg"}, {u"image/bmp", u".oxq"}, {nullptr, u".oxq"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(zglModelTextureExtension(c.mime)), std::u16string(c.extension));
  }
}

// ---- choosing a reader and a writer

struct FileFixture {
  TempDirectory dir;
  RecordingFiles files;

  // LoadModel returns 1 for a path with no file behind it, so each name needs a real file on disk.
  // The content is a placeholder, as the checks look at which reader was chosen and not at what it
  // parsed.
  SSystem::SString Make(const std::string& name) {
    // The stream is a temporary destroyed at the end of this statement, so the file is closed and
    // flushed before its path is handed out.
    std::ofstream(dir / name) << "model";
    return Utf16(dir / name);
  }
};

TEST(S3DModelBufferFilesTest, LoadModelChoosesTheReaderByExtensionOrMediaType) {
  FileFixture f;
  // A media type that is given outranks the extension, even when it is unknown: model.glb with
  // text/unknown ends at type 0, not at glb's 3. The extension decides when the media type is
  // null, and one without a row, like abc, also ends at type 0.
  const struct {
    const char* name;
    const char16_t* mime;
    int type;
  } cases[] = {
      {"model.MDFX", nullptr, 0},           {"model.mdfx", nullptr, 0},
      {"scene.xmlmdf", nullptr, 1},         {"archive.tar.mdf", nullptr, 2},
      {"avatar.VRM", nullptr, 3},           {"avatar.glb", nullptr, 3},
      {"noextension", nullptr, 0},          {"odd.abc", nullptr, 0},
      {"odd.abc", u"MODLE/GLTF+BINARY", 3}, {"odd.abc", u"model/gltf-binary", 3},
      {"model.glb", u"text/unknown", 0},    {"model.mdf", u"application/x-xmlmdf", 1},
  };
  for (const auto& c : cases) {
    // Reset for each case, since several neighbouring cases expect the same type: without it a
    // load in which no reader ran would pass on the value left by the case before.
    g_log.loaderType = -1;
    S3DModelBuffer model;
    // Make returns a temporary SString. It lives until the end of the full expression, so the
    // pointer from GetString stays valid throughout the LoadModel call.
    EXPECT_EQ(model.LoadModel(f.Make(c.name).GetString(), c.mime), 0) << c.name;
    EXPECT_EQ(g_log.loaderType, c.type) << c.name;
  }
}

TEST(S3DModelBufferFilesTest, OnlyReadModelClearsTheModelFirst) {
  FileFixture f;
  S3DModelBuffer model;
  // The mesh is put in by hand so that the reader has something to count. meshesSeen then tells
  // the two routes apart: 1 when the reader is chosen by extension, 0 when the load goes through
  // ReadModel.
  ASSERT_EQ(AddRow(model, 4), 0);
  ASSERT_EQ(model.LoadModel(f.Make("m.mdfx").GetString(), nullptr), 0);
  EXPECT_EQ(g_log.meshesSeen, 1u) << "the extension's reader adds to the model";
  ASSERT_EQ(model.LoadModel(f.Make("m.bin").GetString(), nullptr), 0);
  EXPECT_EQ(g_log.meshesSeen, 0u) << "ReadModel clears first";
}

TEST(S3DModelBufferFilesTest, MissingFilesAndReadersFail) {
  TempDirectory dir;
  S3DModelBuffer model;
  // g_log is shared between tests and no RecordingFiles is made here, so it is reset by hand. A
  // loaderType left by an earlier test would otherwise break the final check for -1.
  g_log = FileLog{};
  EXPECT_EQ(model.LoadModel(Utf16(dir / "missing.mdfx").GetString(), nullptr), 1);
  std::ofstream(dir / "m.glb") << "x";
  // No reader is built in for the row: the standard reader is tried, and
  // it is missing too.
  EXPECT_EQ(model.LoadModel(Utf16(dir / "m.glb").GetString(), nullptr), 1);
  EXPECT_EQ(model.WriteModel(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(g_log.loaderType, -1);
}

TEST(S3DModelBufferFilesTest, WriteModelChoosesTheWriterAndTextureFormat) {
  FileFixture f;
  // The image type alone decides whether a format is set; the writer decides whether a file
  // extension goes with it. Saver 1 gets the one from zglModelTextureExtension, so image/bmp
  // arrives with .oxq, while saver 0 gets image/png with no extension. A null or unknown model
  // type selects saver 0.
  const struct {
    const char16_t* mime;
    const char16_t* image;
    int saver;
    bool formatSet;
    const char16_t* extension;  // null: none given
  } cases[] = {
      {u"application/x-xmlmdf", u"IMAGE/JPEG", 1, true, u".jpg"},
      {u"APPLICATION/X-XMLMDF", u"image/bmp", 1, true, u".oxq"},
      {u"application/x-xmlmdf", u"image/png", 1, true, u".png"},
      {u"application/x-xmlmdf", nullptr, 1, false, nullptr},
      {nullptr, nullptr, 0, false, nullptr},
      {u"application/x-mdfx", u"image/png", 0, true, nullptr},
      {u"text/unknown", nullptr, 0, false, nullptr},
  };
  SSystem::SString path = f.Make("out.bin");
  // One stream serves every case, because the checks read the log and not the bytes written.
  std::unique_ptr<SSystem::SFileInterface> stream(
      SSystem::SFileInterface::OpenDefaultFile(path.GetString(), SSystem::modeCreate | SSystem::modeWrite));
  ASSERT_NE(stream, nullptr);
  for (const auto& c : cases) {
    g_log = FileLog{};
    S3DModelBuffer model;
    EXPECT_EQ(model.WriteModel(stream.get(), c.mime, c.image), 0);
    EXPECT_EQ(g_log.saverType, c.saver);
    EXPECT_EQ(g_log.imageFormatSet, c.formatSet);
    // The guard also protects the comparison: c.image is null in the cases that set no format, and
    // a std::u16string must not be built from null. The test on c.extension further in does the
    // same for the extension.
    if (c.formatSet) {
      EXPECT_EQ(g_log.imageMime, std::u16string(c.image));
      EXPECT_EQ(g_log.extensionGiven, c.extension != nullptr);
      if (c.extension != nullptr) {
        EXPECT_EQ(g_log.imageExtension, std::u16string(c.extension));
      }
    }
  }
}

TEST(S3DModelBufferFilesTest, NamesInsideAModelOpenOnlyBesideIt) {
  FileFixture f;
  std::ofstream(f.dir / "beside.png") << "texture";
  std::ofstream(f.dir / "outside.png") << "texture";
  std::filesystem::create_directory(f.dir / "sub");
  std::ofstream(f.dir / "sub/inner.png") << "texture";
  const std::string absolute = f.dir / "outside.png";
  // Names are taken relative to the model's directory, with either slash as separator, and may go
  // down into a subdirectory. Climbing out with "..", absolute paths and URLs are refused.
  // missing.png has an acceptable form and fails only because there is no such file.
  const std::vector<std::pair<std::u16string, bool>> names = {
      {u"beside.png", true},
      {u"sub/inner.png", true},
      {u"sub\\inner.png", true},
      {u"../outside.png", false},
      {u"sub/../../outside.png", false},
      {ZorvikTest::Text(Utf16(absolute)), false},
      {u"http://127.0.0.1:1/a.png", false},
      {u"file:///etc/hostname", false},
      {u"missing.png", false},
  };
  for (const auto& [name, opens] : names) {
    // The names reach the reader through the log, so they must be in place before LoadModel runs.
    // The reader reports one result per name in the same order, which lets the loop below pair
    // them by index.
    g_log.documentNames.push_back(name);
  }
  S3DModelBuffer model;
  ASSERT_EQ(model.LoadModel(f.Make("model.mdfx").GetString(), nullptr), 0);
  ASSERT_EQ(g_log.documentOpened.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(g_log.documentOpened[i], names[i].second) << ZorvikTest::Utf8(names[i].first.c_str());
  }
  // Asked for, an absolute path opens.
  model.AllowAnyDocumentPath(true);
  // This is the same absolute path that was refused during the load, so that refusal came from the
  // rule and not from a missing file. It also shows that the opener outlives LoadModel. The caller
  // owns the returned file.
  std::unique_ptr<SSystem::SFileInterface> file(
      model.OpenDocumentFile(Utf16(absolute).GetString(), SSystem::modeRead | SSystem::shareRead));
  EXPECT_NE(file, nullptr);
  // Without an opener nothing named inside a model opens.
  model.SetDocumentOpener(nullptr, false);
  // beside.png did open during the load, so the null result here is due to the opener having been
  // taken away.
  EXPECT_EQ(model.OpenDocumentFile(u"beside.png", SSystem::modeRead), nullptr);
}

// ---- the record

TEST(S3DModelBufferRecordTest, ListsAreRecordedAndForwarded) {
  S3DModelBuffer model;
  S3DMaterial material;
  // The three lists together fix the numbers checked below. The row has 5 vertices and 3
  // triangles, so 9 indices; a strip of 4 triangles needs 4 + 2 = 6 vertices; the line list has 3
  // vertices and 4 indices, which make 2 lines.
  ASSERT_EQ(AddRow(model, 5, &material), 0);
  const auto strip = Row(6);
  ASSERT_EQ(model.AddTriangleStrip(&material, 0, 4, strip.data(), nullptr, nullptr, nullptr), 0);
  const uint32_t lines[] = {0, 1, 1, 2};
  ASSERT_EQ(model.AddIndexedPrimitiveList(&material, 0, primitiveLine, 4, 3, strip.data(), nullptr, nullptr,
                                          nullptr, lines),
            0);
  ASSERT_EQ(model.GetMeshEntryCount(), 3u);
  EXPECT_EQ(DeviceMeshCount(model), 3u);
  const S3DModelBuffer::MeshEntry& list = *model.GetMeshEntry(0);
  EXPECT_EQ(list.typePrimitive, 4u);
  EXPECT_EQ(list.countPrimitive, 3u);
  EXPECT_EQ(list.countVertex, 5u);
  EXPECT_EQ(list.iFirstVertex, 0);
  EXPECT_EQ(list.iFirstNormal, 0);
  EXPECT_EQ(list.arrayIndex.GetLength(), 9u);
  EXPECT_EQ(list.material, &material);
  const S3DModelBuffer::MeshEntry& stripEntry = *model.GetMeshEntry(1);
  EXPECT_EQ(stripEntry.typePrimitive, 5u);
  EXPECT_EQ(stripEntry.countVertex, 6u);
  EXPECT_EQ(stripEntry.iFirstVertex, 5);
  // Offset 0 is a valid position, as the first list shows, so -1 marks a list without normals.
  // Such a list adds nothing to the normal array, hence 5 + 6 + 3 = 14 vertices but only 5
  // normals. An entry therefore needs separate vertex and normal offsets.
  EXPECT_EQ(stripEntry.iFirstNormal, -1);
  const S3DModelBuffer::MeshEntry& lineEntry = *model.GetMeshEntry(2);
  EXPECT_EQ(lineEntry.countPrimitive, 2u);
  EXPECT_EQ(model.GetVertexArrayLength(), 14u);
  EXPECT_EQ(model.GetNormalArrayLength(), 5u);
  EXPECT_EQ(model.GetMeshEntry(3), nullptr);
}

TEST(S3DModelBufferRecordTest, AVertexPointerIntoTheSharedArrayIsNotCopiedAgain) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 6), 0);
  const uint32_t indices[] = {0, 1, 2};
  // Both pointers lie in the shared arrays, so the entry records where they point instead of
  // appending a copy. The two offsets are independent: vertices 2 to 4 and normals 3 to 5, both
  // within the 6 available.
  ASSERT_EQ(model.AddIndexedTriangleList(nullptr, 0, 1, 3, model.GetVertexAt(2), model.GetNormalAt(3), nullptr,
                                         nullptr, indices),
            0);
  EXPECT_EQ(model.GetVertexArrayLength(), 6u);
  EXPECT_EQ(model.GetNormalArrayLength(), 6u);
  EXPECT_EQ(model.GetMeshEntry(1)->iFirstVertex, 2);
  EXPECT_EQ(model.GetMeshEntry(1)->iFirstNormal, 3);
  // A run that starts inside the array but ends past it is refused.
  EXPECT_EQ(model.AddIndexedTriangleList(nullptr, 0, 1, 3, model.GetVertexAt(4), nullptr, nullptr, nullptr, indices),
            1);
  EXPECT_EQ(model.GetMeshEntryCount(), 2u);
  EXPECT_EQ(model.GetVertexAt(6), nullptr);
  EXPECT_EQ(model.GetVertexAt(-1), nullptr);
}

// Mesh indices have to name the same mesh in the record and in the device buffer. A list turned
// down by either side must therefore leave no entry and no vertices behind, whether the record's
// own check or the device says no.
TEST(S3DModelBufferRecordTest, RefusedListsLeaveRecordAndDeviceAlike) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 4), 0);
  const auto v = Row(3);
  // With 3 vertices the valid indices are 0 to 2, so the last one here is the first invalid value.
  const uint32_t outside[] = {0, 1, 3};
  const uint32_t inside[] = {0, 1, 2};
  // The calls run while this table is being initialised, in the order written, and the loop only
  // compares their stored results. All five therefore act on the same model, which already holds
  // one good mesh.
  const struct {
    const char* what;
    int result;
  } cases[] = {
      {"index at the vertex count", model.AddIndexedTriangleList(nullptr, 0, 1, 3, v.data(), v.data(), nullptr,
                                                                 nullptr, outside)},
      {"primitive index past the count", model.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 3, 3, v.data(),
                                                                       nullptr, nullptr, nullptr, outside)},
      {"unknown type (the device refuses)", model.AddIndexedPrimitiveList(nullptr, 0, 9, 3, 3, v.data(), nullptr,
                                                                          nullptr, nullptr, inside)},
      {"no positions (the device refuses)",
       model.AddIndexedTriangleList(nullptr, 0, 1, 3, nullptr, nullptr, nullptr, nullptr, inside)},
      {"vertex count past the cap", model.AddIndexedTriangleList(nullptr, 0, 1, SSystem::kMaxPrimitiveVertices + 1,
                                                                 v.data(), nullptr, nullptr, nullptr, inside)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, 1) << c.what;
  }
  EXPECT_EQ(model.GetMeshEntryCount(), 1u);
  EXPECT_EQ(DeviceMeshCount(model), 1u);
  EXPECT_EQ(model.GetVertexArrayLength(), 4u);
  EXPECT_EQ(model.GetNormalArrayLength(), 4u);
  // The next list still gets the next index on both sides.
  ASSERT_EQ(AddRow(model, 3), 0);
  // The new mesh starts right after the 4 vertices of the first, so the refused lists left no gap
  // in the shared array.
  EXPECT_EQ(model.GetMeshEntry(1)->iFirstVertex, 4);
  EXPECT_EQ(DeviceMeshCount(model), 2u);
}

TEST(S3DModelBufferRecordTest, PrimitiveBuffersTakeTheDefaultMaterial) {
  S3DModelBuffer model;
  S3DVertexBufferInterface::PrimitiveBuffer buffer;
  ASSERT_EQ(model.AllocatePrimitiveBuffer(buffer, primitiveTriangle, 3, 3), 0);
  const auto v = Row(3);
  for (unsigned i = 0; i < 3; ++i) {
    buffer.pvVertex[i] = v[i];
    buffer.pvNormal[i] = {0, 0, 1, 0};
    buffer.pvUVMap[i] = {0, 0};
    buffer.pColor[i] = {0xFFFFFFFF, 0};
    buffer.pIndexedList[i] = i;
  }
  ASSERT_EQ(model.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, buffer, 3, 3), 0);
  // A successful add takes the arrays over and clears the caller's pointers, so the buffer has to
  // be allocated again before it can be filled for another mesh.
  EXPECT_EQ(buffer.pvVertex, nullptr);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  // A null material is replaced on this route, so the entry points at the model's default material
  // and not at null.
  EXPECT_EQ(model.GetMeshEntry(0)->material, model.GetDefaultMaterial());
  EXPECT_EQ(model.GetMeshEntry(0)->arrayColor.GetLength(), 3u);
  EXPECT_EQ(model.AllocatePrimitiveBuffer(buffer, primitiveTriangle, 3, SSystem::kMaxPrimitiveVertices + 1), 1);
  // Freeing succeeds even though the allocation just before it was refused, so a caller can use
  // one cleanup path for both outcomes.
  EXPECT_EQ(model.FreePrimitiveBuffer(buffer), 0);
}

TEST(S3DModelBufferRecordTest, ValidRangesAndTheUpdatesThatLowerThem) {
  const struct {
    // The mark is the number of leading elements that are valid, and validating a range moves it
    // only if it lies in that range. For the range [10, 15), mark 12 goes to 15, while mark 9
    // stays, since element 9 is still stale and the mark may not jump over it. With length 12 the
    // end is clipped to 12.
    unsigned length, mark, first, count, expected;
  } cases[] = {
      {20, 12, 10, 5, 15},  // the mark inside the range moves to its end
      {20, 9, 10, 5, 9},    // a mark before the range stays
      {20, 15, 10, 5, 15},  // at the end: stays
      {12, 11, 10, 5, 12},  // the count is clipped to the array
      {8, 9, 10, 5, 9},     // a range past the array is ignored
  };
  for (const auto& c : cases) {
    S3DModelBuffer model;
    ASSERT_EQ(model.SetVertexArrayLength(c.length), 0);
    ASSERT_EQ(model.SetNormalArrayLength(c.length), 0);
    model.m_nValidVertex = c.mark;
    model.m_nValidNormal = c.mark;
    model.ValidateVertexRange(c.first, c.count);
    model.ValidateNormalRange(c.first, c.count);
    EXPECT_EQ(model.GetValidVertex(), c.expected) << c.mark << " " << c.first;
    EXPECT_EQ(model.GetValidNormal(), c.expected) << c.mark << " " << c.first;
  }
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 3), 0);
  ASSERT_EQ(AddRow(model, 4), 0);  // first vertex 3
  // Set above the array length of 7 on purpose, so that any lowering shows. Updating mesh 1
  // rewrites vertices from 3 on, and the marks drop to 3: the first mesh stays valid and
  // everything from the changed run on does not.
  model.m_nValidVertex = 15;
  model.m_nValidNormal = 15;
  const auto moved = Row(4, 7.0f);
  const auto indices = Fan(4);
  ASSERT_EQ(model.UpdateIndexedTriangleList(1, 0, 2, 4, moved.data(), moved.data(), nullptr, nullptr,
                                            indices.data()),
            0);
  EXPECT_EQ(model.GetValidVertex(), 3u);
  EXPECT_EQ(model.GetValidNormal(), 3u);
  // The arrays never shrink below a recorded mesh's run.
  EXPECT_EQ(model.SetVertexArrayLength(6), 1);
  EXPECT_EQ(model.SetNormalArrayLength(0), 1);
  EXPECT_EQ(model.GetVertexArrayLength(), 7u);
  EXPECT_EQ(model.SetVertexArrayLength(9), 0);
  EXPECT_EQ(model.SetVertexArrayLength(7), 0);
  // Vertex 4 is the second vertex of mesh 1, whose run starts at 3. It still holds the updated
  // value after the array has grown and shrunk again.
  EXPECT_EQ(model.GetVertexAt(4)->y, 7.0f + 1.0f);
  // Counts that do not match leave the record alone and still reach the
  // device, which refuses them itself.
  model.m_nValidVertex = 15;
  // The mesh was recorded with 4 vertices and the call says 5. The mark staying at 15 shows that
  // the mismatch is noticed before anything is lowered or overwritten.
  EXPECT_EQ(model.UpdateIndexedTriangleList(1, 0, 2, 5, moved.data(), nullptr, nullptr, nullptr, indices.data()), 1);
  EXPECT_EQ(model.GetValidVertex(), 15u);
  EXPECT_EQ(model.UpdateIndexedTriangleList(9, 0, 2, 4, moved.data(), nullptr, nullptr, nullptr, indices.data()), 1);
}

TEST(S3DModelBufferRecordTest, UpdatesOfStreamsSubListsAttributesAndDensity) {
  S3DModelBuffer model;
  const auto v = Row(4);
  ASSERT_EQ(model.AddTriangleStrip(nullptr, 0, 2, v.data(), nullptr, nullptr, nullptr), 0);
  const S2DVector uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const S3DVertexColorPair colors[4] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  // The strip was added without texture coordinates or colours; an update can supply them later,
  // and the entry then holds one per vertex. Null positions and normals are allowed when just the
  // other streams change.
  model.UpdateTriangleStrip(0, 0, 2, nullptr, nullptr, uv, colors);
  const S3DModelBuffer::MeshEntry& e = *model.GetMeshEntry(0);
  EXPECT_EQ(e.arrayUV.GetLength(), 4u);
  EXPECT_EQ(e.arrayColor[3].rgbMul, 4u);
  const uint32_t sub[] = {0, 1, 2};
  model.UpdateSubIndexedTriangleList(0, 2, 0, 1, sub);
  EXPECT_EQ(e.countSubIndex[2], 1u);
  EXPECT_EQ(e.arraySubIndex[2].GetLength(), 3u);
  model.UpdateSubIndexedTriangleList(0, 4, 0, 1, sub);  // only forwarded
  const uint32_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The array holds 2 attributes for 5 vertices, 10 words, but the strip has 4 vertices. The
  // record keeps 2 × 4 = 8 words, so the last one kept is 8, and 9 and 10 are dropped.
  model.SetExtendVertexAttribute(0, 2, 5, words);
  EXPECT_EQ(e.countExtendAttr, 2u);
  ASSERT_EQ(e.arrayExtendAttr.GetLength(), 8u);
  EXPECT_EQ(e.arrayExtendAttr[7], 8u);
  model.SetSubMeshDensity(0, 2.5f, 7);
  EXPECT_EQ(e.fSubMeshDensity, 2.5f);
  EXPECT_EQ(e.nSubMeshParam, 7);
}

// ---- instances

// A model with three meshes and three bones: two named, one unnamed child.
struct MasterModel {
  S3DModelBuffer model;
  S3DModelBoneSpace* hip = new S3DModelBoneSpace;
  S3DModelBoneSpace* knee = new S3DModelBoneSpace;

  MasterModel() {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(AddRow(model, 4), 0);
    }
    // The fixture does not delete the two bones it creates. Bones that hang in the tree without a
    // map entry are another matter: UnnamedBonesGetTheNextFreeNumbers has to detach and delete its
    // two itself.
    model.m_mapBone.Insert(u"hip", hip);
    model.m_mapBone.Insert(u"knee", knee);
    model.GetBoneRoot().AddChildSpace(hip);
    hip->AddChildSpace(knee);
    hip->m_transform.vPosition = {0, 1, 0};
    knee->m_nFlags = boneFlagPhysics;
    float identity[16];
    S3DModelBoneEntry::SetIdentity(identity);
    // The order matters. SetWeights binds a bone to meshes already in the model, so the rows are
    // added first; vertices 0 to 3 are mesh 0. SetMeshMatrices then replaces the matrices of that
    // same entry, and ApplyBoneWeights passes the binding on to the mesh record, which instances
    // copy. The temporary vector lives until the call has returned.
    hip->SetWeights(&model, 0, 0, 4, std::vector<float>(4, 1.0f).data());
    hip->SetMeshMatrices(0, identity, identity);
    model.ApplyBoneWeights();
  }
};

TEST(S3DModelBufferInstanceTest, InstancesShareTheRootMastersGeometryAndMaps) {
  MasterModel master;
  // Declared after the master and so destroyed before it, which matters because both instances
  // rely on geometry that lives in the master.
  S3DModelBuffer first, second;
  ASSERT_EQ(first.InstantiateFrom(&master.model), 0);
  ASSERT_EQ(second.InstantiateFrom(&first), 0);
  EXPECT_EQ(first.GetMaster(), &master.model);
  EXPECT_EQ(second.GetMaster(), &master.model) << "an instance of an instance points at the root";
  EXPECT_EQ(DeviceMeshCount(second), 3u);
  ASSERT_EQ(second.GetMeshEntryCount(), 3u);
  // An instance's entry keeps the offsets into the master's shared arrays but none of the data:
  // mesh 1 starts at vertex 4, yet its index array and the instance's own vertex array are empty.
  EXPECT_EQ(second.GetMeshEntry(1)->iFirstVertex, 4);
  EXPECT_EQ(second.GetMeshEntry(1)->arrayIndex.GetLength(), 0u) << "geometry lives in the master";
  EXPECT_EQ(second.GetVertexArrayLength(), 0u);
  // Lists are not recorded through an instance, and rebuilding one leaves
  // the master's geometry alone.
  EXPECT_EQ(AddRow(second, 3), 1);
  second.RebuildRenderBuffer();
  EXPECT_EQ(DeviceMeshCount(master.model), 3u);
  EXPECT_EQ(second.GetMeshEntryCount(), 3u);
  // Bones are copied and remapped.
  ASSERT_EQ(second.m_mapBone.GetLength(), 2u);
  const int hip = second.m_mapBone.Find(u"hip");
  ASSERT_GE(hip, 0);
  S3DModelBoneSpace* copiedHip = second.m_mapBone.GetValueAt(unsigned(hip));
  EXPECT_NE(copiedHip, master.hip);
  EXPECT_EQ(copiedHip->m_transform.vPosition.y, 1.0);
  EXPECT_EQ(ZorvikTest::Utf8(copiedHip->GetName()), "hip");
  ASSERT_EQ(second.GetMeshEntry(0)->arrayBone.GetLength(), 1u);
  // The binding has to point at the instance's own copy of the bone. If it still pointed at the
  // master's hip, posing the instance would have no effect on its mesh.
  EXPECT_EQ(second.GetMeshEntry(0)->arrayBone[0].bone, copiedHip);
  EXPECT_TRUE(second.m_fPhysicsBone);
  // Markers read into an instance land in the root master.
  SSystem::SXMLDocument markers;
  auto* child = new SSystem::SXMLDocument;
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = u"position";
  child->SetAttrString(u"id", u"hand");
  markers.m_arrayChildren.Add(child);
  EXPECT_EQ(second.ReadMarkers(markers), 0);
  EXPECT_EQ(master.model.m_mapMarker.GetLength(), 1u);
  EXPECT_EQ(second.m_mapMarker.GetLength(), 0u);
}

TEST(S3DModelBufferInstanceTest, UnnamedBonesGetTheNextFreeNumbers) {
  MasterModel master;
  auto* a = new S3DModelBoneSpace;
  auto* b = new S3DModelBoneSpace;
  // Neither bone has a name to be copied under, so the instance makes up bone1 and bone2. Together
  // with hip and knee that gives the 4 map entries expected below.
  master.knee->AddChildSpace(a);
  master.knee->AddChildSpace(b);
  // Held by the master's tree but not named in its map.
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master.model), 0);
  EXPECT_GE(instance.m_mapBone.Find(u"bone1"), 0);
  EXPECT_GE(instance.m_mapBone.Find(u"bone2"), 0);
  EXPECT_EQ(instance.m_mapBone.GetLength(), 4u);
  // Detach before deleting, or knee would be left with pointers to freed children when the master
  // is destroyed. This is possible here because the instance holds copies of its own.
  master.knee->DetachAllChildSpaces();
  delete a;
  delete b;
}

TEST(S3DModelBufferInstanceTest, AModelIsNeverAnInstanceOfItself) {
  MasterModel master;
  S3DModelBuffer instance;
  EXPECT_EQ(master.model.InstantiateFrom(&master.model), 1);
  ASSERT_EQ(instance.InstantiateFrom(&master.model), 0);
  // The instance already points at this model, so the loop would be indirect, unlike the plain
  // self-reference above. Both have to be detected before the model is cleared, or its three
  // meshes would be lost in the refusal.
  EXPECT_EQ(master.model.InstantiateFrom(&instance), 1) << "the chain would come back to the master";
  EXPECT_EQ(master.model.GetMeshEntryCount(), 3u) << "a refusal changes nothing";
  EXPECT_EQ(master.model.InstantiateFrom(nullptr), 1);
}

TEST(S3DModelBufferInstanceTest, AClearedInstanceRefusesWithoutADeviceBuffer) {
  MasterModel master;
  // Readers are available here, so the failing LoadModel further down is due to the cleared
  // instance and not to a missing reader.
  RecordingFiles files;
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master.model), 0);
  // Clearing an instance drops both its master and its device buffer, whereas a model that is no
  // instance keeps its buffer. Until the next InstantiateFrom, the calls below have to cope with a
  // null inner buffer: adds, updates, drawing and loading return 1, and the counts read 0.
  instance.ClearBuffer();
  EXPECT_EQ(instance.GetMaster(), nullptr);
  EXPECT_EQ(instance.GetInnerBuffer(), nullptr);
  const auto v = Row(3);
  const uint32_t indices[] = {0, 1, 2};
  EXPECT_EQ(instance.AddIndexedTriangleList(nullptr, 0, 1, 3, v.data(), nullptr, nullptr, nullptr, indices), 1);
  EXPECT_EQ(instance.AddTriangleStrip(nullptr, 0, 1, v.data(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(instance.UpdateIndexedTriangleList(0, 0, 1, 3, v.data(), nullptr, nullptr, nullptr, indices), 1);
  EXPECT_EQ(instance.GetMeshEntryCount(), 0u);
  EXPECT_EQ(instance.GetMeshCount(), 0u);
  S3DRenderBuffer target;
  EXPECT_EQ(instance.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(target.GetMeshCount(), 0u);
  TempDirectory dir;
  std::ofstream(dir / "m.mdfx") << "x";
  EXPECT_EQ(instance.LoadModel(Utf16(dir / "m.mdfx").GetString(), nullptr), 1);
  EXPECT_EQ(g_log.loaderType, -1) << "no reader ran";
  // These calls report nothing to compare; they are here to show that a second clear, a bone
  // update and a rebuild all run without a device buffer.
  instance.ClearBuffer();
  instance.UpdateBoneMatrices();
  instance.RebuildRenderBuffer();
  // Instantiated again, it draws.
  ASSERT_EQ(instance.InstantiateFrom(&master.model), 0);
  EXPECT_EQ(instance.RenderBufferTo(&target, 0, 0, 0, -1, 0, nullptr, nullptr), 0);
  EXPECT_GT(target.GetMeshCount(), 0u);
}

// ---- markers and clearing

SSystem::SXMLDocument* MarkerElement(const char16_t* id, double x) {
  auto* child = new SSystem::SXMLDocument;
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = u"position";
  // With a null id the attribute is left out altogether instead of being set to an empty string,
  // which gives ReadMarkers an element it has to skip.
  if (id != nullptr) {
    child->SetAttrString(u"id", id);
  }
  child->SetAttrReal(u"x", x);
  return child;
}

TEST(S3DModelBufferMarkerTest, ClearBufferKeepsMarkersAndReadMarkersReplacesThem) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 4), 0);
  SSystem::SXMLDocument first;
  first.m_arrayChildren.Add(MarkerElement(u"a", 1.0));
  first.m_arrayChildren.Add(MarkerElement(u"b", 2.0));
  first.m_arrayChildren.Add(MarkerElement(nullptr, 3.0));  // no id: skipped
  ASSERT_EQ(model.ReadMarkers(first), 0);
  ASSERT_EQ(model.m_mapMarker.GetLength(), 2u);
  model.ClearBuffer();
  EXPECT_EQ(model.GetMeshEntryCount(), 0u);
  EXPECT_EQ(model.GetVertexArrayLength(), 0u);
  EXPECT_NE(model.GetInnerBuffer(), nullptr) << "a model that is no instance keeps its device buffer";
  ASSERT_EQ(model.m_mapMarker.GetLength(), 2u);
  SSystem::SXMLDocument second;
  second.m_arrayChildren.Add(MarkerElement(u"a", 9.0));
  // Reading merges by id and does not empty the map first: "a" is overwritten with 9, while "b",
  // absent from the second document, keeps its 2. Both also keep their positions, so the written
  // document still lists b second.
  ASSERT_EQ(model.ReadMarkers(second), 0);
  ASSERT_EQ(model.m_mapMarker.GetLength(), 2u);
  EXPECT_EQ(model.m_mapMarker.GetValueAt(0)->x, 9.0f);
  EXPECT_EQ(model.m_mapMarker.GetValueAt(1)->x, 2.0f);
  SSystem::SXMLDocument written;
  ASSERT_EQ(model.WriteMarkers(written), 0);
  EXPECT_EQ(written.m_strTag.Compare(u"markers"), 0);
  ASSERT_EQ(written.m_arrayChildren.GetLength(), 2u);
  EXPECT_EQ(written.m_arrayChildren[1]->GetAttrString(u"id").Compare(u"b"), 0);
}

TEST(S3DModelBufferMarkerTest, GroupsMorphTargetsAndResources) {
  S3DModelBuffer model;
  ASSERT_EQ(AddRow(model, 4), 0);
  // Both groups start at mesh 0, but the search wants one that covers exactly that mesh, so it
  // must pass over pair. Mesh 1 belongs to pair alone, hence the null result for it.
  model.m_mapMeshGroup.Insert(u"pair", {0, 2, {}});
  model.m_mapMeshGroup.Insert(u"single", {0, 1, {}});
  ASSERT_NE(model.FindSingleMeshGroup(0), nullptr);
  EXPECT_EQ(model.FindSingleMeshGroup(0)->countMesh, 1u);
  EXPECT_EQ(model.FindSingleMeshGroup(1), nullptr);
  model.AddMorphMesh(u"smile", new S3DModelBuffer::MeshVertices);
  auto* front = new S3DModelBuffer::MeshVertices;
  // Equal names are kept side by side and not replaced, the newest first. After frown is added the
  // order is frown, front, then the older smile, which puts front at position 1.
  model.AddMorphMesh(u"smile", front);
  model.AddMorphMesh(u"frown", new S3DModelBuffer::MeshVertices);
  ASSERT_EQ(model.m_mapMorphMesh.GetLength(), 3u);
  EXPECT_EQ(model.m_mapMorphMesh.GetValueAt(1), front) << "in front of the equal name";

  // Both callbacks append to the same list, so its length shows how many resources were visited in
  // total. The mesh was added without a material, and the expected list has a single entry: the
  // device buffer, with no image visited.
  struct Collector : S3DScene::ResourceTarget {
    std::vector<int> kinds;
    S3DVertexBufferInterface* buffer = nullptr;
    int PrepareImage(ZGLImageObject*, int kind, int) override {
      kinds.push_back(kind);
      return 0;
    }
    int PrepareBuffer(S3DVertexBufferInterface* b, int kind, int) override {
      buffer = b;
      kinds.push_back(kind);
      return 0;
    }
  } collector;
  EXPECT_EQ(model.EnumerateResources(&collector), 0);
  EXPECT_EQ(collector.buffer, model.GetInnerBuffer());
  EXPECT_EQ(collector.kinds, std::vector<int>{10});
}

}  // namespace s3d_model_buffer_test
