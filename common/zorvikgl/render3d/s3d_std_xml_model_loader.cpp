// ZorvikGL::S3DStdXMLModelLoader: the elements of the XML model file.
#include "common/zorvikgl/render3d/s3d_std_xml_model_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_xml_number_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Fills a model buffer from an XML document held in memory for the length of the load. Control
// runs from Load to ReadModel, which hands child elements to the readers so that data comes before
// its users: textures before materials, materials before meshes, meshes before morph targets and
// bone weights. Mesh numbers pass through XMLMesh, which checks counts and lists before AddXMLMesh
// gives them to the model. A reader returns 0 to go on and nonzero to end the load; what was added
// by then stays in the model.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DStdXMLModelLoader, "ZorvikGL::S3DStdXMLModelLoader", S3DModelLoaderInterface)

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

// The first element child of element with tag, or null.
SXMLDocument* FirstChildElement(const SXMLDocument& element, const char16_t* tag) {
  const int index = element.FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? element.m_arrayChildren[unsigned(index)] : nullptr;
}

// Calls visit for every element child of element (with tag, when given).
template <class Visit>
int ForEachElement(SXMLDocument& element, const char16_t* tag, Visit visit) {
  // Null slots and text nodes are passed over. The first nonzero result ends the walk and becomes
  // the return value, so a visitor that returns 0 for a bad entry skips just that entry.
  for (SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement ||
        (tag != nullptr && child->m_strTag.Compare(tag) != 0)) {
      continue;
    }
    const int result = visit(*child);
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

// A list field: the attribute of that name, else the text of a child
// element of that name.
SString ListText(const SXMLDocument& element, const char16_t* name) {
  SString text;
  // An empty result counts as an absent list for the callers that treat the list as optional.
  element.GetValueByPath(text, name);
  return text;
}

// The first text or CDATA child's text, or null.
const SString* FirstText(const SXMLDocument& element) {
  // The returned pointer refers into the document tree, so it must not be kept past the document.
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child != nullptr && (child->m_nKind == SXMLDocument::nodeText || child->m_nKind == SXMLDocument::nodeCDATA)) {
      return &child->m_strText;
    }
  }
  return nullptr;
}

// A name attribute up to its first zero unit: the model's tables and the
// standard file's string tables end every name there, so a name cut here
// saves and loads again as itself.
SString NameAttribute(const SXMLDocument& element, const char16_t* name) {
  return SString(element.GetAttrString(name).GetString());
}

// Positions or normals: three numbers a vertex as four-float records.
std::vector<S3DVertexPosition> Positions(const std::vector<float>& values, uint32_t count) {
  std::vector<S3DVertexPosition> out(count);
  // The bound keeps short input from being read past its end. With 6 values and a count of 3,
  // records 0 and 1 are filled, and i = 2 stops because 3 * 2 + 2 = 8 is not below 6. The size_t
  // widening keeps the product from wrapping.
  for (uint32_t i = 0; i < count && 3 * size_t{i} + 2 < values.size(); ++i) {
    out[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2], 0.0f};
  }
  return out;
}

// A mesh element's counts and lists, checked before the model sees them.
struct XMLMesh {
  uint32_t polygons = 0;
  uint32_t vertices = 0;
  uint32_t extend = 0;
  uint32_t type = primitiveTriangle;
  // Flat numbers as they stand in the file: three per vertex for positions and normals, two for
  // uvs, and extend of them for extendValues. An empty vector means the list was absent.
  std::vector<float> positions, normals, uvs, extendValues;
  // Two words per vertex for colors; indices count vertices within this mesh, from 0.
  std::vector<uint32_t> colors, indices;

  // false when a count is negative or past the caps.
  bool ReadCounts(SXMLDocument& element);
  // Reads each list present; false when one holds fewer numbers than the
  // counts declare or an index reaches the vertex count.
  bool ReadLists(const SXMLDocument& element, size_t indexCount);
};

