// ZorvikGL::S3DModelPoseLibrary.
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"

#include <memory>
#include <string>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_object.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"

namespace ZorvikGL {

// Keeps poses in a map sorted by id and moves them to and from chunk files and XML, with lookups
// that spread over connected libraries. LoadBinaryFile checks the stream and its type, then leaves
// the work to ReadRecords, which pairs ids and pose records by position. The public lookups start
// their recursive counterparts at depth 0; those try the own map, then the parent, then the links,
// and add one to the depth at each step. Both load paths empty the own map and leave the parent
// and links alone.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelPoseLibrary, "ZorvikGL::S3DModelPoseLibrary", SSystem::SObject)

S3DModelPoseLibrary::S3DModelPoseLibrary(const S3DModelPoseLibrary& other) : SSystem::SObject() {
  m_mapPose.Copy(other.m_mapPose);
  for (unsigned i = 0; i < other.m_arrayLinks.GetLength(); ++i) {
    // A link whose target is gone is left out, so link indexes in the copy can be lower than in
    // the source.
    if (SSystem::SObject* target = other.m_arrayLinks.GetTargetAt(i)) {
      m_arrayLinks.Add(target);
    }
  }
}

const char16_t* S3DModelPoseLibrary::GetPoseIdAt(unsigned index) const {
  return index < m_mapPose.GetLength() ? m_mapPose.GetKeyAt(index).GetString() : nullptr;
}

S3DModelPose* S3DModelPoseLibrary::GetPoseAt(unsigned index) const {
  return index < m_mapPose.GetLength() ? m_mapPose.GetValueAt(index) : nullptr;
}

// A null id is still stored, under the literal given here, whereas RemovePose treats null as an id
// that is not found.
unsigned S3DModelPoseLibrary::AddPose(const char16_t* id, S3DModelPose* pose) {
  return m_mapPose.Insert(id != nullptr ? id : u"", pose);
}

bool S3DModelPoseLibrary::RemovePose(const char16_t* id) {
  const int index = id != nullptr ? m_mapPose.Find(id) : -1;
  if (index < 0) {
    return false;
  }
  m_mapPose.RemoveAt(unsigned(index));
  return true;
}

int S3DModelPoseLibrary::LoadBinaryFile(SSystem::SFileInterface* stream) {
  SSystem::SChunkFile file;
  // The null test has to come first and the header is looked at only after a successful Open,
  // since the conditions are evaluated left to right.
  if (stream == nullptr || file.Open(stream, false, SSystem::modeRead, nullptr) != 0 ||
      file.GetFileHeader().typeId != kModelPoseLibraryFileType) {
    return 1;
  }
  return ReadRecords(file);
}

int S3DModelPoseLibrary::ReadRecords(SSystem::SChunkFile& file) {
  SSystem::SObjectArray<SSystem::SString> ids;
  // The ids must be read before the map is emptied; with the two steps swapped, a failure here
  // would already have lost the old poses.
  if (S3DStdModelLoader::ReadStringsChild(ids, file) != 0) {
    return 1;
  }
  m_mapPose.RemoveAll();
  uint32_t index = 0;
  return ForEachChildChunk(file, [&] {
    if (!file.IsChunkID("pose")) {
      return 0;
    }
    // The counter moves on for each "pose" chunk, also for one that is dropped below. If the
    // second of three poses fails to read, the third still takes ids[2] and not the name of the
    // second.
    const char16_t* id = ChunkStringAt(ids, index++);
    if (id != nullptr && m_mapPose.GetLength() < SSystem::kMaxPoseJoints) {
      // The unique_ptr deletes a pose whose records do not read; release() hands a good one over
      // to the map.
      std::unique_ptr<S3DModelPose> pose(new S3DModelPose);
      if (pose->ReadRecords(file) == 0) {
        m_mapPose.Insert(id, pose.release());
      }
    }
    return 0;
  });
}

int S3DModelPoseLibrary::WriteRecords(SSystem::SChunkFile& file) {
  SSystem::SObjectArray<SSystem::SString> ids;
  for (unsigned i = 0; i < m_mapPose.GetLength(); ++i) {
    ids.Add(new SSystem::SString(m_mapPose.GetKeyAt(i)));
  }
  if (S3DStdModelSaver::WriteStringsRecord(file, ids) != 0) {
    return 1;
  }
  for (unsigned i = 0; i < m_mapPose.GetLength(); ++i) {
    S3DModelPose* pose = m_mapPose.GetValueAt(i);
    if (pose == nullptr) {
      continue;
    }
    // Each chunk is ascended from before the next one is opened, which keeps the pose records side
    // by side instead of nested. When opening fails, the records written before it stay in the
    // file.
    if (file.DescendChunk("pose") != 0) {
      return 1;
    }
    pose->WriteRecords(file);
    file.AscendChunk();
  }
  return 0;
}

// Unlike ReadRecords, this empties the map before looking at the input, so an element without
// usable children leaves the library with no poses. A child that is not a "pose" element, has no
// id, fails to read or comes after the cap is passed over without an error.
int S3DModelPoseLibrary::ReadXML(const SSystem::SXMLDocument& element) {
  m_mapPose.RemoveAll();
  for (const SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement ||
        child->m_strTag.Compare(u"pose") != 0 || child->FindAttribute(u"id") == nullptr ||
        m_mapPose.GetLength() >= SSystem::kMaxPoseJoints) {
      continue;
    }
    std::unique_ptr<S3DModelPose> pose(new S3DModelPose);
    if (pose->ReadXML(*child) == 0) {
      m_mapPose.Insert(child->GetAttrString(u"id").GetString(), pose.release());
    }
  }
  return 0;
}

