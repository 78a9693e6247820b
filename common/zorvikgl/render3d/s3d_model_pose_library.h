// ZorvikGL::S3DModelPoseLibrary: poses by id, with a parent library and
// linked libraries that lookups go on to: an id not found here is looked
// up in the parent, then in the linked libraries ("name#id" only in the
// linked libraries of that name, asked for "id").
//
// Parents and links are weak. They never form a cycle: SetParentLibrary
// and AddLibrary refuse a library that would close one, and every chained
// lookup stops at kMaxLibraryChainDepth and answers "not found".
//
// The binary form is a "strings " record of the pose ids followed by one
// "pose    " record per pose (a stand-alone file of type 0x3001400, or the
// model file's "poses   " record); the XML form one "pose" element per pose.
// The library has no lock; each pose has its own.
#pragma once

#include "common/system/s_object.h"
#include "common/system/s_str_sort_array.h"
#include "common/zorvikgl/render3d/s3d_library_links.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

inline constexpr uint32_t kModelPoseLibraryFileType = 0x3001400;

class ZORVIK_API S3DModelPoseLibrary : public SSystem::SObject, public S3DLibraryLinks<S3DModelPoseLibrary> {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelPoseLibrary, SSystem::SObject)

 public:
  S3DModelPoseLibrary() = default;
  // Deep copies of the poses and new weak links to the same linked
  // objects; no parent and no name.
  S3DModelPoseLibrary(const S3DModelPoseLibrary& other);
  S3DModelPoseLibrary& operator=(const S3DModelPoseLibrary&) = delete;
  ~S3DModelPoseLibrary() override = default;

  // 1 when stream does not open as a chunk file of type 0x3001400, else
  // ReadRecords on its top level.
  int LoadBinaryFile(SSystem::SFileInterface* stream);
  // Replaces the poses with the records of the level: 1 (poses kept) when
  // it has no "strings " record, else 0.
  int ReadRecords(SSystem::SChunkFile& file);
  // 1 when a record cannot be opened, else 0.
  int WriteRecords(SSystem::SChunkFile& file);
  int ReadXML(const SSystem::SXMLDocument& element);  // 0
  int WriteXML(SSystem::SXMLDocument& element);        // 0

  S3DModelPose* FindPose(const char16_t* id, bool localOnly) const;
  // The id of pose in the library that holds it, or null.
  const char16_t* FindPoseId(const S3DModelPose* pose, bool localOnly) const;
  // Links a pose library, or an SSystem::SSmartObject that holds one (such
  // a link is always appended). The link's index; -1 for anything else or
  // for a library that would close a cycle.
  int AddLibrary(SSystem::SObject* library);
  // Unlinks every library without destroying any, also those held through
  // smart objects.
  void RemoveAllLibraries();

  // The own map; the library owns the poses.
  unsigned GetPoseCount() const { return m_mapPose.GetLength(); }
  const char16_t* GetPoseIdAt(unsigned index) const;
  S3DModelPose* GetPoseAt(unsigned index) const;
  // Stores pose under id (in front of an equal id). Its index.
  unsigned AddPose(const char16_t* id, S3DModelPose* pose);
  // Deletes the pose of the own entry that the search for id meets and
  // removes the entry; false when the own map has no such id.
  bool RemovePose(const char16_t* id);
  // Deletes the pose of own entry index and removes the entry (nothing past
  // the end).
  void RemovePoseAt(unsigned index) { m_mapPose.RemoveAt(index); }
  // Deletes the own poses; the parent and the links stay.
  void RemoveAllPoses() { m_mapPose.RemoveAll(); }

 private:
  S3DModelPose* FindPoseFrom(const char16_t* id, bool localOnly, unsigned depth) const;
  const char16_t* FindPoseIdFrom(const S3DModelPose* pose, bool localOnly, unsigned depth) const;

  SSystem::SStrSortObjectArray<S3DModelPose> m_mapPose;
};

}  // namespace ZorvikGL