// The counts are stored only after the checks pass, so a refused element leaves them at 0. The
// type is set before that and has its own range check in ReadOneMesh.
bool XMLMesh::ReadCounts(SXMLDocument& element) {
  const int64_t p = element.GetAttrInteger(u"polygons", 0);
  const int64_t v = element.GetAttrInteger(u"vertics", 0);
  const int64_t n = element.GetAttrInteger(u"ex_attr_count", 0);
  type = uint32_t(element.GetAttrEnum(u"primitive_type", g_s3dPrimitiveTypeNames, primitiveTriangle));
  if (p < 0 || v < 0 || n < 0 || v > SSystem::kMaxPrimitiveVertices || p * 3 > SSystem::kMaxPrimitiveIndices ||
      n > SSystem::kMaxExtendWordsPerVertex) {
    return false;
  }
  polygons = uint32_t(p);
  vertices = uint32_t(v);
  extend = uint32_t(n);
  return true;
}

// Reads the list when its text is not empty: false when it holds fewer
// than count numbers.
template <class Parse, class T>
bool ReadOptional(const SXMLDocument& element, const char16_t* name, size_t count, Parse parse, std::vector<T>& out) {
  const SString text = ListText(element, name);
  // Absence is a success with out left empty, and that emptiness is what later code tests to pass
  // null or to skip the stream.
  if (text.IsEmpty()) {
    return true;
  }
  // The counts given here are built from values ReadCounts has capped, which bounds the
  // reservation however large the numbers in the file are.
  out.reserve(count);
  return parse(text.GetString(), count, out) == count;
}

// An empty list passes, so a missing index list is not caught here but by the check in
// ReadOneMesh. A limit of 0 refuses a list with any entry.
bool AllBelow(const std::vector<uint32_t>& indices, uint32_t limit) {
  for (uint32_t index : indices) {
    if (index >= limit) {
      return false;
    }
  }
  return true;
}

// The vertex list is required once the vertex count is nonzero, while the other lists may be
// missing. For 4 vertices this asks for 12 reals in vertex, 8 in uv_map and 8 hex words in
// color_map. ReadCounts must have run first, since the sizes come from its fields.
bool XMLMesh::ReadLists(const SXMLDocument& element, size_t indexCount) {
  const size_t v = vertices;
  if (v != 0) {
    const SString text = ListText(element, u"vertex");
    positions.reserve(3 * v);
    if (ParseRealList(text.GetString(), 3 * v, positions) != 3 * v) {
      return false;
    }
  }
  // The order matters at the end: AllBelow looks at the indices that the call just before it has
  // filled, and the chain stops at the first list that fails.
  return ReadOptional(element, u"normal", 3 * v, ParseRealList, normals) &&
         ReadOptional(element, u"uv_map", 2 * v, ParseRealList, uvs) &&
         ReadOptional(element, u"color_map", 2 * v, ParseHexList, colors) &&
         ReadOptional(element, u"ex_attr_elements", v * extend, ParseRealList, extendValues) &&
         ReadOptional(element, u"indexed_list", indexCount, ParseDecimalList, indices) && AllBelow(indices, vertices);
}

// Views the flat numbers as records without copying. This needs a T made up of exactly the numbers
// stored per vertex, with no padding, and the pointer holds only while the vector lives and is not
// resized. An absent list becomes null.
template <class T, class From>
const T* AsRecords(const std::vector<From>& values) {
  return values.empty() ? nullptr : reinterpret_cast<const T*>(values.data());
}

uint32_t VerticesPerPrimitiveOf(uint32_t type) { return S3DModelBuffer::VerticesPerPrimitive(type); }

int AddXMLMesh(S3DModelBuffer& model, S3DMaterial* material, const XMLMesh& mesh, bool strip, bool list) {
  // The file has three numbers per position but the model takes four-float records, so positions
  // and normals are rebuilt here. The uv and color lists already have the record layout and are
  // passed in place.
  const std::vector<S3DVertexPosition> positions = Positions(mesh.positions, mesh.vertices);
  const std::vector<S3DVertexPosition> normals =
      mesh.normals.empty() ? std::vector<S3DVertexPosition>() : Positions(mesh.normals, mesh.vertices);
  const S3DVertexPosition* normalData = normals.empty() ? nullptr : normals.data();
  const auto* uvs = AsRecords<S2DVector>(mesh.uvs);
  const auto* colors = AsRecords<S3DVertexColorPair>(mesh.colors);
  if (strip) {
    // No vertex count goes along with a strip. The polygon count implies it, which is why
    // ReadOneMesh first checks that polygons + 2 vertices are there.
    return model.AddTriangleStrip(material, 0, mesh.polygons, positions.data(), normalData, uvs, colors);
  }
  if (list) {
    return model.AddIndexedTriangleList(material, 0, mesh.polygons, mesh.vertices, positions.data(), normalData, uvs,
                                        colors, mesh.indices.data());
  }
  // This call takes an index count where the other two take a polygon count: 10 polygons of a type
  // with 4 vertices each pass 40.
  return model.AddIndexedPrimitiveList(material, 0, int32_t(mesh.type),
                                       mesh.polygons * VerticesPerPrimitiveOf(mesh.type), mesh.vertices,
                                       positions.data(), normalData, uvs, colors, mesh.indices.data());
}

