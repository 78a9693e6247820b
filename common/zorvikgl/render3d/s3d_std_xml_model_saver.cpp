// ZorvikGL::S3DStdXMLModelSaver: the elements of the XML model file.
#include "common/zorvikgl/render3d/s3d_std_xml_model_saver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_xml_number_list.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Builds the whole XML tree from a model in memory and writes it to the stream in one step at the
// end, while texture pictures go out earlier as separate files opened through the model. Save
// drives the writers and joins their results; SetImageFormat, called beforehand, decides the
// format and file extension of the pictures. The names of finished picture files are kept in
// m_arrayWrittenTextures so that a failed save can remove them again. Tags and attribute names
// must match the ones the loader looks up.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DStdXMLModelSaver, "ZorvikGL::S3DStdXMLModelSaver", S3DModelSaverInterface)

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

// The highest number tried as a suffix when a texture's file name is already taken.
constexpr unsigned kMaxTextureNumber = 99999;

// Nodes are allocated one by one and the parent stores pointers, so a returned reference stays
// good while more siblings are added. The writers rely on this when they hold several elements at
// once.
SXMLDocument& AddElement(SXMLDocument& parent, const char16_t* tag) {
  auto* child = new SXMLDocument;
  child->m_nKind = SXMLDocument::nodeElement;
  child->m_strTag = tag;
  parent.m_arrayChildren.Add(child);
  return *child;
}

// Writes the list as a child element; the loader also accepts an attribute of the same name.
void AddList(SXMLDocument& parent, const char16_t* tag, const std::u16string& text) {
  AddElement(parent, tag).SetContentText(text.c_str());
}

// Changes only the letters A to Z and leaves other characters alone; null gives an empty string.
std::u16string Lower(const char16_t* text) {
  std::u16string out(text != nullptr ? text : u"");
  for (char16_t& unit : out) {
    if (unit >= u'A' && unit <= u'Z') {
      unit = char16_t(unit - u'A' + u'a');
    }
  }
  return out;
}

std::u16string Decimal(uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 characters hold it with its terminating zero.
  char text[24];
  const int length = std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  return std::u16string(text, text + length);
}

// x, y, z of count four-float records.
std::vector<float> PositionValues(const S3DVertexPosition* records, uint32_t count) {
  std::vector<float> values;
  values.reserve(size_t{count} * 3);
  for (uint32_t i = 0; i < count; ++i) {
    // The fourth float of a record is not saved, and the loader sets it to 0 again. Two records
    // give six numbers.
    values.insert(values.end(), {records[i].x, records[i].y, records[i].z});
  }
  return values;
}

// The tag selects the loader's path. For a primitive element the loader goes by the primitive_type
// attribute, which WriteMeshes writes for all meshes.
const char16_t* MeshTag(uint32_t type) {
  if (type == uint32_t(primitiveTriangle)) {
    return u"indexed_triangle_list";
  }
  return type == uint32_t(primitiveTriangleStrip) ? u"triangle_strip" : u"primitive";
}

