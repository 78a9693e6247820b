// ZorvikGL::S3DModelMDFLoader: the records of the legacy model file.
#include "common/zorvikgl/render3d/s3d_model_mdf_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Reads the legacy chunk file record by record into a model buffer. Texture records fill the root
// model's texture library, surface records become materials that look their textures up by name,
// and model records fill the shared vertex and normal arrays before adding meshes that point into
// them. Each stage relies on the earlier ones through those libraries and arrays, so the order of
// records in the file matters. Most records are read whole into memory and then parsed with their
// counts checked against the bytes left.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelMDFLoader, "ZorvikGL::S3DModelMDFLoader", S3DModelLoaderInterface)

namespace {

using SSystem::SChunkFile;
using Names = std::vector<SSystem::SString>;

constexpr uint32_t kEmptyString = 0xFFFFFFFF;
// A name list or surface record longer than this is refused.
constexpr uint64_t kMaxNameRecordBytes = uint64_t{4} * SSystem::kMaxModelStringUnits;
constexpr uint32_t kSurfaceSingleSide = 0x10000;
constexpr uint32_t kSurfaceEnvironment = 0x2000;
constexpr uint32_t kSurfaceTextured = 0x1000;
constexpr uint32_t kSurfaceLuminous = 0x400000;
// The two hint bits form one field: both set is kHintHalfAlpha, and neither set means the file
// gave no hint, which lets ApplyTextures work one out.
constexpr uint64_t kAlphaHintMask = 0x300000;
constexpr uint32_t kHintFullAlpha = 0x100000;
constexpr uint32_t kHintAlpha = 0x200000;
constexpr uint32_t kHintHalfAlpha = 0x300000;
constexpr uint32_t kPrimitiveGeometry = 0x10;
constexpr uint32_t kPrimitiveUV = 0x2;
constexpr uint32_t kPrimitiveColor = 0x4;

// The rest of the current chunk; false when it is longer than limit.
bool ReadRest(SChunkFile& file, uint64_t limit, std::vector<uint8_t>& out) {
  const uint64_t size = ChunkRemaining(file);
  // The size is checked before the buffer is sized, so a chunk header with a huge length cannot
  // cause a huge allocation.
  if (size > limit) {
    return false;
  }
  out.resize(static_cast<size_t>(size));
  return ReadChunkBytes(file, out.data(), size) == size;
}

// A u32 count of UTF-16 units and the units (0xFFFFFFFF: empty); false
// when the record ends first.
bool ReadCountedString(S3DRecordReader& record, SSystem::SString& out) {
  const uint32_t count = record.Get32();
  if (record.IsShort()) {
    return false;
  }
  if (count == kEmptyString || count == 0) {
    out = u"";
    return true;
  }
  // The product is taken in 64 bits: a count of 0x80000000 would wrap to 0 in 32 bits and pass.
  if (uint64_t{count} * 2 > record.Remaining()) {
    return false;
  }
  std::vector<char16_t> units(count);
  std::memcpy(units.data(), record.Here(), size_t{count} * 2);
  record.Skip(size_t{count} * 2);
  out = SSystem::SString(units.data(), count);
  return true;
}

// Enters id, reads a count and that many counted strings, leaves: false
// when the record is missing, too long or short.
bool ReadNameList(SChunkFile& file, const char* id, Names& names) {
  if (file.DescendChunk(id) != 0) {
    return false;
  }
  std::vector<uint8_t> bytes;
  const bool read = ReadRest(file, kMaxNameRecordBytes, bytes);
  // The chunk is left before any check, so a failed read still puts the file back at the parent's
  // level.
  file.AscendChunk();
  S3DRecordReader record(bytes);
  const uint32_t count = record.Get32();
  // Each string takes at least its 4-byte count, so a larger number of names cannot fit. With 40
  // bytes left, at most 10 names are accepted, which bounds the resize below.
  if (!read || record.IsShort() || count > record.Remaining() / 4) {
    return false;
  }
  names.resize(count);
  for (SSystem::SString& name : names) {
    if (!ReadCountedString(record, name)) {
      return false;
    }
  }
  return true;
}

// The zero-terminated UTF-16LE string at offset of record (ended by the
// record's end when unterminated).
SSystem::SString StringAt(const std::vector<uint8_t>& record, uint64_t offset) {
  std::u16string text;
  // Two whole bytes are needed for each unit, so an odd last byte is ignored: from offset 0 of a
  // 5-byte record, units are read at 0 and 2. An offset past the end gives an empty string.
  for (uint64_t at = offset; at + 2 <= record.size(); at += 2) {
    const char16_t unit = char16_t(record[size_t(at)] | (record[size_t(at) + 1] << 8));
    if (unit == 0) {
      break;
    }
    text += unit;
  }
  return SSystem::SString(text.c_str(), unsigned(text.size()));
}

// The fixed head of a surface record, 88 bytes in file order. The two offsets count from the start
// of the record and point at names stored in that same record, so the bytes must be kept until
// ApplyTextures has run.
struct LegacySurface {
  uint32_t flags = 0;
  uint32_t colorMul = 0, colorAdd = 0;
  uint32_t textureOffset = 0, luminousOffset = 0;
  uint32_t luminousLevel = 0;
  int32_t ambient = 0, diffusion = 0, specular = 0, specularSize = 0, transparency = 0, deepness = 0;
  uint32_t shadeMul = 0, shadeAdd = 0, reflection = 0;
  float refraction = 0.0f;