int S3DModelPoseLibrary::WriteXML(SSystem::SXMLDocument& element) {
  for (unsigned i = 0; i < m_mapPose.GetLength(); ++i) {
    S3DModelPose* pose = m_mapPose.GetValueAt(i);
    if (pose == nullptr) {
      continue;
    }
    auto* child = new SSystem::SXMLDocument;
    child->m_nKind = SSystem::SXMLDocument::nodeElement;
    child->m_strTag = u"pose";
    child->SetAttrString(u"id", m_mapPose.GetKeyAt(i).GetString());
    // The new element is attached first and filled afterwards; the pose then adds its own children
    // below it.
    element.m_arrayChildren.Add(child);
    pose->WriteXML(*child);
  }
  return 0;
}

S3DModelPose* S3DModelPoseLibrary::FindPose(const char16_t* id, bool localOnly) const {
  return FindPoseFrom(id, localOnly, 0);
}

S3DModelPose* S3DModelPoseLibrary::FindPoseFrom(const char16_t* id, bool localOnly, unsigned depth) const {
  // The first library runs at depth 0, so a chain is followed through at most
  // kMaxLibraryChainDepth libraries.
  if (depth >= SSystem::kMaxLibraryChainDepth) {
    return nullptr;
  }
  const int own = id != nullptr ? m_mapPose.Find(id) : -1;
  // An entry that holds a null pose does not count as found, and the search goes on to the parent
  // and the links.
  if (own >= 0 && m_mapPose.GetValueAt(unsigned(own)) != nullptr) {
    return m_mapPose.GetValueAt(unsigned(own));
  }
  if (localOnly) {
    return nullptr;
  }
  if (const S3DModelPoseLibrary* parent = GetParentLibrary()) {
    // The parent is asked for the whole id, including a "name#" part, so that it can apply the
    // part to its own links.
    if (S3DModelPose* found = parent->FindPoseFrom(id, false, depth + 1)) {
      return found;
    }
  }
  if (id == nullptr) {
    return nullptr;
  }
  const std::u16string_view whole(id);
  // Only the first '#' splits. "a#b#c" gives prefix "a" and rest "b#c", so the link named "a"
  // looks for "b#c" and may pass "c" on to its own link "b". Without a '#' the prefix is empty,
  // each link is tried, and rest is the id itself.
  const size_t hash = whole.find(u'#');
  const std::u16string_view prefix = hash == whole.npos ? std::u16string_view() : whole.substr(0, hash);
  const char16_t* rest = hash == whole.npos ? id : id + hash + 1;
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    const S3DModelPoseLibrary* link = GetLibraryAt(i);
    if (link == nullptr) {
      continue;
    }
    const SSystem::SString& name = link->GetLibraryName();
    if (!prefix.empty() && std::u16string_view(name.GetString(), name.GetLength()) != prefix) {
      continue;
    }
    if (S3DModelPose* found = link->FindPoseFrom(rest, false, depth + 1)) {
      return found;
    }
  }
  return nullptr;
}

