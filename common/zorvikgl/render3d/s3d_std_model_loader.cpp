// ZorvikGL::S3DStdModelLoader: the records of the standard model file.
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"

#include <memory>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_mdf_loader.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Turns a chunk file into the contents of a model buffer. Load opens the stream and walks the
// top-level records in file order, and ReadRecord picks a reader for each by its chunk name.
// Readers refer to earlier results by name or index: materials look up textures, meshes look up
// materials, and groups and morph targets look up meshes, so a record must follow the ones it
// relies on. Names come from a string table inside the record. An unusable texture, material or
// mesh is dropped and the load goes on.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DStdModelLoader, "ZorvikGL::S3DStdModelLoader", S3DModelLoaderInterface)

namespace {

using SSystem::SChunkFile;
using Strings = SSystem::SObjectArray<SSystem::SString>;

// A 16-byte head followed by fifteen 32-byte slots: 16 + 15 * 32 = 496.
constexpr unsigned kSlotRecordBytes = 496;
constexpr unsigned kAttributeRecordBytes = 128;
// Also the length of the fixed head in morph target and mesh division records, where a list of
// indices follows it.
constexpr unsigned kMeshInfoBytes = 32;


// Reads up to size bytes of the current chunk over zeros.
std::vector<uint8_t> ReadFixed(SChunkFile& file, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  ReadChunkBytes(file, bytes.data(), size);
  return bytes;
}

// Exactly size more bytes of the current chunk; false when it holds fewer.
bool ReadExact(SChunkFile& file, uint64_t size, std::vector<uint8_t>& out) {
  const uint64_t length = ChunkContentLength(file);
  const uint64_t position = file.GetPosition();
  // Both tests are needed: the subtraction is unsigned and would wrap if position were past
  // length, and comparing against the difference avoids a sum that could overflow. The buffer is
  // sized only after this, so an oversized count from the file allocates nothing.
  if (position > length || size > length - position) {
    return false;
  }
  out.resize(static_cast<size_t>(size));
  return ReadChunkBytes(file, out.data(), size) == size;
}

// Enters the next chunk named id, reads up to size bytes over zeros and
// leaves it; false when there is no such chunk.
bool ReadFixedChild(SChunkFile& file, const char* id, size_t size, std::vector<uint8_t>& out) {
  if (file.DescendChunk(id) != 0) {
    return false;
  }
  out = ReadFixed(file, size);
  file.AscendChunk();
  return true;
}

// Reads count elements of T from the rest of the current chunk when it
// holds them all.
template <class T>
bool ReadArray(SChunkFile& file, uint64_t count, SSystem::SArray<T>& out) {
  return ReadChunkArray(file, count, out, UINT32_MAX);
}

// The loop stops at the shorter of count and the list, so an empty list passes; that is how a mesh
// without an index record gets through.
bool IndicesBelow(const SSystem::SArray<uint32_t>& indices, uint64_t count, uint32_t limit) {
  for (uint64_t i = 0; i < count && i < indices.GetLength(); ++i) {
    if (indices[unsigned(i)] >= limit) {
      return false;
    }
  }
  return true;
}

// One mesh as the "meshinfo" record and the streams give it.
struct MeshRecord {
  // Position of the material's name in the mesh's own string table, not an index into the material
  // library.
  uint32_t materialIndex = 0;
  uint32_t countPrimitive = 0;
  uint32_t countVertex = 0;
  uint32_t flags = 0;
  float density = 0.0f;
  uint32_t typePrimitive = 0;
  uint32_t countExtend = 0;
  SSystem::SArray<S3DVertexPosition> vertices;
  SSystem::SArray<S3DVertexPosition> normals;
  SSystem::SArray<S2DVector> uvs;
  SSystem::SArray<S3DVertexColorPair> colors;
  SSystem::SArray<uint32_t> indices;
  SSystem::SArray<uint32_t> extend;
  SSystem::SArray<uint32_t> subIndex[4];

