// Thread identity over gettid, slots over pthread keys.
#include "linux/platform/pf_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace ZPlatform {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "slots are kept in 32 bits");

constinit thread_local uint32_t Detail::t_currentThreadId = 0;

uint32_t Detail::AskCurrentThreadId() {
  t_currentThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
  return t_currentThreadId;
}

uint32_t AllocateThreadSlot(void (*destructor)(void*)) {
  pthread_key_t key;
  if (pthread_key_create(&key, destructor) != 0) {
    return kNoThreadSlot;
  }
  return static_cast<uint32_t>(key);
}

void FreeThreadSlot(uint32_t slot) {
  if (slot != kNoThreadSlot) {
    pthread_key_delete(static_cast<pthread_key_t>(slot));
  }
}

bool SetThreadSlot(uint32_t slot, void* value) {
  return slot != kNoThreadSlot && pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

void* GetThreadSlot(uint32_t slot) {
  return slot != kNoThreadSlot ? pthread_getspecific(static_cast<pthread_key_t>(slot)) : nullptr;
}

void SetCurrentThreadName(const char* name) {
  char shortName[16];
  size_t length = std::strlen(name);
  if (length >= sizeof(shortName)) {
    // Cut at a character boundary: never inside a UTF-8 sequence.
    length = sizeof(shortName) - 1;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
      --length;
    }
  }
  std::memcpy(shortName, name, length);
  shortName[length] = '\0';
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace ZPlatform