// A "vertex" list always; the others when the mesh holds them.
void WriteMeshLists(SXMLDocument& element, const S3DModelBuffer& model, const S3DModelBuffer::MeshEntry& mesh,
                    const S3DVertexPosition* positions) {
  const uint32_t v = mesh.countVertex;
  // With no vertices the positions may be null; the loop in PositionValues then does not touch
  // them, and an empty list is written.
  const std::vector<float> xyz = PositionValues(positions, v);
  AddList(element, u"vertex", FormatRealArray(xyz.data(), xyz.size(), 3));
  if (const S3DVertexPosition* normals = S3DModelBuffer::RunOf(model.m_arrayNormal, mesh.iFirstNormal, v)) {
    const std::vector<float> n = PositionValues(normals, v);
    AddList(element, u"normal", FormatRealArray(n.data(), n.size(), 3));
  }
  // A stream is written only if it covers all v vertices, because the loader fails a mesh whose
  // list is shorter than declared. The same rule guards the lists below.
  if (mesh.arrayUV.GetLength() >= v) {
    const auto* uvs = reinterpret_cast<const float*>(mesh.arrayUV.GetData());
    AddList(element, u"uv_map", FormatRealArray(uvs, size_t{v} * 2, 4));
  }
  if (mesh.arrayColor.GetLength() >= v) {
    AddList(element, u"color_map",
            FormatColorPairs(reinterpret_cast<const uint32_t*>(mesh.arrayColor.GetData()), v));
  }
  // Computed in 64 bits so that the product of two 32-bit counts cannot wrap and pass the length
  // test by accident.
  const uint64_t extend = uint64_t{v} * mesh.countExtendAttr;
  if (extend != 0 && mesh.arrayExtendAttr.GetLength() >= extend) {
    AddList(element, u"ex_attr_elements",
            FormatRealArray(reinterpret_cast<const float*>(mesh.arrayExtendAttr.GetData()), size_t(extend),
                            mesh.countExtendAttr));
  }
  const uint64_t indices = uint64_t{mesh.countPrimitive} * S3DModelBuffer::VerticesPerPrimitive(mesh.typePrimitive);
  // Strips have no index list in the file; their vertices are taken in order.
  if (mesh.typePrimitive != uint32_t(primitiveTriangleStrip) && mesh.arrayIndex.GetLength() >= indices) {
    AddList(element, u"indexed_list", FormatIndexList(mesh.arrayIndex.GetData(), size_t(indices)));
  }
  static const char16_t* const kSubNames[4] = {u"indexed_list1", u"indexed_list2", u"indexed_list3",
                                               u"indexed_list4"};
  for (int s = 0; s < 4; ++s) {
    // The count is in triangles, so 2 of them need 6 indices. Empty sub-lists are left out, and
    // the loader then leaves that slot alone.
    const uint64_t sub = uint64_t{mesh.countSubIndex[s]} * 3;
    if (sub != 0 && mesh.arraySubIndex[s].GetLength() >= sub) {
      AddList(element, kSubNames[s], FormatIndexList(mesh.arraySubIndex[s].GetData(), size_t(sub)));
    }
  }
}

std::u16string MatrixText(const float (&matrix)[16]) { return FormatRealArray(matrix, 16, 16); }

// The bone-map key of the bone space that bone hangs under, or null.
const char16_t* ParentKey(S3DModelBuffer& model, S3DModelBoneSpace& bone) {
  // Looks for the parent by comparing pointers, since a space does not tell its own key here. A
  // parent that is not in the bone map gives null, so the bone is saved without a parent and loads
  // under the root. The returned text belongs to the map and is valid only while the map is
  // unchanged.
  S3DScene::Space* parent = bone.GetParentSpace();
  for (unsigned i = 0; parent != nullptr && i < model.m_mapBone.GetLength(); ++i) {
    if (model.m_mapBone.GetValueAt(i) == parent) {
      return model.m_mapBone.GetKeyAt(i).GetString();
    }
  }
  return nullptr;
}

void WriteWeightMaps(SXMLDocument& element, S3DModelBuffer& model, S3DModelBoneSpace& bone) {
  SXMLDocument& maps = AddElement(element, u"weight_maps");
  for (const S3DModelBoneEntry& entry : bone.m_arrayMeshMatrix) {
    const S3DMeshWeightView view(model, bone, entry);
    // An entry for which the view finds no weights has nothing to save and gets no element.
    if (view.GetWeights() == nullptr) {
      continue;
    }
    SXMLDocument& map = AddElement(maps, u"weight_map");
    map.SetAttrInteger(u"target_mesh", entry.mesh);
    // This count and the list below come from the same view, so the loader finds as many numbers
    // as the attribute announces.
    map.SetAttrInteger(u"count", view.GetCount());
    map.SetAttrString(u"inv_mesh_matrix", MatrixText(entry.matInverse).c_str());
    map.SetAttrString(u"rel_mesh_matrix", MatrixText(entry.matRelative).c_str());
    map.SetContentText(FormatRealArray(view.GetWeights(), view.GetCount(), 5).c_str());
  }
}

