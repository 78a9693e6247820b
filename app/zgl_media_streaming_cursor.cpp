// The cursor datagram of one client: where the pointer is in the area the
// client sees, and the cursor's shape whenever it changes and every 30th
// datagram, sent at most once a frame interval. The shape's image is read
// only when the display reports that the cursor changed.
#include <algorithm>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_datagram.h"
#include "common/zorvikgl/zgl_icon_import.h"
#include "linux/platform/pf_display_capture.h"
#include "linux/platform/pf_display_windows.h"

namespace ZorvikGL {

namespace {

// Cursor record: x, y, flags, handle, width, height, hot spot x and y; the
// shape (its size, hot spot and pixels) from width on.
constexpr unsigned kCursorRecordBytes = 32;
constexpr unsigned kCursorShapeOffset = 16;
constexpr uint32_t kCursorShowing = 1;
constexpr uint32_t kCursorShape = 2;

void PutCursorWord(SSystem::SArray<unsigned char>& bytes, unsigned offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// The shape's pixels (B, G, R, A words, rows from the top) into the record,
// reduced by a whole factor where a side passes the largest that is sent:
// each pixel the mean of its square (premultiplied colour averages well).
void PutCursorShape(SSystem::SArray<unsigned char>& payload, const ZGLImageBuffer& shape) {
  const int factor = (std::max(shape.width, shape.height) + ZGLMediaStreamingServer::Instance::kMaxCursorSide - 1) /
                     ZGLMediaStreamingServer::Instance::kMaxCursorSide;
  const int width = (shape.width + factor - 1) / factor, height = (shape.height + factor - 1) / factor;
  payload.SetLength(kCursorRecordBytes + static_cast<unsigned>(width * height * 4));
  PutCursorWord(payload, 16, static_cast<uint32_t>(width));
  PutCursorWord(payload, 20, static_cast<uint32_t>(height));
  PutCursorWord(payload, 24, static_cast<uint32_t>(std::max(shape.ptOrigin.x, 0) / factor));
  PutCursorWord(payload, 28, static_cast<uint32_t>(std::max(shape.ptOrigin.y, 0) / factor));
  unsigned char* out = payload.GetData() + kCursorRecordBytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, out += 4) {
      unsigned sums[4] = {};
      unsigned count = 0;
      for (int sy = y * factor; sy < std::min((y + 1) * factor, shape.height); ++sy) {
        const uint8_t* row = shape.pPixels + int64_t{sy} * shape.pitchLine;
        for (int sx = x * factor; sx < std::min((x + 1) * factor, shape.width); ++sx, ++count) {
          for (int c = 0; c < 4; ++c) {
            sums[c] += row[int64_t{sx} * shape.pitchPixel + c];
          }
        }
      }
      for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<unsigned char>((sums[c] + count / 2) / count);
      }
    }
  }
}

}  // namespace

bool ZGLMediaStreamingServer::Instance::ReadCursorPosition(int32_t& x, int32_t& y, bool& onScreen) {
  if (!ZPlatform::ReadDisplayPointer(x, y, &onScreen)) {
    return false;
  }
  SSystem::SCriticalSection::Scope scope(m_lockVideo);
  int32_t area[4] = {m_rcSelected.x, m_rcSelected.y, m_rcSelected.w, m_rcSelected.h};
  // A selected window's client area, where it is now.
  if (m_hSelectedWindow != 0) {
    ZPlatform::ReadDisplayWindowArea(m_hSelectedWindow, area);
  }
  x -= area[0];
  y -= area[1];
  if (m_nVideoScale == 1) {
    x >>= 1;
    y >>= 1;
  }
  return true;
}

bool ZGLMediaStreamingServer::Instance::ReadCursorImage(SSystem::SArray<unsigned char>& payload, uint64_t& serial,
                                                        uint32_t showing, uint32_t& flags) {
  // Without a cursor image (no XFixes) the record says nothing is showing.
  __atomic_add_fetch(&m_nCursorImageReads, 1, __ATOMIC_RELAXED);
  HICON icon = zglGetCurrentCursorIcon();
  serial = zglGetNativeIconSerial(icon);
  flags = 0;
  if (icon == nullptr) {
    return true;
  }
  flags = showing;
  if (++m_nCursorUpdates >= kCursorShapeEvery || !m_bCursorKnown || serial != m_nLastCursor) {
    m_nCursorUpdates = 0;
    ZGLImageBuffer* shape = zglCreateImageBufferFromIcon(icon);
    if (shape == nullptr) {
      zglDestroyNativeIcon(icon);
      return false;
    }
    PutCursorShape(payload, *shape);
    zglReleaseImageBuffer(shape);
    flags |= kCursorShape;
    m_arrayCursorShape.SetLength(payload.GetLength() - kCursorShapeOffset);
    std::copy(payload.begin() + kCursorShapeOffset, payload.end(), m_arrayCursorShape.begin());
  }
  zglDestroyNativeIcon(icon);
  return true;
}

void ZGLMediaStreamingServer::Instance::SendCursor() {
  const uint32_t interval = __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED);
  if (m_cursorPacer.GetPause(ZGLVideoFramePacer::Now(), interval, 1) != 0) {
    return;
  }
  int32_t x = 0, y = 0;
  bool onScreen = false;
  if (!ReadCursorPosition(x, y, onScreen)) {
    return;
  }
  SSystem::SArray<unsigned char> payload;
  payload.SetLength(kCursorRecordBytes);
  PutCursorWord(payload, 0, static_cast<uint32_t>(x));
  PutCursorWord(payload, 4, static_cast<uint32_t>(y));
  const uint32_t showing = onScreen ? kCursorShowing : 0;
  uint32_t flags = 0;
  // The display reports each change of the cursor's shape: while it reports
  // the shape last read, the image is not read again, and the shape sent
  // every 30th datagram is the one kept.
  uint64_t serial = 0;
  if (ZPlatform::ReadCapturedCursorSerial(serial) && m_bCursorKnown && serial == m_nLastCursor &&
      m_arrayCursorShape.GetLength() != 0) {
    flags = showing;
    if (++m_nCursorUpdates >= kCursorShapeEvery) {
      m_nCursorUpdates = 0;
      payload.SetLength(kCursorShapeOffset + m_arrayCursorShape.GetLength());
      std::copy(m_arrayCursorShape.begin(), m_arrayCursorShape.end(), payload.begin() + kCursorShapeOffset);
      flags |= kCursorShape;
    }
  } else if (!ReadCursorImage(payload, serial, showing, flags)) {
    return;
  }
  m_nLastCursor = serial;
  m_bCursorKnown = true;
  PutCursorWord(payload, 8, flags);
  PutCursorWord(payload, 12, static_cast<uint32_t>(serial));

  BuildServerDatagram(kDatagramCursor, m_nCursorSequence++, payload.GetData(), payload.GetLength(), m_arrayDatagram);
  // Only the newest position counts.
  for (unsigned i = m_arrayPending.GetLength(); i-- > 0;) {
    if (ServerDatagramKind(*m_arrayPending[i]) == kDatagramCursor) {
      m_arrayPending.RemoveBetween(i, 1);
    }
  }
  if (SendMediaDatagram(m_arrayDatagram) == mediaNotSent) {
    m_arrayPending.InsertAt(0, new SSystem::SArray<unsigned char>(m_arrayDatagram));
  }
  m_cursorPacer.BeginRound(ZGLVideoFramePacer::Now(), interval);
}

}  // namespace ZorvikGL
