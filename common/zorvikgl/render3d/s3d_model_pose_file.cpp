// ZorvikGL::S3DModelPose: the binary form, the records of a pose file of
// type 0x3001300 or of one pose inside a pose library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_chunk_record.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_string_table.h"

namespace ZorvikGL {

namespace {

using SSystem::SChunkFile;
using Strings = SSystem::SObjectArray<SSystem::SString>;

// This flag says that a 32-bit byte count stands before the parameter block; without it the block
// is read as the short form.
constexpr uint32_t kJointSized = 0x8000;
constexpr uint32_t kJointDisabled = 0x1;
constexpr uint32_t kSelectorVisible = 0x1;
constexpr uint32_t kSelectorDisabled = 0x80;
// Two 32-bit words and nine doubles: 8 + 72 bytes.
constexpr unsigned kJointHeaderBytes = 80;
// The sum of the fields PutParameters writes, its closing zero word included. A changed field size
// has to be carried into this count and into the offsets of ParametersFrom.
constexpr unsigned kParameterBytes = 192;
constexpr unsigned kShortParameterBytes = 112;

struct PoseFileCloser {
  void operator()(SSystem::SFileInterface* file) const { delete file; }
};



// count elements of T from the rest of the current chunk when it holds
// them and count stays under the key cap; false (out empty) otherwise.
template <class T>
bool ReadTrack(SChunkFile& file, uint64_t count, SSystem::SArray<T>& out) {
  return ReadChunkArray(file, count, out, SSystem::kMaxPoseTrackKeys);
}

// Visits every sub-record of the current record.
template <class Visit>
void ForEachRecord(SChunkFile& file, Visit visit) {
  // Each visit reports 0, so a sub-record that could not be read does not turn into an error of
  // the record around it.
  ForEachChildChunk(file, [&] {
    visit();
    return 0;
  });
}

// The fields go out as they lie in memory, back to back without padding, in the order and sizes
// that ParametersFrom lists by offset.
void PutParameters(S3DRecordWriter& record, const S3DModelPose::JointParameters& p) {
  record.PutBytes(&p.rotation, sizeof(p.rotation));
  record.PutBytes(&p.zoom, sizeof(p.zoom));
  record.PutBytes(&p.offset, sizeof(p.offset));
  record.PutBytes(&p.boneHandle, sizeof(p.boneHandle));
  record.PutF64(p.zRotation);
  record.PutF64(p.physicsBlend);
  record.Put32(p.flags);
  record.PutBytes(&p.originalMatrix, sizeof(p.originalMatrix));
  record.Put32(0);
}

// The parameter block over the defaults: only the fields that lie wholly
// inside the size bytes read (a 112-byte block ends after the z rotation).
S3DModelPose::JointParameters ParametersFrom(const uint8_t* bytes, size_t size) {
  S3DModelPose::JointParameters p;
  const struct {
    size_t offset;
    void* field;
    size_t length;
  } fields[] = {{0, &p.rotation, 32},       {32, &p.zoom, 24},          {56, &p.offset, 24},
                {80, &p.boneHandle, 24},    {104, &p.zRotation, 8},     {112, &p.physicsBlend, 8},
                {120, &p.flags, 4},         {124, &p.originalMatrix, 64}};
  for (const auto& f : fields) {
    // A field cut off by the end of the block keeps its default instead of being half filled: with
    // 100 bytes the offset, ending at 80, is copied, but the bone handle, ending at 104, is not. A
    // size of 0 gives all defaults.
    if (f.offset + f.length <= size) {
      std::memcpy(f.field, bytes + f.offset, f.length);
    }
  }
  return p;
}

template <class T>
int WriteTrack(SChunkFile& file, const char* id, const SSystem::SArray<T>& track) {
  // An empty track gets no chunk and counts as success; on loading, the missing chunk leaves the
  // track empty.
  if (track.GetLength() == 0) {
    return 0;
  }
  S3DRecordWriter record;
  record.Put32(0);
  record.Put32(track.GetLength());
  record.PutBytes(track.GetData(), size_t{track.GetLength()} * sizeof(T));
  return WriteChunk(file, id, record);
}

// Each track chunk starts with two words, of which the second is the key count and the first is
// ignored. A track that cannot be read is left empty and the joint is still kept; chunks with
// other ids are passed over.
void ReadJointTracks(SChunkFile& file, S3DModelPose::Joint& joint) {
  ForEachRecord(file, [&] {
    uint32_t header[2];
    if (ReadChunkBytes(file, header, 8) != 8) {
      return;
    }
    const uint32_t count = header[1];
    if (file.IsChunkID("animat44")) {
      ReadTrack(file, count, joint.trackMatrix);
    } else if (file.IsChunkID("anirotqt")) {
      ReadTrack(file, count, joint.trackRotation);
    } else if (file.IsChunkID("anitvec3")) {
      ReadTrack(file, count, joint.trackOffset);
    } else if (file.IsChunkID("anizoom3")) {
      ReadTrack(file, count, joint.trackZoom);
    } else if (file.IsChunkID("aniphybl")) {
      ReadTrack(file, count, joint.trackPhysicsBlend);
    }
  });
}

// Reads the fixed header, then the parameter block, then the track chunks, in the order they are
// stored. Only the name index and flags are used from the header; the nine doubles after them are
// skipped, as the rotation is taken from the parameter block.
void ReadOneJoint(S3DModelPose& pose, SChunkFile& file, const Strings& names) {
  std::vector<uint8_t> header(kJointHeaderBytes, 0);
  if (ReadChunkBytes(file, header.data(), kJointHeaderBytes) != kJointHeaderBytes) {
    return;
  }
  S3DRecordReader fields(header);
  const uint32_t nameIndex = fields.Get32();
  const uint32_t flags = fields.Get32();
  uint8_t block[kParameterBytes] = {};
  size_t size = 0;
  if ((flags & kJointSized) != 0) {
    // Stays 0 if the count cannot be read, which leaves the block empty and the parameters at
    // their defaults.
    uint32_t stored = 0;
    ReadChunkBytes(file, &stored, 4);
    size = ReadChunkBytes(file, block, std::min<uint32_t>(stored, kParameterBytes));
    if (stored > kParameterBytes) {
      // A block longer than the known form is read up to 192 bytes and the rest is stepped over,
      // so the track chunks are found where they begin: a count of 200 skips 8 bytes. The skip is
      // held to what the chunk still has, so a wrong count cannot lead out of it.
      const uint64_t skip = std::min<uint64_t>(stored - kParameterBytes, ChunkRemaining(file));
      file.Seek(int64_t(skip), SSystem::SFileInterface::SeekCurrent);
    }
  } else {
    size = ReadChunkBytes(file, block, kShortParameterBytes);
  }
  const char16_t* name = ChunkStringAt(names, nameIndex);
  // A joint with no valid name, or one over the cap, is dropped by itself; loading goes on with
  // the next. The check stands before the allocation, so nothing has to be freed here.
  if (name == nullptr || pose.GetJointCount() >= SSystem::kMaxPoseJoints) {
    return;
  }
  auto* joint = new S3DModelPose::Joint;
  joint->params = ParametersFrom(block, size);
  joint->disabled = (flags & kJointDisabled) != 0;
  ReadJointTracks(file, *joint);
  pose.AddStoredJoint(name, joint);
}

void ReadTargetNames(SChunkFile& file, S3DModelPose::Morphing& entry, const Strings& strings) {
  uint32_t count = 0;
  if (ReadChunkBytes(file, &count, 4) != 4) {
    return;
  }
  uint32_t index = 0;
  // The count only bounds the loop, which also ends when the chunk runs out, so an overlarge count
  // reserves no memory.
  for (uint32_t i = 0; i < count && ReadChunkBytes(file, &index, 4) == 4; ++i) {
    const char16_t* name = ChunkStringAt(strings, index);
    // An index outside the string table still adds a name, as leaving it out would shift every
    // later name against its weight column.
    entry.targets.Add(new SSystem::SString(name != nullptr ? name : u""));
  }
}

// A frame holds one weight per target name; the writer counts one weight a
// frame for an entry without names.
void ReadWeights(SChunkFile& file, S3DModelPose::Morphing& entry) {
  uint32_t header[2];
  if (ReadChunkBytes(file, header, 8) != 8) {
    return;
  }
  // The stored count is in frames, so 3 names and 10 frames mean 30 weights. The 64-bit product
  // cannot wrap before it is compared with the cap. The names have to be read already, which holds
  // because the writer puts their chunk first.
  const uint64_t names = std::max(entry.targets.GetLength(), 1u);
  ReadTrack(file, names * header[1], entry.weights);
}

// The four words are the name index, the target index, the disabled bit and one that is not used.
// An entry needs both strings to be found; otherwise it is dropped, and its sub-records with it.
void ReadOneMorphing(S3DModelPose& pose, SChunkFile& file, const Strings& strings) {
  uint32_t fields[4] = {};
  if (ReadChunkBytes(file, fields, 16) != 16) {
    return;
  }
  const char16_t* name = ChunkStringAt(strings, fields[0]);
  const char16_t* target = ChunkStringAt(strings, fields[1]);
  if (name == nullptr || target == nullptr || pose.GetMorphingCount() >= SSystem::kMaxPoseJoints) {
    return;
  }
  auto* entry = new S3DModelPose::Morphing;
  entry->disabled = (fields[2] & 1) != 0;
  entry->target = target;
  ForEachRecord(file, [&] {
    if (file.IsChunkID("trgtmesh")) {
      ReadTargetNames(file, *entry, strings);
    } else if (file.IsChunkID("animesh")) {
      ReadWeights(file, *entry);
    }
  });
  pose.AddStoredMorphing(name, entry);
}

// Unlike a joint with a bad track, a selector whose sequence cannot be read is dropped as a whole.
void ReadOneMeshSelector(S3DModelPose& pose, SChunkFile& file, const Strings& strings) {
  uint32_t fields[4] = {};
  if (ReadChunkBytes(file, fields, 16) != 16) {
    return;
  }
  const char16_t* name = ChunkStringAt(strings, fields[0]);
  auto* selector = new S3DModelPose::MeshSelector;
  // Frees the selector on the early return; release hands it over to the pose once everything has
  // been read.
  std::unique_ptr<S3DModelPose::MeshSelector> owner(selector);
  if (name == nullptr || pose.GetMeshSelectorCount() >= SSystem::kMaxPoseJoints ||
      !ReadTrack(file, fields[2], selector->sequence)) {
    return;
  }
  selector->disabled = (fields[1] & kSelectorDisabled) != 0;
  selector->visible = (fields[1] & kSelectorVisible) != 0;
  pose.AddStoredMeshSelector(name, owner.release());
}

// The flags come first and the name index second here, the reverse of the mesh selector record.
// The material ids are stored as string indices ahead of the sequence, so the two arrays must be
// read in this order.
void ReadOneMaterialSelector(S3DModelPose& pose, SChunkFile& file, const Strings& strings) {
  uint32_t fields[5] = {};
  if (ReadChunkBytes(file, fields, 20) != 20) {
    return;
  }
  const char16_t* name = ChunkStringAt(strings, fields[1]);
  std::unique_ptr<S3DModelPose::MaterialSelector> selector(new S3DModelPose::MaterialSelector);
  SSystem::SArray<uint32_t> ids;
  if (name == nullptr || pose.GetMaterialSelectorCount() >= SSystem::kMaxPoseJoints ||
      !ReadTrack(file, fields[2], ids) || !ReadTrack(file, fields[3], selector->sequence)) {
    return;
  }
  // An index that is not in the table becomes an empty id, which keeps the ids after it at their
  // stored positions.
  for (uint32_t index : ids) {
    const char16_t* id = ChunkStringAt(strings, index);
    selector->materialIds.Add(new SSystem::SString(id != nullptr ? id : u""));
  }
  selector->disabled = (fields[0] & kSelectorDisabled) != 0;
  pose.AddStoredMaterialSelector(name, selector.release());
}

// Names are added in map order, entries with null values included, so the position of an entry in
// the map is also its index in the string record.
template <class T>
void AddKeys(Strings& names, const SSystem::SStrSortObjectArray<T>& map) {
  for (unsigned i = 0; i < map.GetLength(); ++i) {
    names.Add(new SSystem::SString(map.GetKeyAt(i)));
  }
}

const char16_t* TextOf(const SSystem::SString* text) { return text != nullptr ? text->GetString() : u""; }

}  // namespace

// Returns 1 for a null path or a file that does not open. The file object is deleted when this
// function ends, after the chunk reader in LoadStream is gone.
int S3DModelPose::LoadFile(const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface, PoseFileCloser> file(
      path != nullptr ? SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead)
                      : nullptr);
  return file != nullptr ? LoadStream(file.get()) : 1;
}

