// ZorvikGL::ZGLSprite: the stored form of a sprite and its companions.
//
// A stored sprite is outside input. Reading is all or nothing: the record is
// read into a staging area, every count checked against what the file still
// holds and against the caps of s_limits.h, child records nested no deeper
// than kMaxSpriteNestingDepth; only a record read whole replaces the
// sprite's state, so a damaged or truncated record returns 1 and leaves
// the sprite as it was. The class names in the record are outside input
// too: a companion or child record is created only when its name names a
// class of the kind its place holds (a child a sprite, an action an action,
// and so on); any other name fails the record before anything is created.
// Timers are the exception: the mouse scroller is a timer through its
// second base, which the class records do not show, so a timer record is
// created first and refused afterwards when it is not a timer.
#include <algorithm>
#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_object.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

namespace {

constexpr unsigned kParameterBytes = 88;
constexpr unsigned kProjectionBytes = 80;
// Every object record is at least its 4-byte class-name count.
constexpr uint64_t kLeastRecordBytes = 4;

// How deep the calling thread is inside nested sprite reads.
thread_local unsigned t_nReadDepth = 0;
// What the buffers of the tree being read on this thread may still make:
// the outermost sprite's cap to begin with, so that a tree of many buffered
// children cannot add up past what one of its kind may have.
thread_local uint64_t t_nBufferBytesLeft = 0;

struct ReadDepth {
  ReadDepth() { ++t_nReadDepth; }
  ~ReadDepth() { --t_nReadDepth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
};

// Owns the objects read into a list until they are taken over.
template <class T>
struct StagedList {
  SSystem::SPointerArray<ZGLObject> objects;  // each the record's object, or null
  ~StagedList() {
    for (ZGLObject* object : objects) {
      delete object;
    }
  }
  // The object at index as a T (null when it is another class), handed over.
  T* Take(unsigned index) {
    ZGLObject* object = objects[index];
    objects[index] = nullptr;
    T* typed = vkl_cast<T>(object);
    if (typed == nullptr) {
      delete object;
    }
    return typed;
  }
};

// Tells a buffer record's object the reading sprite's cap before the
// record's form can ask for images.
void CapStoredBuffer(ZGLObject* object, const void* cap) {
  if (auto* buffer = vkl_cast<ZGLSprite::Buffer>(object)) {
    buffer->SetStoredBytesCap(*static_cast<const uint64_t*>(cap));
  }
}

bool ReadCountOf(SSystem::SFileInterface* file, uint32_t& count, uint32_t cap, uint64_t leastBytesEach) {
  return zglReadCount(file, count) && count <= cap && count * leastBytesEach <= zglBytesLeftInFile(file);
}

// A count, then that many object records, each of a class derived from
// expected (any class without it).
template <class T>
bool ReadRecordList(SSystem::SFileInterface* file, StagedList<T>& list, uint32_t cap,
                    const VKLRuntimeClass* expected = &T::m_RuntimeClass) {
  uint32_t count;
  if (!ReadCountOf(file, count, cap, kLeastRecordBytes)) {
    return false;
  }
  list.objects.SetLength(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (ZGLObject::ReadObjectRecord(file, &list.objects[i], expected) != 0) {
      return false;
    }
  }
  return true;
}

// One object record of a class derived from T, into the list's one entry.
template <class T>
bool ReadOneRecord(SSystem::SFileInterface* file, StagedList<T>& list) {
  list.objects.SetLength(1);
  return ZGLObject::ReadObjectRecord(file, &list.objects[0], &T::m_RuntimeClass) == 0;
}

// A count, then the list's objects' records; a record that fails ends the
// list (the count was written already).
void WriteRecordList(SSystem::SFileInterface* file, const SSystem::SLockableObjectArray& list) {
  ZGLRecordWriter writer;
  writer.U32(list.GetLength());
  if (!writer.WriteTo(file)) {
    return;
  }
  for (unsigned i = 0; i < list.GetLength(); ++i) {
    if (ZGLObject::WriteObjectToStream(vkl_cast<ZGLObject>(list.GetObjectAt(i)), file) != 0) {
      return;
    }
  }
}

void WriteProjection(ZGLRecordWriter& writer, const ZGLSprite::Projection& p) {
  for (float value : {p.vScreen[0], p.vScreen[1], p.vScreen[2], p.zScale, p.pixelAspect, p.parallax, p.focusRate,
                      p.screenDelta}) {
    writer.F32(value);
  }
  for (double value : {p.vEye.x, p.vEye.y, p.vEye.z, p.vTarget.x, p.vTarget.y, p.vTarget.z}) {
    writer.F64(value);
  }
}

void ReadProjection(ZGLRecordReader& reader, ZGLSprite::Projection& p) {
  for (float* value : {&p.vScreen[0], &p.vScreen[1], &p.vScreen[2], &p.zScale, &p.pixelAspect, &p.parallax,
                       &p.focusRate, &p.screenDelta}) {
    *value = reader.F32();
  }
  for (double* value : {&p.vEye.x, &p.vEye.y, &p.vEye.z, &p.vTarget.x, &p.vTarget.y, &p.vTarget.z}) {
    *value = reader.F64();
  }
}

}  // namespace

int ZGLSprite::WriteParameter(SSystem::SFileInterface* file, const Parameter& p) {
  ZGLRecordWriter writer;
  writer.U32(p.nFlags).U32(p.nSpriteFlags).F64(p.vDst.x).F64(p.vDst.y).F64(p.vDst.z);
  writer.F64(p.vCenter.x).F64(p.vCenter.y).F64(p.zAngle).F64(p.xyCross);
  writer.I32(p.nTransparency).I32(p.paramFilter).I32(p.paramFilter2).U32(p.rgbColorParam);
  writer.U32(static_cast<uint32_t>(p.countVertex > 0 ? p.countVertex : 0)).U32(0);
  return writer.WriteTo(file) ? 0 : 1;
}

// The zoom is not stored: a block read back has the default zoom (1, 1).
int ZGLSprite::ReadParameter(SSystem::SFileInterface* file, Parameter& p) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kParameterBytes)) {
    return 1;
  }
  p = Parameter();
  p.nFlags = reader.U32();
  p.nSpriteFlags = reader.U32();
  p.vDst = {reader.F64(), reader.F64(), reader.F64()};
  p.vCenter.x = reader.F64();
  p.vCenter.y = reader.F64();
  p.zAngle = reader.F64();
  p.xyCross = reader.F64();
  p.nTransparency = reader.I32();
  p.paramFilter = reader.I32();
  p.paramFilter2 = reader.I32();
  p.rgbColorParam = reader.U32();
  p.countVertex = reader.I32();
  reader.U32();
  return 0;
}