void WriteBoneElement(SXMLDocument& element, S3DModelBuffer& model, const char16_t* key, S3DModelBoneSpace& bone,
                  bool physicsOnly) {
  SXMLDocument& item = AddElement(element, u"bone");
  item.SetAttrString(u"id", key);
  S3DVector position;
  // The position written is the local one, which is what the loader passes to SetLocalPosition.
  bone.GetLocalPosition(position);
  item.SetAttrReal(u"x", position.x);
  item.SetAttrReal(u"y", position.y);
  item.SetAttrReal(u"z", position.z);
  item.SetAttrReal(u"handle_x", bone.m_vRestVector.x);
  item.SetAttrReal(u"handle_y", bone.m_vRestVector.y);
  item.SetAttrReal(u"handle_z", bone.m_vRestVector.z);
  // Only these three flags are saved by name. boneFlagOriginalMatrix is left out because the
  // presence of the matrix element carries it, and the loader sets it from that.
  item.SetAttrFlags(u"flags", g_s3dBoneFlagNames,
                    bone.m_nFlags & (boneFlagPhysics | boneFlagNoCollision | boneFlagTrackPosition));
  if ((bone.m_nFlags & boneFlagOriginalMatrix) != 0) {
    AddList(item, u"original_matrix", MatrixText(bone.m_matOriginal));
  }
  SXMLDocument& ik = AddElement(item, u"ik_parameter");
  const S3DModelBoneIKParameter& p = bone.m_ikParameter;
  ik.SetAttrFlags(u"flags", g_s3dIKFlagNames, p.flags);
  ik.SetAttrReal(u"weight", p.weight);
  ik.SetAttrReal(u"min_bent", p.min_bent);
  ik.SetAttrReal(u"max_bent", p.max_bent);
  ik.SetAttrReal(u"bend_dir_x", p.bend_dir_x);
  ik.SetAttrReal(u"bend_dir_y", p.bend_dir_y);
  ik.SetAttrReal(u"bend_dir_z", p.bend_dir_z);
  SXMLDocument& physics = AddElement(item, u"phys_material");
  bone.m_physParameter.WriteXML(physics);
  // The reference goes on the same element as the physics values, because the loader reads both
  // from there.
  physics.SetAttrString(u"ref_id", bone.m_strPhysMaterial.GetString());
  if (const char16_t* parent = ParentKey(model, bone)) {
    item.SetAttrString(u"parent", parent);
  }
  // A physics-only bone carries no weights, in keeping with the loader's ReadBonePhysics, which
  // reads none.
  if (!physicsOnly) {
    WriteWeightMaps(item, model, bone);
  }
  // Leaving the element out is enough to record an empty list, since the loader clears the links
  // before it looks for it.
  if (bone.m_arrayEffectiveBone.GetLength() != 0) {
    SXMLDocument& links = AddElement(item, u"phys_effecive_bones");
    for (const S3DModelBoneSpace::EffectiveBone* link : bone.m_arrayEffectiveBone) {
      if (link != nullptr) {
        SXMLDocument& entry = AddElement(links, u"effecive_bone");
        entry.SetAttrString(u"bone", link->bone.GetString());
        entry.SetAttrReal(u"weight", link->weight);
      }
    }
  }
}

// A copy of the document's element of tag (the document itself or its
// first child of that tag) appended to parent.
void AppendDocument(SXMLDocument& parent, const SXMLDocument& document, const char16_t* tag) {
  const SXMLDocument* source = nullptr;
  // The stored document can be the wanted element itself or a root node that has it as a child. In
  // other cases, such as an empty document, nothing is appended.
  if (document.m_nKind == SXMLDocument::nodeElement && document.m_strTag.Compare(tag) == 0) {
    source = &document;
  } else if (document.m_nKind == SXMLDocument::nodeRoot) {
    const int index = document.FindChild(SXMLDocument::nodeElement, tag);
    source = index >= 0 ? document.m_arrayChildren[unsigned(index)] : nullptr;
  }
  if (source != nullptr) {
    // A copy is needed because the tree being built takes over its children, while the model keeps
    // its own document.
    parent.m_arrayChildren.Add(new SXMLDocument(*source));
  }
}

}  // namespace

