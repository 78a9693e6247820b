// Sounds for tests that play WVZ files: stereo tones and the bytes of a WVZ
// file written by the engine's own media file writer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/sound_test_support.h"
#include "common/system/s_smart_buffer.h"

namespace ZorvikTest {

// Tones one after the other (frequency, seconds), 48 kHz 16-bit stereo.
inline std::vector<int16_t> StereoTones(std::initializer_list<std::pair<double, double>> parts) {
  std::vector<int16_t> samples;
  for (const auto& [frequency, seconds] : parts) {
    const auto frames = static_cast<size_t>(seconds * 48000);
    for (size_t k = 0; k < frames; ++k) {
      const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * frequency * k / 48000)));
      samples.push_back(v);
      samples.push_back(v);
    }
  }
  return samples;
}

// The bytes of a WVZ file of interleaved 48 kHz stereo samples, coded in
// blocks of 2048 frames; empty when the writer refused.
inline std::string WvzFileImage(const std::vector<int16_t>& samples) {
  OXMIR::SOUND_INFORMATION info = SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2);
  info.nFrequency = 48000;
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  bool written = writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindSound, false) == 0 &&
                 writer.WriteHeader(0, 0, 1) == 0 && writer.WriteSoundInfo(info) == 0 && writer.EndHeader() == 0 &&
                 writer.BeginStream() == 0;
  const auto frames = static_cast<uint32_t>(samples.size() / 2);
  for (uint32_t first = 0; written && first < frames; first += 2048) {
    written = writer.WriteSoundData(samples.data() + size_t{first} * 2, std::min(2048u, frames - first)) == 0;
  }
  written = written && writer.EndStream(0) == 0;
  writer.Close();
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  written = written && file.Read(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
  return written ? bytes : std::string();
}

}  // namespace ZorvikTest
