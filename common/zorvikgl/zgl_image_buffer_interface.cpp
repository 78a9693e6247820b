// ZorvikGL::ZGLImageBufferInterface and the interface chain of image buffer
// records: attaching, finding, unlinking and deleting counterparts, and the
// broadcasts that walk from a record up through its parent.
#include "common/zorvikgl/zgl_image_buffer_interface.h"

#include <algorithm>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// Keeps the singly linked interface chain of an image buffer record and sends invalidations and
// updates along that chain, then on through the chains of the record's ancestors. Walks take the
// global lock for one step at a time and drop it before they call an interface, so virtual calls,
// tests and deletions run outside the locks taken here. Taking an interface out of a chain passes
// the duty to delete it to whoever unlinked it. Some functions take the lock again while they hold
// it, so it has to be re-entrant for one thread.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageBufferInterface, "ZorvikGL::ZGLImageBufferInterface", VKLObject)

ZGLImageBufferInterface::~ZGLImageBufferInterface() = default;

// This default ignores value and marks the whole image stale.
int ZGLImageBufferInterface::Invalidate(ZGLImageBuffer* record, int value) { return InvalidateRect(record, nullptr); }

// By default a layout rebuild deletes the interface; a kind that has to survive one overrides
// this.
bool ZGLImageBufferInterface::DropOnRebuild(ZGLImageBuffer* record) { return true; }

// With this default, RemoveListener leaves the interface in the chain.
bool ZGLImageBufferInterface::RefersToImage(ZGLImageObject* image) { return false; }

}  // namespace ZorvikGL

namespace {

using SSystem::SCriticalSection;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageBufferInterface;
using ZorvikGL::ZGLImageRect;

// The interface after current in record's chain (the head for null).
ZGLImageBufferInterface* NextChainInterface(ZGLImageBuffer* record, ZGLImageBufferInterface* current) {
  // The lock covers this single step only, so current has to be still alive when the walk asks for
  // its successor.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  return current == nullptr ? record->pInterfaces : current->m_pNextInterface;
}

ZGLImageBuffer* ChainParent(ZGLImageBuffer* record) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  return record->pParent;
}

// Calls op on every interface of record's own chain, in chain order; the
// last nonzero result, or 0.
template <class Operation>
int ForEachChainInterface(ZGLImageBuffer* record, Operation op) {
  // A later 0 does not erase an earlier result: returns of 0, 5, 0 give 5. The successor is read
  // after op returns, so op must not delete the interface it is given.
  int result = 0;
  for (ZGLImageBufferInterface* iface = NextChainInterface(record, nullptr); iface != nullptr;
       iface = NextChainInterface(record, iface)) {
    if (const int r = op(iface); r != 0) {
      result = r;
    }
  }
  return result;
}

// The first match wins, and as AttachInterface puts new entries at the head, that is the one
// attached last.
ZGLImageBufferInterface* FindOnLevel(ZGLImageBuffer* record, int kind) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  for (ZGLImageBufferInterface* iface = record->pInterfaces; iface != nullptr; iface = iface->m_pNextInterface) {
    if (iface->m_nKind == kind) {
      return iface;
    }
  }
  return nullptr;
}

// Adds in 64 bits and limits the sum, so offsets piled up over many levels cannot wrap: 2147483647
// + 1 stays 2147483647.
int32_t AddClamped(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace ZorvikGL {

bool UnlinkImageBufferInterface(ZGLImageBuffer* record, ZGLImageBufferInterface* iface) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // Walks the links rather than the nodes, so the head pointer and an inner m_pNextInterface are
  // changed by the same assignment.
  for (ZGLImageBufferInterface** link = &record->pInterfaces; *link != nullptr; link = &(*link)->m_pNextInterface) {
    if (*link == iface) {
      *link = iface->m_pNextInterface;
      iface->m_pNextInterface = nullptr;
      return true;
    }
  }
  return false;
}

ZGLImageBufferInterface* UnlinkImageBufferInterfaceOfKind(ZGLImageBuffer* record, int kind) {
  // Held across both calls, so no other thread can take the found interface out between search and
  // unlink.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLImageBufferInterface* iface = FindOnLevel(record, kind);
  if (iface != nullptr) {
    UnlinkImageBufferInterface(record, iface);
  }
  return iface;
}

void DeleteImageBufferInterfacesIf(ZGLImageBuffer* record, bool (*test)(ZGLImageBufferInterface*, void*),
                                   void* context) {
  ZGLImageBufferInterface* iface = NextChainInterface(record, nullptr);
  while (iface != nullptr) {
    if (!test(iface, context)) {
      iface = NextChainInterface(record, iface);
      continue;
    }
    ZGLImageBufferInterface* next;
    bool unlinked;
    {
      SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
      // Has to be read before the unlink, which sets m_pNextInterface to null.
      next = iface->m_pNextInterface;
      unlinked = UnlinkImageBufferInterface(record, iface);
    }
    if (!unlinked) {
      // Taken out meanwhile by someone else: walk again from the head.
      iface = NextChainInterface(record, nullptr);
      continue;
    }
    // Runs after the lock's scope has closed, so the destructor does not execute under it.
    delete iface;
    iface = next;
  }
}

void ZGLImageBuffer::AttachInterface(ZGLImageBuffer* record, ZGLImageBufferInterface* iface) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // Any old link in iface is overwritten and no duplicate check is made, so iface must not be in a
  // chain already. A second interface of the same kind hides the first from FindInterface.
  iface->m_nExtra = 0;
  iface->m_pNextInterface = record->pInterfaces;
  record->pInterfaces = iface;
}

