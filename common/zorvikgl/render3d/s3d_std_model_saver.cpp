// ZorvikGL::S3DStdModelSaver: the records of the standard model file.
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"

#include <string>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_string_table.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DStdModelSaver, "ZorvikGL::S3DStdModelSaver", S3DModelSaverInterface)

namespace {

using SSystem::SChunkFile;
using Strings = SSystem::SObjectArray<SSystem::SString>;

// Slots in a "face_txt" or "back_txt" record, whatever textureMaxCount is: the record is 16 + 32 *
// 15 = 496 bytes. textureMaxCount must not exceed it, since SlotRecord patches slots inside the
// area zeroed for this many.
constexpr unsigned kSlotCount = 15;

// Copies the encoded bytes into the current chunk.
bool CopyInto(SChunkFile& file, SSystem::SSmartBuffer& buffer) {
  // The encoder has just written the buffer, so reading has to start again from its first byte.
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  uint8_t block[16384];
  for (;;) {
    const unsigned got = buffer.Read(block, sizeof(block));
    if (got == 0) {
      return true;
    }
    // A short write ends the copy at once. With full reads, 40000 bytes go out as 16384, 16384 and
    // 7232, and the next read of 0 ends the loop.
    if (file.Write(block, got) != got) {
      return false;
    }
  }
}

// An image without pixels (a decoder may give one for a file of width or
// height 0) has nothing an encoder can store: its texture is left out like
// a missing image rather than failing the whole save.
bool IsEmptyImage(ZGLImageObject* image) {
  // An image that cannot report its info counts as empty too.
  ZGLImageInfo info{};
  return image->GetImageInfo(&info) != 0 || info.width <= 0 || info.height <= 0;
}

int WriteTable(SChunkFile& file, S3DStringTable& table) {
  return S3DStdModelSaver::WriteStringsRecord(file, table.GetStrings());
}

// The id under which the texture library knows image, or null.
const char16_t* TextureIdOf(S3DTextureLibrary& textures, ZGLImageObject* image) {
  // Null stands for both no image and an image the library does not hold, so callers need one test
  // for either.
  const int index = image != nullptr ? textures.IndexOf(image) : -1;
  return index >= 0 ? textures.GetTextureNameAt(index) : nullptr;
}

// The attribute goes out as its bytes in memory, so the layout of S3DSurfaceAttribute is part of
// the file format: a field added or moved there changes the record.
S3DRecordWriter SurfaceRecord(const S3DSurfaceAttribute& attribute) {
  S3DRecordWriter record;
  record.PutBytes(&attribute, sizeof(attribute));
  record.PutZero(4);
  return record;
}

// Builds the full-size record zeroed, then patches the slots in place. The table must already hold
// the texture ids, because a slot stores the index of its id and not the id itself.
S3DRecordWriter SlotRecord(const S3DMaterial::Texture* slots, S3DTextureLibrary& textures, const Strings& table) {
  S3DRecordWriter record;
  record.PutZero(16 + 32 * kSlotCount);
  int32_t used = 0;
  for (int k = 0; k < textureMaxCount; ++k) {
    const char16_t* id = TextureIdOf(textures, slots[k].pImage);
    const int index = id != nullptr ? S3DStdModelSaver::FindStringIndex(table, id) : -1;
    S3DRecordWriter slot;
    // A slot without a known texture keeps index -1 and zeros in its other words.
    slot.PutI32(index);
    if (index >= 0) {
      slot.Put32(slots[k].flagsTexture);
      slot.PutF32(slots[k].fpApply);
      slot.PutF32(slots[k].fpParam1);
      // The highest filled slot plus one, not the number of filled slots: textures in slots 0 and
      // 2 give 3, with slot 1 marked by -1.
      used = k + 1;
    }
    // The slot is 4 bytes long when empty and 16 when filled, so it copies evenly in words. Slot 2
    // starts at 16 + 32 * 2 = 80.
    for (size_t b = 0; b < slot.GetSize(); b += 4) {
      uint32_t word;
      std::memcpy(&word, slot.GetData() + b, 4);
      record.Patch32(16 + 32 * k + b, word);
    }
  }
  record.Patch32(0, uint32_t(used));
  return record;
}

// Writes one material as its own string table followed by the surface and slot records. The table
// has to be complete before SlotRecord runs, as the slots are looked up in it. The material's id
// goes in first and so has index 0.
int WriteOneMaterial(SChunkFile& file, const char16_t* id, S3DMaterial& material, S3DTextureLibrary& textures) {
  S3DStringTable table;
  table.Intern(id);
  for (int k = 0; k < textureMaxCount; ++k) {
    // Back textures enter the table even when the back surface is off, in which case no slot
    // record refers to them.
    for (bool back : {false, true}) {
      if (const char16_t* texture = TextureIdOf(textures, material.Textures(back)[k].pImage)) {
        table.Intern(texture);
      }
    }
  }
  int result = WriteTable(file, table);
  result |= WriteChunk(file, "faceattr", SurfaceRecord(material.front));
  result |= WriteChunk(file, "face_txt", SlotRecord(material.frontTextures, textures, table.GetStrings()));
  // The back pair is written only for a material with a back surface, so its absence tells that
  // there is none.
  if (material.m_flagBackSurface != 0) {
    result |= WriteChunk(file, "backattr", SurfaceRecord(material.back));
    result |= WriteChunk(file, "back_txt", SlotRecord(material.backTextures, textures, table.GetStrings()));
  }
  return result;
}

// Writes the elements as they lie in memory, so the layout of T is the layout in the file. The
// size is worked out in 64 bits before it is narrowed to size_t.
template <class T>
int WriteArray(SChunkFile& file, const char* id, const T* data, uint64_t count) {
  return WriteChunk(file, id, data, static_cast<size_t>(count * sizeof(T)));
}

// Kinds other than triangles and strips share "primitiv"; the type word in "meshinfo" tells them
// apart.
const char* MeshRecordId(uint32_t type) {
  if (type == uint32_t(primitiveTriangle)) {
    return "itrilist";
  }
  return type == uint32_t(primitiveTriangleStrip) ? "tristrip" : "primitiv";
}

// Writes a stream only when it covers the whole mesh; a shorter one is left out without failing
// the save. With 100 vertices, 99 UVs give no "uv_map" record. Positions and normals are runs of
// arrays shared by the whole model, while the other streams belong to the mesh.
int WriteMeshStreams(SChunkFile& file, const S3DModelBuffer& model, const S3DModelBuffer::MeshEntry& mesh) {
  const uint32_t count = mesh.countVertex;
  int result = 0;
  if (const S3DVertexPosition* vertices = S3DModelBuffer::RunOf(model.m_arrayVertex, mesh.iFirstVertex, count)) {
    result |= WriteArray(file, "vertex", vertices, count);
  }
  if (const S3DVertexPosition* normals = S3DModelBuffer::RunOf(model.m_arrayNormal, mesh.iFirstNormal, count)) {
    result |= WriteArray(file, "normal", normals, count);
  }
  if (mesh.arrayUV.GetLength() >= count) {
    result |= WriteArray(file, "uv_map", mesh.arrayUV.GetData(), count);
  }
  if (mesh.arrayColor.GetLength() >= count) {
    result |= WriteArray(file, "color", mesh.arrayColor.GetData(), count);
  }
  // Widened before multiplying so that a large vertex count cannot wrap in 32 bits and pass the
  // length test. 1000 vertices with 2 attributes need 2000 values.
  const uint64_t extend = uint64_t{count} * mesh.countExtendAttr;
  if (extend != 0 && mesh.arrayExtendAttr.GetLength() >= extend) {
    result |= WriteArray(file, "ex_attr", mesh.arrayExtendAttr.GetData(), extend);
  }
  // Exactly this many indices are written, even from a longer array: 10 triangles take 30.
  const uint64_t indices = uint64_t{mesh.countPrimitive} * S3DModelBuffer::VerticesPerPrimitive(mesh.typePrimitive);
  if (mesh.arrayIndex.GetLength() >= indices && indices != 0) {
    result |= WriteArray(file, "index", mesh.arrayIndex.GetData(), indices);
  }
  // The record name carries the slot number, so a gap stays visible: a mesh with only slot 1
  // filled writes "index2" alone.
  static const char* const kSubIds[4] = {"index1", "index2", "index3", "index4"};
  for (unsigned j = 0; j < 4; ++j) {
    // Three indices for each counted item, so a count of 12 needs 36. A zero count or an array
    // that is too short leaves the slot out.
    const uint64_t sub = uint64_t{mesh.countSubIndex[j]} * 3;
    if (sub != 0 && mesh.arraySubIndex[j].GetLength() >= sub) {
      result |= WriteArray(file, kSubIds[j], mesh.arraySubIndex[j].GetData(), sub);
    }
  }
  return result;
}

// Writes the mesh's strings, its "meshinfo" and then its streams. The mesh is tied to its material
// by id, not by the material's place in the library, and that id is the only string in the table.
int WriteOneMesh(SChunkFile& file, const S3DModelBuffer& model, const S3DModelBuffer::MeshEntry& mesh,
                 const char16_t* materialId) {
  Strings strings;
  strings.Add(new SSystem::SString(materialId));
  // Eight 4-byte fields, 32 bytes, whose order is the file format.
  S3DRecordWriter info;
  info.Put32(0);
  info.Put32(mesh.countPrimitive);
  info.Put32(mesh.countVertex);
  info.Put32(3);
  info.PutF32(mesh.fSubMeshDensity);
  info.Put32(mesh.typePrimitive);
  info.Put32(mesh.countExtendAttr);
  info.Put32(0);
  int result = S3DStdModelSaver::WriteStringsRecord(file, strings);
  result |= WriteChunk(file, "meshinfo", info);
  return result | WriteMeshStreams(file, model, mesh);
}

// Writes one morph target: a 32-byte head, the numbers of the meshes that use it, then its vertex
// streams. nameIndex points into the table WriteMorphMeshes wrote before.
int WriteOneMorphTarget(SChunkFile& file, const S3DModelBuffer& model, uint32_t nameIndex, const char16_t* name,
                        const S3DModelBuffer::MeshVertices& target) {
  const uint32_t count = target.countVertex;
  S3DRecordWriter info;
  info.Put32(nameIndex);
  info.Put32(count);
  info.Put32(0);
  info.PutZero(20);
  uint32_t users = 0;
  // The number of users is known only after this loop, so its word at offset 8 is zero until
  // patched. A target used by meshes 1 and 4 gets the count 2 there, then the words 1 and 4, 40
  // bytes in all. The numbers are places among the model's entries, which match the mesh records
  // only while WriteMeshes leaves none out.
  for (unsigned i = 0; i < model.GetMeshEntryCount(); ++i) {
    const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(i);
    if (mesh != nullptr && mesh->FindMorphTarget(name) >= 0) {
      info.Put32(i);
      ++users;
    }
  }
  info.Patch32(8, users);
  int result = WriteChunk(file, "meshinfo", info);
  // As for meshes, a stream shorter than the vertex count is left out and does not fail the save.
  if (target.arrayVertex.GetLength() >= count) {
    result |= WriteArray(file, "vertex", target.arrayVertex.GetData(), count);
  }
  if (target.arrayNormal.GetLength() >= count) {
    result |= WriteArray(file, "normal", target.arrayNormal.GetData(), count);
  }
  if (target.arrayUV.GetLength() >= count) {
    result |= WriteArray(file, "uv_map", target.arrayUV.GetData(), count);
  }
  if (target.arrayColor.GetLength() >= count) {
    result |= WriteArray(file, "color", target.arrayColor.GetData(), count);
  }
  if (target.arrayWeight.GetLength() >= count) {
    result |= WriteArray(file, "weight", target.arrayWeight.GetData(), count);
  }
  return result;
}

// Adds every name that WriteOneDivision looks up for this division apart from its key, which the
// caller adds. Repeated names are harmless, since FindStringIndex answers the first match. A null
// name goes in as the empty string, which is also how IndexOfName looks it up.
void CollectDivisionNames(Strings& names, const S3DModelBuffer::MeshDivision& division) {
  for (const SSystem::SString* morph : division.arrayMorphTarget) {
    names.Add(new SSystem::SString(morph != nullptr ? morph->GetString() : u""));
  }
  for (const S3DModelBuffer::MeshDivision::SplitMesh* split : division.arraySplitMesh) {
    if (split == nullptr) {
      continue;
    }
    names.Add(new SSystem::SString(split->name));
    for (const SSystem::SString* morph : split->arrayMorphTarget) {
      names.Add(new SSystem::SString(morph != nullptr ? morph->GetString() : u""));
    }
    // A split mesh naming fewer targets than its division is padded with
    // the empty name: the file gives every split one name per target.
    if (split->arrayMorphTarget.GetLength() < division.arrayMorphTarget.GetLength()) {
      names.Add(new SSystem::SString(u""));
    }
  }
}

// A name that is not in the table gives -1, stored as 0xFFFFFFFF.
uint32_t IndexOfName(const Strings& names, const SSystem::SString* name) {
  return uint32_t(S3DStdModelSaver::FindStringIndex(names, name != nullptr ? name->GetString() : u""));
}

// Writes "div_info", a 32-byte head plus one name index per target, then one "div_mesh" per split
// mesh. With 3 targets, a split naming one of them still takes 4 words: its own name, the one
// target and two indices of the empty name.
int WriteOneDivision(SChunkFile& file, const Strings& names, const char16_t* key,
                     const S3DModelBuffer::MeshDivision& division) {
  const uint32_t countMorph = division.arrayMorphTarget.GetLength();
  // Null splits are not counted, because the loop below writes no record for them and the count
  // must match the records.
  uint32_t countSplit = 0;
  for (const S3DModelBuffer::MeshDivision::SplitMesh* split : division.arraySplitMesh) {
    countSplit += split != nullptr ? 1 : 0;
  }
  S3DRecordWriter info;
  info.Put32(uint32_t(S3DStdModelSaver::FindStringIndex(names, key)));
  info.Put32(countSplit);
  info.Put32(countMorph);
  info.PutZero(20);
  for (const SSystem::SString* morph : division.arrayMorphTarget) {
    info.Put32(IndexOfName(names, morph));
  }
  int result = WriteChunk(file, "div_info", info);
  for (const S3DModelBuffer::MeshDivision::SplitMesh* split : division.arraySplitMesh) {
    if (split == nullptr) {
      continue;
    }
    // A split mesh holds one name a division target: more have no form.
    if (split->arrayMorphTarget.GetLength() > countMorph) {
      // The record is still written, cut to countMorph names, but the division reports failure.
      result = 1;
    }
    S3DRecordWriter record;
    record.Put32(IndexOfName(names, &split->name));
    for (uint32_t i = 0; i < countMorph; ++i) {
      record.Put32(IndexOfName(names, i < split->arrayMorphTarget.GetLength() ? split->arrayMorphTarget[i] : nullptr));
    }
    if (WriteChunk(file, "div_mesh", record) != 0) {
      return 1;
    }
  }
  return result;
}

}  // namespace

