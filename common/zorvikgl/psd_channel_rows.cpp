// Channel rows of layered documents: raw rows and PackBits rows, every read
// held to the channel's bytes.
#include "common/zorvikgl/psd_channel_rows.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/psd_byte_order.h"

namespace PSD {

namespace {

// The fewest bytes PackBits rows of this width take: a run of 128 bytes in
// two, and two bytes of row count.
uint64_t ShortestPackBitsRows(int64_t rows, int64_t width) {
  // A width of 300 needs (300 + 127) / 128 = 3 runs, so each row takes at least 2 + 2 * 3 = 8
  // bytes.
  return uint64_t(rows) * (2 + 2 * ((uint64_t(width) + 127) / 128));
}

}  // namespace

ChannelRows::ChannelRows(const uint8_t* data, size_t length, uint32_t rows, uint32_t width)
    : m_pData(data), m_nLength(length), m_pCounts(nullptr), m_nRows(rows), m_nWidth(width) {}

// There is no compression word here, so m_nAt stays 0 and Start must not be called: it would take
// the first two bytes of the rows for that word. Whether counts is null decides the compression.
ChannelRows::ChannelRows(const uint8_t* data, size_t length, const uint8_t* counts, uint32_t rows, uint32_t width)
    : m_pData(data),
      m_nLength(length),
      m_pCounts(counts),
      m_nRows(rows),
      m_nWidth(width),
      m_nCompression(counts != nullptr ? compressionPackBits : compressionRaw) {
  if (counts != nullptr) {
    m_row.resize(width);
  }
}

bool ChannelRows::Start() {
  if (m_nLength < 2) {
    return false;
  }
  m_nCompression = LoadBE16(m_pData);
  m_nAt = 2;
  if (m_nCompression == compressionRaw) {
    return true;
  }
  const uint64_t tableBytes = uint64_t{2} * m_nRows;
  if (m_nCompression != compressionPackBits || tableBytes > m_nLength - m_nAt) {
    return false;
  }
  m_pCounts = m_pData + m_nAt;
  m_nAt += static_cast<size_t>(tableBytes);
  m_row.resize(m_nWidth);
  return true;
}

const uint8_t* ChannelRows::Row() {
  if (m_nRow >= m_nRows) {
    return nullptr;
  }
  const size_t count = m_nCompression == compressionRaw ? m_nWidth : LoadBE16(m_pCounts + size_t{2} * m_nRow);
  // m_nAt never passes m_nLength, so this subtraction cannot wrap. Comparing the remainder also
  // avoids an overflowing sum.
  if (count > m_nLength - m_nAt) {
    return nullptr;
  }
  const uint8_t* in = m_pData + m_nAt;
  // The position moves by the stored count, not by what the expansion used, so a row with spare or
  // missing bytes does not shift the next one.
  m_nAt += count;
  ++m_nRow;
  if (m_nCompression == compressionRaw) {
    // A raw row points into the caller's data. A PackBits row lies in m_row and is overwritten by
    // the next call.
    return in;
  }
  const size_t written = ExpandPackBits(in, count, m_row.data(), m_nWidth);
  // A row of width 0 (a mask rectangle without columns) has no storage.
  if (written < m_nWidth) {
    std::memset(m_row.data() + written, 0, m_nWidth - written);
  }
  return m_row.data();
}

bool ChannelRows::CanHold(uint64_t length, int64_t rows, int64_t width) {
  if (length < 2) {
    return false;
  }
  const uint64_t raw = uint64_t(rows) * uint64_t(width);
  // Runs are not always shorter: a row 1 byte wide takes 1 byte raw but 4 as PackBits, so the
  // smaller of the two is the bound.
  return length - 2 >= std::min(raw, ShortestPackBitsRows(rows, width));
}

bool ChannelRows::CanHoldMerged(uint64_t left, uint32_t compression, uint32_t channels, int64_t rows,
                                int64_t width) {
  const uint64_t perChannel =
      compression == compressionRaw ? uint64_t(rows) * uint64_t(width) : ShortestPackBitsRows(rows, width);
  return left >= perChannel * channels;
}

uint64_t ChannelRows::DataBytes(uint32_t compression, const uint8_t* counts, int64_t rows, int64_t width) {
  if (compression == compressionRaw || counts == nullptr) {
    return uint64_t(rows) * uint64_t(width);
  }
  uint64_t sum = 0;
  for (int64_t r = 0; r < rows; ++r) {
    sum += LoadBE16(counts + 2 * r);
  }
  return sum;
}

size_t ChannelRows::ExpandPackBits(const uint8_t* in, size_t length, uint8_t* out, size_t width) {
  size_t i = 0;
  size_t o = 0;
  while (i < length && o < width) {
    // The header is signed: 0xFE is -2 and repeats the next byte 1 + 2 = 3 times, while 0x02
    // copies the next 3 bytes as they are.
    const int h = static_cast<int8_t>(in[i++]);
    if (h == -128) {
      continue;
    }
    if (h < 0) {
      if (i >= length) {
        break;
      }
      const size_t n = std::min<size_t>(1 - h, width - o);
      std::memset(out + o, in[i++], n);
      o += n;
      continue;
    }
    const size_t n = std::min({size_t(h) + 1, length - i, width - o});
    std::memcpy(out + o, in + i, n);
    o += n;
    i += std::min(size_t(h) + 1, length - i);
  }
  return o;
}

}  // namespace PSD