ZGLImageBufferInterface* ZGLImageBuffer::FindInterface(ZGLImageBuffer* record, int kind, ZGLImageBuffer** outRecord,
                                                       ZGLImageRect* outRegion, bool thisLevelOnly) {
  if (record == nullptr) {
    return nullptr;
  }
  // Starts as the whole record in its own coordinates and is moved into the parent's at each step
  // up. A 64 by 32 record at (10, 20) in a parent that lies at (5, 5) in its own parent ends as
  // {15, 25, 64, 32} two levels up.
  ZGLImageRect region = {0, 0, record->width, record->height};
  ZGLImageBufferInterface* found = FindOnLevel(record, kind);
  for (ZGLImageBuffer* level = record; found == nullptr && !thisLevelOnly;) {
    ZGLImageBuffer* parent = ChainParent(level);
    if (parent == nullptr) {
      break;
    }
    region.x = AddClamped(region.x, level->rcView.x);
    region.y = AddClamped(region.y, level->rcView.y);
    found = FindOnLevel(parent, kind);
    level = parent;
  }
  // On failure the output arguments are left untouched.
  if (found == nullptr) {
    return nullptr;
  }
  if (outRecord != nullptr) {
    *outRecord = record;
  }
  if (outRegion != nullptr) {
    *outRegion = region;
  }
  return found;
}

void ZGLImageBuffer::RemoveListener(ZGLImageBuffer* record, ZGLImageObject* image) {
  if (record == nullptr) {
    return;
  }
  // The test is a plain function pointer, so the lambda cannot capture image and gets it through
  // context.
  DeleteImageBufferInterfacesIf(
      record, [](ZGLImageBufferInterface* iface, void* context) {
        return iface->RefersToImage(static_cast<ZGLImageObject*>(context));
      },
      image);
}

void ZGLImageBuffer::ReleaseInterfaces(ZGLImageBuffer* record) {
  if (record == nullptr) {
    return;
  }
  // Takes one head per pass and reads the chain afresh, so an interface attached while another is
  // being deleted is released too.
  for (;;) {
    ZGLImageBufferInterface* head;
    {
      SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
      head = record->pInterfaces;
      if (head == nullptr) {
        return;
      }
      record->pInterfaces = head->m_pNextInterface;
      head->m_pNextInterface = nullptr;
    }
    delete head;
  }
}

int ZGLImageBuffer::InvalidateAll(ZGLImageBuffer* record, int value) {
  int result = 0;
  for (ZGLImageBuffer* level = record; level != nullptr; level = ChainParent(level)) {
    // Each level overwrites result, so the value returned is that of the outermost ancestor.
    result = ForEachChainInterface(level, [&](ZGLImageBufferInterface* iface) { return iface->Invalidate(level, value); });
  }
  return result;
}

int ZGLImageBuffer::NotifyUpdate(ZGLImageBuffer* record, const ZGLImageRect* rect) {
  int result = 0;
  ZGLImageRect moved;
  const ZGLImageRect* current = rect;
  for (ZGLImageBuffer* level = record; level != nullptr;) {
    result = ForEachChainInterface(level,
                                   [&](ZGLImageBufferInterface* iface) { return iface->InvalidateRect(level, current); });
    ZGLImageBuffer* parent = ChainParent(level);
    if (parent == nullptr) {
      break;
    }
    // A null rect means all of this level, but not all of the parent, so it becomes the level's
    // full size before the shift. For a 64 by 32 level at (10, 20) the parent is told {10, 20, 64,
    // 32}.
    moved = current != nullptr ? *current : ZGLImageRect{0, 0, level->width, level->height};
    moved.x = AddClamped(moved.x, level->rcView.x);
    moved.y = AddClamped(moved.y, level->rcView.y);
    // moved lives outside the loop because current still points to it on the next level.
    current = &moved;
    level = parent;
  }
  return result;
}

int ZGLImageBuffer::UpdateInterfaces(ZGLImageBuffer* record) {
  int result = 0;
  for (ZGLImageBuffer* level = record; level != nullptr; level = ChainParent(level)) {
    // Own chain first, then the ancestors, each interface being given the record of the level it
    // hangs on.
    result = ForEachChainInterface(level, [&](ZGLImageBufferInterface* iface) { return iface->UpdateFromImageBuffer(level); });
  }
  return result;
}

int ZGLImageBuffer::InvalidateInterfacesAll(ZGLImageBuffer* record) {
  if (record == nullptr) {
    return 0;
  }
  // The own chain is handled before the recursion climbs; a nonzero result from an ancestor takes
  // precedence over the own one.
  const int own = ForEachChainInterface(record, [](ZGLImageBufferInterface* iface) { return iface->InvalidateAll(); });
  const int parent = InvalidateInterfacesAll(ChainParent(record));
  return parent != 0 ? parent : own;
}

}  // namespace ZorvikGL
