// ZorvikGL::S3DItemInstancingSerializer: own instances, the group
// transform, the instance data text and collecting; the draw-order
// preparation is in s3d_item_instancing_draw_order.cpp.
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

// Keeps an item's own instances and a second, collected set for drawing, and converts the own ones
// between Base64 text, raw bytes and arrays. Loading fills parallel arrays: a local 3 × 3 part, a
// matrix with the group rotation and zoom worked in, and a colour. A change of the group rebuilds
// the matrices from the local parts, and saving writes the local parts. CollectInstances lets the
// owner's controllers add to or replace the collected set, and ResetDrawOrder then numbers the
// result. The two parameter setters take m_lock; the other methods here do not.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DItemInstancingSerializer::RefIndex, "ZorvikGL::S3DItemInstancingSerializer::RefIndex",
                            SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DInstancingItemInterface, "ZorvikGL::S3DInstancingItemInterface", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DInstancingEntryInterface, "ZorvikGL::S3DInstancingEntryInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DInstancingEntryEditInterface, "ZorvikGL::S3DInstancingEntryEditInterface",
                            S3DInstancingEntryInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DPotentialInstancingInterface, "ZorvikGL::S3DPotentialInstancingInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DItemInstancingSerializer::MultiRenderer,
                            "ZorvikGL::S3DItemInstancingSerializer::MultiRenderer", VKLObject)

S3DItemInstancingSerializer::RefIndex::~RefIndex() = default;
S3DInstancingItemInterface::~S3DInstancingItemInterface() = default;
S3DInstancingEntryInterface::~S3DInstancingEntryInterface() = default;
S3DInstancingEntryEditInterface::~S3DInstancingEntryEditInterface() = default;
S3DPotentialInstancingInterface::~S3DPotentialInstancingInterface() = default;
S3DItemInstancingSerializer::MultiRenderer::~MultiRenderer() = default;

const char16_t* const S3DItemInstancingSerializer::kSortingModeNames[3] = {u"no_sorting", u"only_transparenct",
                                                                           u"all_items"};
const char16_t* const S3DItemInstancingSerializer::kCullingModeNames[3] = {u"no_culling", u"by_z", u"by_frustum"};

namespace {

// Going through the bit pattern gives the same bytes on hosts of either byte order: 1.0f has the
// bits 0x3F800000 and is written as 00 00 80 3F.
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  OXMIR::StoreLittleEndian32(p, bits);
}

float GetF32(const uint8_t* p) {
  const uint32_t bits = OXMIR::LoadLittleEndian32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The longest instance data text worth decoding: the Base64 of the largest
// accepted data, with as much room again for blanks between groups.
constexpr uint64_t kMaxInstanceDataUnits =
    2 * 4 * ((S3DItemInstancingSerializer::kEmptyDataBytes +
              uint64_t{S3DItemInstancingSerializer::kInstanceBytes} * SSystem::kMaxComposerInstances + 2) /
             3);

// (local part) × G into the 3 × 3 of out; the rest of out stays.
void ApplyGroup(S4DMatrix& out, const S3DFloatMatrix& local, const S3DFloatMatrix& g) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = local.At(r, 0) * g.At(0, c) + local.At(r, 1) * g.At(1, c) + local.At(r, 2) * g.At(2, c);
    }
  }
}

S3DFloatMatrix LocalPartOf(const S4DMatrix& m) {
  S3DFloatMatrix local;
  local.m11 = m.m11, local.m12 = m.m12, local.m13 = m.m13, local.w1 = 0.0f;
  local.m21 = m.m21, local.m22 = m.m22, local.m23 = m.m23, local.w2 = 0.0f;
  local.m31 = m.m31, local.m32 = m.m32, local.m33 = m.m33, local.w3 = 0.0f;
  return local;
}

// Copies raw bytes, so T must be trivially copyable, the array must already reach at + count, and
// the ranges must not overlap. With a zero count source may be null.
template <class T>
void CopyInto(SSystem::SArray<T>& array, unsigned at, const T* source, unsigned count) {
  if (count != 0) {
    std::memcpy(static_cast<void*>(array.GetData() + at), source, sizeof(T) * count);
  }
}

}  // namespace

S3DItemInstancingSerializer::S3DItemInstancingSerializer() {
  m_matGroup.SetIdentity();
  m_matFacing.SetIdentity();
}