  static LegacySurface Read(const std::vector<uint8_t>& bytes);
  void ApplyTo(S3DSurfaceAttribute& side) const;
};

LegacySurface LegacySurface::Read(const std::vector<uint8_t>& bytes) {
  S3DRecordReader record(bytes);
  LegacySurface s;
  s.flags = record.Get32();
  record.Skip(4);
  s.colorMul = record.Get32();
  s.colorAdd = record.Get32();
  s.textureOffset = record.Get32();
  s.luminousOffset = record.Get32();
  record.Skip(20);
  s.luminousLevel = record.Get32();
  // The order of this list is the order in the file; changing it would swap values without any
  // error.
  for (int32_t* value : {&s.ambient, &s.diffusion, &s.specular, &s.specularSize, &s.transparency, &s.deepness}) {
    *value = record.GetI32();
  }
  s.shadeMul = record.Get32();
  s.shadeAdd = record.Get32();
  s.reflection = record.Get32();
  s.refraction = record.GetF32();
  return s;
}

void LegacySurface::ApplyTo(S3DSurfaceAttribute& side) const {
  side.flagsShading = flags;
  side.colorBase = {colorMul, colorAdd};
  side.colorShade = {shadeMul, shadeAdd};
  side.nAmbient = ambient;
  side.nDiffusion = diffusion;
  side.nSpecular = specular;
  side.nSpecularSize = specularSize;
  side.nTransparency = transparency;
  side.nDeepness = deepness;
  // The record has no value for this, so each legacy surface gets the same one.
  side.nDeepnessPower = 256;
  side.nReflection = int32_t(reflection);
  side.fpRefraction = refraction;
}

// Slot k of the front (and of the back when the material has one).
void SetSlot(S3DMaterial& material, int k, ZGLImageObject* image, const SSystem::SString& name, uint32_t kind,
             float apply) {
  for (bool back : {false, true}) {
    if (back && material.m_flagBackSurface == 0) {
      continue;
    }
    S3DMaterial::Texture& slot = material.Textures(back)[k];
    slot.pImage = image;
    slot.strName = name;
    slot.flagsTexture = kind;
    slot.fpApply = apply;
    slot.fpParam1 = 0.0f;
  }
}

void ApplyTextures(S3DMaterial& material, const LegacySurface& surface, const std::vector<uint8_t>& bytes,
                   S3DTextureLibrary& textures) {
  // Offset 0 would be the flags field, so it can stand for "no texture". An offset at or past the
  // record's end is treated the same way.
  const bool hasTexture = surface.textureOffset != 0 && surface.textureOffset < bytes.size();
  const SSystem::SString name = hasTexture ? StringAt(bytes, surface.textureOffset) : SSystem::SString();
  // A name the library cannot resolve does not fail the load: the slot keeps the name with
  // whatever image pointer came back.
  ZGLImageObject* image = hasTexture ? textures.GetTexture(name.GetString(), false) : nullptr;
  if ((surface.flags & kSurfaceEnvironment) != 0) {
    if (hasTexture) {
      SetSlot(material, 0, image, name, textureEnvironment, 1.0f);
    }
    // An environment surface ends here, so its textured flag and its luminous texture are not
    // looked at.
    return;
  }
  if ((surface.flags & kSurfaceTextured) == 0) {
    return;
  }
  if (hasTexture) {
    SetSlot(material, 0, image, name, textureDiffusion, 1.0f);
    // A hint stored in the file wins; the pixels are scanned only when both hint bits are clear.
    if ((material.front.flagsShading & kAlphaHintMask) == 0 && image != nullptr) {
      material.front.flagsShading |= S3DModelMDFLoader::GetAlphaHint(image);
    }
  }
  if (surface.luminousOffset == 0 || surface.luminousOffset >= bytes.size()) {
    return;
  }
  const SSystem::SString luminous = StringAt(bytes, surface.luminousOffset);
  material.front.flagsShading |= kSurfaceLuminous;
  if (material.m_flagBackSurface != 0) {
    material.back.flagsShading |= kSurfaceLuminous;
  }
  // The level counts down from full strength: 0 gives 1.0, 64 gives 192/256 = 0.75, and 256 gives
  // 0.
  const float apply = float(double(uint32_t(256u - surface.luminousLevel)) / 256.0);
  SetSlot(material, 1, textures.GetTexture(luminous.GetString(), false), luminous, textureLuminous, apply);
}

S3DMaterial* MaterialOf(const LegacySurface& surface, const std::vector<uint8_t>& bytes, S3DTextureLibrary& textures) {
  auto* material = new S3DMaterial;
  surface.ApplyTo(material->front);
  // A see-through surface not marked single-sided is split into a front and a back. The flag is
  // set before the copy so that both sides carry it, and the split comes before ApplyTextures
  // because SetSlot fills the back only when m_flagBackSurface is set.
  if ((surface.flags & kSurfaceSingleSide) == 0 && surface.transparency >= 1) {
    material->front.flagsShading |= kSurfaceSingleSide;
    material->m_flagBackSurface = 1;
    material->back = material->front;
  }
  ApplyTextures(*material, surface, bytes, textures);
  material->NotifyModified();
  return material;
}

// One primitive record's mesh, checked against its record and the shared
// arrays.
struct LegacyMesh {
  // These place the mesh in the model's shared arrays. The corner numbers in triangles count from
  // the mesh's own first vertex, not from the start of those arrays.
  uint32_t firstVertex = 0;
  uint32_t firstNormal = 0;
  uint32_t vertexCount = 0;
  std::vector<S2DVector> uvs;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> triangles;
};

template <class T>
bool ReadVertexStream(S3DRecordReader& record, uint32_t count, std::vector<T>& out) {
  // The stream is copied as raw bytes, so an element of any other size would shift every vertex
  // after the first.
  static_assert(sizeof(T) == 8, "a legacy vertex stream holds 8 bytes a vertex");
  if (uint64_t{count} * 8 > record.Remaining()) {
    return false;
  }
  out.resize(count);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count == 0) {
    return true;
  }
  std::memcpy(static_cast<void*>(out.data()), record.Here(), size_t{count} * 8);
  record.Skip(size_t{count} * 8);
  return true;
}