// The sub-lists of an indexed mesh; false when one names a vertex past
// the mesh.
bool ReadSubLists(const SXMLDocument& element, const XMLMesh& mesh, std::vector<uint32_t> (&lists)[4]) {
  static const char16_t* const kNames[4] = {u"indexed_list1", u"indexed_list2", u"indexed_list3", u"indexed_list4"};
  for (int s = 0; s < 4; ++s) {
    const SString text = ListText(element, kNames[s]);
    if (!text.IsEmpty()) {
      // Unlike the main index list, a sub-list may be shorter than the mesh, so the number of
      // values parsed is not compared with the number asked for.
      ParseDecimalList(text.GetString(), size_t{mesh.polygons} * 3, lists[s]);
      // Drops an unfinished last triangle: 8 numbers give 8 / 3 * 3 = 6, which is two whole
      // triangles.
      lists[s].resize(lists[s].size() / 3 * 3);
      if (!AllBelow(lists[s], mesh.vertices)) {
        return false;
      }
    }
  }
  return true;
}

// Serves both a new bone and the second reading of an existing one by ReadBonePhysics. Flags and
// effective bones are replaced outright, while the matrix, IK and physics values change only when
// their child element is present.
void ReadBoneAttributes(S3DModelBoneSpace& bone, SXMLDocument& element) {
  // Assigning rather than merging also clears boneFlagOriginalMatrix. It comes back below only if
  // the matrix element exists, so this line has to stay ahead of that block.
  bone.m_nFlags = uint32_t(element.GetAttrFlags(u"flags", g_s3dBoneFlagNames, 0));
  if (SXMLDocument* original = FirstChildElement(element, u"original_matrix")) {
    ParseMatrixText(original->GetInnerText().GetString(), bone.m_matOriginal);
    bone.m_nFlags |= boneFlagOriginalMatrix;
  }
  if (SXMLDocument* ik = FirstChildElement(element, u"ik_parameter")) {
    S3DModelBoneIKParameter& p = bone.m_ikParameter;
    // An attribute missing from a present ik_parameter element takes the default given here and
    // does not keep the bone's earlier value.
    p.flags = uint32_t(ik->GetAttrFlags(u"flags", g_s3dIKFlagNames, 0));
    p.weight = float(ik->GetAttrReal(u"weight", 1.0));
    p.min_bent = float(ik->GetAttrReal(u"min_bent", 0.0));
    p.max_bent = float(ik->GetAttrReal(u"max_bent", 180.0));
    p.bend_dir_x = float(ik->GetAttrReal(u"bend_dir_x", 0.0));
    p.bend_dir_y = float(ik->GetAttrReal(u"bend_dir_y", 0.0));
    p.bend_dir_z = float(ik->GetAttrReal(u"bend_dir_z", 0.0));
  }
  if (SXMLDocument* physics = FirstChildElement(element, u"phys_material")) {
    // Reading into a fresh parameter and then assigning it keeps values of an earlier read from
    // mixing with the new ones.
    S3DBonePhysicsParameter parameter;
    parameter.ReadXML(*physics);
    bone.m_physParameter = parameter;
    bone.m_strPhysMaterial = NameAttribute(*physics, u"ref_id");
  }
  // Without this, reading the same bone a second time would append its links again.
  bone.m_arrayEffectiveBone.RemoveAll();
  // The spelling of this tag and of the entries below is part of the file format; the saver writes
  // the same strings, so a change on one side alone would lose the links.
  if (SXMLDocument* links = FirstChildElement(element, u"phys_effecive_bones")) {
    ForEachElement(*links, u"effecive_bone", [&](SXMLDocument& entry) {
      auto* link = new S3DModelBoneSpace::EffectiveBone;
      link->bone = NameAttribute(entry, u"bone");
      link->weight = entry.GetAttrReal(u"weight", 0.0);
      bone.m_arrayEffectiveBone.Add(link);
      return 0;
    });
  }
}

