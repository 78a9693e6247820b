// ZorvikGL::ZGLSecondaryViewProducer: the class record and the thread's
// current secondary view.
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"

#include "common/system/s_thread.h"

namespace ZorvikGL {

// Keeps one current view per thread in thread-local storage, so setting it while painting on one
// thread leaves the answer on other threads unchanged.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSecondaryViewProducer, "ZorvikGL::ZGLSecondaryViewProducer", SSystem::SObject)

namespace {
// Getter and setter must share this key, or Current would miss what SetCurrent stored.
constexpr char16_t kCurrentSecondaryView[] = u"ZGLSecondaryViewProducer::Current";
}  // namespace

ZGLSecondaryViewProducer* ZGLSecondaryViewProducer::Current() {
  return vkl_cast<ZGLSecondaryViewProducer>(SSystem::SThread::GetLocalStorage(kCurrentSecondaryView));
}

void ZGLSecondaryViewProducer::SetCurrent(ZGLSecondaryViewProducer* producer) {
  SSystem::SThread::SetLocalStorageAs(kCurrentSecondaryView, producer);
}

}  // namespace ZorvikGL