// Polygons as triangle fans; false when a polygon leaves the record, a
// corner leaves the mesh or the triangles pass the index cap.
bool ReadPolygons(S3DRecordReader& record, uint32_t vertexCount, std::vector<uint32_t>& triangles) {
  record.Get32();  // the polygon data size: a hint only
  const uint32_t polygons = record.Get32();
  // Each polygon holds at least its 4-byte corner count, so a count above a quarter of the bytes
  // left is refused before the loop.
  if (record.IsShort() || polygons > record.Remaining() / 4) {
    return false;
  }
  std::vector<uint32_t> corners;
  for (uint32_t p = 0; p < polygons; ++p) {
    const uint32_t n = record.Get32();
    if (record.IsShort() || n > record.Remaining() / 4) {
      return false;
    }
    corners.resize(n);
    for (uint32_t& corner : corners) {
      corner = record.Get32();
      if (corner >= vertexCount) {
        return false;
      }
    }
    // Each triangle joins the first corner to two neighbours: corners 5, 6, 7, 8 give (5, 6, 7)
    // and (5, 7, 8). Polygons with fewer than three corners add nothing.
    for (uint32_t k = 2; k < n; ++k) {
      if (triangles.size() + 3 > SSystem::kMaxPrimitiveIndices) {
        return false;
      }
      triangles.insert(triangles.end(), {corners[0], corners[k - 1], corners[k]});
    }
  }
  return true;
}

