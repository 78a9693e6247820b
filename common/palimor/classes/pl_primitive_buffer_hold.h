// Palimor::PLPrimitiveBufferHold: one allocation of a vertex buffer's
// primitive arrays made by "VertexBuffer.allocatePrimitiveBuffer", from the
// allocation to its "addPrimitiveBuffer" or "freePrimitiveBuffer".
//
// The engine allocates the arrays in the buffer's own memory and keeps the
// buffer's recursive lock held by the calling thread until the add or free,
// which must therefore run on that thread. The hold is the engine object of
// a hidden member of the script's "VertexBuffer.PrimitiveBuffer" object, so
// it ends with that object at the latest:
// - its add or free on the allocating thread ends it as the engine does;
// - when the script object goes first, the arrays are freed and the lock
//   given back at once on the allocating thread; on another thread (which
//   cannot give back a lock it does not hold) the allocation is left to the
//   allocating thread, which frees it at its next allocation, add or free,
//   or when it ends;
// - when the allocating thread ends first, its allocations are freed then,
//   and their script objects' later adds and frees answer false.
// The hold keeps the vertex buffer alive while it lasts (a reference to the
// holder that owns it), and every script view of the arrays is detached
// before the engine takes the arrays back, so no script reaches them after.
//
// Holds are listed in one registry under its own mutex, taken alone.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace Palimor {

class PLExternalMemory;

class ZORVIK_API PLPrimitiveBufferHold final : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(PLPrimitiveBufferHold, SSystem::SObject)

 public:
  using PrimitiveBuffer = ZorvikGL::S3DVertexBufferInterface::PrimitiveBuffer;
  struct State;

  // Notes the allocation the calling thread just made on buffer: its
  // arrays and counts; keep is the object whose reference keeps the buffer
  // alive (the owning holder, or the buffer itself).
  PLPrimitiveBufferHold(ZorvikGL::S3DVertexBufferInterface* buffer, SSystem::SObject* keep,
                        const PrimitiveBuffer& arrays, uint32_t indexCount, uint32_t vertexCount);
  // Frees the allocation (see above) unless it ended already.
  ~PLPrimitiveBufferHold() override;
  PLPrimitiveBufferHold(const PLPrimitiveBufferHold&) = delete;
  PLPrimitiveBufferHold& operator=(const PLPrimitiveBufferHold&) = delete;

  // Whether the calling thread holds an allocation on buffer that has not
  // ended. Frees first what the thread was left by objects gone elsewhere.
  static bool IsHolding(ZorvikGL::S3DVertexBufferInterface* buffer);
  // How many allocations have not ended (on every thread).
  static size_t GetLiveCount();

  // Whether the allocation is going, on buffer and for the calling thread.
  bool IsUsableFor(ZorvikGL::S3DVertexBufferInterface* buffer) const;
  // The engine's arrays of the allocation, and its counts.
  const PrimitiveBuffer& GetArrays() const;
  uint32_t GetIndexCount() const;
  uint32_t GetVertexCount() const;
  // Detaches record (one reference, taken over) when the allocation ends.
  void KeepView(PLExternalMemory* record);

  // The engine's add over arrays (pvVertex and pIndexedList those of the
  // allocation): the allocation ends. 1 when it is not usable here.
  int Add(ZorvikGL::S3DMaterial* material, uint32_t renderFlags, int32_t type, PrimitiveBuffer& arrays,
          uint32_t indexCount, uint32_t vertexCount);
  // The engine's free: the allocation ends. 1 when it is not usable here.
  int Free();

 private:
  friend struct PLPrimitiveBufferRegistry;

  State* m_pState;  // guarded by the registry's mutex; null once ended
};

}  // namespace Palimor
