// Builds layered documents (PSD) byte by byte for the PSD tests: any header,
// layer records with their channels, mask data, names and additional
// information blocks, and a merged image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psd_test {

inline void PutBE16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  PutBE16(out, v >> 16);
  PutBE16(out, v & 0xFFFF);
}
inline void PutText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

struct Channel {
  int16_t id;
  std::vector<uint8_t> data;  // with its compression word
};

// A raw channel of rows x width bytes, every byte value.
inline Channel RawChannel(int16_t id, uint32_t rows, uint32_t width, uint8_t value) {
  Channel c{id, {0, 0}};
  c.data.insert(c.data.end(), size_t{rows} * width, value);
  return c;
}

// A raw channel of the given bytes.
inline Channel BytesChannel(int16_t id, const std::vector<uint8_t>& bytes) {
  Channel c{id, {0, 0}};
  c.data.insert(c.data.end(), bytes.begin(), bytes.end());
  return c;
}

// A PackBits channel from packed rows.
inline Channel PackBitsChannel(int16_t id, const std::vector<std::vector<uint8_t>>& packedRows) {
  Channel c{id, {0, 1}};
  for (const auto& row : packedRows) {
    PutBE16(c.data, static_cast<uint32_t>(row.size()));
  }
  for (const auto& row : packedRows) {
    c.data.insert(c.data.end(), row.begin(), row.end());
  }
  return c;
}

struct Layer {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<Channel> channels;
  uint8_t opacity = 255;
  uint8_t clipping = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> mask;  // the layer-mask data, as stored
  std::string name;           // length-prefixed (Shift_JIS bytes)
  std::vector<uint8_t> blocks;  // additional information, as stored
  int declaredChannels = -1;  // the count written, when not the channels'
};

// A mask block of 20 bytes: rectangle, default colour, flags.
inline std::vector<uint8_t> MaskData(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t defaultColour) {
  std::vector<uint8_t> out;
  for (int32_t v : {top, left, bottom, right}) {
    PutBE32(out, static_cast<uint32_t>(v));
  }
  out.insert(out.end(), {defaultColour, 0, 0, 0});
  return out;
}

// An additional information block "8BIM" key length data.
inline std::vector<uint8_t> Block(const std::string& key, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  PutText(out, "8BIM");
  PutText(out, key);
  PutBE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

struct Document {
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t width = 4, height = 2;
  uint16_t depth = 8;
  uint16_t mode = 3;
  std::vector<uint8_t> colourData;
  std::vector<Layer> layers;
  int32_t storedCount = 0;  // 0: the number of layers
  uint16_t mergedCompression = 0;
  std::vector<uint8_t> merged;  // the merged image's data after its compression word (raw zeros when empty)
};

inline std::vector<uint8_t> Build(const Document& d) {
  std::vector<uint8_t> out;
  PutText(out, "8BPS");
  PutBE16(out, d.version);
  out.insert(out.end(), 6, 0);
  PutBE16(out, d.channels);
  PutBE32(out, d.height);
  PutBE32(out, d.width);
  PutBE16(out, d.depth);
  PutBE16(out, d.mode);
  PutBE32(out, static_cast<uint32_t>(d.colourData.size()));
  out.insert(out.end(), d.colourData.begin(), d.colourData.end());
  PutBE32(out, 0);
  std::vector<uint8_t> info;
  if (!d.layers.empty()) {
    PutBE16(info, static_cast<uint32_t>(d.storedCount != 0 ? d.storedCount : static_cast<int32_t>(d.layers.size())));
    for (const Layer& l : d.layers) {
      for (int32_t v : {l.top, l.left, l.bottom, l.right}) {
        PutBE32(info, static_cast<uint32_t>(v));
      }
      PutBE16(info, static_cast<uint32_t>(l.declaredChannels >= 0 ? l.declaredChannels : int(l.channels.size())));
      for (const Channel& c : l.channels) {
        PutBE16(info, static_cast<uint16_t>(c.id));
        PutBE32(info, static_cast<uint32_t>(c.data.size()));
      }
      PutText(info, "8BIMnorm");
      info.insert(info.end(), {l.opacity, l.clipping, l.flags, 0});
      std::vector<uint8_t> extra;
      PutBE32(extra, static_cast<uint32_t>(l.mask.size()));
      extra.insert(extra.end(), l.mask.begin(), l.mask.end());
      PutBE32(extra, 0);
      const size_t nameStart = extra.size();
      extra.push_back(static_cast<uint8_t>(l.name.size()));
      PutText(extra, l.name);
      while ((extra.size() - nameStart) % 4 != 0) {
        extra.push_back(0);
      }
      extra.insert(extra.end(), l.blocks.begin(), l.blocks.end());
      PutBE32(info, static_cast<uint32_t>(extra.size()));
      info.insert(info.end(), extra.begin(), extra.end());
    }
    for (const Layer& l : d.layers) {
      for (const Channel& c : l.channels) {
        info.insert(info.end(), c.data.begin(), c.data.end());
      }
    }
  }
  std::vector<uint8_t> section;
  if (!info.empty()) {
    PutBE32(section, static_cast<uint32_t>(info.size()));
    section.insert(section.end(), info.begin(), info.end());
  }
  PutBE32(out, static_cast<uint32_t>(section.size()));
  out.insert(out.end(), section.begin(), section.end());
  PutBE16(out, d.mergedCompression);
  out.insert(out.end(), d.merged.begin(), d.merged.end());
  if (d.merged.empty() && d.mergedCompression == 0) {
    out.insert(out.end(), size_t{d.channels} * d.width * d.height, 0);
  }
  return out;
}

}  // namespace psd_test
