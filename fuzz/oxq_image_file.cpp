// Decodes arbitrary bytes as an OXQ image file on disk ("f.oxq" in a folder
// of its own, beside "g.oxq" holding the same bytes), so that a
// "reference-file" tag can name the file itself, its twin, or paths up and
// out of the folder: no access outside the input, the image or the folder,
// no recursion, and the frame sequence within its cap.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/codec/oxmir_media_file.h"
#include "common/system/s_file.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_ox_image_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string g_folder;

void WriteOXFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* out = fopen((g_folder + "/" + name).c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(fwrite(data, 1, size, out) == size);
  fclose(out);
}

// Images whose frames the fuzzer can make large are left out: the caps
// have tests of their own, and a run that clears gigabytes spends its time
// there.
bool IsSmallOXImage(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  OXMIR::ZGLMediaFile media;
  if (media.Open(&file, false) != 0) {
    return true;
  }
  const OXMIR::IMAGE_INFORMATION& info = media.GetImageInfo();
  const int64_t height = info.nHeight < 0 ? -int64_t{info.nHeight} : info.nHeight;
  return int64_t{info.nWidth} * height <= (1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zorvik-oxq-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  g_folder = pattern;
  ZorvikGL::Initialize();
  // What the library keeps from start to exit goes at exit, so the leak
  // checker sees only what runs leave behind.
  atexit([] { ZorvikGL::Finalize(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x40000 || !IsSmallOXImage(data + 1, size - 1)) {
    return 0;
  }
  WriteOXFuzzFile("f.oxq", data + 1, size - 1);
  WriteOXFuzzFile("g.oxq", data + 1, size - 1);
  std::unique_ptr<SSystem::SFile> file(
      SSystem::SFile::NewOpenFile(SSystem::SString((g_folder + "/f.oxq").c_str()), SSystem::modeRead));
  FUZZ_CHECK(file != nullptr);
  ZorvikGL::ZGLImage image;
  const unsigned maxFrames = data[0] % 4 + 1;
  if (ZorvikGL::ZGLOXImageDecoder().DecodeImage(&image, file.get(), maxFrames) == 0) {
    FUZZ_CHECK(image.GetFrameCount() <= maxFrames);
    FUZZ_CHECK(image.GetSequenceLength() <= SSystem::kMaxImageSequenceEntries);
  }
  return 0;
}
