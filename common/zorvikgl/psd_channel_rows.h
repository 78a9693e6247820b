// PSD::ChannelRows: the rows of one channel of a layered document, stored raw
// or as PackBits runs, read from the channel's bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PSD {

inline constexpr uint32_t compressionRaw = 0;
inline constexpr uint32_t compressionPackBits = 1;

class ChannelRows {
 public:
  // A layer's channel: data begins with its compression word; PackBits rows
  // follow their row-count table. Call Start first.
  ChannelRows(const uint8_t* data, size_t length, uint32_t rows, uint32_t width);
  // A channel of the merged image: data holds its rows only; counts is its
  // part of the shared row-count table (null for raw rows).
  ChannelRows(const uint8_t* data, size_t length, const uint8_t* counts, uint32_t rows, uint32_t width);

  // Reads the compression word and the row counts of a layer's channel;
  // false for an unknown compression or a table beyond the data.
  bool Start();
  // The next row, width bytes (a PackBits row that ends early is filled with
  // 0); null when the data ends before the row.
  const uint8_t* Row();

  // Whether a layer's channel of length bytes can give rows x width pixels
  // in the shortest coding: 2 bytes of compression, then every row raw or
  // as runs of at most 128 bytes (2 bytes each, with its count).
  static bool CanHold(uint64_t length, int64_t rows, int64_t width);
  // The same for the channels of the merged image behind its compression
  // word, left being the bytes the file has there.
  static bool CanHoldMerged(uint64_t left, uint32_t compression, uint32_t channels, int64_t rows, int64_t width);
  // The bytes of one merged channel's rows: rows x width raw, else the sum of
  // its row counts.
  static uint64_t DataBytes(uint32_t compression, const uint8_t* counts, int64_t rows, int64_t width);
  // Expands PackBits bytes into at most width bytes (a header of 0x80 is
  // skipped); the bytes written.
  static size_t ExpandPackBits(const uint8_t* in, size_t length, uint8_t* out, size_t width);

 private:
  const uint8_t* m_pData;
  size_t m_nLength;
  const uint8_t* m_pCounts;
  uint32_t m_nRows;
  uint32_t m_nWidth;
  uint32_t m_nCompression = compressionRaw;
  uint32_t m_nRow = 0;
  size_t m_nAt = 0;
  std::vector<uint8_t> m_row;
};

}  // namespace PSD