S3DItemInstancingSerializer::~S3DItemInstancingSerializer() = default;

// ---- the group transform

S3DMatrix S3DItemInstancingSerializer::GroupMatrix(const double q[4], const double* zoom) {
  // The quaternion is in the order w, x, y, z, and zoom scales the columns of the rotation: (1, 0,
  // 0, 0) with zoom (2, 3, 4) gives the diagonal 2, 3, 4. Nothing is normalised, so a quaternion
  // of length 2 also enlarges by 4.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double zx = zoom != nullptr ? zoom[0] : 1.0;
  const double zy = zoom != nullptr ? zoom[1] : 1.0;
  const double zz = zoom != nullptr ? zoom[2] : 1.0;
  S3DMatrix g;
  g.m11 = (w * w + x * x - y * y - z * z) * zx;
  g.m12 = 2.0 * (x * y - w * z) * zy;
  g.m13 = 2.0 * (x * z + w * y) * zz;
  g.m21 = 2.0 * (x * y + w * z) * zx;
  g.m22 = (w * w - x * x + y * y - z * z) * zy;
  g.m23 = 2.0 * (y * z - w * x) * zz;
  g.m31 = 2.0 * (x * z - w * y) * zx;
  g.m32 = 2.0 * (y * z + w * x) * zy;
  g.m33 = (w * w - x * x - y * y + z * z) * zz;
  return g;
}

void S3DItemInstancingSerializer::SetRotation(const double quaternion[4]) {
  if (std::equal(quaternion, quaternion + 4, m_rotation)) {
    return;
  }
  std::copy(quaternion, quaternion + 4, m_rotation);
  UpdateTransform();
}

void S3DItemInstancingSerializer::SetZoom(const double zoom[3]) {
  if (std::equal(zoom, zoom + 3, m_zoom)) {
    return;
  }
  std::copy(zoom, zoom + 3, m_zoom);
  UpdateTransform();
}

// Starts from the stored local parts and not from the current matrices, so changes do not pile up:
// zoom 2 followed by zoom 3 enlarges by 3, not 6. The fourth row and column stay, and collected
// instances keep the group they were stored with.
void S3DItemInstancingSerializer::UpdateTransform() {
  S3DFloatMatrix::Copy(GroupMatrix(m_rotation, m_zoom), m_matGroup);
  const unsigned n = std::min(m_arrayLocal.GetLength(), m_arrayMatrices.GetLength());
  for (unsigned i = 0; i < n; ++i) {
    ApplyGroup(m_arrayMatrices[i], m_arrayLocal[i], m_matGroup);
  }
}

void S3DItemInstancingSerializer::SetSortingMode(const char16_t* text) {
  // Null or an unknown name leaves the mode as it was; SetCullingMode follows the same rule.
  for (uint32_t mode = 0; text != nullptr && mode < 3; ++mode) {
    if (SSystem::SString::Compare(kSortingModeNames[mode], text) == 0) {
      m_nSortingMode = mode;
      return;
    }
  }
}

void S3DItemInstancingSerializer::SetCullingMode(const char16_t* text) {
  for (uint32_t mode = 0; text != nullptr && mode < 3; ++mode) {
    if (SSystem::SString::Compare(kCullingModeNames[mode], text) == 0) {
      m_nCullingMode = mode;
      return;
    }
  }
}

// ---- the instance data

S3DItemInstancingSerializer::LoadResult S3DItemInstancingSerializer::SetInstanceData(const char16_t* text) {
  // The text is kept even when it is refused below, and the old instances go first, so after a
  // failure the item has the new text and no instances.
  m_strInstanceData = text != nullptr ? text : u"";
  m_arrayLocal.SetLength(0);
  m_arrayMatrices.SetLength(0);
  m_arrayColours.SetLength(0);
  if (m_strInstanceData.GetLength() > kMaxInstanceDataUnits) {
    return loadOverCap;
  }
  SSystem::SArray<unsigned char> bytes;
  // A text that is not clean Base64 is taken for the bytes it gave.
  SSystem::SString::DecodeBase64(bytes, m_strInstanceData.GetString(), static_cast<int>(m_strInstanceData.GetLength()));
  const uint64_t length = bytes.GetLength();
  // The length test comes first so that the tag is read from bytes that exist. It asks for room
  // for one instance, so a text with just an empty record is answered loadRefused, though
  // ReadInstanceRecord accepts a count of zero.
  if (length < kEmptyDataBytes + kInstanceBytes || OXMIR::LoadLittleEndian32(bytes.GetData()) != kDataTag) {
    return loadRefused;
  }
  return ReadInstanceRecord(bytes.GetData() + kHeaderBytes, length - kHeaderBytes);
}