bool S3DStdXMLModelSaver::IsSupportedMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && SString::CompareNoCase(mimeType, u"application/x-xmlmdf") == 0;
}

int S3DStdXMLModelSaver::SetImageFormat(const char16_t* mimeType, const char16_t* extension, const void* options) {
  m_strImageMimeType = mimeType != nullptr ? mimeType : u"";
  m_strImageExtension = u"";
  // Adds the dot only where it is missing: "png" and ".png" both end up as ".png". A null or empty
  // extension stays empty, so files are then named without one.
  if (extension != nullptr && *extension != 0 && *extension != u'.') {
    m_strImageExtension = u".";
  }
  m_strImageExtension += extension != nullptr ? extension : u"";
  if (options != nullptr) {
    // Copies the whole array, so options must point to at least that many bytes.
    std::memcpy(m_imageParameters, options, sizeof(m_imageParameters));
  } else {
    // A zero in the first parameter is the mark for no options; WriteTextures then passes null to
    // the encoder.
    m_imageParameters[0] = 0;
  }
  return 0;
}

S3DModelSaverInterface* S3DStdXMLModelSaver::Make() { return new S3DStdXMLModelSaver; }

int S3DStdXMLModelSaver::Save(SSystem::SFileInterface* stream, S3DModelBuffer* model) {
  if (stream == nullptr || model == nullptr) {
    return 1;
  }
  SXMLDocument document;
  SXMLDocument& element = AddElement(document, u"model");
  // Forgets names left from an earlier call, so that a failure now removes only files made by this
  // save.
  m_arrayWrittenTextures.RemoveAll();
  // Textures are the one step that stops the save at once. Nothing has gone to the stream yet, so
  // only the picture files have to be cleared away.
  if (WriteTextures(AddElement(element, u"textures"), model, stream) != 0) {
    RemoveWrittenTextures(*model);
    return 1;
  }
  // What a writer could not put into the document fails the save, though
  // the rest is still written.
  int result = WriteMaterials(AddElement(element, u"materials"), model);
  // Joining with |= runs each writer even after one has failed, where a logical or would skip the
  // rest.
  result |= WriteMeshes(AddElement(element, u"meshs"), model);
  result |= WriteMeshGroups(AddElement(element, u"mesh_group"), model);
  result |= WriteMorphMeshes(AddElement(element, u"morph_meshs"), model);
  result |= WriteMeshDivisions(AddElement(element, u"mesh_div"), model);
  result |= WriteBones(AddElement(element, u"bones"), model, false);
  result |= WriteMarkers(AddElement(element, u"markers"), model);
  result |= WritePoses(AddElement(element, u"poses"), model);
  // The loader looks these two up by the same tags. They are added only if the model holds them,
  // unlike the other sections, which are written even when empty.
  AppendDocument(element, model->m_xmlMetaInfo, u"meta_info");
  AppendDocument(element, model->m_xmlScene, u"scene");
  AddElement(element, u"extensions");
  // The stream is written even when a writer above reported a failure, so a caller must go by the
  // return value and not by the stream having content.
  result |= document.WriteDocument(stream);
  if (result != 0) {
    // On failure the pictures are removed too, since no valid model file would refer to them.
    RemoveWrittenTextures(*model);
    return 1;
  }
  // The files now belong to a finished save, so their names are dropped without removing them.
  m_arrayWrittenTextures.RemoveAll();
  return 0;
}

// Deletes the files through the model, the same way they were created, and then empties the list
// so that a second call does nothing.
void S3DStdXMLModelSaver::RemoveWrittenTextures(Model& model) {
  for (const SString* name : m_arrayWrittenTextures) {
    model.RemoveDocumentFile(name->GetString());
  }
  m_arrayWrittenTextures.RemoveAll();
}

