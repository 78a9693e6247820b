// Reading a skin of 500 PNG images, every image made while the skin is read,
// timed against the same PNG files read from a zip archive with libzip and
// decoded with stb_image. Both files lie on disk (in the page cache after
// the first round); both store the PNG bytes as they are (PNG is compressed
// already). The images are 64 x 64 with alpha, a gradient with noise, so
// that decoding does real work.
#include <stb_image.h>
#include <zip.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace ZorvikGL;

// Builds both archives once, on the first call of GetFiles, and hands the same Files object to the
// two benchmarks. Its constructor makes the PNGs in memory, then writes them to the skin, behind a
// system.inf that lists them, and to the zip, so both loops decode identical bytes. Each timed
// iteration opens its archive, decodes all the images and releases them again, and the throughput
// is reported against the total size of the PNGs. The folder with the archives is removed when the
// static object is destroyed at exit.
constexpr int kImageCount = 500;
constexpr int kSide = 64;

// Rewinds first: without the seek the read would start at the current position, wherever the
// encoder left it.
std::vector<uint8_t> BufferBytes(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The index seeds the generator and shifts the red ramp, so the images differ from one another
// while every run makes the same ones.
std::vector<uint8_t> MakePng(int index) {
  ZGLMultiImage image;
  ZGLImageInfo info = {};
  info.format = formatARGB;
  info.depth = 32;
  info.width = kSide;
  info.height = kSide;
  image.CreateBuffer(&info, 0, 1, 0);
  ZGLImageInfo locked;
  uint8_t* pixels = image.LockBuffer(&locked, lockReadWrite, nullptr);
  std::mt19937 random(static_cast<unsigned>(index));
  for (int y = 0; y < kSide; ++y) {
    // Rows are stepped in bytes by the pitch of the locked buffer, not by kSide * 4; the signed
    // cast keeps the offset right for a negative pitch too.
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * locked.pitchLine);
    for (int x = 0; x < kSide; ++x) {
      const uint32_t noise = random() & 0x0F;
      // Red and green are cut to a byte, so their ramps wrap: x = 10 with index 499 gives 539 &
      // 0xFF = 27, and y = 63 with noise 15 gives 267 & 0xFF = 11. Blue reaches 126 at most.
      row[x] = 0xFF000000u | static_cast<uint32_t>((x * 4 + index) & 0xFF) << 16 |
               static_cast<uint32_t>((y * 4 + noise) & 0xFF) << 8 | static_cast<uint32_t>((x + y) & 0xFF);
    }
  }
  image.UnlockBuffer(lockReadWrite);
  SSystem::SSmartBuffer file;
  ZGLImageEncoderManager::EncodeImage(&file, &image, u"image/png", nullptr);
  return BufferBytes(file);
}

struct Files {
  fs::path folder;
  fs::path skin;
  fs::path zip;
  size_t pngBytes = 0;

  Files() {
    // Has to come before the first MakePng, which uses the library's image encoder; the destructor
    // holds the matching Finalize.
    ZorvikGL::Initialize();
    // The process id keeps two runs at the same time from writing into, or removing, each other's
    // folder.
    folder = fs::temp_directory_path() / ("zorvik-bench-skin-" + std::to_string(getpid()));
    fs::create_directories(folder);
    skin = folder / "images.skin";
    zip = folder / "images.zip";
    std::vector<std::vector<uint8_t>> pngs;
    std::string inf = "<skin><resource>\n";
    for (int i = 0; i < kImageCount; ++i) {
      pngs.push_back(MakePng(i));
      pngBytes += pngs.back().size();
      // src has to match the entry name that WriteSkin builds for the same index, and id is the
      // name GetImage is asked for.
      inf += "<image id=\"img" + std::to_string(i) + "\" src=\"img" + std::to_string(i) + ".png\"/>\n";
    }
    inf += "</resource></skin>\n";
    WriteSkin(inf, pngs);
    WriteZip(pngs);
  }
  ~Files() {
    std::error_code ignored;
    // The overload with an error code does not throw, which a destructor must not do.
    fs::remove_all(folder, ignored);
    ZorvikGL::Finalize();
  }