int S3DModelPose::LoadStream(SSystem::SFileInterface* stream) {
  SChunkFile file;
  // The file type is checked before anything is cleared, so a refused stream leaves the pose as it
  // was.
  if (stream == nullptr || file.Open(stream, false, SSystem::modeRead, nullptr) != 0 ||
      file.GetFileHeader().typeId != kModelPoseFileType) {
    return 1;
  }
  return ReadRecords(file);
}

// Clears the pose first, then fills it from whichever records are present, in any order. When a
// record fails, those read before it stay in the pose, so a caller must not take the pose as
// unchanged after an error.
int S3DModelPose::ReadRecords(ChunkFile& file) {
  Clear();
  return ForEachChildChunk(file, [&] {
    if (file.IsChunkID("metainfo")) {
      return ReadMetaInfo(file);
    }
    if (file.IsChunkID("pose")) {
      return ReadJoints(file);
    }
    if (file.IsChunkID("morphing")) {
      return ReadMorphing(file);
    }
    if (file.IsChunkID("mesh_sel")) {
      return ReadMeshSelectors(file);
    }
    return file.IsChunkID("material") ? ReadMaterialSelectors(file) : ReadUnknownRecord(file);
  });
}

// The words are in the order WriteMetaInfo stores them. They are read into a local array first, so
// a short record changes none of the three members.
int S3DModelPose::ReadMetaInfo(ChunkFile& file) {
  uint32_t words[3];
  if (ReadChunkBytes(file, words, 12) != 12) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_nReserved = words[0];
  m_nDuration = words[1];
  m_nFrameRatio = words[2];
  return 0;
}