int S3DStdXMLModelSaver::WriteTextures(Element& element, Model* model, SSystem::SFileInterface*) {
  S3DTextureLibrary& textures = model->GetRootModel()->m_libTexture;
  const int count = textures.GetTextureCount();
  for (int i = 0; i < count; ++i) {
    const char16_t* id = textures.GetTextureNameAt(i);
    ZGLImageObject* image = textures.GetTextureAt(i);
    // A slot without a name or a picture is passed over and does not count as a failure.
    if (id == nullptr || *id == 0 || image == nullptr) {
      continue;
    }
    // Only the file name is put in lower case. The id attribute keeps its spelling, because
    // materials refer to the texture by it.
    const std::u16string base = Lower(id);
    const std::u16string extension = m_strImageExtension.GetString();
    std::u16string name = base + extension;
    // Looks for a free name by adding a number before the extension: if "wood.png" exists,
    // "wood1.png" is tried, then "wood2.png". Files written earlier in this save count too, so the
    // ids "Wood" and "wood" get separate files.
    for (unsigned j = 1; j <= kMaxTextureNumber && model->IsExistingDocumentFile(name.c_str()); ++j) {
      name = base + Decimal(j) + extension;
    }
    // A texture that does not encode whole is not left behind, and fails
    // the save.
    const unsigned flags =
        SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory | SSystem::modeReplace;
    SSystem::SFileInterface* file = model->OpenDocumentFile(name.c_str(), flags);
    SSystem::SArray<char> text;
    if (file == nullptr) {
      SSystem::Trace("failed to create '%s' for texture.\n", SString(name.c_str()).ConvertToMultiByte(text));
      return 1;
    }
    ZGLImageEncodeParam parameters{m_imageParameters[0], m_imageParameters[1]};
    // The parameters are passed only if SetImageFormat was given a nonzero first value.
    const int encoded = ZGLImageEncoderManager::EncodeImage(file, image, m_strImageMimeType.GetString(),
                                                            m_imageParameters[0] != 0 ? &parameters : nullptr);
    // Takes the encoder's result along with the file, so an encoding error and an error in
    // finishing the file are handled in one place. The file is not used after this call.
    if (SSystem::FinishSavedFile(file, encoded) != 0) {
      SSystem::Trace("failed to write '%s' for texture.\n", SString(name.c_str()).ConvertToMultiByte(text));
      return 1;
    }
    // The name is noted only once the file is complete; the list therefore holds exactly the files
    // that a later failure has to remove.
    m_arrayWrittenTextures.Add(new SString(name.c_str()));
    SXMLDocument& item = AddElement(element, u"image");
    item.SetAttrString(u"id", id);
    // The name really used, number included, must go here, as it is what the loader opens.
    item.SetAttrString(u"src", name.c_str());
    item.SetAttrString(u"mime", m_strImageMimeType.GetString());
  }
  return 0;
}

int S3DStdXMLModelSaver::WriteMaterials(Element& element, Model* model) {
  S3DModelBuffer* root = model->GetRootModel();
  // The texture library goes along because materials refer to textures; it is the one that
  // ReadMaterials uses on the way back.
  return root->m_libMaterial.WriteXML(element, root->m_libTexture);
}

