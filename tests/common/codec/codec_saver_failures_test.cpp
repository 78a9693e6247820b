// The codec's writers under a file layer that fails the 1st, 2nd, 3rd ...
// write: an archive of every encoding, a sound container and a movie written
// into a disk file opened for replacing report each failure, and the file in
// place stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "common/codec/oxmir_archive_file.h"
#include "common/codec/zgl_media_file_audio_output_stream.h"
#include "common/codec/zgl_media_file_video_output_stream.h"
#include "common/system/s_file.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "support/temp_directory.h"
#include "support/write_faults.h"

namespace {

using OXMIR::ZGLArchiveFile;

// Every failing run of save reports failure and leaves the old file at
// path with nothing beside it; returns the failing runs.
template <class Save>
unsigned ExpectFailuresKeepTheOldFile(const ZorvikTest::TempDirectory& folder, const std::string& path, Save save) {
  std::ofstream(path, std::ios::binary) << "old";
  return ZorvikTest::ForEachFailedWrite(save, [&, keeps = ZorvikTest::KeepsOldFile(path, ZorvikTest::FileBytes(path))](
                                                  bool failed) {
    keeps(failed);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);
  });
}

// Runs write over the disk file at path opened for replacing, and commits
// the file only when write answered 0: the saver's result.
template <class Write>
int SaveReplacing(const SSystem::SString& path, Write write) {
  SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(
      path.GetString(), SSystem::modeCreate | SSystem::modeWrite | SSystem::modeRead | SSystem::modeReplace);
  return file != nullptr ? SSystem::FinishSavedFile(file, write(file)) : 1;
}

// Writes a level without looking at any result, as a careless caller
// would: the archive must still answer for it at Finish.
void WriteLevelCarelessly(ZGLArchiveFile& archive, const std::vector<ArchiveTest::Node>& nodes) {
  for (const ArchiveTest::Node& node : nodes) {
    if (node.directory) {
      std::unique_ptr<ZGLArchiveFile::Directory> table(ArchiveTest::NewTable(node.children));
      if (archive.DescendDirectory(node.name.c_str(), table.get()) == 0) {
        WriteLevelCarelessly(archive, node.children);
        archive.AscendDirectory();
      }
      continue;
    }
    if (archive.DescendFile(node.name.c_str(), ArchiveTest::kKey, false) == 0) {
      for (size_t at = 0; at < node.data.size(); at += 700) {
        const auto take = static_cast<unsigned>(std::min<size_t>(700, node.data.size() - at));
        archive.Write(node.data.data() + at, take);
      }
      archive.AscendFile();
    }
  }
}

TEST(CodecSaverFailures, ArchivesOfEveryEncoding) {
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "a.arc";
  const SSystem::SString wide(path.c_str());
  using ArchiveTest::File;
  const std::vector<ArchiveTest::Node> tree = {
      File(u"plain.txt", ArchiveTest::Text(40, 1)),
      File(u"packed.txt", ArchiveTest::Text(60, 2), ZGLArchiveFile::ENCODE_COMPRESSED),
      File(u"secret.txt", ArchiveTest::Text(30, 3), ZGLArchiveFile::ENCODE_ENCIPHERED),
      ArchiveTest::Folder(u"sub", {File(u"both.bin", ArchiveTest::Text(50, 4),
                                         ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED),
                                    File(u"empty", {})}),
  };
  const unsigned failures = ExpectFailuresKeepTheOldFile(folder, path, [&] {
    return SaveReplacing(wide, [&](SSystem::SFileInterface* file) {
      std::unique_ptr<ZGLArchiveFile::Directory> root(ArchiveTest::NewTable(tree));
      ZGLArchiveFile archive;
      int result = archive.Open(file, false, SSystem::modeCreate | SSystem::modeWrite, root.get());
      if (result == 0) {
        WriteLevelCarelessly(archive, tree);
        result = archive.Finish();
      }
      return result;
    });
  });
  EXPECT_GT(failures, 10u);
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::SFileInterface::OpenDefaultFile(wide.GetString(), SSystem::modeRead | SSystem::shareRead));
  ZGLArchiveFile archive;
  ASSERT_EQ(archive.Open(file.get(), false, SSystem::modeRead, nullptr), 0);
  archive.SetEntryKey(ArchiveTest::kKey);
  ArchiveTest::CheckLevel(archive, tree, ArchiveTest::kKey, u"");
}

TEST(CodecSaverFailures, SoundContainers) {
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "s.wvz";
  const SSystem::SString wide(path.c_str());
  std::vector<int16_t> samples(2 * 20000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>((i * 977) % 30000 - 15000);
  }
  const unsigned failures = ExpectFailuresKeepTheOldFile(folder, path, [&] {
    return SaveReplacing(wide, [&](SSystem::SFileInterface* file) {
      ZorvikGL::ZGLMediaFileAudioOutputStream stream(file, false);
      const ZorvikGL::ZGLSoundFormat stereo{ZorvikGL::formatSoundLinearPCM, 22050, 2, 16};
      int result = stream.PrepareAudio(&stereo, 20000, nullptr);
      for (unsigned at = 0; result == 0 && at < 20000; at += 1000) {
        result = stream.WriteAudio(samples.data() + 2 * at, 1000) == 1000 ? 0 : 1;
      }
      return result | stream.Close();
    });
  });
  EXPECT_GT(failures, 3u);
}

// A movie's frames are written as they come, its end (the index and the
// total time) when the stream closes: a write that fails there is told by
// Close alone, after every frame was taken.
TEST(CodecSaverFailures, Movies) {
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "m.qvd";
  const SSystem::SString wide(path.c_str());
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatRGB;
  info.depth = 32;
  info.width = 24;
  info.height = 16;
  info.pitchPixel = 4;
  info.pitchLine = 4 * info.width;
  constexpr int kFrames = 6;
  std::vector<uint32_t> pixels(size_t{24} * 16);
  unsigned toldByCloseAlone = 0;
  const unsigned failures = ExpectFailuresKeepTheOldFile(folder, path, [&] {
    return SaveReplacing(wide, [&](SSystem::SFileInterface* file) {
      ZorvikGL::ZGLMediaFileVideoOutputStream stream(file, false);
      int result = stream.PrepareVideo(&info, kFrames, 40 * kFrames, nullptr);
      for (int frame = 0; result == 0 && frame < kFrames; ++frame) {
        for (size_t i = 0; i < pixels.size(); ++i) {
          pixels[i] = static_cast<uint32_t>((i * 2654435761u) ^ (frame * 40503u));
        }
        result = stream.WriteFrame(&info, pixels.data());
      }
      const int closed = stream.Close();
      toldByCloseAlone += result == 0 && closed != 0 ? 1 : 0;
      return result | closed;
    });
  });
  EXPECT_GT(failures, unsigned{kFrames});
  EXPECT_GE(toldByCloseAlone, 1u) << "no write of the container's end failed";
}

}  // namespace