// The palette sits inside the bones element, beside the bones themselves. If it is missing, the
// model's map stays as it is.
void ReadPaletteElement(S3DModelBuffer& model, SXMLDocument& bones) {
  SXMLDocument* palette = FirstChildElement(bones, u"phys_material_palette");
  if (palette == nullptr) {
    return;
  }
  ForEachElement(*palette, u"phys_material", [&](SXMLDocument& entry) {
    S3DBonePhysicsParameter parameter;
    parameter.ReadXML(entry);
    model.m_mapPhysMaterial.SetAt(entry.GetAttrString(u"id").GetString(), parameter);
    return 0;
  });
}

// Collects the weights of one bone, leaving the binding to the caller. The meshes must already be
// in the model, because a map is dropped when its target mesh cannot be found or when it has no
// text.
std::vector<S3DBoneWeightEntry> ReadWeightMaps(S3DModelBuffer& model, SXMLDocument& bone) {
  std::vector<S3DBoneWeightEntry> entries;
  SXMLDocument* maps = FirstChildElement(bone, u"weight_maps");
  if (maps == nullptr) {
    return entries;
  }
  ForEachElement(*maps, u"weight_map", [&](SXMLDocument& map) {
    const SString* text = FirstText(map);
    const int64_t mesh = map.GetAttrInteger(u"target_mesh", 0);
    // The range is tested on the 64-bit value before the cast, so a negative or huge target_mesh
    // cannot turn into some valid unsigned index.
    const S3DModelBuffer::MeshEntry* entry = mesh >= 0 && mesh < int64_t{model.GetMeshEntryCount()}
                                                 ? model.GetMeshEntry(unsigned(mesh))
                                                 : nullptr;
    if (text == nullptr || entry == nullptr) {
      return 0;
    }
    S3DBoneWeightEntry weights;
    weights.mesh = uint32_t(mesh);
    ParseMatrixText(map.GetAttrString(u"inv_mesh_matrix").GetString(), weights.inverse);
    ParseMatrixText(map.GetAttrString(u"rel_mesh_matrix").GetString(), weights.relative);
    // Clamps the declared count to the range from 0 to the mesh's vertex count. For a mesh of 120
    // vertices, a count of 500 becomes 120 and a count of -5 becomes 0.
    const int64_t count = std::max<int64_t>(0, std::min<int64_t>(map.GetAttrInteger(u"count", 0), entry->countVertex));
    std::vector<float> values;
    ParseRealList(text->GetString(), size_t(count), values);
    // The length follows the numbers really parsed, which can be fewer than count when the text is
    // short.
    weights.weights.SetLength(unsigned(values.size()));
    std::copy(values.begin(), values.end(), weights.weights.GetData());
    entries.push_back(std::move(weights));
    return 0;
  });
  return entries;
}

}  // namespace

// The extension is compared without a leading dot and without regard to case; null is refused.
bool S3DStdXMLModelLoader::IsLoadableFileExtension(const char16_t* extension) {
  return extension != nullptr && SString::CompareNoCase(extension, u"xmlmdf") == 0;
}

bool S3DStdXMLModelLoader::IsLoadableMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && SString::CompareNoCase(mimeType, u"application/x-xmlmdf") == 0;
}

S3DModelLoaderInterface* S3DStdXMLModelLoader::Make() { return new S3DStdXMLModelLoader; }

// The document lives on this stack frame, so anything the model is to keep from it must be copied
// before the return.
int S3DStdXMLModelLoader::Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) {
  SXMLDocument document;
  if (model == nullptr || stream == nullptr || document.ReadDocument(stream, nullptr) != 0) {
    return 1;
  }
  SXMLDocument* element = FirstChildElement(document, u"model");
  return element != nullptr ? ReadModel(model, *element, stream) : 1;
}

