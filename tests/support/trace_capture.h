// Captures the engine's trace for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "linux/platform/pf_trace.h"

namespace ZorvikTest {

class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Every text written since construction (or the last Clear), in order.
  std::vector<std::string> Texts() const;
  // All texts joined.
  std::string All() const;
  bool Contains(const std::string& fragment) const;
  void Clear();

 private:
  static void Sink(const char* text, void* user);

  mutable std::mutex m_lock;
  std::vector<std::string> m_texts;
  ZPlatform::TraceSink m_previous = nullptr;
  void* m_previousUser = nullptr;
};

}  // namespace ZorvikTest