  void WriteSkin(const std::string& inf, const std::vector<std::vector<uint8_t>>& pngs) {
    using OXMIR::ZGLArchiveFile;
    // Holds pointers to the bytes, not copies, so infBytes and pngs must outlive the list.
    std::vector<std::pair<std::u16string, const std::vector<uint8_t>*>> entries;
    const std::vector<uint8_t> infBytes(inf.begin(), inf.end());
    entries.push_back({u"system.inf", &infBytes});
    for (int i = 0; i < kImageCount; ++i) {
      const std::string name = "img" + std::to_string(i) + ".png";
      // Widening char by char is enough because the names are plain ASCII.
      entries.push_back({std::u16string(name.begin(), name.end()), &pngs[static_cast<size_t>(i)]});
    }
    // The table of names and sizes is completed before the archive is opened with it; the contents
    // then follow in the same order, each between DescendFile and AscendFile.
    ZGLArchiveFile::Directory table;
    for (const auto& entry : entries) {
      ZGLArchiveFile::ENTRY_INFO info = {};
      info.nBytes = entry.second->size();
      table.AddEntry(entry.first.c_str(), info, nullptr);
    }
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(
        SSystem::SString(skin.string().c_str()), SSystem::modeCreate | SSystem::modeWrite | SSystem::modeRead);
    ZGLArchiveFile archive;
    archive.Open(file, true, SSystem::modeCreate | SSystem::modeWrite, &table);
    for (const auto& entry : entries) {
      archive.DescendFile(entry.first.c_str(), nullptr, false);
      archive.Write(entry.second->data(), static_cast<unsigned>(entry.second->size()));
      archive.AscendFile();
    }
    archive.Close();
  }

  void WriteZip(const std::vector<std::vector<uint8_t>>& pngs) {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < kImageCount; ++i) {
      const auto& png = pngs[static_cast<size_t>(i)];
      // The 0 leaves the memory with the caller. libzip reads it as late as zip_close, so pngs has
      // to stay alive and unchanged until then.
      zip_source_t* source = zip_source_buffer(archive, png.data(), png.size(), 0);
      const std::string name = "img" + std::to_string(i) + ".png";
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
  }
};

// The static is built on the first call. Both benchmarks call this ahead of their loops, so making
// the files is never timed.
Files& GetFiles() {
  static Files files;
  return files;
}

void BM_SkinStaticResources(benchmark::State& state) {
  Files& files = GetFiles();
  const SSystem::SString path(files.skin.string().c_str());
  for (auto _ : state) {
    ZGLSkinManager skin;
    // The resource count is checked as well as the result, so a skin read in part cannot pass as a
    // fast one.
    if (skin.ReadSkinFile(path.GetString(), true) != 0 || skin.GetResourceCount() != kImageCount) {
      state.SkipWithError("the skin did not read");
      return;
    }
    benchmark::DoNotOptimize(skin.GetImage(u"img499"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.pngBytes));
}
BENCHMARK(BM_SkinStaticResources)->Unit(benchmark::kMillisecond);

void BM_LibzipStbImage(benchmark::State& state) {
  Files& files = GetFiles();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    int error = 0;
    zip_t* archive = zip_open(files.zip.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
      state.SkipWithError("the zip did not open");
      return;
    }
    // Keeps every decoded image alive until the whole archive is read, so memory is held for all
    // of them at once.
    std::vector<stbi_uc*> images;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
      // One buffer serves all entries, so it is reallocated only when an entry exceeds its
      // capacity.
      buffer.resize(stat.size);
      zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      zip_fread(entry, buffer.data(), stat.size);
      zip_fclose(entry);
      int w = 0;
      int h = 0;
      int channels = 0;
      // The final 4 makes stb_image deliver four channels whatever the file holds.
      images.push_back(stbi_load_from_memory(buffer.data(), static_cast<int>(buffer.size()), &w, &h, &channels, 4));
    }
    benchmark::DoNotOptimize(images.back());
    // Freeing is part of the timed work, as is the destruction of the skin manager in the other
    // benchmark.
    for (stbi_uc* image : images) {
      stbi_image_free(image);
    }
    zip_close(archive);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.pngBytes));
}
BENCHMARK(BM_LibzipStbImage)->Unit(benchmark::kMillisecond);

}  // namespace
