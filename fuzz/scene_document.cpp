// Checks arbitrary bytes as a scene document file: the input is written as
// "in/doc.xml" of a scratch folder beside an import, an asset and a file
// outside "in", and loaded through a composition manager whose writable
// folder is "out" (plain XML or, when the bytes are an archive, its
// "__default.xmlprs" and its entries). The document is then saved as XML and
// as a packed archive into "out", and the archive loaded again. The same
// bytes are then "in/asset.bin", which a fixed document "in/assets.xml"
// loads as an asset of every kind (images with their options, sounds,
// movies, models, pose and material libraries, shader definitions, basic
// forms, message-script modules) and reads again through another document's
// assets. Nothing may
// overread, leak or hang, and no file outside "in" and "out" may be opened
// for the document: every file its opener hands out is checked.
//
// Bytes after a first NUL byte are "in/doc.pl" instead, the script that a
// document names as its script asset; its compositions are instantiated, so
// "palimor_instance" controllers bind their classes and run constructors.
// Scripts run under the document policy and are stopped after 100 ms: a
// script that never ends must not hang the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "engine_fuzz_support.h"

namespace {

using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DSceneComposer;

std::string g_folder;

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool Inside(const std::string& path, const std::string& folder) {
  std::error_code ignored;
  const std::string real = std::filesystem::weakly_canonical(path, ignored).string();
  return real.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Counts what the document's opener hands out; a disk file outside the
// scratch folders stops the run.
class CountingComposer : public S3DSceneComposer {
 public:
  explicit CountingComposer(S3DCompositionManager* manager) : S3DSceneComposer(manager) {}
  SSystem::SFileInterface* OpenAssetFile(const char16_t* path) override {
    SSystem::SFileInterface* file = S3DSceneComposer::OpenAssetFile(path);
    if (auto* disk = vkl_cast<SSystem::SFile>(file)) {
      const std::string opened = disk->GetPath().GetMultiByte();
      if (!Inside(opened, g_folder + "/in") && !Inside(opened, g_folder + "/out")) {
        std::fprintf(stderr, "opened outside the document's folder: %s\n", opened.c_str());
        std::abort();
      }
    }
    return file;
  }
};

class CountingManager : public S3DCompositionManager {
 public:
  S3DSceneComposer* CreateComposer() override { return new CountingComposer(this); }
};

// Every asset kind over the input bytes, some kinds in more than one form.
constexpr const char* kAssetsDocument =
    "<scene><assets>"
    "<image id='i' src='asset.bin'/>"
    "<image id='t' src='asset.tga'><options format='s3tc_dxt1_rgb' back_color='80FF0000' "
    "texture_flags='mipmap tiling' normalize_flags='merge_animation'/></image>"
    "<image id='g' src='asset.bin'><options format='grayscale' depth='8'/></image>"
    "<audio id='a' src='asset.bin'><options load='static' volume_line='40'/></audio>"
    "<audio id='d' src='asset.bin'><options load='dynamic'/></audio>"
    "<movie id='v' src='asset.bin'/>"
    "<model id='m' src='asset.bin'/>"
    "<pose_lib id='p' src='asset.bin'/>"
    "<material_lib id='l' src='asset.bin'/>"
    "<shader_def id='s' src='asset.bin'/>"
    "<basic_form id='f' src='asset.bin'/>"
    "<script_quillasteen id='q' src='asset.bin'/>"
    "<binary id='b' src='asset.bin'/>"
    "</assets></scene>";

void Prepare() {
  char pattern[] = "/tmp/zorvik-scene-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::abort();
  }
  g_folder = std::filesystem::canonical(pattern).string();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
  });
  WriteText(g_folder + "/in/lib.xml", "<scene><compositions><composition id='lib'/></compositions></scene>");
  WriteText(g_folder + "/in/data/a.bin", "inside");
  WriteText(g_folder + "/secret.bin", "outside");
  WriteText(g_folder + "/in/assets.xml", kAssetsDocument);
  std::filesystem::create_directories(g_folder + "/out");
}

// Every composition of the document built once, at most a few.
void InstantiateAll(S3DSceneComposer& document) {
  SSystem::SObjectArray<SSystem::SString> ids;
  document.ListCompositionIds(ids, false);
  for (unsigned i = 0; i < ids.GetLength() && i < 4; ++i) {
    if (S3DSceneComposer::CompositionInfo* info = document.FindComposition(ids[i]->GetString(), false)) {
      delete document.CreateComposition(info, nullptr, false);
    }
  }
}

SSystem::SString Path(const std::string& name) { return SSystem::SString((g_folder + "/" + name).c_str()); }

// The input as an asset of every kind, then those assets read again from
// another document's store.
void LoadAssetKinds(S3DCompositionManager& manager, const std::string& bytes) {
  WriteText(g_folder + "/in/asset.bin", bytes);
  WriteText(g_folder + "/in/asset.tga", bytes);
  CountingComposer assets(&manager);
  if (assets.Load(Path("in/assets.xml").GetString()) == 0) {
    assets.ReadAssetsFrom(assets.GetAssets(), u"assets.xml");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), Prepare(), true);
  (void)started;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  WriteText(g_folder + "/in/doc.xml", bytes.substr(0, split));
  WriteText(g_folder + "/in/doc.pl", split == std::string::npos ? std::string() : bytes.substr(split + 1));
  CountingManager manager;
  manager.SetWritableFolder(Path("out").GetString());
  manager.SetScriptTimeLimit(100);
  {
    CountingComposer document(&manager);
    if (document.Load(Path("in/doc.xml").GetString()) == 0) {
      InstantiateAll(document);
      document.SaveXML(Path("out/doc.xml").GetString());
      if (document.SaveArchive(Path("out/doc.arc").GetString()) == 0) {
        CountingComposer again(&manager);
        again.Load(Path("out/doc.arc").GetString());
      }
    }
  }
  LoadAssetKinds(manager, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