  // Counts inside the primitive caps.
  bool CountsFit() const {
    // The product is taken in 64 bits because 0x55555556 * 3 would wrap to 2 in 32 bits and pass
    // the cap. Three per primitive is the triangle's need, so lines and points are covered too.
    // The last test keeps types above primitiveTriangleStrip out of the calls that follow.
    return countVertex <= SSystem::kMaxPrimitiveVertices &&
           uint64_t{countPrimitive} * 3 <= SSystem::kMaxPrimitiveIndices &&
           countExtend <= SSystem::kMaxExtendWordsPerVertex && typePrimitive <= uint32_t(primitiveTriangleStrip);
  }
  // One optional stream; false when its record is shorter than its counts.
  bool ReadStream(SChunkFile& file);
  // Every index inside the vertices, and a strip's vertices all present.
  bool IndicesFit() const;
};

bool MeshRecord::ReadStream(SChunkFile& file) {
  static const char* const kSubIds[4] = {"index1", "index2", "index3", "index4"};
  if (file.IsChunkID("normal")) {
    return ReadArray(file, countVertex, normals);
  }
  if (file.IsChunkID("uv_map")) {
    return ReadArray(file, countVertex, uvs);
  }
  if (file.IsChunkID("color")) {
    return ReadArray(file, countVertex, colors);
  }
  if (file.IsChunkID("index")) {
    // typePrimitive must be settled before this, since it decides how many indices are expected:
    // 12 triangles take 36, 12 lines take 24.
    return ReadArray(file, uint64_t{countPrimitive} * S3DModelBuffer::VerticesPerPrimitive(typePrimitive), indices);
  }
  if (file.IsChunkID("ex_attr")) {
    return ReadArray(file, uint64_t{countVertex} * countExtend, extend);
  }
  for (unsigned j = 0; j < 4; ++j) {
    if (file.IsChunkID(kSubIds[j])) {
      // These lists have no count in the mesh header, so it comes from the record's length; 50
      // bytes give 12 indices and the last two bytes are ignored.
      const uint64_t count = ChunkContentLength(file) / 4;
      return count <= SSystem::kMaxPrimitiveIndices && ReadArray(file, count, subIndex[j]);
    }
  }
  return true;
}

bool MeshRecord::IndicesFit() const {
  // A strip of n triangles uses n + 2 vertices, so 10 triangles need 12. AddTriangleStrip is given
  // no vertex count, which makes this the place where a longer strip is stopped; the 64-bit sum
  // keeps a huge count from wrapping.
  if (typePrimitive == uint32_t(primitiveTriangleStrip) && uint64_t{countPrimitive} + 2 > countVertex) {
    return false;
  }
  const uint64_t used = uint64_t{countPrimitive} * S3DModelBuffer::VerticesPerPrimitive(typePrimitive);
  if (!IndicesBelow(indices, used, countVertex)) {
    return false;
  }
  // The extra lists are checked over their full length, as their counts do not depend on
  // countPrimitive.
  for (const SSystem::SArray<uint32_t>& list : subIndex) {
    if (!IndicesBelow(list, list.GetLength(), countVertex)) {
      return false;
    }
  }
  return true;
}

// An empty array becomes null, so a stream the mesh does not have is passed on as absent.
const S2DVector* DataOrNull(const SSystem::SArray<S2DVector>& a) { return a.GetLength() ? a.GetData() : nullptr; }
const S3DVertexPosition* DataOrNull(const SSystem::SArray<S3DVertexPosition>& a) {
  return a.GetLength() ? a.GetData() : nullptr;
}
const S3DVertexColorPair* DataOrNull(const SSystem::SArray<S3DVertexColorPair>& a) {
  return a.GetLength() ? a.GetData() : nullptr;
}
const uint32_t* DataOrNull(const SSystem::SArray<uint32_t>& a) { return a.GetLength() ? a.GetData() : nullptr; }

// The record kinds of the "mesh    " record.
enum MeshKind { meshTriangleList, meshTriangleStrip, meshPrimitiveList };

int AddMesh(S3DModelBuffer* model, S3DMaterial* material, const MeshRecord& mesh, MeshKind kind) {
  const S3DVertexPosition* normals = DataOrNull(mesh.normals);
  const S2DVector* uvs = DataOrNull(mesh.uvs);
  const S3DVertexColorPair* colors = DataOrNull(mesh.colors);
  const uint32_t* indices = DataOrNull(mesh.indices);
  switch (kind) {
    case meshTriangleStrip:
      return model->AddTriangleStrip(material, 0, mesh.countPrimitive, mesh.vertices.GetData(), normals, uvs, colors);
    case meshTriangleList:
      return model->AddIndexedTriangleList(material, 0, mesh.countPrimitive, mesh.countVertex,
                                           mesh.vertices.GetData(), normals, uvs, colors, indices);
    case meshPrimitiveList:
      break;
  }
  // This call wants a number of indices where the other two want primitives: 12 triangles become
  // 36. The 32-bit product relies on the bound that CountsFit has put on countPrimitive.
  const uint32_t indexCount = mesh.countPrimitive * S3DModelBuffer::VerticesPerPrimitive(mesh.typePrimitive);
  return model->AddIndexedPrimitiveList(material, 0, int32_t(mesh.typePrimitive), indexCount, mesh.countVertex,
                                        mesh.vertices.GetData(), normals, uvs, colors, indices);
}

void ApplyMeshExtras(S3DModelBuffer* model, unsigned index, const MeshRecord& mesh, MeshKind kind) {
  if (kind != meshTriangleStrip) {
    for (unsigned j = 0; j < 4; ++j) {
      const SSystem::SArray<uint32_t>& list = mesh.subIndex[j];
      if (list.GetLength() != 0) {
        // The call counts triangles, so indices beyond a multiple of three are left out: 38
        // indices give 12 triangles.
        model->UpdateSubIndexedTriangleList(index, j, 0, list.GetLength() / 3, list.GetData());
      }
    }
    if ((mesh.flags & 1) != 0) {
      model->SetSubMeshDensity(index, mesh.density, -1);
    }
  }
  if (mesh.countExtend != 0 && mesh.extend.GetLength() != 0) {
    model->SetExtendVertexAttribute(index, mesh.countExtend, mesh.countVertex, mesh.extend.GetData());
  }
}

// Reads a 128-byte surface attribute over the defaults into side of
// material, marking it modified.
void ReadSurface(SChunkFile& file, S3DSurfaceAttribute& side, S3DMaterial& material) {
  S3DSurfaceAttribute attribute;
  std::vector<uint8_t> bytes(kAttributeRecordBytes, 0);
  const size_t got = ReadChunkBytes(file, bytes.data(), kAttributeRecordBytes);
  // Only the bytes that were really read replace the defaults: a 60-byte record sets the first 60
  // bytes and keeps the rest of attribute. The bound by sizeof keeps the copy inside the object.
  std::memcpy(static_cast<void*>(&attribute), bytes.data(), std::min(got, sizeof(attribute)));
  side = attribute;
  material.NotifyModified();
}

void ReadSlots(SChunkFile& file, S3DMaterial::Texture* slots, const Strings& strings, S3DTextureLibrary& textures) {
  const std::vector<uint8_t> bytes = ReadFixed(file, kSlotRecordBytes);
  S3DRecordReader record(bytes);
  const int32_t count = record.GetI32();
  for (int32_t k = 0; k < count && k < textureMaxCount; ++k) {
    // Slot k starts behind the head at 16 + 32 * k, so slot 2 starts at byte 80.
    S3DRecordReader slot(bytes.data() + 16 + 32 * k, 32);
    const int32_t index = slot.GetI32();
    const uint32_t kind = slot.Get32();
    const float apply = slot.GetF32();
    const float param1 = slot.GetF32();
    const char16_t* id = index >= 0 ? ChunkStringAt(strings, uint32_t(index)) : nullptr;
    // The texture is looked up now and not later, so it must already be in the library. A slot
    // that finds none is left untouched, and the slots after it keep their numbers.
    ZGLImageObject* image = id != nullptr ? textures.GetTexture(id, false) : nullptr;
    if (image == nullptr) {
      continue;
    }
    slots[k].pImage = image;
    slots[k].strName = id;
    slots[k].flagsTexture = kind;
    slots[k].fpApply = apply;
    slots[k].fpParam1 = param1;
  }
}

void ReadOneMaterial(S3DModelBuffer* root, SChunkFile& file) {
  std::unique_ptr<S3DMaterial> material(new S3DMaterial);
  Strings strings;
  // String 0 is the material's own name, under which it is stored; the slots index the same table.
  if (S3DStdModelLoader::ReadStringsChild(strings, file) != 0 || ChunkStringAt(strings, 0) == nullptr) {
    return;
  }
  if (file.DescendChunk("faceattr") != 0) {
    return;
  }
  ReadSurface(file, material->front, *material);
  file.AscendChunk();
  // The records are looked for in a fixed order, each only after the one before it was found. A
  // material without "face_txt" therefore gets no back side, and one without "backattr" no back
  // textures.
  if (file.DescendChunk("face_txt") == 0) {
    ReadSlots(file, material->frontTextures, strings, root->m_libTexture);
    file.AscendChunk();
    if (file.DescendChunk("backattr") == 0) {
      ReadSurface(file, material->back, *material);
      material->m_flagBackSurface = 1;
      file.AscendChunk();
      if (file.DescendChunk("back_txt") == 0) {
        ReadSlots(file, material->backTextures, strings, root->m_libTexture);
        file.AscendChunk();
      }
    }
  }
  root->m_libMaterial.AddStoredMaterial(ChunkStringAt(strings, 0), material.release());
}

void ReadOneTexture(S3DModelBuffer* root, SChunkFile& file) {
  Strings strings;
  if (S3DStdModelLoader::ReadStringsChild(strings, file) != 0 || ChunkStringAt(strings, 0) == nullptr) {
    return;
  }
  std::vector<uint8_t> flagBytes;
  if (!ReadFixedChild(file, "txt_info", 8, flagBytes) || file.DescendChunk("img_data") != 0) {
    return;
  }
  const uint64_t flags = S3DRecordReader(flagBytes).Get64();
  std::unique_ptr<ZGLImage> image(new ZGLImage);
  image->SetImageObject(new ZGLMultiImage, true);
  const int decoded = ZGLImageDecoderManager::DecodeImageFile(image.get(), &file, ChunkStringAt(strings, 1));
  // The image chunk is left before the result is tested, so both outcomes leave the file at the
  // same level.
  file.AscendChunk();
  if (decoded != 0) {
    SSystem::SArray<char> id;
    SSystem::Trace("failed to read texture image '%s'\n", SSystem::SString(ChunkStringAt(strings, 0)).ConvertToMultiByte(id));
    return;
  }
  // Bit 1 of the flags picks the 0x800 argument and bit 0 asks for mipmaps, so flags of 3 give
  // both. The mipmaps are made from the already normalized image.
  image->NormalizeToTexture((flags & 2) != 0 ? 0x800 : 0);
  if ((flags & 1) != 0) {
    image->NormalizeToMipmapTexture(0);
  }
  root->m_libTexture.AddStoredTexture(ChunkStringAt(strings, 0), image.release());
}

// The walk's answer that ends a record early without failing the load.
constexpr int kStopRecord = -1;

}  // namespace

