// Sound files in coded formats (mp3, ogg ...) made at test time by the
// ffmpeg program: a sine tone of one frequency on both channels.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace ZorvikTest {

// Writes seconds of a frequency tone at 44.1 kHz stereo coded by codec
// ("libmp3lame", "libvorbis", ...) into path; false when ffmpeg failed
// (what it said goes to standard error).
inline bool MakeToneMedia(const std::string& path, double frequency, double seconds, const std::string& codec) {
  const std::string source = "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds) +
                             ":sample_rate=44100";
  std::string output;
  const int status = RunProgram(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "2", "-c:a", codec, path}, output);
  if (status != 0) {
    std::fprintf(stderr, "ffmpeg failed (%d): %s\n", status, output.c_str());
  }
  return status == 0;
}

}  // namespace ZorvikTest