S3DItemInstancingSerializer::LoadResult S3DItemInstancingSerializer::ReadInstanceRecord(const void* record,
                                                                                          uint64_t bytes) {
  if (record == nullptr || bytes < 4) {
    return loadRefused;
  }
  const auto* p = static_cast<const uint8_t*>(record);
  const uint64_t n = OXMIR::LoadLittleEndian32(p);
  // Checks the count against the bytes present: with entries of 72 bytes, 150 bytes hold (150 - 4)
  // / 72 = 2 of them, so a count of 3 is refused. Being first, it also means that loadOverCap is
  // answered only when the instances were really there.
  if (n > (bytes - 4) / kInstanceBytes) {
    return loadRefused;
  }
  if (n > SSystem::kMaxComposerInstances) {
    return loadOverCap;
  }
  LoadRecord(p, static_cast<uint32_t>(n));
  return loadAccepted;
}

// ReadInstanceRecord has made sure that n entries follow the count; nothing is checked again here.
// An entry is 16 floats and two colour words, 64 + 8 = 72 bytes.
void S3DItemInstancingSerializer::LoadRecord(const uint8_t* record, uint32_t n) {
  m_arrayLocal.SetLength(n);
  m_arrayMatrices.SetLength(n);
  m_arrayColours.SetLength(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* entry = record + 4 + uint64_t{kInstanceBytes} * i;
    S4DMatrix& m = m_arrayMatrices[i];
    for (int k = 0; k < 16; ++k) {
      (&m.m11)[k] = GetF32(entry + 4 * k);
    }
    // The local part must be saved before ApplyGroup overwrites the 3 × 3, or the next change of
    // the group would start from an already transformed one.
    m_arrayLocal[i] = LocalPartOf(m);
    ApplyGroup(m, m_arrayLocal[i], m_matGroup);
    m_arrayColours[i].rgbMul = OXMIR::LoadLittleEndian32(entry + 64);
    m_arrayColours[i].rgbAdd = OXMIR::LoadLittleEndian32(entry + 68);
  }
}

uint64_t S3DItemInstancingSerializer::GetInstanceRecordSize() const {
  return 4 + uint64_t{kInstanceBytes} * m_arrayLocal.GetLength();
}

// buffer must have room for GetInstanceRecordSize() bytes. The 3 × 3 comes from the local part and
// the rest from the matrix, so the group transform is not written and loading does not apply it
// twice.
uint64_t S3DItemInstancingSerializer::WriteInstanceRecord(void* buffer) const {
  auto* p = static_cast<uint8_t*>(buffer);
  const uint32_t n = m_arrayLocal.GetLength();
  OXMIR::StoreLittleEndian32(p, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* entry = p + 4 + uint64_t{kInstanceBytes} * i;
    S4DMatrix m{};
    if (i < m_arrayMatrices.GetLength()) {
      m = m_arrayMatrices[i];
    }
    const S3DFloatMatrix& local = m_arrayLocal[i];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        m.At(r, c) = local.At(r, c);
      }
    }
    for (int k = 0; k < 16; ++k) {
      PutF32(entry + 4 * k, (&m.m11)[k]);
    }
    const ZGLColorEffect colour = i < m_arrayColours.GetLength() ? m_arrayColours[i] : ZGLColorEffect{};
    OXMIR::StoreLittleEndian32(entry + 64, colour.rgbMul);
    OXMIR::StoreLittleEndian32(entry + 68, colour.rgbAdd);
  }
  return GetInstanceRecordSize();
}

void S3DItemInstancingSerializer::WriteHeader(void* buffer, uint64_t recordBytes) {
  auto* p = static_cast<uint8_t*>(buffer);
  OXMIR::StoreLittleEndian32(p, kDataTag);
  OXMIR::StoreLittleEndian32(p + 4, 0);
  OXMIR::StoreLittleEndian32(p + 8, static_cast<uint32_t>(recordBytes));
  OXMIR::StoreLittleEndian32(p + 12, 0);
}