int S3DStdXMLModelSaver::WriteMeshes(Element& element, Model* model) {
  S3DMaterialLibrary& materials = model->GetRootModel()->m_libMaterial;
  int result = 0;
  for (unsigned i = 0; i < model->GetMeshEntryCount(); ++i) {
    const S3DModelBuffer::MeshEntry* mesh = model->GetMeshEntry(i);
    if (mesh == nullptr) {
      continue;
    }
    const S3DVertexPosition* positions = S3DModelBuffer::RunOf(model->m_arrayVertex, mesh->iFirstVertex, mesh->countVertex);
    // Null positions are an error only if the mesh claims vertices; a mesh with none is still
    // written, with an empty vertex list.
    if (positions == nullptr && mesh->countVertex != 0) {
      SSystem::Trace("mesh %u lies outside the shared vertex array and is not written\n", i);
      // A mesh that cannot be written is reported and skipped, and the loop goes on, so one save
      // reports all such meshes. The nonzero result then makes Save fail.
      result = 1;
      continue;
    }
    // The reader refuses a mesh whose material is not in the library.
    const int material = materials.IndexOf(mesh->material);
    if (material < 0) {
      SSystem::Trace("mesh %u has no material of the library and is not written\n", i);
      result = 1;
      continue;
    }
    SXMLDocument& item = AddElement(element, MeshTag(mesh->typePrimitive));
    item.SetAttrString(u"material", materials.GetMaterialIDAt(unsigned(material)).GetString());
    item.SetAttrInteger(u"polygons", mesh->countPrimitive);
    // The loader checks the length of each list against these counts, so they must be the same
    // values WriteMeshLists works from.
    item.SetAttrInteger(u"vertics", mesh->countVertex);
    item.SetAttrInteger(u"ex_attr_count", mesh->countExtendAttr);
    item.SetAttrReal(u"sub_mesh_density", mesh->fSubMeshDensity);
    item.SetAttrEnum(u"primitive_type", g_s3dPrimitiveTypeNames, mesh->typePrimitive);
    WriteMeshLists(item, *model, *mesh, positions);
  }
  return result;
}

int S3DStdXMLModelSaver::WriteMeshGroups(Element& element, Model* model) {
  const auto& groups = model->GetRootModel()->m_mapMeshGroup;
  // Groups are written in map order, and the loader inserts them at the back, so their order is
  // kept.
  for (unsigned i = 0; i < groups.GetLength(); ++i) {
    const S3DModelBuffer::MeshGroup& group = groups.GetValueAt(i);
    SXMLDocument& item = AddElement(element, u"group_item");
    item.SetAttrString(u"id", groups.GetKeyAt(i).GetString());
    item.SetAttrInteger(u"first_mesh", group.iFirstMesh);
    item.SetAttrInteger(u"mesh_count", group.countMesh);
    item.SetAttrReal(u"center_x", group.vCenter.x);
    item.SetAttrReal(u"center_y", group.vCenter.y);
    item.SetAttrReal(u"center_z", group.vCenter.z);
  }
  return 0;
}

int S3DStdXMLModelSaver::WriteMorphMeshes(Element& element, Model* model) {
  const auto& targets = model->GetRootModel()->m_mapMorphMesh;
  for (unsigned k = 0; k < targets.GetLength(); ++k) {
    const S3DModelBuffer::MeshVertices* target = targets.GetValueAt(k);
    if (target == nullptr) {
      continue;
    }
    const uint32_t v = target->countVertex;
    SXMLDocument& item = AddElement(element, u"mesh");
    item.SetAttrString(u"id", targets.GetKeyAt(k).GetString());
    item.SetAttrInteger(u"vertics", v);
    // A stream shorter than the vertex count is left out. The loader then leaves that array empty,
    // and the target falls back to the mesh's own stream.
    if (target->arrayVertex.GetLength() >= v) {
      const std::vector<float> xyz = PositionValues(target->arrayVertex.GetData(), v);
      AddList(item, u"vertex", FormatRealArray(xyz.data(), xyz.size(), 3));
    }
    if (target->arrayNormal.GetLength() >= v) {
      const std::vector<float> xyz = PositionValues(target->arrayNormal.GetData(), v);
      AddList(item, u"normal", FormatRealArray(xyz.data(), xyz.size(), 3));
    }
    if (target->arrayUV.GetLength() >= v) {
      const auto* uvs = reinterpret_cast<const float*>(target->arrayUV.GetData());
      AddList(item, u"uv_map", FormatRealArray(uvs, size_t{v} * 2, 4));
    }
    if (target->arrayColor.GetLength() >= v) {
      AddList(item, u"color_map",
              FormatColorPairs(reinterpret_cast<const uint32_t*>(target->arrayColor.GetData()), v));
    }
    if (target->arrayWeight.GetLength() >= v) {
      AddList(item, u"weight_map", FormatRealArray(target->arrayWeight.GetData(), v, 4));
    }
    // The file stores the link from the target's side, so the meshes are searched for the ones
    // that name this target. If meshes 0 and 2 use it, the text becomes "0 2 " with a trailing
    // space.
    std::u16string users;
    for (unsigned i = 0; i < model->GetMeshEntryCount(); ++i) {
      const S3DModelBuffer::MeshEntry* mesh = model->GetMeshEntry(i);
      if (mesh != nullptr && mesh->FindMorphTarget(targets.GetKeyAt(k).GetString()) >= 0) {
        users += Decimal(i) + u" ";
      }
    }
    AddList(item, u"rel_mesh", users);
  }
  return 0;
}