bool ReadLegacyMesh(S3DRecordReader& record, uint32_t kind, const S3DModelBuffer& model, LegacyMesh& mesh) {
  record.Skip(4);
  mesh.firstVertex = record.Get32();
  mesh.firstNormal = record.Get32();
  // vertexCount was already read by ReadPrimitive. The sums are made in 64 bits, since a first
  // vertex of 0xFFFFFFFF plus 2 would wrap to 1 and pass. Passing here is what allows
  // ReadPrimitive to hand out pointers into the shared arrays.
  if (record.IsShort() || mesh.vertexCount > SSystem::kMaxPrimitiveVertices ||
      uint64_t{mesh.firstVertex} + mesh.vertexCount > model.GetVertexArrayLength() ||
      uint64_t{mesh.firstNormal} + mesh.vertexCount > model.GetNormalArrayLength()) {
    return false;
  }
  bool streams = true;
  if ((kind & kPrimitiveUV) != 0) {
    streams = ReadVertexStream(record, mesh.vertexCount, mesh.uvs);
  }
  if ((kind & kPrimitiveColor) != 0) {
    streams = streams && ReadVertexStream(record, mesh.vertexCount, mesh.colors);
  }
  // With neither flag set the record still holds one 8-byte stream. It must be read past, or the
  // polygon counts would be taken from vertex data.
  if ((kind & (kPrimitiveUV | kPrimitiveColor)) == 0) {
    std::vector<S2DVector> skipped;
    streams = ReadVertexStream(record, mesh.vertexCount, skipped);
  }
  return streams && ReadPolygons(record, mesh.vertexCount, mesh.triangles);
}

// One primitive record: 0 (added or skipped) or 1.
int ReadPrimitive(S3DModelBuffer& model, const std::vector<uint8_t>& bytes) {
  S3DRecordReader record(bytes);
  const uint32_t kind = record.Get32();
  const uint32_t materialOffset = record.Get32();
  LegacyMesh mesh;
  mesh.vertexCount = record.Get32();
  // These kinds are left out before the material lookup, so they cannot fail the load over an
  // unknown material.
  if (kind == 0x100 || kind == 10) {
    return 0;
  }
  const SSystem::SString id = StringAt(bytes, materialOffset);
  S3DMaterial* material = model.GetRootModel()->m_libMaterial.FindMaterial(id.GetString());
  if (material == nullptr) {
    SSystem::SArray<char> text;
    SSystem::Trace("not found '%s' material.\n", id.ConvertToMultiByte(text));
    return 1;
  }
  // This test comes after the lookup, so a record without geometry still fails when its material
  // is unknown.
  if ((kind & kPrimitiveGeometry) == 0) {
    return 0;
  }
  if (!ReadLegacyMesh(record, kind, model, mesh)) {
    SSystem::Trace("a legacy model primitive leaves its record or the shared arrays\n");
    return 1;
  }
  // Absent streams are passed as null. The index count divides evenly by three because
  // ReadPolygons only adds whole triangles.
  model.AddIndexedTriangleList(material, 0, unsigned(mesh.triangles.size() / 3), mesh.vertexCount,
                               model.GetVertexAt(mesh.firstVertex), model.GetNormalAt(mesh.firstNormal),
                               mesh.uvs.empty() ? nullptr : mesh.uvs.data(),
                               mesh.colors.empty() ? nullptr : mesh.colors.data(),
                               mesh.triangles.empty() ? nullptr : mesh.triangles.data());
  return 0;
}

// Enters id and fills the shared array with its 16-byte records: false
// when it is missing or the model refuses the length.
template <class Resize, class Validate>
bool ReadSharedArray(SChunkFile& file, const char* id, SSystem::SArray<S3DVertexPosition>& array, Resize resize,
                     Validate validate) {
  if (file.DescendChunk(id) != 0) {
    return false;
  }
  const uint64_t count = ChunkRemaining(file) / 16;
  // The cap is tested in 64 bits before the count is narrowed to unsigned, and the resize must
  // succeed before the read, which writes straight into the array. Up to 15 trailing bytes that
  // make no whole record are ignored.
  const bool sized = count <= SSystem::kMaxModelVertices && resize(unsigned(count)) == 0;
  const bool read = sized && ReadChunkBytes(file, array.GetData(), count * 16) == count * 16;
  file.AscendChunk();
  if (read) {
    // The range is marked valid only after every byte has arrived; a short read leaves it unmarked
    // and fails the record.
    validate(unsigned(count));
  }
  return read;
}

}  // namespace