// A null type is refused before the comparison; upper and lower case are treated alike.
bool S3DStdModelSaver::IsSupportedMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && SSystem::SString::CompareNoCase(mimeType, u"application/x-mdfx") == 0;
}

int S3DStdModelSaver::SetImageFormat(const char16_t* mimeType, const char16_t*, const void*) {
  // Null brings back the type the field starts with. WriteTextures passes this string to the
  // encoder and also stores it with each image, so the two agree.
  m_strImageMimeType = mimeType != nullptr ? mimeType : u"image/x-oxq";
  return 0;
}

// The caller owns the new saver.
S3DModelSaverInterface* S3DStdModelSaver::Make() { return new S3DStdModelSaver; }

// Opens the chunk file over stream, then runs the record writers in table order, each inside its
// own top-level record. Their codes are gathered with |, so one failed writer does not keep the
// later records from being written.
int S3DStdModelSaver::Save(SSystem::SFileInterface* stream, S3DModelBuffer* model) {
  SChunkFile::FILE_HEADER header;
  header.Set(kStdModelFileType, kStdModelFileDescription);
  SChunkFile file;
  // The null tests come first so that Open is not reached without a stream.
  if (model == nullptr || stream == nullptr ||
      file.Open(stream, false, SSystem::modeCreate | SSystem::modeWrite, &header) != 0) {
    return 1;
  }
  using Writer = int (S3DStdModelSaver::*)(ChunkFile&, Model*);
  // The row order is the order in the file. The pointers name virtual methods, so a subclass that
  // overrides a writer is called through the same row.
  static const struct {
    const char* id;
    Writer writer;
  } kRecords[] = {
      {"texture", &S3DStdModelSaver::WriteTextures},       {"material", &S3DStdModelSaver::WriteMaterials},
      {"mesh", &S3DStdModelSaver::WriteMeshes},            {"mesh_grp", &S3DStdModelSaver::WriteMeshGroups},
      {"morphmsh", &S3DStdModelSaver::WriteMorphMeshes},   {"mesh_div", &S3DStdModelSaver::WriteMeshDivisions},
      {"bones", &S3DStdModelSaver::WriteBones},            {"markinfo", &S3DStdModelSaver::WriteMarkers},
      {"poses", &S3DStdModelSaver::WritePoses},            {"metainfo", &S3DStdModelSaver::WriteMetaInfo},
      {"scene", &S3DStdModelSaver::WriteScene},
  };
  int result = 0;
  for (const auto& record : kRecords) {
    // Without an open record the writer's data would land in the wrong place, so this failure ends
    // the save at once.
    if (file.DescendChunk(record.id) != 0) {
      file.Close();
      return 1;
    }
    result |= (this->*record.writer)(file, model);
    // The record has to be closed before the next one opens, or the next would be nested in it.
    result |= file.AscendChunk();
  }
  // Runs with no record open, so an override must open its own.
  result |= WriteExtraRecords(file, model);
  file.Close();
  return result != 0 ? 1 : 0;
}

