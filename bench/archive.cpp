// Archive and enciphered-file reading.
//
// A source tree (the C++ standard library's headers, about 13 MB in 800
// files) is stored once as an archive of OXMIRN-compressed entries and once
// as a tar file compressed with zstd -19. Reading every entry of the
// archive through OpenFile (on one thread and on several) is timed against
// extracting the tar file with tar and zstd, and against decompressing it in
// memory with libzstd. The enciphered-file reader's throughput is timed
// against plain reads of the same file.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_file.h"
#include "common/system/s_string.h"

namespace {

namespace fs = std::filesystem;
using OXMIR::ZGLArchiveFile;
using SSystem::SFileInterface;
using SSystem::SString;

const fs::path kTreeParent = "/usr/include/c++";
const char* const kTreeName = "12";
constexpr uint64_t kCipherFileBytes = uint64_t{64} << 20;

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SFileInterface* OpenDisk(const fs::path& path, unsigned flags) {
  return SSystem::SFile::NewOpenFile(SString(path.string().c_str()), flags);
}

// One directory level of the tree: its files and sub-directories by name.
struct TreeLevel {
  std::vector<std::string> files;
  std::map<std::string, TreeLevel> directories;
};

ZGLArchiveFile::Directory* NewLevelTable(const TreeLevel& level, const fs::path& folder) {
  auto* table = new ZGLArchiveFile::Directory;
  ZGLArchiveFile::ENTRY_INFO info = {};
  info.dwEncodeType = ZGLArchiveFile::ENCODE_COMPRESSED;
  for (const std::string& name : level.files) {
    info.nBytes = fs::file_size(folder / name);
    table->AddEntry(SString(name.c_str()), info, nullptr);
  }
  info.dwEncodeType = ZGLArchiveFile::ENCODE_PLAIN;
  info.dwAttributes = ZGLArchiveFile::ATTRIBUTE_DIRECTORY;
  info.nBytes = 0;
  for (const auto& directory : level.directories) {
    table->AddEntry(SString(directory.first.c_str()), info, nullptr);
  }
  return table;
}

void WriteLevel(ZGLArchiveFile& archive, const TreeLevel& level, const fs::path& folder) {
  for (const std::string& name : level.files) {
    const std::vector<uint8_t> bytes = ReadFileBytes(folder / name);
    archive.DescendFile(SString(name.c_str()), nullptr, false);
    archive.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    archive.AscendFile();
  }
  for (const auto& [name, child] : level.directories) {
    std::unique_ptr<ZGLArchiveFile::Directory> table(NewLevelTable(child, folder / name));
    archive.DescendDirectory(SString(name.c_str()), table.get());
    WriteLevel(archive, child, folder / name);
    archive.AscendDirectory();
  }
}

// The tree in its two stored forms, made once in a temporary folder.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "zorvik-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    const fs::path tree = kTreeParent / kTreeName;
    TreeLevel root;
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
      if (!item.is_regular_file()) {
        continue;
      }
      const fs::path relative = fs::relative(item.path(), tree);
      TreeLevel* level = &root;
      for (auto part = relative.begin(); std::next(part) != relative.end(); ++part) {
        level = &level->directories[part->string()];
      }
      level->files.push_back(relative.filename().string());
      paths.push_back(relative.string());
      plainBytes += item.file_size();
    }
    archivePath = folder / "tree.arc";
    std::unique_ptr<SFileInterface> file(OpenDisk(archivePath, SSystem::modeCreate | SSystem::modeWrite));
    std::unique_ptr<ZGLArchiveFile::Directory> table(NewLevelTable(root, tree));
    ZGLArchiveFile archive;
    archive.Open(file.get(), false, SSystem::modeCreate | SSystem::modeWrite, table.get());
    WriteLevel(archive, root, tree);
    archive.Close();
    file.reset();
    tarPath = folder / "tree.tar.zst";
    const std::string command = "tar -C " + kTreeParent.string() + " -cf - " + kTreeName +
                                " | zstd -19 -q -o " + tarPath.string();
    tarReady = std::system(command.c_str()) == 0;

    cipherPlainPath = folder / "plain.bin";
    cipherPath = folder / "enciphered.bin";
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    std::ofstream plain(cipherPlainPath, std::ios::binary);
    OXMIR::ZGLEncrypt32FileWriter writer;
    writer.Open(OpenDisk(cipherPath, SSystem::modeCreate | SSystem::modeWrite), true, u"bench key");
    for (uint64_t done = 0; done < kCipherFileBytes; done += block.size()) {
      plain.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
      writer.Write(block.data(), static_cast<unsigned>(block.size()));
    }
    writer.Close();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path folder;
  fs::path archivePath;
  fs::path tarPath;
  fs::path cipherPlainPath;
  fs::path cipherPath;
  bool tarReady = false;
  std::vector<std::string> paths;
  uint64_t plainBytes = 0;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

