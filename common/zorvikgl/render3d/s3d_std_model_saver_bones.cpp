// ZorvikGL::S3DStdModelSaver: the bone, marker, pose and document records
// of the standard model file.
#include <cmath>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_bone_records.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_string_table.h"

namespace ZorvikGL {

namespace {

using SSystem::SChunkFile;
using Strings = SSystem::SObjectArray<SSystem::SString>;

// Borrowed pointers into the model's bone map. The map must not change while a list of these is in
// use.
struct NamedBone {
  const char16_t* name;
  S3DModelBoneSpace* bone;
};

// Null bones are dropped here once, so the code that walks the list needs no test. Its order is
// the order of both the names and the "bone" records.
std::vector<NamedBone> BonesOf(S3DModelBuffer& model) {
  std::vector<NamedBone> bones;
  for (unsigned i = 0; i < model.m_mapBone.GetLength(); ++i) {
    if (S3DModelBoneSpace* bone = model.m_mapBone.GetValueAt(i)) {
      bones.push_back({model.m_mapBone.GetKeyAt(i).GetString(), bone});
    }
  }
  return bones;
}

// Bone names and physics material names as they come; effective bone and
// palette names once.
void BuildStringTable(S3DStringTable& table, const std::vector<NamedBone>& bones, S3DModelBuffer& model) {
  // Bone names go in before all others, so string i is the name of bone i in the list. As lookups
  // answer the first match, a material of the same name cannot take a bone's index.
  for (const NamedBone& bone : bones) {
    table.GetStrings().Add(new SSystem::SString(bone.name));
  }
  for (const NamedBone& bone : bones) {
    if (!bone.bone->m_strPhysMaterial.IsEmpty()) {
      // Two bones of one material add its name twice; both then resolve to the first copy.
      table.GetStrings().Add(new SSystem::SString(bone.bone->m_strPhysMaterial));
    }
    for (const S3DModelBoneSpace::EffectiveBone* link : bone.bone->m_arrayEffectiveBone) {
      if (link != nullptr) {
        table.Intern(link->bone.GetString());
      }
    }
  }
  for (unsigned i = 0; i < model.m_mapPhysMaterial.GetLength(); ++i) {
    table.Intern(model.m_mapPhysMaterial.GetKeyAt(i).GetString());
  }
}

// The name of the bone of model that bone hangs under, or null under the
// bone root or anything else.
const char16_t* ParentNameOf(S3DModelBuffer& model, S3DModelBoneSpace& bone) {
  S3DScene::Space* parent = bone.GetParentSpace();
  if (parent == nullptr || parent == &model.m_spaceBoneRoot) {
    return nullptr;
  }
  for (unsigned i = 0; i < model.m_mapBone.GetLength(); ++i) {
    if (model.m_mapBone.GetValueAt(i) == parent) {
      return model.m_mapBone.GetKeyAt(i).GetString();
    }
  }
  return nullptr;
}

// S3DBoneInfo::Of starts the record from the bone alone; the three string indices are set here
// because they depend on this file's table. -1 stands for no parent or no material.
S3DRecordWriter BoneInfoRecord(S3DModelBuffer& model, const NamedBone& bone, const Strings& strings) {
  S3DBoneInfo info = S3DBoneInfo::Of(*bone.bone);
  info.nameIndex = S3DStdModelSaver::FindStringIndex(strings, bone.name);
  const char16_t* parent = ParentNameOf(model, *bone.bone);
  info.parentIndex = parent != nullptr ? S3DStdModelSaver::FindStringIndex(strings, parent) : -1;
  const SSystem::SString& material = bone.bone->m_strPhysMaterial;
  info.materialIndex = material.IsEmpty() ? -1 : S3DStdModelSaver::FindStringIndex(strings, material.GetString());
  S3DRecordWriter record;
  info.Write(record);
  return record;
}

// Four words and a double, 24 bytes per link, so two links take 48. No count is written, and a
// bone without links gives an empty record.
S3DRecordWriter EffectiveBoneRecord(const S3DModelBoneSpace& bone, const Strings& strings) {
  S3DRecordWriter record;
  for (const S3DModelBoneSpace::EffectiveBone* link : bone.m_arrayEffectiveBone) {
    if (link == nullptr) {
      continue;
    }
    record.Put32(kEffectiveBoneBytes);
    record.Put32(0);
    record.Put32(0);
    record.PutI32(S3DStdModelSaver::FindStringIndex(strings, link->bone.GetString()));
    record.PutF64(link->weight);
  }
  return record;
}

// The "weightmp" record of one mesh-matrix entry's weights: sparse (the
// weights that are not 0, then their vertex numbers) when fewer than half
// are not 0. Every weight comes back as it was, however small.
S3DRecordWriter WeightRecord(const S3DModelBoneEntry& entry, const S3DMeshWeightView& view) {
  const float* weights = view.GetWeights();
  const uint32_t count = view.GetCount();
  uint32_t listed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Compared with exactly 0, with no tolerance, so that tiny weights are kept.
    listed += weights[i] != 0.0f ? 1 : 0;
  }
  // A listed weight costs 8 bytes with its vertex number, a full list 4 per vertex, so half is the
  // break-even point: 30 of 100 take 240 bytes instead of 400. The division rounds down, so 2 of 5
  // is still written in full.
  const bool sparse = listed < count / 2;
  S3DRecordWriter record;
  record.Put32(uint32_t(entry.mesh));
  record.Put32(sparse ? listed : count);
  record.Put32(sparse ? kWeightSparse : 0);
  record.Put32(0);
  // Inverse matrix first, then relative, both widened to double: 256 bytes after the 16-byte head,
  // so the weights start at offset 272.
  for (const float* matrix : {entry.matInverse, entry.matRelative}) {
    for (int k = 0; k < 16; ++k) {
      record.PutF64(matrix[k]);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!sparse || weights[i] != 0.0f) {
      record.PutF32(weights[i]);
    }
  }
  // Runs in the same order as the loop above, so number n belongs to weight n. Eight weights with
  // 0.5 at vertex 2 and 0.25 at vertex 6 are written as 0.5, 0.25, 2, 6.
  for (uint32_t i = 0; sparse && i < count; ++i) {
    if (weights[i] != 0.0f) {
      record.Put32(i);
    }
  }
  return record;
}

// The info, IK and effective bone records are written for every bone, even with nothing to list. A
// mesh entry without weights gets no "weightmp" record and does not count as a failure.
int WriteOneBone(SChunkFile& file, S3DModelBuffer& model, const NamedBone& bone, const Strings& strings) {
  S3DRecordWriter ik;
  PutIKParameter(ik, bone.bone->m_ikParameter);
  int result = WriteChunk(file, "boneinfo", BoneInfoRecord(model, bone, strings));
  result |= WriteChunk(file, "ik_param", ik);
  result |= WriteChunk(file, "efphybon", EffectiveBoneRecord(*bone.bone, strings));
  for (const S3DModelBoneEntry& entry : bone.bone->m_arrayMeshMatrix) {
    const S3DMeshWeightView view(model, *bone.bone, entry);
    if (view.GetWeights() != nullptr) {
      result |= WriteChunk(file, "weightmp", WeightRecord(entry, view));
    }
  }
  return result;
}

// Writes the palette in map order, each material's name index ahead of its parameters.
// BuildStringTable has already put the names in the table.
int WritePalette(SChunkFile& file, S3DModelBuffer& model, const Strings& strings) {
  int result = 0;
  for (unsigned i = 0; i < model.m_mapPhysMaterial.GetLength(); ++i) {
    S3DRecordWriter record;
    record.PutI32(S3DStdModelSaver::FindStringIndex(strings, model.m_mapPhysMaterial.GetKeyAt(i).GetString()));
    PutPhysicsParameter(record, model.m_mapPhysMaterial.GetValueAt(i));
    result |= WriteChunk(file, "material", record);
  }
  return result;
}

// A reserved word, then the document's text.
int WriteWordAndDocument(SChunkFile& file, SSystem::SXMLDocument& document) {
  const uint32_t reserved = 0;
  // The document is not started if the word is cut short, as its text would then begin at the
  // wrong offset.
  if (file.Write(&reserved, 4) != 4) {
    return 1;
  }
  return document.WriteNode(&file, 0);
}

}  // namespace