int S3DStdXMLModelSaver::WriteMeshDivisions(Element& element, Model* model) {
  const auto& divisions = model->GetRootModel()->m_mapMeshDivision;
  auto writeNames = [](SXMLDocument& parent, const SSystem::SObjectArray<SString>& names) {
    for (const SString* name : names) {
      // A null name is written as an empty attribute and not skipped, so the list keeps its length
      // and the later entries keep their places.
      AddElement(parent, u"entry").SetAttrString(u"morph_target", name != nullptr ? name->GetString() : u"");
    }
  };
  for (unsigned i = 0; i < divisions.GetLength(); ++i) {
    const S3DModelBuffer::MeshDivision* division = divisions.GetValueAt(i);
    if (division == nullptr) {
      continue;
    }
    SXMLDocument& item = AddElement(element, u"mesh");
    item.SetAttrString(u"id", divisions.GetKeyAt(i).GetString());
    writeNames(AddElement(item, u"morph_entries"), division->arrayMorphTarget);
    for (const S3DModelBuffer::MeshDivision::SplitMesh* split : division->arraySplitMesh) {
      // The loader needs the id attribute to accept a split, so it is written even when the name
      // is empty.
      if (split != nullptr) {
        SXMLDocument& splitElement = AddElement(item, u"splitted_mesh");
        splitElement.SetAttrString(u"id", split->name.GetString());
        writeNames(splitElement, split->arrayMorphTarget);
      }
    }
  }
  return 0;
}

int S3DStdXMLModelSaver::WriteBones(Element& element, Model* model, bool physicsOnly) {
  for (unsigned i = 0; i < model->m_mapBone.GetLength(); ++i) {
    S3DModelBoneSpace* bone = model->m_mapBone.GetValueAt(i);
    // In physics-only mode, bones without boneFlagPhysics are left out altogether; otherwise all
    // bones in the map are written.
    if (bone != nullptr && (!physicsOnly || (bone->m_nFlags & boneFlagPhysics) != 0)) {
      WriteBoneElement(element, *model, model->m_mapBone.GetKeyAt(i).GetString(), *bone, physicsOnly);
    }
  }
  // The palette is written inside the bones element in both modes, where ReadBones and
  // ReadBonePhysics each look for it.
  SXMLDocument& palette = AddElement(element, u"phys_material_palette");
  for (unsigned i = 0; i < model->m_mapPhysMaterial.GetLength(); ++i) {
    SXMLDocument& entry = AddElement(palette, u"phys_material");
    entry.SetAttrString(u"id", model->m_mapPhysMaterial.GetKeyAt(i).GetString());
    model->m_mapPhysMaterial.GetValueAt(i).WriteXML(entry);
  }
  return 0;
}

int S3DStdXMLModelSaver::WriteMarkers(Element& element, Model* model) { return model->WriteMarkers(element); }

int S3DStdXMLModelSaver::WritePoses(Element& element, Model* model) {
  // Poses are taken from the root model's library, which is also where the loader puts them.
  return model->GetRootModel()->m_libPose.WriteXML(element);
}

}  // namespace ZorvikGL
