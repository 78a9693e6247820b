/*
 * While it lives, an object receives the trace in place of the sink it found, then puts that sink
 * and its user pointer back; nested captures must therefore end in reverse order. One mutex lets
 * texts arrive while another thread reads copies.
 */
#include "support/trace_capture.h"

namespace ZorvikTest {

TraceCapture::TraceCapture() { ZPlatform::SetTraceSink(&Sink, this, &m_previous, &m_previousUser); }

TraceCapture::~TraceCapture() { ZPlatform::SetTraceSink(m_previous, m_previousUser); }

void TraceCapture::Sink(const char* text, void* user) {
  auto* self = static_cast<TraceCapture*>(user);
  std::lock_guard<std::mutex> guard(self->m_lock);
  self->m_texts.emplace_back(text);
}

std::vector<std::string> TraceCapture::Texts() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_texts;
}

std::string TraceCapture::All() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::string all;
  for (const std::string& text : m_texts) {
    all += text;
  }
  return all;
}

bool TraceCapture::Contains(const std::string& fragment) const {
  // Searching the joined text also finds a fragment split over two writes.
  return All().find(fragment) != std::string::npos;
}

void TraceCapture::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_texts.clear();
}

}  // namespace ZorvikTest