// Header and record are joined before encoding because Base64 works in groups of three bytes: 16
// header bytes encoded alone would put padding in the middle of the text.
void S3DItemInstancingSerializer::EncodeInstanceData(SSystem::SString& out, const void* record, uint64_t bytes) {
  SSystem::SArray<unsigned char> data;
  data.SetLength(static_cast<unsigned>(kHeaderBytes + bytes));
  WriteHeader(data.GetData(), bytes);
  if (bytes != 0) {
    std::memcpy(data.GetData() + kHeaderBytes, record, bytes);
  }
  out.EncodeBase64(data.GetData(), data.GetLength());
}

// A null buffer gets the size needed, a size of exactly kHeaderBytes gets the header alone, and
// the exact full size gets everything. With a 16-byte header and 2 instances of 72 bytes, that is
// 16 + 4 + 144 = 164. Other sizes get 0 and nothing is written.
uint32_t S3DItemInstancingSerializer::GetInstanceDataBytes(void* buffer, uint32_t bytes) const {
  const uint64_t record = GetInstanceRecordSize();
  const uint64_t needed = kHeaderBytes + record;
  if (buffer == nullptr) {
    return static_cast<uint32_t>(needed);
  }
  if (bytes == kHeaderBytes) {
    WriteHeader(buffer, record);
    return bytes;
  }
  if (bytes != needed) {
    return 0;
  }
  WriteHeader(buffer, record);
  WriteInstanceRecord(static_cast<uint8_t*>(buffer) + kHeaderBytes);
  return bytes;
}

// Unlike SetInstanceData, a failure leaves the former text and instances in place, since the
// checks come before the first store.
uint32_t S3DItemInstancingSerializer::SetInstanceDataBytes(const void* data, uint32_t bytes, LoadResult& result) {
  result = loadRefused;
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || bytes < kEmptyDataBytes || OXMIR::LoadLittleEndian32(p) != kDataTag) {
    return 0;
  }
  const uint64_t n = OXMIR::LoadLittleEndian32(p + kHeaderBytes);
  if (bytes < kEmptyDataBytes + n * kInstanceBytes) {
    return 0;
  }
  if (n > SSystem::kMaxComposerInstances) {
    result = loadOverCap;
    return 0;
  }
  const uint64_t recordBytes = 4 + n * kInstanceBytes;
  EncodeInstanceData(m_strInstanceData, p + kHeaderBytes, recordBytes);
  result = ReadInstanceRecord(p + kHeaderBytes, recordBytes);
  return kHeaderBytes + OXMIR::LoadLittleEndian32(p + 8);
}

void S3DItemInstancingSerializer::TraceOverCap(const char16_t* tag, const char16_t* identity) {
  SSystem::Trace("%s '%s': instance data of more than %u instances, none loaded", SSystem::SString(tag).GetMultiByte(),
                 SSystem::SString(identity).GetMultiByte(), SSystem::kMaxComposerInstances);
}

S3DItemInstancingSerializer::LoadResult S3DItemInstancingSerializer::SetInstanceTextParameter(
    const char16_t* text, S3DSceneComposer::ItemSerializer* owner) {
  LoadResult result;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    result = SetInstanceData(text);
  }
  // Traced after the scope has closed, so m_lock is not held during the calls on owner. owner must
  // not be null when the data is over the cap.
  if (result == loadOverCap) {
    TraceOverCap(owner->GetTag(), owner->GetItemIdentity());
  }
  return result;
}

uint32_t S3DItemInstancingSerializer::SetInstanceBytesParameter(const void* data, uint32_t bytes,
                                                                S3DSceneComposer::ItemSerializer* owner) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The size at byte 8 may be read only once the header is known to be there. The sum is made in
  // 64 bits, as a stated size near 2^32 would wrap in 32 and pass.
  if (p == nullptr || bytes < kHeaderBytes || uint64_t{OXMIR::LoadLittleEndian32(p + 8)} + kHeaderBytes > bytes) {
    return 0;
  }
  LoadResult result;
  uint32_t answer;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    answer = SetInstanceDataBytes(data, bytes, result);
  }
  if (result == loadOverCap) {
    TraceOverCap(owner->GetTag(), owner->GetItemIdentity());
  }
  return answer;
}