bool S3DModelMDFLoader::IsLoadableFileExtension(const char16_t* extension) {
  return extension != nullptr && SSystem::SString::CompareNoCase(extension, u"mdf") == 0;
}

bool S3DModelMDFLoader::IsLoadableMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && SSystem::SString::CompareNoCase(mimeType, u"application/x-mdf") == 0;
}

S3DModelLoaderInterface* S3DModelMDFLoader::Make() { return new S3DModelMDFLoader; }

int S3DModelMDFLoader::Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) {
  SChunkFile file;
  // The null tests come first so that Open is not reached with a null stream.
  if (model == nullptr || stream == nullptr || file.Open(stream, false, SSystem::modeRead, nullptr) != 0) {
    return 1;
  }
  return ReadRecords(model, file);
}

int S3DModelMDFLoader::ReadRecords(Model* model, ChunkFile& file) {
  // Records are handled as they come. A surface has to precede the model record that uses it,
  // because ReadPrimitive fails on an unknown material, and a "portion" record has to follow the
  // meshes it groups.
  const int result = ForEachChildChunk(file, [&] {
    if (file.IsChunkID("texture")) {
      return ReadTextures(model, file);
    }
    if (file.IsChunkID("surface")) {
      return ReadSurfaces(model, file);
    }
    return file.IsChunkID("model") ? ReadModelRecord(model, file) : ReadOtherRecord(model, file);
  });
  if (result == 0) {
    model->Flush();
  }
  return result;
}

int S3DModelMDFLoader::ReadTextures(Model* model, ChunkFile& file) {
  Names names;
  if (!ReadNameList(file, "txt_name", names)) {
    return 1;
  }
  S3DTextureLibrary& textures = model->GetRootModel()->m_libTexture;
  // Names and images are paired by position: the first "txtimage" chunk belongs to the first name.
  // Fewer images than names fails the load, with the textures already stored left in the library.
  for (const SSystem::SString& name : names) {
    if (file.DescendChunk("txtimage") != 0) {
      return 1;
    }
    std::unique_ptr<ZGLImage> image(new ZGLImage);
    image->SetImageObject(new ZGLMultiImage, true);
    const int decoded = ZGLImageDecoderManager::DecodeImageFile(image.get(), &file, nullptr);
    // The chunk is left before the result is looked at, so success and failure both continue from
    // the same level.
    file.AscendChunk();
    if (decoded != 0) {
      SSystem::SArray<char> text;
      SSystem::Trace("failed to read texture image '%s'\n", name.ConvertToMultiByte(text));
      return 1;
    }
    image->NormalizeToTexture(0);
    // Until this release the local pointer owns the image and frees it when decoding fails; from
    // here the library has it.
    textures.AddStoredTexture(name.GetString(), image.release());
  }
  return 0;
}

int S3DModelMDFLoader::ReadSurfaces(Model* model, ChunkFile& file) {
  Names names;
  if (!ReadNameList(file, "surfname", names)) {
    return 1;
  }
  S3DModelBuffer* root = model->GetRootModel();
  for (const SSystem::SString& name : names) {
    if (file.DescendChunk("surfattr") != 0) {
      return 1;
    }
    std::vector<uint8_t> bytes;
    const bool read = ReadRest(file, kMaxNameRecordBytes, bytes);
    file.AscendChunk();
    if (!read) {
      return 1;
    }
    const LegacySurface surface = LegacySurface::Read(bytes);
    // The textures are looked up while the material is being built, and AddStoredMaterial receives
    // it complete, under the name at the same position in "surfname".
    root->m_libMaterial.AddStoredMaterial(name.GetString(), MaterialOf(surface, bytes, root->m_libTexture));
  }
  return 0;
}