const char16_t* S3DModelPoseLibrary::FindPoseId(const S3DModelPose* pose, bool localOnly) const {
  return FindPoseIdFrom(pose, localOnly, 0);
}

const char16_t* S3DModelPoseLibrary::FindPoseIdFrom(const S3DModelPose* pose, bool localOnly, unsigned depth) const {
  if (pose == nullptr || depth >= SSystem::kMaxLibraryChainDepth) {
    return nullptr;
  }
  // The map is sorted by id, not by pose, so this is a linear scan comparing addresses; an equal
  // copy of the pose does not match. The id found carries no "name#" part, even when it comes from
  // a linked library.
  for (unsigned i = 0; i < m_mapPose.GetLength(); ++i) {
    if (m_mapPose.GetValueAt(i) == pose) {
      return m_mapPose.GetKeyAt(i).GetString();
    }
  }
  if (localOnly) {
    return nullptr;
  }
  if (const S3DModelPoseLibrary* parent = GetParentLibrary()) {
    if (const char16_t* id = parent->FindPoseIdFrom(pose, false, depth + 1)) {
      return id;
    }
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    const S3DModelPoseLibrary* link = GetLibraryAt(i);
    const char16_t* id = link != nullptr ? link->FindPoseIdFrom(pose, false, depth + 1) : nullptr;
    if (id != nullptr) {
      return id;
    }
  }
  return nullptr;
}

int S3DModelPoseLibrary::AddLibrary(SSystem::SObject* library) {
  // An object that is itself a smart object is kept off this path, so that the wrapper and not the
  // library inside it is what gets linked below.
  if (auto* direct = vkl_cast<S3DModelPoseLibrary>(static_cast<VKLObject*>(library));
      direct != nullptr && library->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass) == nullptr) {
    return S3DLibraryLinks::AddLibrary(direct);
  }
  auto* smart = library != nullptr
                    ? static_cast<SSystem::SSmartObject*>(library->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass))
                    : nullptr;
  auto* wrapped = smart != nullptr ? vkl_cast<S3DModelPoseLibrary>(smart->GetObject()) : nullptr;
  SSystem::SPointerArray<const S3DLibraryLinks> visited;
  // Linking is refused when the wrapped library already leads back to this one, as the new link
  // would close the ring.
  if (wrapped == nullptr || wrapped->Reaches(this, 0, visited)) {
    return -1;
  }
  return int(m_arrayLinks.Add(smart));
}

void S3DModelPoseLibrary::RemoveAllLibraries() {
  for (unsigned i = 0; i < m_arrayLinks.GetLength(); ++i) {
    // Owned slots have to give up their object while the array still holds them; after RemoveAll
    // there would be no slot left to release.
    if (m_arrayLinks.IsOwnedAt(i)) {
      m_arrayLinks.ReleaseOwnedAt(i);
    }
  }
  m_arrayLinks.RemoveAll();
}

}  // namespace ZorvikGL
