// Helpers of the image-object tests: a counterpart that records what the
// image core tells it, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"

namespace ZorvikGL {

// Gives image rectangles equality and printing, and records the calls made on an image-buffer
// interface so that a test can compare them with an expected list. RecordingInterface appends an
// InterfaceCall to a log owned by the test, and Call builds the matching expected entry. The log
// and the deletion counter are held by plain pointer, so they must outlive the interface that uses
// them.
inline bool operator==(const ZGLImageRect& a, const ZGLImageRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Sits in the rectangle's own namespace so that argument-dependent lookup finds it from other
// namespaces.
inline std::ostream& operator<<(std::ostream& out, const ZGLImageRect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace ZorvikGL

namespace image_test {

// One call a recording counterpart received.
struct InterfaceCall {
  std::string op;  // "InvalidateRect", "UpdateFrom", "UpdateTo", "InvalidateAll"
  int kind;
  // Compared and printed as an address; the buffer behind it is not read.
  const ZorvikGL::ZGLImageBuffer* record;
  // Empty when the call passed a null rectangle or takes none, which stays distinct from a
  // rectangle of zeros.
  std::optional<ZorvikGL::ZGLImageRect> rect;
  int value;

  bool operator==(const InterfaceCall& other) const {
    return op == other.op && kind == other.kind && record == other.record && rect == other.rect &&
           value == other.value;
  }
};

inline std::ostream& operator<<(std::ostream& out, const InterfaceCall& call) {
  out << call.op << " kind " << call.kind << " record " << call.record;
  if (call.rect) {
    out << " rect " << *call.rect;
  }
  return out << " value " << call.value;
}

using CallLog = std::vector<InterfaceCall>;

// Logs every operation with its arguments; answers result, drops on a
// rebuild when drop is set, belongs to listener, and counts its deletion.
class RecordingInterface : public ZorvikGL::ZGLImageBufferInterface {
 public:
  // Several interfaces may share one log, where kind tells their entries apart; a null log records
  // nothing.
  RecordingInterface(int kind, CallLog* log, int* deleted = nullptr)
      : ZGLImageBufferInterface(kind), m_pLog(log), m_pDeleted(deleted) {}
  ~RecordingInterface() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }

  int InvalidateRect(ZorvikGL::ZGLImageBuffer* record, const ZorvikGL::ZGLImageRect* rect) override {
    Log("InvalidateRect", record, rect, 0);
    return result;
  }
  int UpdateFromImageBuffer(ZorvikGL::ZGLImageBuffer* record) override {
    Log("UpdateFrom", record, nullptr, 0);
    return result;
  }
  int UpdateToImageBuffer(ZorvikGL::ZGLImageBuffer* record, int value) override {
    Log("UpdateTo", record, nullptr, value);
    return result;
  }
  int InvalidateAll() override {
    Log("InvalidateAll", nullptr, nullptr, 0);
    return result;
  }
  bool DropOnRebuild(ZorvikGL::ZGLImageBuffer*) override { return drop; }
  // A null image is answered with false even while listener is null as well.
  bool RefersToImage(ZorvikGL::ZGLImageObject* image) override { return image != nullptr && image == listener; }

  int result = 0;
  bool drop = true;
  ZorvikGL::ZGLImageObject* listener = nullptr;

 private:
  void Log(const char* op, const ZorvikGL::ZGLImageBuffer* record, const ZorvikGL::ZGLImageRect* rect, int value) {
    if (m_pLog != nullptr) {
      // Copies the rectangle, so the entry stays valid after the caller's own is gone.
      m_pLog->push_back({op, m_nKind, record, rect != nullptr ? std::optional(*rect) : std::nullopt, value});
    }
  }

  CallLog* m_pLog;
  int* m_pDeleted;
};

// The defaults match what is logged for a call without rectangle or value.
inline InterfaceCall Call(const char* op, int kind, const ZorvikGL::ZGLImageBuffer* record,
                          std::optional<ZorvikGL::ZGLImageRect> rect = std::nullopt, int value = 0) {
  return {op, kind, record, rect, value};
}

// Value-initialised first, so fields not passed in, such as the pitches, hold no stray data.
inline ZorvikGL::ZGLImageInfo MakeInfo(uint32_t format, uint32_t depth, int width, int height) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  return info;
}

}  // namespace image_test