// The whole string is compared without regard to case: "MDFX" matches, ".mdfx" with its dot does
// not.
bool S3DStdModelLoader::IsLoadableFileExtension(const char16_t* extension) {
  return extension != nullptr && SSystem::SString::CompareNoCase(extension, u"mdfx") == 0;
}

bool S3DStdModelLoader::IsLoadableMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && SSystem::SString::CompareNoCase(mimeType, u"application/x-mdfx") == 0;
}

S3DModelLoaderInterface* S3DStdModelLoader::Make() { return new S3DStdModelLoader; }

int S3DStdModelLoader::Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) {
  SChunkFile file;
  if (model == nullptr || stream == nullptr || file.Open(stream, false, SSystem::modeRead, nullptr) != 0) {
    return 1;
  }
  // Only the legacy type is told apart; a file of another type takes the standard path. The legacy
  // reader's result is returned as it is, without the Flush below.
  if (file.GetFileHeader().typeId == kLegacyModelFileType) {
    return S3DModelMDFLoader().ReadRecords(model, file);
  }
  const int result = ForEachChildChunk(file, [&] { return ReadRecord(model, file); });
  if (result == 0) {
    model->Flush();
  }
  return result;
}

int S3DStdModelLoader::ReadRecord(Model* model, ChunkFile& file) {
  using Reader = int (S3DStdModelLoader::*)(Model*, ChunkFile&);
  static const struct {
    const char* id;
    Reader reader;
  } kRecords[] = {
      {"texture", &S3DStdModelLoader::ReadTextures},       {"material", &S3DStdModelLoader::ReadMaterials},
      {"mesh", &S3DStdModelLoader::ReadMeshes},            {"mesh_grp", &S3DStdModelLoader::ReadMeshGroups},
      {"morphmsh", &S3DStdModelLoader::ReadMorphMeshes},   {"mesh_div", &S3DStdModelLoader::ReadMeshDivisions},
      {"bones", &S3DStdModelLoader::ReadBones},            {"markinfo", &S3DStdModelLoader::ReadMarkers},
      {"clothinf", &S3DStdModelLoader::ReadClothInfo},     {"poses", &S3DStdModelLoader::ReadPoses},
      {"metainfo", &S3DStdModelLoader::ReadMetaInfo},      {"scene", &S3DStdModelLoader::ReadScene},
  };
  for (const auto& record : kRecords) {
    if (file.IsChunkID(record.id)) {
      // The readers are virtual, and a call through a member pointer still picks the override, so
      // a derived loader can replace one without touching the table.
      return (this->*record.reader)(model, file);
    }
  }
  return ReadUnknownRecord(model, file);
}

