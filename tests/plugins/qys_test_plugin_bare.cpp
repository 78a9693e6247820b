// A plug-in library without entry point: it only exports a native.
#include <cstdint>

namespace QYSZorvik2Processor {
class Context;
}

// Register 0 (acc) is the first word of a context.
extern "C" __attribute__((visibility("default"))) const char16_t* qys_nakedcall_TestBare_Answer(
    QYSZorvik2Processor::Context* context, uint64_t*) {
  reinterpret_cast<uint64_t*>(context)[0] = 77;
  return nullptr;
}