// The table is finished and written before any bone, because the bone and palette records hold
// indices into it. It must also outlive them, as strings is a reference into it.
int S3DStdModelSaver::WriteBones(ChunkFile& file, Model* model) {
  const std::vector<NamedBone> bones = BonesOf(*model);
  S3DStringTable table;
  BuildStringTable(table, bones, *model);
  const Strings& strings = table.GetStrings();
  int result = WriteStringsRecord(file, strings);
  for (const NamedBone& bone : bones) {
    result |= WriteInChunk(file, "bone", [&] { return WriteOneBone(file, *model, bone, strings); });
  }
  // The palette is written even after a failed bone, since | evaluates both sides.
  return result | WriteInChunk(file, "physpalt", [&] { return WritePalette(file, *model, strings); });
}

// The document starts at the first byte of the record, with no reserved word before it.
int S3DStdModelSaver::WriteMarkers(ChunkFile& file, Model* model) {
  SSystem::SXMLDocument markers;
  model->WriteMarkers(markers);
  return markers.WriteNode(&file, 0);
}

// The pose library writes its own records into the open chunk. It is taken from the root model,
// while the two documents below come from the model being saved.
int S3DStdModelSaver::WritePoses(ChunkFile& file, Model* model) {
  return model->GetRootModel()->m_libPose.WriteRecords(file);
}

int S3DStdModelSaver::WriteMetaInfo(ChunkFile& file, Model* model) {
  return WriteWordAndDocument(file, model->m_xmlMetaInfo);
}

int S3DStdModelSaver::WriteScene(ChunkFile& file, Model* model) {
  return WriteWordAndDocument(file, model->m_xmlScene);
}

}  // namespace ZorvikGL
