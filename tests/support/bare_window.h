// An abstract window with no platform window behind it: its handle is what
// the test gives, every abstract operation fails harmlessly.
#pragma once

#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace ZorvikTest {

class BareWindow : public ZorvikGL::ZGLAbstractWindow {
 public:
  explicit BareWindow(void* handle = nullptr) : m_handle(handle) {}
  int CaptureMouse() override { return 1; }
  int ReleaseMouse() override { return 1; }
  ZorvikGL::S3DRenderContextInterface* GetRenderContext(void*) override { return nullptr; }
  void ReleaseRenderContext(ZorvikGL::S3DRenderContextInterface*) override {}
  VKLObject* GetViewProducer() override { return nullptr; }
  void* GetWindowHandle() const override { return m_handle; }
  // The next window of the engine-wide list.
  ZorvikGL::ZGLAbstractWindow* Next() const { return m_pNextWindow; }

 private:
  void* m_handle;
};

}  // namespace ZorvikTest
