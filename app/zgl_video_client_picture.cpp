// The picture a client rebuilt, held where it differs from the captured one.
#include "app/zgl_video_client_picture.h"

#include <algorithm>

namespace ZorvikGL {

void ZGLVideoClientPicture::Reset(unsigned count) {
  m_blocks.clear();
  m_blocks.resize(count);
  m_intra.assign(count, 0);
}

void ZGLVideoClientPicture::NoteIntra(unsigned block, int shift) {
  if (block < m_intra.size()) {
    m_intra[block] = static_cast<uint8_t>(shift + 1);
  }
}

void ZGLVideoClientPicture::ForgetIntra(unsigned block) {
  if (block < m_intra.size()) {
    m_intra[block] = 0;
  }
}

void ZGLVideoClientPicture::UseIntraTables(const int16_t* luma, const int16_t* chroma) {
  if (std::equal(luma, luma + kTableEntries, m_intraTables[0]) &&
      std::equal(chroma, chroma + kTableEntries, m_intraTables[1])) {
    return;
  }
  std::copy(luma, luma + kTableEntries, m_intraTables[0]);
  std::copy(chroma, chroma + kTableEntries, m_intraTables[1]);
  std::fill(m_intra.begin(), m_intra.end(), 0);
}

void ZGLVideoClientPicture::Read(unsigned block, int16_t* samples) const {
  const uint8_t* held = m_blocks[block].get();
  std::copy(held, held + kBlockSamples, samples);
}

void ZGLVideoClientPicture::Set(unsigned block, const int16_t* shown, const int16_t* captured) {
  if (block >= m_blocks.size()) {
    return;
  }
  std::unique_ptr<uint8_t[]>& held = m_blocks[block];
  if (std::equal(shown, shown + kBlockSamples, captured)) {
    held.reset();
    return;
  }
  if (held == nullptr) {
    held.reset(new uint8_t[kBlockSamples]);
  }
  std::transform(shown, shown + kBlockSamples, held.get(), [](int16_t sample) {
    return static_cast<uint8_t>(std::clamp<int16_t>(sample, 0, 255));
  });
}

unsigned ZGLVideoClientPicture::GetHeldCount() const {
  return static_cast<unsigned>(std::count_if(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b != nullptr; }));
}

}  // namespace ZorvikGL