int S3DModelMDFLoader::ReadModelRecord(Model* model, ChunkFile& file) {
  // Both arrays must be complete before the primitives are read, since their vertex and normal
  // ranges are checked against the array lengths. A failure on "vertexes" skips the normals.
  const bool arrays =
      ReadSharedArray(
          file, "vertexes", model->m_arrayVertex, [&](unsigned n) { return model->SetVertexArrayLength(n); },
          [&](unsigned n) { model->ValidateVertexRange(0, n); }) &&
      ReadSharedArray(
          file, "normals", model->m_arrayNormal, [&](unsigned n) { return model->SetNormalArrayLength(n); },
          [&](unsigned n) { model->ValidateNormalRange(0, n); });
  if (!arrays || file.DescendChunk("primitiv") != 0) {
    return 1;
  }
  uint32_t count = 0;
  int result = ReadChunkBytes(file, &count, 4) == 4 ? 0 : 1;
  for (uint32_t i = 0; result == 0 && i < count; ++i) {
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
    // Each primitive has its own length in front. It is checked against the rest of the chunk
    // before the buffer is sized, so a wrong length ends the load instead of allocating by it.
    if (ReadChunkBytes(file, &length, 4) != 4 || length > ChunkRemaining(file)) {
      result = 1;
      break;
    }
    bytes.resize(length);
    ReadChunkBytes(file, bytes.data(), length);
    // The first failing primitive ends the loop; meshes added before it stay in the model.
    result = ReadPrimitive(*model, bytes);
  }
  // Failures inside the loop end it rather than return, so that the "primitiv" chunk is left on
  // every path.
  file.AscendChunk();
  if (result == 0) {
    model->FixAllTriangleWindings();
  }
  return result;
}

int S3DModelMDFLoader::ReadOtherRecord(Model* model, ChunkFile& file) {
  if (!file.IsChunkID("portion")) {
    // An unknown record counts as success, so a file with extra record kinds still loads.
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!ReadRest(file, kMaxNameRecordBytes, bytes)) {
    return 1;
  }
  S3DRecordReader record(bytes);
  const uint32_t count = record.Get32();
  if (record.IsShort()) {
    return 1;
  }
  S3DModelBuffer* root = model->GetRootModel();
  // The groups are replaced, not merged: with two "portion" records only those of the last remain.
  root->m_mapMeshGroup.RemoveAll();
  // Nothing is sized from count, so it needs no limit of its own: the first entry that runs past
  // the record ends the loop with an error.
  for (uint32_t i = 0; i < count; ++i) {
    SSystem::SString name;
    S3DModelBuffer::MeshGroup group;
    const bool named = ReadCountedString(record, name);
    group.iFirstMesh = record.Get32();
    group.countMesh = record.Get32();
    if (!named || record.IsShort()) {
      return 1;
    }
    // A group reaching past the existing meshes is dropped without failing the load. With 10
    // meshes, first 8 and count 3 gives 11 and is dropped, while count 2 is kept.
    if (uint64_t{group.iFirstMesh} + group.countMesh <= root->GetMeshEntryCount()) {
      root->m_mapMeshGroup.InsertBehind(name.GetString(), group);
    }
  }
  return 0;
}

// Chooses the hint by counting pixels that are fully opaque and pixels that are entirely zero. An
// image that is null, unreadable or without an alpha channel is taken as opaque. The result 0
// means no decision, and leaves the flags unchanged when ApplyTextures combines it with them.
uint32_t S3DModelMDFLoader::GetAlphaHint(ZGLImageObject* image) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0 || (info.format & formatFlagAlpha) == 0) {
    return kHintFullAlpha;
  }
  if (info.depth != 32) {
    return 0;
  }
  const uint8_t* pixels = image->LockBuffer(&info, 0, nullptr);
  if (pixels == nullptr) {
    return 0;
  }
  uint64_t opaque = 0, empty = 0;
  for (int32_t y = 0; y < info.height; ++y) {
    // The offset is computed in 64 bits because line number times pitch can pass the 32-bit range
    // in a large image.
    const uint8_t* line = pixels + int64_t{y} * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, line + int64_t{x} * info.pitchPixel, 4);
      opaque += pixel != 0 && (pixel >> 24) == 0xFF ? 1 : 0;
      // Only a pixel with all four bytes zero counts as empty. One with zero alpha but some colour
      // counts in neither sum and so pulls towards kHintHalfAlpha.
      empty += pixel == 0 ? 1 : 0;
    }
  }
  image->UnlockBuffer(0);
  const uint64_t total = uint64_t(std::max(info.width, 0)) * uint64_t(std::max(info.height, 0));
  // An image with no pixels also returns here, as 0 equals 0, which keeps the division below from
  // dividing by zero.
  if (opaque == total) {
    return kHintFullAlpha;
  }
  // A few soft edge pixels are tolerated: of 100 pixels, 60 opaque and 36 empty make 96 and give
  // kHintAlpha, while 60 and 30 make 90 and give kHintHalfAlpha. The division rounds down, so 94.9
  // percent does not reach 95.
  return (opaque + empty) * 100 / total >= 95 ? kHintAlpha : kHintHalfAlpha;
}

}  // namespace ZorvikGL