// Goes the other way from loading: local parts and text are rebuilt from the matrices, which takes
// in what InsertInstance added. The local parts come first because the record's size and its 3 × 3
// values are read from them.
void S3DItemInstancingSerializer::UpdateInstanceData() {
  const unsigned n = m_arrayMatrices.GetLength();
  m_arrayLocal.SetLength(n);
  for (unsigned i = 0; i < n; ++i) {
    m_arrayLocal[i] = LocalPartOf(m_arrayMatrices[i]);
  }
  SSystem::SArray<unsigned char> record;
  record.SetLength(static_cast<unsigned>(GetInstanceRecordSize()));
  WriteInstanceRecord(record.GetData());
  EncodeInstanceData(m_strInstanceData, record.GetData(), record.GetLength());
}

// ---- instances

bool S3DItemInstancingSerializer::GetInstance(uint32_t index, S4DMatrix* matrix, ZGLColorEffect* colour) const {
  const S4DMatrix* m = nullptr;
  const ZGLColorEffect* c = nullptr;
  // With the flag set, the own instances have been merged into the collected arrays, so those are
  // asked first.
  if (m_flagCollectedOnly && index < m_arrayCollectedMatrices.GetLength()) {
    m = &m_arrayCollectedMatrices[index];
    c = &m_arrayCollectedColours[index];
  } else if (index < m_arrayMatrices.GetLength()) {
    m = &m_arrayMatrices[index];
    c = &m_arrayColours[index];
  } else {
    return false;
  }
  if (matrix != nullptr) {
    *matrix = *m;
  }
  if (colour != nullptr) {
    *colour = *c;
  }
  return true;
}

// The new instance becomes number 0, so numbers in the draw order move up by one: {2, 0} becomes
// {3, 1}. It gets no draw-order entry here, and the local parts and the text wait for
// UpdateInstanceData.
bool S3DItemInstancingSerializer::InsertInstance(const S4DMatrix& matrix, const ZGLColorEffect& colour,
                                                 S3DSceneComposer::ItemSerializer* owner) {
  if (m_arrayMatrices.GetLength() >= SSystem::kMaxComposerInstances) {
    return false;
  }
  m_arrayMatrices.InsertAt(0, matrix);
  m_arrayColours.InsertAt(0, colour);
  for (uint32_t& entry : m_arrayIndexMap) {
    if (entry != kRemovedIndex) {
      ++entry;
    }
  }
  if (owner != nullptr) {
    NotifyInstanceInserted(0, matrix, colour, owner);
  }
  return true;
}

// Takes out the number, not the matrix or colour. Entries keep their places and larger numbers
// close the gap: removing 1 from {3, 1, 2} leaves {2, kRemovedIndex, 1}. The answer says whether
// the draw order had the number; references do not count.
bool S3DItemInstancingSerializer::RemoveInstanceIndex(uint32_t index) {
  bool found = false;
  for (uint32_t& entry : m_arrayIndexMap) {
    if (entry == kRemovedIndex) {
      continue;
    }
    if (entry == index) {
      entry = kRemovedIndex;
      found = true;
    } else if (entry > index) {
      --entry;
    }
  }
  // Runs from the end so that a removal does not shift entries still to be visited. Null
  // references are dropped on the way.
  for (unsigned i = m_arrayReferences.GetLength(); i-- > 0;) {
    RefIndex* reference = m_arrayReferences[i];
    if (reference == nullptr || reference->m_nIndex == index) {
      m_arrayReferences.RemoveBetween(i, 1);
    } else if (reference->m_nIndex > index) {
      --reference->m_nIndex;
    }
  }
  return found;
}

namespace {

// Calls visit with each potential-instancing controller of owner in order
// (disabled ones too: they hear of every change).
template <class Visit>
void ForEachPotential(S3DSceneComposer::ItemSerializer* owner, Visit visit) {
  if (owner == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < owner->GetControllerCount(); ++i) {
    if (auto* potential = vkl_cast<S3DPotentialInstancingInterface>(owner->GetController(i))) {
      visit(potential);
    }
  }
}

}  // namespace

void S3DItemInstancingSerializer::NotifyInstanceInserted(uint32_t index, const S4DMatrix& matrix,
                                                         const ZGLColorEffect& colour,
                                                         S3DSceneComposer::ItemSerializer* owner) {
  ForEachPotential(owner, [&](S3DPotentialInstancingInterface* p) { p->OnInstanceInserted(this, index, matrix, colour); });
}

void S3DItemInstancingSerializer::NotifyInstanceRemoved(uint32_t index, S3DSceneComposer::ItemSerializer* owner) {
  ForEachPotential(owner, [&](S3DPotentialInstancingInterface* p) { p->OnInstanceRemoved(this, index); });
}