int ZGLSprite::WriteObject(SSystem::SFileInterface* file) {
  if (WriteParameter(file, m_param) != 0) {
    return 0;
  }
  ZGLRecordWriter writer;
  if (m_param.countVertex > 0) {
    for (int i = 0; i < m_param.countVertex; ++i) {
      writer.F32(m_param.pVertices[i].x).F32(m_param.pVertices[i].y);
    }
  }
  writer.U64(m_flagsUI);
  writer.I32(m_rectClickable.x).I32(m_rectClickable.y).I32(m_rectClickable.w).I32(m_rectClickable.h);
  writer.U32(m_bVisible ? 1 : 0).I32(m_nPriority).String(m_strID);
  if (!writer.WriteTo(file)) {
    return 0;
  }
  WriteRecordList(file, m_listFilters);
  WriteRecordList(file, m_listTimers);
  writer.U32(m_arrayActions.GetLength());
  if (writer.WriteTo(file)) {
    for (Action* action : m_arrayActions) {
      if (ZGLObject::WriteObjectToStream(action, file) != 0) {
        break;
      }
    }
  }
  const int drawerIndex = m_pDrawer != nullptr ? m_listFilters.Find(m_pDrawer) : -1;
  writer.I32(drawerIndex);
  writer.WriteTo(file);
  if (drawerIndex < 0) {
    ZGLObject::WriteObjectToStream(m_pDrawer, file);
  }
  WriteParameter(file, m_paramBase);
  ZGLObject::WriteObjectToStream(m_pImager, file);
  writer.U32(m_pBufferObject != nullptr ? 1 : 0);
  writer.WriteTo(file);
  if (m_pBufferObject != nullptr) {
    ZGLObject::WriteObjectToStream(m_pBufferObject, file);
  }
  writer.U32(m_pProjection != nullptr ? 1 : 0);
  if (m_pProjection != nullptr) {
    WriteProjection(writer, *m_pProjection);
  }
  writer.WriteTo(file);
  WriteRecordList(file, m_listChildren);
  return 0;
}

