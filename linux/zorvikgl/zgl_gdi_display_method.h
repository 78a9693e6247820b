// The display methods that show a window's frames by putting pixels into
// the window (the display-method producer renders the views into images):
// ZGLWindowGDIDisplayMethod copies one image to the client area;
// ZGLAnaglyphGDIDisplayMethod composes the two eyes into a colour anaglyph
// (red from the left eye as a grey weighted towards red, green from the
// right eye, blue their mean); ZGLInterleavedGDIDisplayMethod puts the eyes
// on alternate screen rows or columns, keeping each eye on the same
// physical lines wherever the window stands.
//
// Eye images of 32 bits are read in their own byte order (formatBGR: R, G,
// B, A; any other type B, G, R, A); the composed image is B, G, R, A.
#pragma once

#include <cstdint>

#include "common/zorvikgl/window/zgl_window_display_method.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

struct ZGLImageInfo;

class ZORVIK_API ZGLWindowGDIDisplayMethod : public ZGLWindowDisplayMethod {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowGDIDisplayMethod, ZGLWindowDisplayMethod)

 public:
  void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) override;
  void OnWindowCreated(ZGLAbstractWindow* window) override;
  void OnWindowDestroyed(ZGLAbstractWindow* window) override;
  void OnWindowMoved(ZGLAbstractWindow* window) override;
  bool EnterFullScreen(ZGLAbstractWindow* window, uint32_t bitsPerPixel, uint32_t frequency,
                       bool changePhysicalMode, const char* deviceName) override;
  void LeaveFullScreen(ZGLAbstractWindow* window) override;
  // Copies first to the client area's corner (on the window's UI thread).
  int Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) override;
  int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint32_t parameterLow,
                           uint32_t parameterHigh) override;
  bool IsStereo() override;
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) override;

 protected:
  // Writes the composition of the eyes into out (laid out as outInfo).
  using ComposeFunction = void (*)(const void* method, const ZGLImageInfo& outInfo, uint8_t* out,
                                   const ZGLImageInfo& firstInfo, const uint8_t* first,
                                   const ZGLImageInfo& secondInfo, const uint8_t* second);
  // The composed image at the client size (32 bits, B, G, R, A).
  static void ResizeComposedImage(ZGLImage& composed, int32_t width, int32_t height);
  // Composes the eyes (when they and composed have one size and the eyes
  // 32 bits) and shows the result: composed straight into the window's
  // shared pixels where the server shares memory, else into composed,
  // which is then put. Eyes that cannot be composed show composed as it
  // stands.
  int PresentEyes(ZGLAbstractWindow* window, ZGLImage& composed, ZGLImage& first, ZGLImage& second,
                  ComposeFunction compose);
};

class ZORVIK_API ZGLAnaglyphGDIDisplayMethod : public ZGLWindowGDIDisplayMethod {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAnaglyphGDIDisplayMethod, ZGLWindowGDIDisplayMethod)

 public:
  void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) override;
  int Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) override;
  int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint32_t parameterLow,
                           uint32_t parameterHigh) override;
  bool IsStereo() override;
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) override;

  // The composition of one frame into composed (all three of one size, the
  // eyes of 32 bits; false, with composed untouched, otherwise).
  static bool Compose(ZGLImage& composed, ZGLImage& first, ZGLImage& second);
  static void ComposeInto(const void* method, const ZGLImageInfo& outInfo, uint8_t* out,
                          const ZGLImageInfo& firstInfo, const uint8_t* first, const ZGLImageInfo& secondInfo,
                          const uint8_t* second);
  ZGLImage& GetComposedImage() { return m_imageComposed; }

 private:
  ZGLImage m_imageComposed;
};

class ZORVIK_API ZGLInterleavedGDIDisplayMethod : public ZGLWindowGDIDisplayMethod {
  VKL_DECLARE_RUNTIME_CLASS(ZGLInterleavedGDIDisplayMethod, ZGLWindowGDIDisplayMethod)

 public:
  void OnClientSizeChanged(ZGLAbstractWindow* window, int32_t width, int32_t height) override;
  // Recomputes the parity from the client area's place on the screen; a
  // change repaints the window.
  void OnWindowMoved(ZGLAbstractWindow* window) override;
  int Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) override;
  int SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method, uint32_t parameterLow,
                           uint32_t parameterHigh) override;
  bool IsStereo() override;
  bool IsSupportedStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method) override;

  // Rows (or columns) of composed from even and odd, alternately.
  static void InterleaveRows(const ZGLImageInfo& composed, uint8_t* out, const ZGLImageInfo& even,
                             const uint8_t* evenPixels, const ZGLImageInfo& odd, const uint8_t* oddPixels);
  static void InterleaveColumns(const ZGLImageInfo& composed, uint8_t* out, const ZGLImageInfo& even,
                                const uint8_t* evenPixels, const ZGLImageInfo& odd, const uint8_t* oddPixels);
  // The eyes exchanged by parameter and parity, then rows or columns.
  static void ComposeInto(const void* method, const ZGLImageInfo& outInfo, uint8_t* out,
                          const ZGLImageInfo& firstInfo, const uint8_t* first, const ZGLImageInfo& secondInfo,
                          const uint8_t* second);
  // Bit 0: columns (else rows); bit 1: the eyes exchanged.
  uint32_t GetInterleaveParameter() const { return m_nParameter; }
  // 0, or 2 when the client area starts on an odd screen row (column).
  uint32_t GetParity() const { return m_nParity; }
  ZGLImage& GetComposedImage() { return m_imageComposed; }

 private:
  ZGLImage m_imageComposed;
  uint32_t m_nParameter = 0;
  uint32_t m_nParity = 0;
};

}  // namespace ZorvikGL