void S3DItemInstancingSerializer::NotifyPotentialInstancing(S3DSceneComposer::ItemSerializer* owner) {
  // The flag is set only when collecting met an enabled potential-instancing controller; otherwise
  // there is no merged set to pass on. The pointers given out can go stale when the collected
  // arrays are next resized.
  if (!m_flagCollectedOnly) {
    return;
  }
  ForEachPotential(owner, [&](S3DPotentialInstancingInterface* p) {
    p->ReceiveInstances(m_arrayCollectedMatrices.GetData(), m_arrayCollectedColours.GetData(),
                        m_arrayCollectedMatrices.GetLength());
  });
}

// ---- collecting

void S3DItemInstancingSerializer::ClearCollected() {
  // The four arrays are parallel and must be emptied together. CollectInstances does not call
  // this, so instances pushed before it stay in the set, as do those of an earlier round.
  m_arrayCollectedMatrices.SetLength(0);
  m_arrayCollectedColours.SetLength(0);
  m_arrayCollectedSources.SetLength(0);
  m_arrayCollectedIndices.SetLength(0);
}

uint32_t S3DItemInstancingSerializer::CollectedRoom() const {
  const uint32_t held = m_arrayCollectedMatrices.GetLength();
  return held < SSystem::kMaxComposerInstances ? SSystem::kMaxComposerInstances - held : 0;
}

void S3DItemInstancingSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                  uint32_t count, void* source) {
  // Takes what fits and drops the rest from the end: with room for 2, a push of 5 stores its first
  // 2.
  count = std::min(count, CollectedRoom());
  if (count == 0 || matrices == nullptr) {
    return;
  }
  const unsigned at = m_arrayCollectedMatrices.GetLength();
  SetLengthForWriting(m_arrayCollectedMatrices, at + count);
  SetLengthForWriting(m_arrayCollectedColours, at + count);
  SetLengthForWriting(m_arrayCollectedSources, at + count);
  SetLengthForWriting(m_arrayCollectedIndices, at + count);
  if (colours != nullptr) {
    CopyInto(m_arrayCollectedColours, at, colours, count);
  } else {
    std::memset(static_cast<void*>(m_arrayCollectedColours.GetData() + at), 0, sizeof(ZGLColorEffect) * count);
  }
  const S3DFloatMatrix g = m_matGroup;  // a copy the stores below cannot touch
  for (uint32_t k = 0; k < count; ++k) {
    S4DMatrix& m = m_arrayCollectedMatrices[at + k];
    m = matrices[k];
    // The group is worked in on storing, so the matrices passed in must not contain it yet.
    ApplyGroup(m, LocalPartOf(matrices[k]), g);
    m_arrayCollectedSources[at + k] = source;
    // Counts within this one push, so it names an instance only together with its source.
    m_arrayCollectedIndices[at + k] = k;
  }
}

void S3DItemInstancingSerializer::ReplaceCollectedInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                            uint32_t count) {
  count = std::min(count, SSystem::kMaxComposerInstances);
  // The pending set may be the collected arrays themselves: then only the
  // length changes.
  const bool self = matrices == m_arrayCollectedMatrices.GetData();
  // Sources and indices are resized but not rewritten, so a slot keeps the origin it had before
  // the replacement.
  m_arrayCollectedMatrices.SetLength(count);
  m_arrayCollectedColours.SetLength(count);
  m_arrayCollectedSources.SetLength(count);
  m_arrayCollectedIndices.SetLength(count);
  if (self || matrices == nullptr) {
    return;
  }
  CopyInto(m_arrayCollectedMatrices, 0, matrices, count);
  if (colours != nullptr) {
    CopyInto(m_arrayCollectedColours, 0, colours, count);
  }
}