// The table ends every name at a zero unit, so a name holding one has no
// form: it is written only as far as that unit, which keeps the indices of
// the names after it, and the record reports failure. A null name is
// written empty for the same reason.
int S3DStdModelSaver::WriteStringsRecord(ChunkFile& file, const SSystem::SObjectArray<SSystem::SString>& strings) {
  S3DRecordWriter record;
  int result = 0;
  for (const SSystem::SString* text : strings) {
    const char16_t* units = text != nullptr ? text->GetString() : u"";
    const size_t length = std::char_traits<char16_t>::length(units);
    // The length up to the first zero unit is compared with the stored one: "ab", a zero unit and
    // "cd" give 2 against 5, so "ab" is written and the result is 1.
    if (text != nullptr && length != text->GetLength()) {
      result = 1;
    }
    // The extra unit is the terminator: "ab" takes 3 units, 6 bytes.
    record.PutBytes(units, (length + 1) * sizeof(char16_t));
  }
  return WriteChunk(file, "strings", record) | result;
}

// The index is the place in the array, null entries included, which matches the table since
// WriteStringsRecord gives a null entry a place as well. Null entries are never matched, and a
// null text gives -1.
int S3DStdModelSaver::FindStringIndex(const SSystem::SObjectArray<SSystem::SString>& strings, const char16_t* text) {
  for (unsigned i = 0; i < strings.GetLength(); ++i) {
    if (strings[i] != nullptr && text != nullptr && SSystem::SString::Compare(strings[i]->GetString(), text) == 0) {
      return int(i);
    }
  }
  return -1;
}