int S3DStdXMLModelLoader::ReadModel(Model* model, Element& element, SSystem::SFileInterface* stream) {
  using Reader = int (S3DStdXMLModelLoader::*)(Model*, Element&);
  // The row order is the order of dependence and not a matter of taste: meshes look up materials
  // by id, while morph meshes and bone weights name meshes by index. Moving a row above one it
  // relies on would make those lookups fail.
  static const struct {
    const char16_t* tag;
    Reader reader;
  } kChildren[] = {
      {u"materials", &S3DStdXMLModelLoader::ReadMaterials},        {u"meshs", &S3DStdXMLModelLoader::ReadMeshes},
      {u"mesh_group", &S3DStdXMLModelLoader::ReadMeshGroups},      {u"morph_meshs", &S3DStdXMLModelLoader::ReadMorphMeshes},
      {u"mesh_div", &S3DStdXMLModelLoader::ReadMeshDivisions},     {u"bones", &S3DStdXMLModelLoader::ReadBones},
      {u"markers", &S3DStdXMLModelLoader::ReadMarkers},            {u"cloth_entries", &S3DStdXMLModelLoader::ReadClothEntries},
      {u"poses", &S3DStdXMLModelLoader::ReadPoses},
  };
  // Textures stay outside the table because their reader also takes the stream. They come first
  // because ReadMaterials passes the texture library to the material reader.
  if (Element* textures = FirstChildElement(element, u"textures")) {
    const int result = ReadTextures(model, *textures, stream);
    if (result != 0) {
      return result;
    }
  }
  for (const auto& child : kChildren) {
    Element* found = FirstChildElement(element, child.tag);
    // A call through a member pointer still dispatches virtually, so a derived class's override of
    // a reader is the one that runs.
    const int result = found != nullptr ? (this->*child.reader)(model, *found) : 0;
    if (result != 0) {
      return result;
    }
  }
  if (Element* meta = FirstChildElement(element, u"meta_info")) {
    // Copied because the source element is destroyed together with the document when Load returns.
    // Both this and the scene go to the model itself and not to its root.
    model->m_xmlMetaInfo.CopyFrom(*meta);
  }
  if (Element* scene = FirstChildElement(element, u"scene")) {
    model->m_xmlScene.CopyFrom(*scene);
  }
  Element* extensions = FirstChildElement(element, u"extensions");
  // With a null tag every element child is offered to ReadExtension, whatever its name.
  return extensions != nullptr
             ? ForEachElement(*extensions, nullptr, [&](Element& child) { return ReadExtension(model, child); })
             : 0;
}

int S3DStdXMLModelLoader::ReadTextures(Model* model, Element& element, SSystem::SFileInterface*) {
  S3DTextureLibrary& textures = model->GetRootModel()->m_libTexture;
  return ForEachElement(element, u"image", [&](Element& image) {
    const SString id = NameAttribute(image, u"id");
    const SString src = image.GetAttrString(u"src");
    const SString mime = image.GetAttrString(u"mime");
    SSystem::SArray<char> path;
    // Holding the file in a unique_ptr closes it on the failure returns as well as on success.
    std::unique_ptr<SSystem::SFileInterface> file(
        model->OpenDocumentFile(src.GetString(), SSystem::modeRead | SSystem::shareRead));
    if (file == nullptr) {
      SSystem::Trace("falied to open '%s' for texture.\n", src.ConvertToMultiByte(path));
      return 1;
    }
    std::unique_ptr<ZGLImage> picture(new ZGLImage);
    picture->SetImageObject(new ZGLMultiImage, true);
    if (ZGLImageDecoderManager::DecodeImageFile(picture.get(), file.get(),
                                                mime.IsEmpty() ? nullptr : mime.GetString()) != 0) {
      SSystem::Trace("falied to read '%s' for texture.\n", src.ConvertToMultiByte(path));
      return 1;
    }
    picture->NormalizeToTexture(0);
    // The library takes the picture over here. Until this point the unique_ptr frees it on an
    // early return, so the release must stay the last step.
    textures.AddStoredTexture(id.GetString(), picture.release());
    return 0;
  });
}

int S3DStdXMLModelLoader::ReadMaterials(Model* model, Element& element) {
  S3DModelBuffer* root = model->GetRootModel();
  // Material and texture libraries both come from the root model, so materials find the pictures
  // that ReadTextures stored there.
  return root->m_libMaterial.ReadXML(element, root->m_libTexture);
}

