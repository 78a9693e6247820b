// The general image library and its writers compiled into the engine (their
// implementation is private to this file) with the engine's memory hooks
// and, for decoding, allocation caps.
#include "common/zorvikgl/zgl_stb_image.h"

#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/vkl_object.h"

namespace {

// The largest single allocation the decode running on this thread may make.
thread_local size_t t_nStbAllocationCap = 0;

void* StbAllocate(size_t size) {
  if (size > t_nStbAllocationCap) {
    return nullptr;
  }
  return vkl_stub_malloc(size != 0 ? size : 1);
}

void* StbReallocate(void* block, size_t size) {
  if (size > t_nStbAllocationCap) {
    return nullptr;
  }
  return block == nullptr ? StbAllocate(size) : vkl_stub_relloc(block, size != 0 ? size : 1);
}

// The writers encode the engine's own images: no cap.
void* StbWriteReallocate(void* block, size_t size) {
  return block == nullptr ? vkl_stub_malloc(size) : vkl_stub_relloc(block, size);
}

void StbFree(void* block) {
  if (block != nullptr) {
    vkl_stub_free(block);
  }
}

// Sets the cap for one call into the library: the pixel bytes the picture
// declares, several times over for the decoders' work planes, and a fixed
// margin.
class StbAllocationScope {
 public:
  explicit StbAllocationScope(uint64_t pixels) : m_nPrevious(t_nStbAllocationCap) {
    t_nStbAllocationCap = static_cast<size_t>(pixels * 16 + SSystem::kMaxExtendedImageWorkBytes);
  }
  ~StbAllocationScope() { t_nStbAllocationCap = m_nPrevious; }
  StbAllocationScope(const StbAllocationScope&) = delete;
  StbAllocationScope& operator=(const StbAllocationScope&) = delete;

 private:
  size_t m_nPrevious;
};

}  // namespace

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 32768
#define STBI_MALLOC(size) StbAllocate(size)
#define STBI_REALLOC(block, size) StbReallocate(block, size)
#define STBI_FREE(block) StbFree(block)
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(size) vkl_stub_malloc(size)
#define STBIW_REALLOC(block, size) StbWriteReallocate(block, size)
#define STBIW_FREE(block) StbFree(block)
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ZorvikGL {

static_assert(SSystem::kMaxImageSide <= STBI_MAX_DIMENSIONS);

ZGLStbPicture::~ZGLStbPicture() { StbFree(m_pPixels); }

bool ZGLStbPicture::Probe(const uint8_t* data, size_t size, int maxSide, int& width, int& height, int& channels) {
  if (size > static_cast<size_t>(SSystem::kMaxExtendedImageFileBytes)) {
    return false;
  }
  // Reading the header allocates the decoder's own state only.
  StbAllocationScope scope(0);
  stbi__context context;
  stbi__start_mem(&context, data, static_cast<int>(size));
  const bool known = stbi__png_test(&context) != 0;
  if (!known || !stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
    return false;
  }
  return width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}

bool ZGLStbPicture::Decode(const uint8_t* data, size_t size, int maxSide) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!Probe(data, size, maxSide, width, height, channels)) {
    return false;
  }
  StbAllocationScope scope(uint64_t(width) * uint64_t(height));
  int got = 0;
  uint8_t* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &got, channels);
  if (pixels == nullptr) {
    return false;
  }
  StbFree(m_pPixels);
  m_pPixels = pixels;
  m_nWidth = width;
  m_nHeight = height;
  m_nChannels = channels;
  return true;
}

struct ZGLStbGifFrames::State {
  stbi__context context;
  stbi__gif gif;
  // The canvas two frames back, which a frame disposed "to previous" brings
  // back, and the one before this.
  uint8_t* pTwoBack = nullptr;
  uint8_t* pOneBack = nullptr;
  uint64_t pixels = 0;
  int frames = 0;
  bool ended = false;
};

ZGLStbGifFrames::ZGLStbGifFrames() : m_pState(nullptr) {}

ZGLStbGifFrames::~ZGLStbGifFrames() {
  if (m_pState == nullptr) {
    return;
  }
  StbFree(m_pState->gif.out);
  StbFree(m_pState->gif.history);
  StbFree(m_pState->gif.background);
  StbFree(m_pState->pTwoBack);
  StbFree(m_pState->pOneBack);
  m_pState->~State();
  vkl_stub_free(m_pState);
}

void ZGLStbGifFrames::Start(const uint8_t* data, size_t size, int maxSide) {
  m_pState = new (vkl_stub_malloc(sizeof(State))) State;
  std::memset(&m_pState->gif, 0, sizeof m_pState->gif);
  // The canvas size decides every allocation: it is checked before the
  // library sees the file.
  const bool header = size >= 10 && size <= SSystem::kMaxExtendedImageFileBytes && std::memcmp(data, "GIF8", 4) == 0;
  const int width = header ? data[6] | data[7] << 8 : 0;
  const int height = header ? data[8] | data[9] << 8 : 0;
  m_pState->ended = !header || width == 0 || height == 0 || width > maxSide || height > maxSide ||
                    int64_t{width} * height * 4 > SSystem::kMaxImageBlockBytes;
  m_pState->pixels = uint64_t(width) * uint64_t(height);
  stbi__start_mem(&m_pState->context, data, static_cast<int>(header ? size : 0));
}

const uint8_t* ZGLStbGifFrames::Next() {
  State* state = m_pState;
  if (state == nullptr || state->ended) {
    return nullptr;
  }
  StbAllocationScope scope(state->pixels);
  const size_t bytes = static_cast<size_t>(state->pixels * 4);
  if (state->frames >= 1) {
    // Keep the canvas of the frame before, for "restore to previous".
    if (state->pOneBack == nullptr) {
      state->pOneBack = static_cast<uint8_t*>(StbAllocate(bytes));
      state->pTwoBack = static_cast<uint8_t*>(StbAllocate(bytes));
      if (state->pOneBack == nullptr || state->pTwoBack == nullptr) {
        state->ended = true;
        return nullptr;
      }
    }
    std::swap(state->pOneBack, state->pTwoBack);
    std::memcpy(state->pOneBack, state->gif.out, bytes);
  }
  int components = 0;
  uint8_t* twoBack = state->frames >= 2 ? state->pTwoBack : nullptr;
  uint8_t* frame = stbi__gif_load_next(&state->context, &state->gif, &components, 4, twoBack);
  if (frame == nullptr || frame == reinterpret_cast<uint8_t*>(&state->context)) {
    state->ended = true;
    return nullptr;
  }
  ++state->frames;
  return frame;
}

int ZGLStbGifFrames::Width() const { return m_pState != nullptr ? m_pState->gif.w : 0; }

int ZGLStbGifFrames::Height() const { return m_pState != nullptr ? m_pState->gif.h : 0; }

bool zglStbWritePNG(ZGLStbWriteFunc write, void* context, int width, int height, int channels, const uint8_t* pixels) {
  return stbi_write_png_to_func(write, context, width, height, channels, pixels, width * channels) != 0;
}

bool zglStbWriteJPEG(ZGLStbWriteFunc write, void* context, int width, int height, int channels, const uint8_t* pixels,
                     int quality) {
  return stbi_write_jpg_to_func(write, context, width, height, channels, pixels, quality) != 0;
}

}  // namespace ZorvikGL