// Writes one "image" record per texture of the root model's library. The image is encoded into
// memory before its record is opened.
int S3DStdModelSaver::WriteTextures(ChunkFile& file, Model* model) {
  S3DTextureLibrary& textures = model->GetRootModel()->m_libTexture;
  int result = 0;
  const int count = textures.GetTextureCount();
  for (int i = 0; i < count; ++i) {
    ZGLImageObject* image = textures.GetTextureAt(i);
    const char16_t* id = textures.GetTextureNameAt(i);
    if (image == nullptr || IsEmptyImage(image)) {
      continue;
    }
    SSystem::SSmartBuffer encoded;
    if (ZGLImageEncoderManager::EncodeImage(&encoded, image, m_strImageMimeType.GetString(), nullptr) != 0) {
      SSystem::SArray<char> name;
      SSystem::Trace("failed to encode texture image '%s'\n", SSystem::SString(id).ConvertToMultiByte(name));
      // The failure is kept in result while the loop goes on to the remaining textures.
      result = 1;
    }
    // Index 0 is the texture's id, index 1 the MIME type; the order is fixed.
    Strings strings;
    strings.Add(new SSystem::SString(id != nullptr ? id : u""));
    strings.Add(new SSystem::SString(m_strImageMimeType));
    const uint64_t bufferFlags = image->GetBufferFlags();
    S3DRecordWriter info;
    // Moves two buffer flags to the low bits: 0x20 becomes 1 and 0x800 becomes 2, so 0x820 gives
    // 3. Other flags are not stored.
    info.Put64(((bufferFlags & 0x20) != 0 ? 1 : 0) | ((bufferFlags & 0x800) != 0 ? 2 : 0));
    result |= WriteInChunk(file, "image", [&] {
      int written = WriteStringsRecord(file, strings);
      written |= WriteChunk(file, "txt_info", info);
      return written | WriteInChunk(file, "img_data", [&] { return CopyInto(file, encoded) ? 0 : 1; });
    });
  }
  return result;
}