// The strings are read before the old joints are removed, so a record without a readable string
// table fails and keeps the map. After that point a single bad joint is left out and the result is
// still 0. The other three Read methods for entries work the same way.
int S3DModelPose::ReadJoints(ChunkFile& file) {
  Strings names;
  if (S3DStdModelLoader::ReadStringsChild(names, file) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_mapJoint.RemoveAll();
  ResetBinding();
  ForEachRecord(file, [&] {
    if (file.IsChunkID("joint")) {
      ReadOneJoint(*this, file, names);
    }
  });
  return 0;
}

int S3DModelPose::ReadMorphing(ChunkFile& file) {
  Strings strings;
  if (S3DStdModelLoader::ReadStringsChild(strings, file) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_mapMorphing.RemoveAll();
  ResetBinding();
  ForEachRecord(file, [&] {
    if (file.IsChunkID("target")) {
      ReadOneMorphing(*this, file, strings);
    }
  });
  return 0;
}

int S3DModelPose::ReadMeshSelectors(ChunkFile& file) {
  Strings strings;
  if (S3DStdModelLoader::ReadStringsChild(strings, file) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_mapMeshSelector.RemoveAll();
  ResetBinding();
  ForEachRecord(file, [&] {
    if (file.IsChunkID("mesh_swt")) {
      ReadOneMeshSelector(*this, file, strings);
    }
  });
  return 0;
}

int S3DModelPose::ReadMaterialSelectors(ChunkFile& file) {
  Strings strings;
  if (S3DStdModelLoader::ReadStringsChild(strings, file) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_mapMaterialSelector.RemoveAll();
  ResetBinding();
  ForEachRecord(file, [&] {
    if (file.IsChunkID("mtrl_swt")) {
      ReadOneMaterialSelector(*this, file, strings);
    }
  });
  return 0;
}

// Reports success so that a record with an unfamiliar id is passed over and the rest of the pose
// is still loaded.
int S3DModelPose::ReadUnknownRecord(ChunkFile&) { return 0; }

// A file in place is replaced only by a complete save.
int S3DModelPose::SaveFile(const char16_t* path) {
  const unsigned flags =
      SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory | SSystem::modeReplace;
  SSystem::SFileInterface* file = path != nullptr ? SSystem::SFileInterface::OpenDefaultFile(path, flags) : nullptr;
  // The result of writing the stream is handed on with the file, since it decides whether the save
  // counts as complete.
  return file != nullptr ? SSystem::FinishSavedFile(file, SaveStream(file)) : 1;
}

int S3DModelPose::SaveStream(SSystem::SFileInterface* stream) {
  SChunkFile::FILE_HEADER header;
  // LoadStream accepts a stream only with this type id.
  header.Set(kModelPoseFileType, kModelPoseFileDescription);
  SChunkFile file;
  if (stream == nullptr || file.Open(stream, false, SSystem::modeCreate | SSystem::modeWrite, &header) != 0) {
    return 1;
  }
  const int result = WriteRecords(file);
  file.Close();
  return result;
}

int S3DModelPose::WriteRecords(ChunkFile& file) {
  using Writer = int (S3DModelPose::*)(ChunkFile&);
  static const struct {
    const char* id;
    Writer writer;
  } kRecords[] = {
      {"metainfo", &S3DModelPose::WriteMetaInfo},     {"pose", &S3DModelPose::WriteJoints},
      {"morphing", &S3DModelPose::WriteMorphing},     {"mesh_sel", &S3DModelPose::WriteMeshSelectors},
      {"material", &S3DModelPose::WriteMaterialSelectors},
  };
  // Held across all five records, so that they describe one state of the pose and the string
  // indices match the entries written after them.
  SSystem::SCriticalSection::Scope lock(m_csLock);
  int result = 0;
  for (const auto& record : kRecords) {
    if (file.DescendChunk(record.id) != 0) {
      // With a chunk that could not be opened or closed, the position in the file is no longer
      // known, so the save stops at once instead of going on to the next record.
      return 1;
    }
    // Every record's failure counts: a short write anywhere fails the save.
    result |= (this->*record.writer)(file);
    if (file.AscendChunk() != 0) {
      return 1;
    }
  }
  return result;
}

int S3DModelPose::WriteMetaInfo(ChunkFile& file) {
  const uint32_t words[3] = {m_nReserved, m_nDuration, m_nFrameRatio};
  return file.Write(words, 12) == 12 ? 0 : 1;
}

int S3DModelPose::WriteJoints(ChunkFile& file) {
  Strings names;
  AddKeys(names, m_mapJoint);
  // The string record must come first in the chunk, as the reader asks for it before it walks the
  // joints.
  int result = S3DStdModelSaver::WriteStringsRecord(file, names);
  for (unsigned i = 0; i < m_mapJoint.GetLength(); ++i) {
    const Joint* joint = m_mapJoint.GetValueAt(i);
    if (joint == nullptr) {
      continue;
    }
    S3DRecordWriter record;
    // The loop position serves as the name index because AddKeys walked the same map. Null joints
    // are skipped but still have their name in the table, so the later indices hold.
    record.Put32(i);
    record.Put32(kJointSized | (joint->disabled ? kJointDisabled : 0));
    double cells[9];
    // These nine doubles fill the rest of the 80-byte header. This class does not read them back,
    // but they must be there for the parameter block to begin at the right place.
    RotationMatrixOf(joint->params.rotation, cells);
    for (double cell : cells) {
      record.PutF64(cell);
    }
    // The length word that goes with the sized flag set above. Header, length and parameters come
    // to 80 + 4 + 192 = 276 bytes, and the track chunks follow them.
    record.Put32(kParameterBytes);
    PutParameters(record, joint->params);
    if (file.DescendChunk("joint") != 0) {
      return 1;
    }
    result |= file.Write(record.GetData(), unsigned(record.GetSize())) == record.GetSize() ? 0 : 1;
    result |= WriteTrack(file, "animat44", joint->trackMatrix);
    result |= WriteTrack(file, "anirotqt", joint->trackRotation);
    result |= WriteTrack(file, "anitvec3", joint->trackOffset);
    result |= WriteTrack(file, "anizoom3", joint->trackZoom);
    result |= WriteTrack(file, "aniphybl", joint->trackPhysicsBlend);
    result |= file.AscendChunk();
  }
  return result;
}

int S3DModelPose::WriteMorphing(ChunkFile& file) {
  // The map is walked twice: the first pass collects every text, then the table is written, and
  // the second pass asks Intern for the same texts again to get their indices. A text used in the
  // second pass but not collected in the first would have an index missing from the written table.
  S3DStringTable table;
  for (unsigned i = 0; i < m_mapMorphing.GetLength(); ++i) {
    const Morphing* entry = m_mapMorphing.GetValueAt(i);
    table.Intern(m_mapMorphing.GetKeyAt(i).GetString());
    if (entry != nullptr) {
      table.Intern(entry->target.GetString());
      for (const SSystem::SString* name : entry->targets) {
        table.Intern(TextOf(name));
      }
    }
  }
  int result = S3DStdModelSaver::WriteStringsRecord(file, table.GetStrings());
  for (unsigned i = 0; i < m_mapMorphing.GetLength(); ++i) {
    const Morphing* entry = m_mapMorphing.GetValueAt(i);
    if (entry == nullptr) {
      continue;
    }
    const uint32_t n = entry->targets.GetLength();
    // With 3 names, 6 weights are 2 frames and pass, while 7 leave a remainder. The save then
    // reports failure, but the loop goes on with the other entries.
    if (n != 0 && entry->weights.GetLength() % n != 0) {
      // Part of a frame of weights has no form: the entry is refused.
      result = 1;
      continue;
    }
    const uint32_t fields[4] = {table.Intern(m_mapMorphing.GetKeyAt(i).GetString()),
                                table.Intern(entry->target.GetString()), entry->disabled ? 1u : 0u, 0};
    if (file.DescendChunk("target") != 0) {
      return 1;
    }
    result |= file.Write(fields, 16) == 16 ? 0 : 1;
    // The names go ahead of the weights because the reader multiplies the frame count by the
    // number of names it has by then.
    if (n != 0) {
      S3DRecordWriter names;
      names.Put32(n);
      for (const SSystem::SString* name : entry->targets) {
        names.Put32(table.Intern(TextOf(name)));
      }
      result |= WriteChunk(file, "trgtmesh", names);
    }
    if (entry->weights.GetLength() != 0) {
      S3DRecordWriter weights;
      weights.Put32(0);
      // Stored as frames: 6 weights over 2 names are written as 3. Without names a frame is a
      // single weight, so the length itself is the frame count, as ReadWeights assumes.
      weights.Put32(n != 0 ? entry->weights.GetLength() / n : entry->weights.GetLength());
      weights.PutBytes(entry->weights.GetData(), size_t{entry->weights.GetLength()} * 4);
      result |= WriteChunk(file, "animesh", weights);
    }
    result |= file.AscendChunk();
  }
  return result;
}

int S3DModelPose::WriteMeshSelectors(ChunkFile& file) {
  Strings names;
  AddKeys(names, m_mapMeshSelector);
  int result = S3DStdModelSaver::WriteStringsRecord(file, names);
  for (unsigned i = 0; i < m_mapMeshSelector.GetLength(); ++i) {
    const MeshSelector* selector = m_mapMeshSelector.GetValueAt(i);
    if (selector == nullptr) {
      continue;
    }
    // A header of 16 bytes, then one byte for each key of the sequence with no padding. The third
    // word is the key count that the reader uses to size the sequence.
    S3DRecordWriter record;
    record.Put32(i);
    record.Put32((selector->visible ? kSelectorVisible : 0) | (selector->disabled ? kSelectorDisabled : 0));
    record.Put32(selector->sequence.GetLength());
    record.Put32(0);
    record.PutBytes(selector->sequence.GetData(), selector->sequence.GetLength());
    result |= WriteChunk(file, "mesh_swt", record);
  }
  return result;
}

int S3DModelPose::WriteMaterialSelectors(ChunkFile& file) {
  // Works in two passes like WriteMorphing: the table has to hold the names and ids before it is
  // written, and a null selector adds its name only.
  S3DStringTable table;
  for (unsigned i = 0; i < m_mapMaterialSelector.GetLength(); ++i) {
    const MaterialSelector* selector = m_mapMaterialSelector.GetValueAt(i);
    table.Intern(m_mapMaterialSelector.GetKeyAt(i).GetString());
    for (unsigned k = 0; selector != nullptr && k < selector->materialIds.GetLength(); ++k) {
      table.Intern(TextOf(selector->materialIds[k]));
    }
  }
  int result = S3DStdModelSaver::WriteStringsRecord(file, table.GetStrings());
  for (unsigned i = 0; i < m_mapMaterialSelector.GetLength(); ++i) {
    const MaterialSelector* selector = m_mapMaterialSelector.GetValueAt(i);
    if (selector == nullptr) {
      continue;
    }
    // Five words, then the id indices, then the sequence with 4 bytes a key. The two counts must
    // stand before both arrays, because the reader has no other mark for where the ids end: 2 ids
    // and 3 keys take 20 + 8 + 12 = 40 bytes.
    S3DRecordWriter record;
    record.Put32(selector->disabled ? kSelectorDisabled : 0);
    record.Put32(table.Intern(m_mapMaterialSelector.GetKeyAt(i).GetString()));
    record.Put32(selector->materialIds.GetLength());
    record.Put32(selector->sequence.GetLength());
    record.Put32(0);
    for (const SSystem::SString* id : selector->materialIds) {
      record.Put32(table.Intern(TextOf(id)));
    }
    record.PutBytes(selector->sequence.GetData(), size_t{selector->sequence.GetLength()} * 4);
    result |= WriteChunk(file, "mtrl_swt", record);
  }
  return result;
}

}  // namespace ZorvikGL