// Copies directly and not through AppendInstances, because m_arrayMatrices already contains the
// group transform. Own instances win the room: with a cap of 10, 4 own and 8 collected keep only
// the first 6 collected.
void S3DItemInstancingSerializer::PrependOwnInstances(S3DSceneComposer::ItemSerializer* owner) {
  const uint32_t own = m_arrayMatrices.GetLength();
  const uint32_t kept = std::min(m_arrayCollectedMatrices.GetLength(), SSystem::kMaxComposerInstances - own);
  const uint32_t total = own + kept;
  auto moveUp = [&](auto& array) {
    // Lengthening first gives the move its room. The old and new places overlap when own is
    // smaller than kept, hence memmove.
    array.SetLength(std::max(array.GetLength(), total));
    if (kept != 0) {
      std::memmove(static_cast<void*>(array.GetData() + own), array.GetData(), sizeof(array[0]) * kept);
    }
    array.SetLength(total);
  };
  moveUp(m_arrayCollectedMatrices);
  moveUp(m_arrayCollectedColours);
  moveUp(m_arrayCollectedSources);
  moveUp(m_arrayCollectedIndices);
  CopyInto(m_arrayCollectedMatrices, 0, m_arrayMatrices.GetData(), own);
  CopyInto(m_arrayCollectedColours, 0, m_arrayColours.GetData(), own);
  for (uint32_t i = 0; i < own; ++i) {
    m_arrayCollectedSources[i] = owner;
    m_arrayCollectedIndices[i] = i;
  }
}

// Works in controller order. Take 2 own instances, an entry list of 3, a controller that replaces
// the set with 4, and an entry list of 1: the set holds 3, then 5 with the own ones in front, then
// 4, then 5. Without an enabled potential-instancing controller the own instances are not merged
// and the flag stays false.
void S3DItemInstancingSerializer::CollectInstances(S3DSceneComposer::ItemSerializer* owner) {
  m_flagCollectedOnly = false;
  if (owner == nullptr) {
    return;
  }
  // The pending set: what a potential-instancing controller handed back,
  // stored before the next contribution and at the end.
  bool pending = false;
  const S4DMatrix* pendingMatrices = nullptr;
  const ZGLColorEffect* pendingColours = nullptr;
  uint32_t pendingCount = 0;
  auto storePending = [&] {
    if (pending) {
      ReplaceCollectedInstances(pendingMatrices, pendingColours, pendingCount);
      pending = false;
    }
  };
  for (uint32_t i = 0; i < owner->GetControllerCount(); ++i) {
    S3DSceneComposer::Controller* controller = owner->GetController(i);
    if (controller == nullptr || !controller->IsEnabled()) {
      continue;
    }
    if (auto* entry = vkl_cast<S3DInstancingEntryInterface>(controller)) {
      // A replacement must be stored before anything is appended: stored later it would overwrite
      // the new entries, and appending can move the arrays that the pending pointers lead to.
      storePending();
      const S4DMatrix* matrices = nullptr;
      const ZGLColorEffect* colours = nullptr;
      const uint32_t count = entry->GetInstanceEntries(&matrices, &colours);
      AppendInstances(matrices, colours, count, owner);
      continue;
    }
    auto* potential = vkl_cast<S3DPotentialInstancingInterface>(controller);
    if (potential == nullptr) {
      continue;
    }
    if (!m_flagCollectedOnly) {
      PrependOwnInstances(owner);
      m_flagCollectedOnly = true;
    }
    // Controllers in a row share the pending set, so the second is shown the first one's
    // replacement. The pointers are taken after PrependOwnInstances, which can move the arrays.
    if (!pending) {
      pending = true;
      pendingMatrices = m_arrayCollectedMatrices.GetData();
      pendingColours = m_arrayCollectedColours.GetData();
      pendingCount = m_arrayCollectedMatrices.GetLength();
    }
    if (potential->WantsToReplaceInstances(pendingMatrices, pendingColours, pendingCount)) {
      pendingMatrices = nullptr;
      pendingColours = nullptr;
      pendingCount = potential->GetReplacementInstances(&pendingMatrices, &pendingColours);
      // Null matrices count as an empty replacement whatever count came back, and storing it
      // empties the set.
      if (pendingMatrices == nullptr) {
        pendingCount = 0;
      }
    }
  }
  storePending();
}

void S3DItemInstancingSerializer::ResetDrawOrder() {
  // Own instances are numbered first and collected ones after them. With the flag set, the own
  // ones were merged into the collected set, so adding their length would count them twice: 2 own
  // and 3 pushed give 5 entries either way.
  const uint32_t n = (m_flagCollectedOnly ? 0 : m_arrayMatrices.GetLength()) + m_arrayCollectedMatrices.GetLength();
  m_arrayIndexMap.SetLength(n);
  for (uint32_t i = 0; i < n; ++i) {
    m_arrayIndexMap[i] = i;
  }
}

}  // namespace ZorvikGL