// Materials and the textures they name both come from the root model, so the ids match those
// WriteTextures stored. A null material is skipped without failing the save.
int S3DStdModelSaver::WriteMaterials(ChunkFile& file, Model* model) {
  S3DModelBuffer* root = model->GetRootModel();
  S3DMaterialLibrary& materials = root->m_libMaterial;
  int result = 0;
  for (unsigned i = 0; i < materials.GetMaterialCount(); ++i) {
    S3DMaterial* material = materials.GetMaterialAt(i);
    if (material == nullptr) {
      continue;
    }
    result |= WriteInChunk(file, "surface", [&] {
      return WriteOneMaterial(file, materials.GetMaterialIDAt(i).GetString(), *material, root->m_libTexture);
    });
  }
  return result;
}

int S3DStdModelSaver::WriteMeshes(ChunkFile& file, Model* model) {
  S3DMaterialLibrary& materials = model->GetRootModel()->m_libMaterial;
  int result = 0;
  for (unsigned i = 0; i < model->GetMeshEntryCount(); ++i) {
    const S3DModelBuffer::MeshEntry* mesh = model->GetMeshEntry(i);
    const int material = mesh != nullptr ? materials.IndexOf(mesh->material) : -1;
    // A mesh without a material of the library, or of a kind the file has
    // no record for, is left out: the save reports it, since the meshes
    // after it come back one place earlier.
    if (material < 0 || mesh->typePrimitive > uint32_t(primitiveTriangleStrip)) {
      result = 1;
      continue;
    }
    result |= WriteInChunk(file, MeshRecordId(mesh->typePrimitive), [&] {
      return WriteOneMesh(file, *model, *mesh, materials.GetMaterialIDAt(unsigned(material)).GetString());
    });
  }
  return result;
}