int S3DStdXMLModelLoader::ReadMeshes(Model* model, Element& element) {
  return ForEachElement(element, nullptr, [&](Element& mesh) {
    // Elements with other tags are skipped without an error and take no mesh index, which matters
    // because weights and morph users refer to meshes by index.
    const bool known = mesh.m_strTag.Compare(u"triangle_strip") == 0 ||
                       mesh.m_strTag.Compare(u"indexed_triangle_list") == 0 ||
                       mesh.m_strTag.Compare(u"primitive") == 0;
    return known ? ReadOneMesh(model, mesh) : 0;
  });
}

int S3DStdXMLModelLoader::ReadOneMesh(Model* model, Element& element) {
  const SString id = NameAttribute(element, u"material");
  // A mesh cannot be added without its material, so an unknown id ends the load instead of
  // skipping the mesh.
  S3DMaterial* material = model->GetRootModel()->m_libMaterial.FindMaterial(id.GetString());
  if (material == nullptr) {
    SSystem::SArray<char> text;
    SSystem::Trace("not found '%s' material.\n", id.ConvertToMultiByte(text));
    return 1;
  }
  const bool strip = element.m_strTag.Compare(u"triangle_strip") == 0;
  const bool list = element.m_strTag.Compare(u"indexed_triangle_list") == 0;
  XMLMesh mesh;
  if (!mesh.ReadCounts(element)) {
    return 1;
  }
  // Only primitive elements depend on primitive_type, so only they are tested. The test must come
  // before the type is used to work out the vertices per primitive.
  if (!strip && !list && mesh.type > uint32_t(primitiveTriangleStrip)) {
    return 1;
  }
  const uint32_t perPrimitive = strip || list ? 3 : VerticesPerPrimitiveOf(mesh.type);
  // A strip carries no indices, so it asks for none; an indexed mesh asks for polygons times the
  // vertices per primitive, so 10 triangles need 30.
  if (!mesh.ReadLists(element, strip ? 0 : size_t{mesh.polygons} * perPrimitive)) {
    return 1;
  }
  // A strip of n triangles uses n + 2 vertices, so 10 polygons need at least 12; the 64-bit sum
  // cannot wrap. For the other kinds, a missing index list is accepted only when there are no
  // polygons to draw.
  if (strip ? uint64_t{mesh.vertices} < uint64_t{mesh.polygons} + 2 : mesh.indices.empty() && mesh.polygons != 0) {
    return 1;
  }
  std::vector<uint32_t> subLists[4];
  if (!strip && !ReadSubLists(element, mesh, subLists)) {
    return 1;
  }
  // Taken before the add, this is the index the new mesh will get, and the calls below use it to
  // address that mesh.
  const unsigned index = model->GetMeshEntryCount();
  // If the model took no mesh, there is no entry for the sub-lists and attributes to go to, so
  // they are skipped and the load carries on.
  if (AddXMLMesh(*model, material, mesh, strip, list) != 0 || model->GetMeshEntryCount() <= index) {
    return 0;
  }
  if (!strip) {
    for (unsigned s = 0; s < 4; ++s) {
      if (!subLists[s].empty()) {
        // The model wants triangles here, so a sub-list of 6 indices is passed as 2.
        model->UpdateSubIndexedTriangleList(index, s, 0, unsigned(subLists[s].size() / 3), subLists[s].data());
      }
    }
    model->SetSubMeshDensity(index, float(element.GetAttrReal(u"sub_mesh_density", 4.0)), -1);
  }
  // A mesh may declare ex_attr_count and yet have no ex_attr_elements; the vector is then empty
  // and the size test skips the call. With 100 vertices and 3 values each, exactly 300 numbers
  // must be there.
  if (mesh.extend != 0 && mesh.extendValues.size() == size_t{mesh.vertices} * mesh.extend) {
    // The cast hands over the floats' bit patterns as 32-bit words; no value is converted to an
    // integer.
    model->SetExtendVertexAttribute(index, mesh.extend, mesh.vertices,
                                    reinterpret_cast<const uint32_t*>(mesh.extendValues.data()));
  }
  return 0;
}