int S3DStdModelLoader::ReadStringsRecord(SSystem::SObjectArray<SSystem::SString>& strings, ChunkFile& file) {
  // Halving drops an odd last byte: 7 bytes give 3 units. The cap is tested before the buffer is
  // allocated.
  const uint64_t units = ChunkContentLength(file) / 2;
  if (units > SSystem::kMaxModelStringUnits) {
    return 1;
  }
  std::vector<char16_t> text(static_cast<size_t>(units));
  if (ReadChunkBytes(file, text.data(), units * 2) != units * 2) {
    return 1;
  }
  size_t start = 0;
  // A zero unit ends a string even when it is empty, which keeps later indices in place: the units
  // a, 0, 0, b, 0 give "a", "" and "b" as strings 0, 1 and 2.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0) {
      strings.Add(new SSystem::SString(text.data() + start, unsigned(i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) {
    strings.Add(new SSystem::SString(text.data() + start, unsigned(text.size() - start)));
  }
  return 0;
}

int S3DStdModelLoader::ReadStringsChild(SSystem::SObjectArray<SSystem::SString>& strings, ChunkFile& file) {
  if (file.DescendChunk("strings") != 0) {
    return 1;
  }
  const int result = ReadStringsRecord(strings, file);
  file.AscendChunk();
  return result;
}

int S3DStdModelLoader::ReadTextures(Model* model, ChunkFile& file) {
  S3DModelBuffer* root = model->GetRootModel();
  // The walk gets 0 for each child, so an image that cannot be read costs just that texture.
  return ForEachChildChunk(file, [&] {
    if (file.IsChunkID("image")) {
      ReadOneTexture(root, file);
    }
    return 0;
  });
}

int S3DStdModelLoader::ReadMaterials(Model* model, ChunkFile& file) {
  S3DModelBuffer* root = model->GetRootModel();
  return ForEachChildChunk(file, [&] {
    if (file.IsChunkID("surface")) {
      ReadOneMaterial(root, file);
    }
    return 0;
  });
}

int S3DStdModelLoader::ReadMeshes(Model* model, ChunkFile& file) {
  // ReadOneMesh gives 0 for a skipped mesh too, so the meshes after it are still read.
  return ForEachChildChunk(file, [&] {
    if (file.IsChunkID("itrilist")) {
      return ReadOneMesh(model, file, meshTriangleList);
    }
    if (file.IsChunkID("tristrip")) {
      return ReadOneMesh(model, file, meshTriangleStrip);
    }
    return file.IsChunkID("primitiv") ? ReadOneMesh(model, file, meshPrimitiveList) : 0;
  });
}

int S3DStdModelLoader::ReadOneMesh(Model* model, ChunkFile& file, int32_t kind) {
  Strings strings;
  std::vector<uint8_t> info;
  if (ReadStringsChild(strings, file) != 0 || !ReadFixedChild(file, "meshinfo", kMeshInfoBytes, info)) {
    return 0;
  }
  MeshRecord mesh;
  S3DRecordReader header(info);
  mesh.materialIndex = header.Get32();
  mesh.countPrimitive = header.Get32();
  mesh.countVertex = header.Get32();
  mesh.flags = header.Get32();
  mesh.density = header.GetF32();
  mesh.typePrimitive = header.Get32();
  mesh.countExtend = header.Get32();
  const char16_t* materialId = ChunkStringAt(strings, mesh.materialIndex);
  S3DMaterial* material = materialId != nullptr ? model->GetRootModel()->m_libMaterial.FindMaterial(materialId) : nullptr;
  if (material == nullptr) {
    return 0;
  }
  // The type has to be fixed before CountsFit, ReadStream and IndicesFit, which all depend on it.
  if (kind == meshTriangleList) {
    mesh.typePrimitive = uint32_t(primitiveTriangle);
  } else if (kind == meshTriangleStrip) {
    mesh.typePrimitive = uint32_t(primitiveTriangleStrip);
  }
  // The counts are tested before anything is read by them. The vertex record is required and has
  // to precede the streams, since the loop below goes on from behind it.
  bool fits = mesh.CountsFit() && file.DescendChunk("vertex") == 0;
  if (fits) {
    fits = ReadArray(file, mesh.countVertex, mesh.vertices);
    file.AscendChunk();
  }
  // A null name enters whichever child comes next, so the streams may come in any order.
  // AscendChunk runs even when a stream failed, to leave the file inside the mesh record.
  while (fits && file.DescendChunk(nullptr) == 0) {
    fits = mesh.ReadStream(file);
    file.AscendChunk();
  }
  if (!fits || !mesh.IndicesFit()) {
    SSystem::Trace("skipped a model mesh whose counts or indices do not fit its records\n");
    return 0;
  }
  // The count before the call is the index of the mesh about to be added: with 5 entries it is 5.
  // The count must also have grown, so the extras are not applied to an entry that is not there.
  const unsigned index = model->GetMeshEntryCount();
  if (AddMesh(model, material, mesh, MeshKind(kind)) == 0 && model->GetMeshEntryCount() > index) {
    ApplyMeshExtras(model, index, mesh, MeshKind(kind));
  }
  return 0;
}

int S3DStdModelLoader::ReadMeshGroups(Model* model, ChunkFile& file) {
  Strings names;
  if (ReadStringsChild(names, file) != 0) {
    return 1;
  }
  S3DModelBuffer* root = model->GetRootModel();
  uint32_t k = 0;
  return ForEachChildChunk(file, [&] {
    if (!file.IsChunkID("group")) {
      return 0;
    }
    const std::vector<uint8_t> bytes = ReadFixed(file, 32);
    S3DRecordReader record(bytes);
    S3DModelBuffer::MeshGroup group;
    group.iFirstMesh = record.Get32();
    group.countMesh = record.Get32();
    // A braced list is evaluated from left to right, so the three values are read in file order;
    // plain function arguments would not promise that.
    group.vCenter = {record.GetF64(), record.GetF64(), record.GetF64()};
    // k moves on for a group that is refused as well, so the later groups keep their own names.
    const char16_t* name = ChunkStringAt(names, k++);
    // The range is held against the meshes present now, so those must be read first. The 64-bit
    // sum stops 0xFFFFFFFF + 2 from wrapping to 1 and passing.
    if (name != nullptr && uint64_t{group.iFirstMesh} + group.countMesh <= root->GetMeshEntryCount()) {
      root->m_mapMeshGroup.InsertBehind(name, group);
    }
    return 0;
  });
}

int S3DStdModelLoader::ReadMorphMeshes(Model* model, ChunkFile& file) {
  Strings names;
  if (ReadStringsChild(names, file) != 0) {
    return 1;
  }
  const int result = ForEachChildChunk(file, [&] {
    return file.IsChunkID("mesh") ? ReadOneMorphTarget(model, file, names) : 0;
  });
  model->ApplyMorphTargets();
  // kStopRecord ends the walk of this record alone; turned into 0, it lets the load go on with the
  // next one.
  return result == kStopRecord ? 0 : result;
}

int S3DStdModelLoader::ReadOneMorphTarget(Model* model, ChunkFile& file, const Strings& names) {
  if (file.DescendChunk("meshinfo") != 0) {
    return kStopRecord;
  }
  // ReadFixed fills a short header with zeros, which would pass as name 0 with no vertices, so the
  // real length is kept to refuse it.
  const bool whole = ChunkContentLength(file) >= kMeshInfoBytes;
  const std::vector<uint8_t> header = ReadFixed(file, kMeshInfoBytes);
  S3DRecordReader info(header);
  const uint32_t nameIndex = info.Get32();
  const uint32_t countVertex = info.Get32();
  const uint32_t countMesh = info.Get32();
  const char16_t* name = ChunkStringAt(names, nameIndex);
  if (!whole || name == nullptr || countVertex > SSystem::kMaxPrimitiveVertices) {
    file.AscendChunk();
    return 1;
  }
  uint32_t meshIndex = 0;
  // The mesh indices follow the 32-byte head. A failed read ends the loop as well as the count
  // does, so a countMesh larger than the record stops at its last whole index.
  for (uint32_t i = 0; i < countMesh && ReadChunkBytes(file, &meshIndex, 4) == 4; ++i) {
    S3DModelBuffer::MeshEntry* entry = model->GetMeshEntry(meshIndex);
    if (entry != nullptr) {
      entry->arrayMorphTarget.Add(new SSystem::SString(name));
    }
  }
  file.AscendChunk();
  auto* target = new S3DModelBuffer::MeshVertices;
  target->countVertex = countVertex;
  // The target goes into the map before its streams are read, and the walk below still fills it
  // through this pointer.
  model->m_mapMorphMesh.InsertBehind(name, target);
  return ForEachChildChunk(file, [&] {
    if (file.IsChunkID("vertex")) {
      ReadArray(file, countVertex, target->arrayVertex);
    } else if (file.IsChunkID("normal")) {
      ReadArray(file, countVertex, target->arrayNormal);
    } else if (file.IsChunkID("uv_map")) {
      ReadArray(file, countVertex, target->arrayUV);
    } else if (file.IsChunkID("color")) {
      ReadArray(file, countVertex, target->arrayColor);
    } else if (file.IsChunkID("weight")) {
      ReadArray(file, countVertex, target->arrayWeight);
    }
    return 0;
  });
}

int S3DStdModelLoader::ReadMeshDivisions(Model* model, ChunkFile& file) {
  Strings names;
  if (ReadStringsChild(names, file) != 0) {
    return 1;
  }
  const int result = ForEachChildChunk(file, [&] {
    return file.IsChunkID("mesh") ? ReadOneDivision(model, file, names) : 0;
  });
  return result == kStopRecord ? 0 : result;
}

int S3DStdModelLoader::ReadOneDivision(Model* model, ChunkFile& file, const Strings& names) {
  if (file.DescendChunk("div_info") != 0) {
    return kStopRecord;
  }
  std::vector<uint8_t> header = ReadFixed(file, kMeshInfoBytes);
  const uint64_t headerLength = ChunkContentLength(file);
  S3DRecordReader info(header);
  const uint32_t keyIndex = info.Get32();
  const uint32_t countSplit = info.Get32();
  const uint32_t countMorph = info.Get32();
  std::vector<uint8_t> indices;
  // The index list follows the 32-byte head and must be there in full: 3 morph names need 12
  // bytes. The 64-bit product keeps 0x40000001 * 4 from wrapping to 4.
  const bool readable = headerLength >= kMeshInfoBytes && ReadExact(file, uint64_t{countMorph} * 4, indices);
  file.AscendChunk();
  const char16_t* key = ChunkStringAt(names, keyIndex);
  if (!readable || key == nullptr) {
    return 1;
  }
  auto* division = new S3DModelBuffer::MeshDivision;
  // Stored before it is filled, so a return of 1 below leaves a partly filled division in the root
  // model's map.
  model->GetRootModel()->m_mapMeshDivision.InsertBehind(key, division);
  S3DRecordReader morphs(indices);
  for (uint32_t i = 0; i < countMorph; ++i) {
    const char16_t* name = ChunkStringAt(names, morphs.Get32());
    if (name == nullptr) {
      return 1;
    }
    division->arrayMorphTarget.Add(new SSystem::SString(name));
  }
  // countSplit needs no cap of its own, since each pass must find a "div_mesh" record or the load
  // ends.
  for (uint32_t s = 0; s < countSplit; ++s) {
    std::vector<uint8_t> bytes;
    if (file.DescendChunk("div_mesh") != 0) {
      return 1;
    }
    // One name index and countMorph morph indices: with 3 morphs, 4 + 12 = 16 bytes.
    const bool fits = ReadExact(file, 4 + uint64_t{countMorph} * 4, bytes);
    file.AscendChunk();
    S3DRecordReader record(bytes);
    const char16_t* name = fits ? ChunkStringAt(names, record.Get32()) : nullptr;
    if (name == nullptr) {
      return 1;
    }
    auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
    division->arraySplitMesh.Add(split);
    split->name = name;
    for (uint32_t i = 0; i < countMorph; ++i) {
      const char16_t* morph = ChunkStringAt(names, record.Get32());
      if (morph == nullptr || record.IsShort()) {
        return 1;
      }
      split->arrayMorphTarget.Add(new SSystem::SString(morph));
    }
  }
  return 0;
}

}  // namespace ZorvikGL