// A group record holds no name index: record i belongs to string i. Both loops must therefore run
// in the same order and skip nothing.
int S3DStdModelSaver::WriteMeshGroups(ChunkFile& file, Model* model) {
  const auto& groups = model->GetRootModel()->m_mapMeshGroup;
  Strings names;
  for (unsigned i = 0; i < groups.GetLength(); ++i) {
    names.Add(new SSystem::SString(groups.GetKeyAt(i)));
  }
  int result = WriteStringsRecord(file, names);
  for (unsigned i = 0; i < groups.GetLength(); ++i) {
    const S3DModelBuffer::MeshGroup& group = groups.GetValueAt(i);
    // The reader keeps only groups inside the meshes.
    if (uint64_t{group.iFirstMesh} + group.countMesh > model->GetMeshEntryCount()) {
      result = 1;
    }
    S3DRecordWriter record;
    record.Put32(group.iFirstMesh);
    record.Put32(group.countMesh);
    record.PutF64(group.vCenter.x);
    record.PutF64(group.vCenter.y);
    record.PutF64(group.vCenter.z);
    result |= WriteChunk(file, "group", record);
  }
  return result;
}

int S3DStdModelSaver::WriteMorphMeshes(ChunkFile& file, Model* model) {
  const auto& targets = model->GetRootModel()->m_mapMorphMesh;
  Strings names;
  for (unsigned i = 0; i < targets.GetLength(); ++i) {
    names.Add(new SSystem::SString(targets.GetKeyAt(i)));
  }
  int result = WriteStringsRecord(file, names);
  for (unsigned k = 0; k < targets.GetLength(); ++k) {
    const S3DModelBuffer::MeshVertices* target = targets.GetValueAt(k);
    // The name stays in the table without a "mesh" record. That is harmless because the other
    // records carry k as their name index.
    if (target == nullptr) {
      continue;
    }
    result |= WriteInChunk(file, "mesh", [&] {
      return WriteOneMorphTarget(file, *model, k, targets.GetKeyAt(k).GetString(), *target);
    });
  }
  return result;
}