int S3DStdXMLModelLoader::ReadMeshGroups(Model* model, Element& element) {
  S3DModelBuffer* root = model->GetRootModel();
  return ForEachElement(element, u"group_item", [&](Element& item) {
    const SString id = NameAttribute(item, u"id");
    // The id is the key in the map, so a group without one is dropped and not treated as an error.
    if (id.IsEmpty()) {
      return 0;
    }
    S3DModelBuffer::MeshGroup group;
    group.iFirstMesh = uint32_t(item.GetAttrInteger(u"first_mesh", 0));
    group.countMesh = uint32_t(item.GetAttrInteger(u"mesh_count", 0));
    group.vCenter = {item.GetAttrReal(u"center_x", 0.0), item.GetAttrReal(u"center_y", 0.0),
                     item.GetAttrReal(u"center_z", 0.0)};
    root->m_mapMeshGroup.InsertBehind(id.GetString(), group);
    return 0;
  });
}

namespace {

// A morph mesh's list: stored when it holds all count values, else left
// empty (the target then keeps the mesh's own stream).
template <class T, class From, class Parse>
void ReadMorphList(const SXMLDocument& element, const char16_t* name, size_t perVertex, uint32_t count, Parse parse,
                   SSystem::SArray<T>& out) {
  const SString text = ListText(element, name);
  std::vector<From> values;
  // The length of out is set only after this test, so a short list leaves no half-filled array
  // behind.
  if (count == 0 || text.IsEmpty() || parse(text.GetString(), perVertex * count, values) != perVertex * count) {
    return;
  }
  out.SetLength(count);
  // Vertices and normals have three numbers in the file and four in memory, so they are widened
  // first. For the other types perVertex numbers make up exactly one T, which the raw copy relies
  // on.
  if constexpr (std::is_same_v<T, S3DVertexPosition>) {
    const std::vector<S3DVertexPosition> records = Positions(values, count);
    std::memcpy(static_cast<void*>(out.GetData()), records.data(), sizeof(T) * count);
  } else {
    std::memcpy(static_cast<void*>(out.GetData()), values.data(), sizeof(T) * count);
  }
}

}  // namespace

// Runs after the meshes, since rel_mesh names them by index. An entry with no id or a vertex count
// out of range is skipped, so unlike a bad mesh it does not fail the load.
int S3DStdXMLModelLoader::ReadMorphMeshes(Model* model, Element& element) {
  ForEachElement(element, u"mesh", [&](Element& item) {
    const SString id = NameAttribute(item, u"id");
    const int64_t vertices = item.GetAttrInteger(u"vertics", 0);
    if (id.IsEmpty() || vertices < 0 || vertices > SSystem::kMaxPrimitiveVertices) {
      return 0;
    }
    auto* target = new S3DModelBuffer::MeshVertices;
    const uint32_t count = uint32_t(vertices);
    target->countVertex = count;
    // From here the target is reachable through the map, and the lists below are filled in through
    // the same pointer.
    model->m_mapMorphMesh.InsertBehind(id.GetString(), target);
    ReadMorphList<S3DVertexPosition, float>(item, u"vertex", 3, count, ParseRealList, target->arrayVertex);
    ReadMorphList<S3DVertexPosition, float>(item, u"normal", 3, count, ParseRealList, target->arrayNormal);
    ReadMorphList<S2DVector, float>(item, u"uv_map", 2, count, ParseRealList, target->arrayUV);
    ReadMorphList<S3DVertexColorPair, uint32_t>(item, u"color_map", 2, count, ParseHexList, target->arrayColor);
    ReadMorphList<float, float>(item, u"weight_map", 1, count, ParseRealList, target->arrayWeight);
    std::vector<uint32_t> users;
    // The number of users is not declared in the file, hence the open-ended count and the ignored
    // result.
    ParseDecimalList(ListText(item, u"rel_mesh").GetString(), SIZE_MAX, users);
    for (uint32_t mesh : users) {
      // An index with no mesh behind it is ignored, while the other users of the target are still
      // linked.
      if (S3DModelBuffer::MeshEntry* entry = model->GetMeshEntry(mesh)) {
        entry->arrayMorphTarget.Add(new SString(id));
      }
    }
    return 0;
  });
  // Applied once after the loop, when all targets are stored and the meshes know their names.
  model->ApplyMorphTargets();
  return 0;
}