int ZGLSprite::ReadObject(SSystem::SFileInterface* file) {
  const ReadDepth depth;
  if (t_nReadDepth > SSystem::kMaxSpriteNestingDepth) {
    return 1;
  }
  if (t_nReadDepth == 1) {
    t_nBufferBytesLeft = GetStoredBufferBytesCap();
  }
  Parameter param;
  if (ReadParameter(file, param) != 0) {
    return 1;
  }
  const uint32_t vertexCount = static_cast<uint32_t>(param.countVertex);
  if (vertexCount > SSystem::kMaxSpriteVertices || uint64_t{vertexCount} * 8 > zglBytesLeftInFile(file)) {
    return 1;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, vertexCount * 8 + 8 + 16 + 4 + 4)) {
    return 1;
  }
  SSystem::SArray<S2DVector> vertices;
  vertices.SetLength(vertexCount);
  for (S2DVector& vertex : vertices) {
    vertex.x = reader.F32();
    vertex.y = reader.F32();
  }
  const uint64_t flagsUI = reader.U64();
  const ZGLImageRect clickable = {reader.I32(), reader.I32(), reader.I32(), reader.I32()};
  const bool visible = (reader.U32() & 1) != 0;
  const int priority = reader.I32();
  SSystem::SString id;
  if (!zglReadBoundedString(file, id, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  StagedList<ZGLSpriteFilter> filters;
  StagedList<ZGLSpriteTimer> timers;
  StagedList<Action> actions;
  if (!ReadRecordList(file, filters, SSystem::kMaxSpriteCompanions) ||
      !ReadRecordList(file, timers, SSystem::kMaxSpriteCompanions, nullptr) ||
      !ReadRecordList(file, actions, SSystem::kMaxSpriteCompanions)) {
    return 1;
  }
  uint32_t drawerWord;
  if (!zglReadCount(file, drawerWord)) {
    return 1;
  }
  // Only -1 (a record of its own follows) or one of the filters names a drawer.
  const int drawerIndex = static_cast<int>(drawerWord);
  if (drawerIndex < -1 || drawerIndex >= static_cast<int>(filters.objects.GetLength())) {
    return 1;
  }
  StagedList<ZGLSpriteDrawer> drawer;
  drawer.objects.SetLength(1);
  if (drawerIndex == -1 && !ReadOneRecord(file, drawer)) {
    return 1;
  }
  Parameter base;
  if (ReadParameter(file, base) != 0) {
    return 1;
  }
  StagedList<Imager> imager;
  uint32_t bufferWord;
  if (!ReadOneRecord(file, imager) || !zglReadCount(file, bufferWord)) {
    return 1;
  }
  StagedList<ZGLSprite::Buffer> buffer;
  buffer.objects.SetLength(1);
  const uint64_t bufferCap = std::min(GetStoredBufferBytesCap(), t_nBufferBytesLeft);
  if (bufferWord != 0 && ZGLObject::ReadObjectRecord(file, &buffer.objects[0], &ZGLSprite::Buffer::m_RuntimeClass,
                                                     &CapStoredBuffer, &bufferCap) != 0) {
    return 1;
  }
  if (const Buffer* read = vkl_cast<Buffer>(buffer.objects[0])) {
    t_nBufferBytesLeft -= read->GetStoredImageBytes();
  }
  uint32_t projectionWord;
  if (!zglReadCount(file, projectionWord)) {
    return 1;
  }
  std::unique_ptr<Projection> projection;
  if (projectionWord != 0) {
    if (!reader.Load(file, kProjectionBytes)) {
      return 1;
    }
    projection = std::make_unique<Projection>();
    ReadProjection(reader, *projection);
  }
  StagedList<ZGLSprite> children;
  if (!ReadRecordList(file, children, SSystem::kMaxSpriteChildren)) {
    return 1;
  }

  // Read whole: the staged state replaces the sprite's.
  AutoLock lock(this, __LINE__);
  m_arrayVertices.Swap(vertices);
  m_param = param;
  m_param.pVertices = vertexCount != 0 ? m_arrayVertices.GetData() : nullptr;
  m_flagsUI = flagsUI;
  m_rectClickable = clickable;
  m_bVisible = visible;
  m_nPriority = priority;
  m_strID.Swap(id);
  m_listFilters.RemoveAll();
  for (unsigned i = 0; i < filters.objects.GetLength(); ++i) {
    m_listFilters.AddOwned(filters.Take(i));
  }
  m_listTimers.RemoveAll();
  for (unsigned i = 0; i < timers.objects.GetLength(); ++i) {
    m_listTimers.AddOwned(timers.Take(i));
  }
  m_arrayActions.RemoveAll();
  for (unsigned i = 0; i < actions.objects.GetLength(); ++i) {
    m_arrayActions.Add(actions.Take(i));
  }
  if (drawerIndex >= 0) {
    TakeFilterAsDrawer(static_cast<unsigned>(drawerIndex));
  } else {
    delete m_pDrawer;
    m_pDrawer = drawer.Take(0);
  }
  m_paramBase = base;
  m_paramBase.pVertices = m_paramBase.countVertex > 0 ? m_arrayVertices.GetData() : nullptr;
  if (m_paramBase.countVertex > static_cast<int>(vertexCount)) {
    m_paramBase.countVertex = static_cast<int>(vertexCount);
  }
  Imager* newImager = imager.Take(0);
  delete m_pImager;
  m_pImager = newImager;
  if (newImager != nullptr) {
    newImager->AttachSprite(this);
  }
  DeleteBufferObject();
  m_pBufferObject = buffer.Take(0);
  TakeBufferImages();
  m_nUpdateState = updateAll;
  delete m_pProjection;
  m_pProjection = projection.release();
  ReleaseAllChildLinks();
  m_listChildren.RemoveAll();
  for (unsigned i = 0; i < children.objects.GetLength(); ++i) {
    ZGLSprite* child = children.Take(i);
    m_listChildren.AddOwned(child);
    if (child != nullptr) {
      child->m_pOwnerHolder = static_cast<SSystem::SSmartObject*>(m_listChildren.GetTargetAt(i));
      child->m_refParent.Attach(this);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
