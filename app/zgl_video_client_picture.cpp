// The picture a client rebuilt, in 4:2:0 planes made as they are needed.
#include "app/zgl_video_client_picture.h"

#include <algorithm>
#include <cstring>

#include "linux/platform/pf_memory.h"

namespace ZorvikGL {

ZGLVideoClientPicture::~ZGLVideoClientPicture() { Free(); }

void ZGLVideoClientPicture::Free() {
  if (m_pPlanes != nullptr) {
    ZPlatform::FreePages(m_pPlanes, m_nPlaneBytes);
  }
  delete[] m_pState;
  m_pPlanes = nullptr;
  m_pState = nullptr;
  m_nPlaneBytes = 0;
  m_nCount = 0;
}

bool ZGLVideoClientPicture::Reset(unsigned count) {
  Free();
  if (count == 0) {
    return true;
  }
  // Pages of their own, mapped but not touched: a block's planes take
  // memory only once they are made, and all of it goes back with the client.
  m_nPlaneBytes = size_t{count} * kPlaneBytes;
  m_pPlanes = static_cast<uint8_t*>(ZPlatform::AllocatePages(m_nPlaneBytes, 0));
  if (m_pPlanes == nullptr) {
    m_nPlaneBytes = 0;
    return false;
  }
  m_pState = new uint8_t[count];
  std::fill(m_pState, m_pState + count, uint8_t{1});
  m_nCount = count;
  return true;
}

unsigned ZGLVideoClientPicture::GetMadeCount() const {
  return static_cast<unsigned>(std::count(m_pState, m_pState + m_nCount, kPlanesMade));
}

bool ZGLVideoClientPicture::HasIntraTables(const int16_t* luma, const int16_t* chroma) const {
  return std::equal(luma, luma + kTableEntries, m_intraTables[0]) &&
         std::equal(chroma, chroma + kTableEntries, m_intraTables[1]);
}

void ZGLVideoClientPicture::SetIntraTables(const int16_t* luma, const int16_t* chroma) {
  std::copy(luma, luma + kTableEntries, m_intraTables[0]);
  std::copy(chroma, chroma + kTableEntries, m_intraTables[1]);
}

}  // namespace ZorvikGL