// All divisions share one table, so a first pass gathers the names of every division before the
// second writes any record that refers to them.
int S3DStdModelSaver::WriteMeshDivisions(ChunkFile& file, Model* model) {
  const auto& divisions = model->GetRootModel()->m_mapMeshDivision;
  Strings names;
  for (unsigned i = 0; i < divisions.GetLength(); ++i) {
    names.Add(new SSystem::SString(divisions.GetKeyAt(i)));
    if (const S3DModelBuffer::MeshDivision* division = divisions.GetValueAt(i)) {
      CollectDivisionNames(names, *division);
    }
  }
  int result = WriteStringsRecord(file, names);
  for (unsigned i = 0; i < divisions.GetLength(); ++i) {
    const S3DModelBuffer::MeshDivision* division = divisions.GetValueAt(i);
    if (division == nullptr) {
      continue;
    }
    // Unlike the other writers, this one stops at the first failure, including a split with too
    // many targets, so the later divisions are not written.
    if (WriteInChunk(file, "mesh", [&] { return WriteOneDivision(file, names, divisions.GetKeyAt(i).GetString(), *division); }) !=
        0) {
      return 1;
    }
  }
  return result;
}

// Save has no row for this writer, so overriding it alone does not add a record.
int S3DStdModelSaver::WriteClothInfo(ChunkFile&, Model*) { return 0; }
// Save calls this after the fixed records; a subclass can add its own here.
int S3DStdModelSaver::WriteExtraRecords(ChunkFile&, Model*) { return 0; }

}  // namespace ZorvikGL
