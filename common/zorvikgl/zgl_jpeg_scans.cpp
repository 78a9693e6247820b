// The walk over a JPEG's markers that tells whether its scans are there.
#include "common/zorvikgl/zgl_jpeg_scans.h"

#include <algorithm>
#include <vector>

namespace ZorvikGL {

namespace {

// What a walk over a JPEG's markers finds before any pixel is decoded.
class JPEGMarkerWalk {
 public:
  JPEGMarkerWalk(const uint8_t* bytes, size_t size) : m_pBytes(bytes), m_nSize(size) {}

  bool HoldsItsScans() {
    size_t at = 2;  // after the start-of-image marker
    while (at + 1 < m_nSize) {
      if (m_pBytes[at] != 0xFF) {
        ++at;  // stray bytes before a marker, which decoding passes over too
        continue;
      }
      const uint8_t marker = m_pBytes[at + 1];
      at += 2;
      if (marker == 0xFF) {
        --at;  // a fill byte
      } else if (marker == 0xD9) {
        return m_nScans > 0;
      } else if (marker != 0x01 && (marker < 0xD0 || marker > 0xD7) && !Segment(marker, at)) {
        return false;
      }
    }
    return false;
  }

 private:
  // The segment of marker at at (its length first); at moves past it and,
  // for a scan, past its coded data.
  bool Segment(uint8_t marker, size_t& at) {
    if (at + 2 > m_nSize) {
      return false;
    }
    const size_t length = size_t{m_pBytes[at]} << 8 | m_pBytes[at + 1];
    if (length < 2 || length > m_nSize - at) {
      return false;
    }
    const uint8_t* data = m_pBytes + at + 2;
    const size_t dataLength = length - 2;
    at += length;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      ReadFrame(marker, data, dataLength);
      return true;
    }
    return marker != 0xDA || Scan(data, dataLength, at);
  }

  void ReadFrame(uint8_t marker, const uint8_t* data, size_t length) {
    m_bArithmetic = marker >= 0xC9;
    if (length < 6) {
      return;
    }
    m_nHeight = data[1] << 8 | data[2];
    m_nWidth = data[3] << 8 | data[4];
    const unsigned count = std::min<unsigned>(data[5], static_cast<unsigned>((length - 6) / 3));
    m_components.clear();
    for (unsigned i = 0; i < count; ++i) {
      const uint8_t* c = data + 6 + 3 * i;
      m_components.push_back({c[0], unsigned(c[1] >> 4), unsigned(c[1] & 15)});
      m_nMaxH = std::max(m_nMaxH, unsigned(c[1] >> 4));
      m_nMaxV = std::max(m_nMaxV, unsigned(c[1] & 15));
    }
  }

  // The coded data after a scan header: up to the next marker that is not
  // a stuffed zero or a restart marker.
  bool Scan(const uint8_t* header, size_t headerLength, size_t& at) {
    const size_t start = at;
    while (at + 1 < m_nSize &&
           !(m_pBytes[at] == 0xFF && m_pBytes[at + 1] != 0 && (m_pBytes[at + 1] < 0xD0 || m_pBytes[at + 1] > 0xD7))) {
      ++at;
    }
    if (at + 1 >= m_nSize) {
      return false;
    }
    const uint64_t coded = at - start;
    if (coded == 0) {
      return false;
    }
    if (m_nScans++ == 0 && !m_bArithmetic && headerLength >= 2) {
      return coded * 8 >= FirstComponentBlocks(header[1]);
    }
    return true;
  }

  uint64_t FirstComponentBlocks(uint8_t id) const {
    for (const Component& c : m_components) {
      if (c.id == id && c.h != 0 && c.v != 0 && m_nMaxH != 0 && m_nMaxV != 0) {
        const uint64_t width = (uint64_t{m_nWidth} * c.h + m_nMaxH - 1) / m_nMaxH;
        const uint64_t height = (uint64_t{m_nHeight} * c.v + m_nMaxV - 1) / m_nMaxV;
        return ((width + 7) / 8) * ((height + 7) / 8);
      }
    }
    return 0;
  }

  struct Component {
    uint8_t id;
    unsigned h;
    unsigned v;
  };
  const uint8_t* m_pBytes;
  size_t m_nSize;
  std::vector<Component> m_components;
  unsigned m_nWidth = 0;
  unsigned m_nHeight = 0;
  unsigned m_nMaxH = 0;
  unsigned m_nMaxV = 0;
  bool m_bArithmetic = false;
  unsigned m_nScans = 0;
};

}  // namespace

bool zglJPEGHoldsItsScans(const uint8_t* bytes, size_t size) {
  return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && JPEGMarkerWalk(bytes, size).HoldsItsScans();
}

}  // namespace ZorvikGL
