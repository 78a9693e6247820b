// Palimor::PLPrimitiveBufferHold.
#include "common/palimor/classes/pl_primitive_buffer_hold.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/system/s_reference.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLPrimitiveBufferHold, "Palimor::PLPrimitiveBufferHold", SSystem::SObject)

struct PLPrimitiveBufferHold::State {
  ZorvikGL::S3DVertexBufferInterface* buffer = nullptr;
  SSystem::SSyncReference keep;
  PrimitiveBuffer arrays{};
  uint32_t indexCount = 0;
  uint32_t vertexCount = 0;
  std::thread::id thread;
  std::vector<PLExternalMemory*> views;
  PLPrimitiveBufferHold* hold = nullptr;  // null once its script object went on another thread
};

// Every allocation that has not ended, under one mutex taken alone.
struct PLPrimitiveBufferRegistry {
  using State = PLPrimitiveBufferHold::State;

  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<State*>& States() {
    static std::vector<State*> states;
    return states;
  }
  // Under the lock: the state out of the list, its hold told it ended.
  static void Unlist(State* state) {
    std::vector<State*>& states = States();
    states.erase(std::remove(states.begin(), states.end(), state), states.end());
    if (state->hold != nullptr) {
      state->hold->m_pState = nullptr;
      state->hold = nullptr;
    }
  }
  // The calling thread's allocations taken out of the list: every one when
  // the thread ends, else those whose script objects went elsewhere.
  static std::vector<State*> TakeThreadStates(bool all) {
    std::vector<State*> taken;
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(Lock());
    for (State* state : States()) {
      if (state->thread == self && (all || state->hold == nullptr)) {
        taken.push_back(state);
      }
    }
    for (State* state : taken) {
      Unlist(state);
    }
    return taken;
  }
  // hold's allocation taken out of the list when it is usable by the
  // calling thread, else null.
  static State* TakeUsable(PLPrimitiveBufferHold* hold) {
    std::lock_guard<std::mutex> guard(Lock());
    State* state = hold->m_pState;
    if (state == nullptr || state->thread != std::this_thread::get_id()) {
      return nullptr;
    }
    Unlist(state);
    return state;
  }

  static void DetachViews(State& state) {
    for (PLExternalMemory* view : state.views) {
      view->Detach();
      view->Release();
    }
    state.views.clear();
  }
  // Ends an allocation out of the list, on its own thread: no script view
  // reaches the arrays from here on, then the engine frees them and gives
  // the lock back. The buffer may go with the state's reference.
  static void Free(State* state) {
    DetachViews(*state);
    state->buffer->FreePrimitiveBuffer(state->arrays);
    delete state;
  }
  static void FreeAll(const std::vector<State*>& states) {
    for (State* state : states) {
      Free(state);
    }
  }
};

namespace {

// Frees at a thread's end what the thread still holds.
struct ThreadEnd {
  ~ThreadEnd() { PLPrimitiveBufferRegistry::FreeAll(PLPrimitiveBufferRegistry::TakeThreadStates(true)); }
};
thread_local ThreadEnd t_threadEnd;

}  // namespace

PLPrimitiveBufferHold::PLPrimitiveBufferHold(ZorvikGL::S3DVertexBufferInterface* buffer, SSystem::SObject* keep,
                                             const PrimitiveBuffer& arrays, uint32_t indexCount, uint32_t vertexCount)
    : m_pState(new State) {
  (void)&t_threadEnd;  // made for this thread now, so that it runs at its end
  m_pState->buffer = buffer;
  m_pState->keep.Attach(keep);
  m_pState->arrays = arrays;
  m_pState->indexCount = indexCount;
  m_pState->vertexCount = vertexCount;
  m_pState->thread = std::this_thread::get_id();
  m_pState->hold = this;
  std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
  PLPrimitiveBufferRegistry::States().push_back(m_pState);
}

PLPrimitiveBufferHold::~PLPrimitiveBufferHold() {
  State* own = nullptr;
  {
    std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
    State* state = m_pState;
    if (state == nullptr) {
      return;
    }
    if (state->thread == std::this_thread::get_id()) {
      PLPrimitiveBufferRegistry::Unlist(state);
      own = state;
    } else {
      state->hold = nullptr;
      m_pState = nullptr;
    }
  }
  if (own != nullptr) {
    PLPrimitiveBufferRegistry::Free(own);
  }
}

bool PLPrimitiveBufferHold::IsHolding(ZorvikGL::S3DVertexBufferInterface* buffer) {
  PLPrimitiveBufferRegistry::FreeAll(PLPrimitiveBufferRegistry::TakeThreadStates(false));
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
  const std::vector<State*>& states = PLPrimitiveBufferRegistry::States();
  return std::any_of(states.begin(), states.end(),
                     [&](const State* state) { return state->buffer == buffer && state->thread == self; });
}

size_t PLPrimitiveBufferHold::GetLiveCount() {
  std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
  return PLPrimitiveBufferRegistry::States().size();
}

bool PLPrimitiveBufferHold::IsUsableFor(ZorvikGL::S3DVertexBufferInterface* buffer) const {
  std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
  return m_pState != nullptr && m_pState->buffer == buffer && m_pState->thread == std::this_thread::get_id();
}

// Read by the allocating thread only, while the allocation goes: no other
// thread changes these.
const PLPrimitiveBufferHold::PrimitiveBuffer& PLPrimitiveBufferHold::GetArrays() const { return m_pState->arrays; }
uint32_t PLPrimitiveBufferHold::GetIndexCount() const { return m_pState->indexCount; }
uint32_t PLPrimitiveBufferHold::GetVertexCount() const { return m_pState->vertexCount; }

void PLPrimitiveBufferHold::KeepView(PLExternalMemory* record) {
  if (record == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> guard(PLPrimitiveBufferRegistry::Lock());
  if (m_pState != nullptr) {
    m_pState->views.push_back(record);
    return;
  }
  record->Detach();
  record->Release();
}

int PLPrimitiveBufferHold::Add(ZorvikGL::S3DMaterial* material, uint32_t renderFlags, int32_t type,
                               PrimitiveBuffer& arrays, uint32_t indexCount, uint32_t vertexCount) {
  State* state = PLPrimitiveBufferRegistry::TakeUsable(this);
  if (state == nullptr) {
    return 1;
  }
  // Views first: no other script thread writes an index after the engine
  // checked it.
  PLPrimitiveBufferRegistry::DetachViews(*state);
  const int result = state->buffer->AddPrimitiveBuffer(material, renderFlags, type, arrays, indexCount, vertexCount);
  delete state;
  return result;
}

int PLPrimitiveBufferHold::Free() {
  State* state = PLPrimitiveBufferRegistry::TakeUsable(this);
  if (state == nullptr) {
    return 1;
  }
  PLPrimitiveBufferRegistry::DetachViews(*state);
  const int result = state->buffer->FreePrimitiveBuffer(state->arrays);
  delete state;
  return result;
}

}  // namespace Palimor
