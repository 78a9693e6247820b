// ZorvikGL::S3DStdModelLoader: the bone, marker, cloth, pose and document
// records of the standard model file.
//
// A weight record is refused when its vertices do not fit the mesh it
// names (a dense record whose count is not the mesh's vertex count, a
// sparse one listing a vertex at or past it): weights would otherwise land
// on the vertices of other meshes. A bone with a refused record keeps no
// weights; the bone itself is kept.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_std_model_bone_records.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"

namespace ZorvikGL {

namespace {

using SSystem::SChunkFile;
using Strings = SSystem::SObjectArray<SSystem::SString>;

// The weights of one bone while its sub-records are read.
struct BoneWeights {
  std::vector<S3DBoneWeightEntry> entries;
  // Set by a single record that does not fit and not reset afterwards; it discards the bone's good
  // entries as well.
  bool refused = false;
};

void ReadFloats(S3DRecordReader& record, float (&out)[16]) {
  for (float& cell : out) {
    // The file stores doubles, so the sixteen cells take 16 * 8 = 128 bytes of the record and are
    // narrowed to float here.
    cell = float(record.GetF64());
  }
}

// The weights of a "weightmp" record for a mesh of vertexCount vertices,
// in the mesh's vertex order; false when the record does not fit the mesh.
bool ReadWeightList(SChunkFile& file, uint32_t count, bool sparse, uint32_t vertexCount,
                    SSystem::SArray<float>& out) {
  if (!sparse) {
    return count == vertexCount && ReadChunkArray(file, count, out, vertexCount);
  }
  SSystem::SArray<float> weights;
  SSystem::SArray<uint32_t> vertices;
  // All weights come first, then all vertex numbers, so the order of the two reads is fixed.
  if (!ReadChunkArray(file, count, weights, vertexCount) || !ReadChunkArray(file, count, vertices, vertexCount)) {
    return false;
  }
  uint32_t last = 0;
  for (uint32_t vertex : vertices) {
    if (vertex >= vertexCount) {
      return false;
    }
    last = std::max(last, vertex);
  }
  // The list ends at the highest vertex named: vertices 2 and 5 give a length of 6 whatever the
  // size of the mesh. Without the test for count an empty record would give one element, as last
  // starts at 0. A vertex listed twice keeps its later weight.
  out.SetLength(count != 0 ? last + 1 : 0);
  for (uint32_t i = 0; i < count; ++i) {
    out[vertices[i]] = weights[i];
  }
  return true;
}

void ReadWeightRecord(S3DModelBuffer& model, SChunkFile& file, BoneWeights& bone) {
  std::vector<uint8_t> header(kWeightHeaderBytes, 0);
  // A record with a short header or an unknown mesh is passed over without marking the bone
  // refused, so the weights from its other records stay.
  if (ReadChunkBytes(file, header.data(), kWeightHeaderBytes) != kWeightHeaderBytes) {
    return;
  }
  S3DRecordReader record(header);
  S3DBoneWeightEntry entry;
  entry.mesh = record.Get32();
  const uint32_t count = record.Get32();
  const uint32_t flags = record.Get32();
  record.Skip(4);
  ReadFloats(record, entry.inverse);
  ReadFloats(record, entry.relative);
  // The mesh gives the vertex count to check against, so the mesh records have to come before the
  // bones.
  const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(entry.mesh);
  if (mesh == nullptr) {
    return;
  }
  if (!ReadWeightList(file, count, (flags & kWeightSparse) != 0, mesh->countVertex, entry.weights)) {
    bone.refused = true;
    return;
  }
  bone.entries.push_back(std::move(entry));
}

void ReadEffectiveBones(S3DModelBoneSpace& bone, SChunkFile& file, const Strings& strings) {
  // The records follow one another without chunks of their own; a rest too short for one ends the
  // loop.
  while (ChunkRemaining(file) >= kEffectiveBoneBytes) {
    uint8_t bytes[kEffectiveBoneBytes];
    ReadChunkBytes(file, bytes, kEffectiveBoneBytes);
    S3DRecordReader record(bytes, kEffectiveBoneBytes);
    const uint32_t length = record.Get32();
    record.Skip(8);
    const int32_t index = record.GetI32();
    auto* link = new S3DModelBoneSpace::EffectiveBone;
    const char16_t* name = index >= 0 ? ChunkStringAt(strings, uint32_t(index)) : nullptr;
    link->bone = name != nullptr ? name : u"";
    link->weight = record.GetF64();
    bone.m_arrayEffectiveBone.Add(link);
    // length is the record's own size and may exceed the part read here. The surplus is skipped so
    // that the next record starts in the right place, but not past the end of the chunk.
    if (length > kEffectiveBoneBytes) {
      const uint64_t extra = std::min<uint64_t>(length - kEffectiveBoneBytes, ChunkRemaining(file));
      file.Seek(int64_t(extra), SSystem::SFileInterface::SeekCurrent);
    }
  }
}

// The bone of a "bone    " record, or null (nothing made) when it has no
// "boneinfo" or its name index names no string.
S3DModelBoneSpace* ReadOneBone(S3DModelBuffer& model, SChunkFile& file, const Strings& strings,
                               std::vector<S3DBoneParentLink>& links) {
  if (file.DescendChunk("boneinfo") != 0) {
    return nullptr;
  }
  // The file's bytes are laid over encoded defaults, so a short "boneinfo" keeps the default for
  // the fields it does not reach.
  std::vector<uint8_t> bytes = S3DBoneInfo::DefaultBytes();
  ReadChunkBytes(file, bytes.data(), bytes.size());
  file.AscendChunk();
  S3DRecordReader record(bytes);
  const S3DBoneInfo info = S3DBoneInfo::Read(record);
  const char16_t* name = info.nameIndex >= 0 ? ChunkStringAt(strings, uint32_t(info.nameIndex)) : nullptr;
  if (name == nullptr) {
    return nullptr;
  }
  auto* bone = new S3DModelBoneSpace;
  info.ApplyTo(*bone);
  if (const char16_t* material = info.materialIndex >= 0 ? ChunkStringAt(strings, uint32_t(info.materialIndex)) : nullptr) {
    bone->m_strPhysMaterial = material;
  }
  bone->m_pModel = &model;
  model.m_mapBone.InsertBehind(name, bone);
  S3DBoneParentLink link;
  link.bone = bone;
  const char16_t* parent = info.parentIndex >= 0 ? ChunkStringAt(strings, uint32_t(info.parentIndex)) : nullptr;
  // An index of -1 puts the bone under the root. Another index without a string, such as -2 or one
  // past the table, records no link at all, though the bone stays in the map. The parent is noted
  // by name because its record may come later in the file.
  link.underRoot = info.parentIndex == -1;
  link.parent = parent != nullptr ? parent : u"";
  if (link.underRoot || parent != nullptr) {
    links.push_back(std::move(link));
  }
  return bone;
}

void ReadBoneRecords(S3DModelBuffer& model, SChunkFile& file, const Strings& strings,
                     std::vector<S3DBoneParentLink>& links) {
  S3DModelBoneSpace* bone = ReadOneBone(model, file, strings, links);
  if (bone == nullptr) {
    return;
  }
  BoneWeights weights;
  ForEachChildChunk(file, [&] {
    if (file.IsChunkID("ik_param")) {
      uint8_t bytes[kIKParameterBytes] = {};
      ReadChunkBytes(file, bytes, kIKParameterBytes);
      S3DRecordReader record(bytes, kIKParameterBytes);
      bone->m_ikParameter = GetIKParameter(record);
    } else if (file.IsChunkID("efphybon")) {
      ReadEffectiveBones(*bone, file, strings);
    } else if (file.IsChunkID("weightmp")) {
      ReadWeightRecord(model, file, weights);
    }
    return 0;
  });
  if (weights.refused) {
    SSystem::Trace("a bone weight record does not fit its mesh; the bone keeps no weights\n");
    weights.entries.clear();
  }
  // Runs for each bone that was made, with an empty list after a refusal or when it has no weight
  // records.
  BindBoneWeights(model, *bone, weights.entries);
}

void ReadPalette(S3DModelBuffer& model, SChunkFile& file, const Strings& strings) {
  ForEachChildChunk(file, [&] {
    if (!file.IsChunkID("material")) {
      return 0;
    }
    // The defaults are written out in the record's own layout and then overlaid with the file's
    // bytes, so PutPhysicsParameter and GetPhysicsParameter must agree on that layout. The index
    // defaults to -1, so an empty record names nothing and is ignored.
    S3DRecordWriter defaults;
    defaults.PutI32(-1);
    PutPhysicsParameter(defaults, S3DBonePhysicsParameter());
    std::vector<uint8_t> bytes(defaults.GetData(), defaults.GetData() + defaults.GetSize());
    ReadChunkBytes(file, bytes.data(), bytes.size());
    S3DRecordReader record(bytes);
    const int32_t index = record.GetI32();
    const S3DBonePhysicsParameter parameter = GetPhysicsParameter(record);
    if (const char16_t* name = index >= 0 ? ChunkStringAt(strings, uint32_t(index)) : nullptr) {
      model.m_mapPhysMaterial.SetAt(name, parameter);
    }
    return 0;
  });
}

// The rest of the current record parsed as XML into document: 0, or 1 when
// it does not parse.
int ReadDocumentRecord(SChunkFile& file, SSystem::SXMLDocument& document) {
  return document.ReadDocument(&file, nullptr) != 0 ? 1 : 0;
}

// A reserved word, then the document.
int ReadWordAndDocument(SChunkFile& file, SSystem::SXMLDocument& document) {
  uint32_t reserved = 0;
  // The word must be taken off before the parser starts on the rest of the record; the bound by
  // ChunkRemaining allows for a record under 4 bytes.
  ReadChunkBytes(file, &reserved, std::min<uint64_t>(4, ChunkRemaining(file)));
  return ReadDocumentRecord(file, document);
}

}  // namespace

int S3DStdModelLoader::ReadBones(Model* model, ChunkFile& file) {
  Strings strings;
  if (ReadStringsChild(strings, file) != 0) {
    return 1;
  }
  std::vector<S3DBoneParentLink> links;
  // The walk's result is not used: a bone or palette entry that cannot be read does not fail the
  // load.
  ForEachChildChunk(file, [&] {
    if (file.IsChunkID("bone")) {
      ReadBoneRecords(*model, file, strings, links);
    } else if (file.IsChunkID("physpalt")) {
      ReadPalette(*model, file, strings);
    }
    return 0;
  });
  // Linking waits until the bone records have all been read, so a child may stand ahead of its
  // parent in the file. Names and weights are brought up to date after that.
  LinkBones(*model, links);
  model->UpdateBoneNames();
  model->ApplyBoneWeights();
  return 0;
}

int S3DStdModelLoader::ReadMarkers(Model* model, ChunkFile& file) {
  SSystem::SXMLDocument document;
  if (ReadDocumentRecord(file, document) != 0) {
    return 1;
  }
  const int markers = document.FindChild(SSystem::SXMLDocument::nodeElement, u"markers");
  // A document without a "markers" element is no error and gives 0.
  return markers >= 0 ? model->ReadMarkers(*document.m_arrayChildren[unsigned(markers)]) : 0;
}

int S3DStdModelLoader::ReadClothInfo(Model*, ChunkFile& file) {
  SSystem::SXMLDocument document;
  return ReadDocumentRecord(file, document);
}

int S3DStdModelLoader::ReadPoses(Model* model, ChunkFile& file) {
  // The poses go to the root model's library, so an instance adds to its master's.
  return model->GetRootModel()->m_libPose.ReadRecords(file);
}

int S3DStdModelLoader::ReadMetaInfo(Model* model, ChunkFile& file) {
  // Parsed straight into the model given, not its root, so an instance has its own document.
  return ReadWordAndDocument(file, model->m_xmlMetaInfo);
}

int S3DStdModelLoader::ReadScene(Model* model, ChunkFile& file) {
  return ReadWordAndDocument(file, model->m_xmlScene);
}

int S3DStdModelLoader::ReadUnknownRecord(Model*, ChunkFile&) { return 0; }

}  // namespace ZorvikGL