uint64_t ReadEntries(ZGLArchiveFile& archive, const std::vector<std::string>& paths, size_t first,
                     size_t step) {
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t total = 0;
  for (size_t i = first; i < paths.size(); i += step) {
    std::unique_ptr<SFileInterface> file(archive.OpenFile(SString(paths[i].c_str()), SSystem::modeRead));
    if (file == nullptr) {
      continue;
    }
    while (unsigned got = file->Read(buffer.data(), static_cast<unsigned>(buffer.size()))) {
      total += got;
    }
  }
  return total;
}

void BM_ArchiveReadEveryEntry(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  const auto threads = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    ZGLArchiveFile archive;
    archive.Open(OpenDisk(fixture.archivePath, SSystem::modeRead), true, SSystem::modeRead, nullptr);
    std::vector<uint64_t> totals(threads);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] { totals[t] = ReadEntries(archive, fixture.paths, t, threads); });
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
    uint64_t total = 0;
    for (const uint64_t count : totals) {
      total += count;
    }
    if (total != fixture.plainBytes) {
      state.SkipWithError("the archive did not read back whole");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.plainBytes));
  state.counters["stored_MB"] = static_cast<double>(fs::file_size(fixture.archivePath)) / 1e6;
}
BENCHMARK(BM_ArchiveReadEveryEntry)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarZstdExtract(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  if (!fixture.tarReady) {
    state.SkipWithError("tar or zstd missing");
    return;
  }
  const fs::path target = fixture.folder / "extracted";
  const std::string command = "tar --zstd -xf " + fixture.tarPath.string() + " -C " + target.string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    fs::create_directory(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("tar failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.plainBytes));
  state.counters["stored_MB"] = static_cast<double>(fs::file_size(fixture.tarPath)) / 1e6;
}
BENCHMARK(BM_TarZstdExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdDecompressInMemory(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  if (!fixture.tarReady) {
    state.SkipWithError("tar or zstd missing");
    return;
  }
  // The frame was written by a stream and does not state its size.
  const std::vector<uint8_t> code = ReadFileBytes(fixture.tarPath);
  std::vector<uint8_t> out(fixture.plainBytes * 2 + (1 << 20));
  ZSTD_DCtx* context = ZSTD_createDCtx();
  for (auto _ : state) {
    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    ZSTD_inBuffer input = {code.data(), code.size(), 0};
    ZSTD_outBuffer output = {out.data(), out.size(), 0};
    while (input.pos < input.size) {
      if (ZSTD_isError(ZSTD_decompressStream(context, &output, &input)) || output.pos == out.size()) {
        state.SkipWithError("zstd failed");
        break;
      }
    }
    benchmark::DoNotOptimize(output.pos);
  }
  ZSTD_freeDCtx(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.plainBytes));
}
BENCHMARK(BM_ZstdDecompressInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadThrough(benchmark::State& state, SFileInterface* file) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t total = 0;
  file->Seek(0, SFileInterface::SeekBegin);
  while (unsigned got = file->Read(buffer.data(), static_cast<unsigned>(buffer.size()))) {
    total += got;
  }
  if (total != kCipherFileBytes) {
    state.SkipWithError("short read");
  }
}

void BM_EncipheredFileRead(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  OXMIR::ZGLDecrypt32File reader;
  reader.Open(OpenDisk(fixture.cipherPath, SSystem::modeRead), true, u"bench key");
  for (auto _ : state) {
    ReadThrough(state, &reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherFileBytes));
}
BENCHMARK(BM_EncipheredFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileRead(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  std::unique_ptr<SFileInterface> file(OpenDisk(fixture.cipherPlainPath, SSystem::modeRead));
  for (auto _ : state) {
    ReadThrough(state, file.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCipherFileBytes));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