int S3DStdXMLModelLoader::ReadMeshDivisions(Model* model, Element& element) {
  S3DModelBuffer* root = model->GetRootModel();
  auto readNames = [](Element& parent, SSystem::SObjectArray<SString>& names) {
    ForEachElement(parent, u"entry", [&](Element& entry) {
      // Tests that the attribute is there, not that it has text, so an empty name is kept as an
      // entry and the list keeps its length through a save and a load.
      if (entry.FindAttribute(u"morph_target") != nullptr) {
        names.Add(new SString(NameAttribute(entry, u"morph_target")));
      }
      return 0;
    });
  };
  return ForEachElement(element, u"mesh", [&](Element& item) {
    auto* division = new S3DModelBuffer::MeshDivision;
    root->m_mapMeshDivision.InsertBehind(item.GetAttrString(u"id").GetString(), division);
    if (Element* morphs = FirstChildElement(item, u"morph_entries")) {
      readNames(*morphs, division->arrayMorphTarget);
    }
    ForEachElement(item, u"splitted_mesh", [&](Element& splitElement) {
      // As with the names, a split needs the attribute itself; without it the whole element is
      // left out, names included.
      if (splitElement.FindAttribute(u"id") == nullptr) {
        return 0;
      }
      auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
      split->name = NameAttribute(splitElement, u"id");
      readNames(splitElement, split->arrayMorphTarget);
      division->arraySplitMesh.Add(split);
      return 0;
    });
    return 0;
  });
}

// Works in two passes because a bone may name a parent that appears later in the file. The loop
// makes the bones and notes the parent names; the links are resolved when all bones are in the
// map.
int S3DStdXMLModelLoader::ReadBones(Model* model, Element& element) {
  std::vector<S3DBoneParentLink> links;
  ForEachElement(element, u"bone", [&](Element& item) {
    const SString id = NameAttribute(item, u"id");
    if (id.IsEmpty()) {
      return 0;
    }
    auto* bone = new S3DModelBoneSpace;
    bone->m_pModel = model;
    model->m_mapBone.InsertBehind(id.GetString(), bone);
    bone->SetLocalPosition({item.GetAttrReal(u"x", 0.0), item.GetAttrReal(u"y", 0.0), item.GetAttrReal(u"z", 0.0)});
    bone->m_vRestVector = {item.GetAttrReal(u"handle_x", 0.0), item.GetAttrReal(u"handle_y", 0.0),
                           item.GetAttrReal(u"handle_z", 0.0)};
    S3DBoneParentLink link;
    link.bone = bone;
    link.parent = NameAttribute(item, u"parent");
    // A bone without a parent name is marked to hang under the root, which is also how the saver
    // records such a bone.
    link.underRoot = link.parent.IsEmpty();
    links.push_back(std::move(link));
    ReadBoneAttributes(*bone, item);
    // The weights can be bound bone by bone because they depend on meshes, which are already
    // loaded, and not on other bones.
    BindBoneWeights(*model, *bone, ReadWeightMaps(*model, item));
    return 0;
  });
  // The calls from here on need the complete set of bones, so they must stay outside the loop.
  LinkBones(*model, links);
  model->UpdateBoneNames();
  model->ApplyBoneWeights();
  ReadPaletteElement(*model, element);
  return 0;
}

int S3DStdXMLModelLoader::ReadBonePhysics(Model* model, Element& element) {
  ForEachElement(element, u"bone", [&](Element& item) {
    const SString id = NameAttribute(item, u"id");
    const int found = id.IsEmpty() ? -1 : model->m_mapBone.Find(id.GetString());
    // An id the model does not know is skipped, as is a slot that holds no bone.
    if (found >= 0 && model->m_mapBone.GetValueAt(unsigned(found)) != nullptr) {
      ReadBoneAttributes(*model->m_mapBone.GetValueAt(unsigned(found)), item);
    }
    return 0;
  });
  ReadPaletteElement(*model, element);
  return 0;
}

int S3DStdXMLModelLoader::ReadMarkers(Model* model, Element& element) { return model->ReadMarkers(element); }

// Returning 0 lets a file that has this element load, with its contents ignored.
int S3DStdXMLModelLoader::ReadClothEntries(Model*, Element&) { return 0; }

int S3DStdXMLModelLoader::ReadPoses(Model* model, Element& element) {
  return model->GetRootModel()->m_libPose.ReadXML(element);
}

// Returning 0 keeps the walk over the extension elements going; an override that returns nonzero
// would end the load.
int S3DStdXMLModelLoader::ReadExtension(Model*, Element&) { return 0; }

}  // namespace ZorvikGL
