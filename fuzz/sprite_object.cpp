// Reads arbitrary bytes as a stored sprite tree (an object stream record
// of a sprite and its companions: filters, timers, actions, a drawer, an
// imager, projection settings and children, nested), from a seekable and
// from an unseekable file. Whatever reads must also update, place, list
// its draws, duplicate, and write itself out and read back to the same
// bytes; whatever fails must leave the sprite it was read into as it was.
//
// Seeds: run with ZORVIK_WRITE_SPRITE_SEEDS=<folder> set and it writes the
// trees it builds into that folder and ends (fuzz/corpus/sprite_object was
// made so).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_camera_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

// An unseekable view of the input.
class FuzzStreamFile : public SSystem::SMemoryReferenceFile {
 public:
  using SMemoryReferenceFile::SMemoryReferenceFile;
  bool IsSeekable() override { return false; }
};

std::vector<uint8_t> Written(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  ZGLObject::WriteObjectToStream(object, &file);
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// What a tree that was read must bear.
void Exercise(ZGLSprite* sprite) {
  const std::vector<uint8_t> bytes = Written(sprite);
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  ZGLObject* copy = ZGLObject::ReadObjectFromStream(&again);
  FUZZ_CHECK(copy != nullptr);
  FUZZ_CHECK(Written(copy) == bytes);
  delete copy;
  sprite->Relink();
  sprite->FrameUpdate(16);
  ZGLRect rect;
  sprite->GetUpdateRect(&rect);
  ZGLDoublePoint point = {3.5, -2.0};
  sprite->GetHitSpriteAt(&point);
  sprite->IsHitSprite(1.0, 1.0);
  ZGLDrawImageParamList list;
  sprite->DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
  sprite->UpdateBuffer(ZGLSprite::viewMono);
  delete sprite->Duplicate();
}

void ReadAll(SSystem::SFileInterface& file, uint64_t length) {
  ZGLObject* object = ZGLObject::ReadObjectFromStream(&file);
  FUZZ_CHECK(file.GetPosition() <= length);
  if (ZGLSprite* sprite = vkl_cast<ZGLSprite>(object)) {
    Exercise(sprite);
  }
  delete object;
}

// Reads the input's bytes as a plain sprite's data into a sprite with
// state of its own: a failed read leaves that state.
void ReadInto(uint8_t* bytes, unsigned length) {
  ZGLSprite sprite;
  sprite.SetID(u"kept");
  SSystem::SMemoryReferenceFile file(bytes, length);
  if (sprite.ReadObject(&file) != 0) {
    FUZZ_CHECK(sprite.GetID() == u"kept" && sprite.GetChildCount() == 0);
  }
}

// The trees the seeds hold.
std::vector<std::vector<uint8_t>> SeedTrees() {
  std::vector<std::vector<uint8_t>> seeds;
  ZGLSprite root;
  root.SetID(u"root");
  root.SetPosition(10, 20);
  seeds.push_back(Written(&root));
  auto* child = new ZGLSprite;
  child->SetID(u"child");
  child->ChangePriority(2);
  root.AddOwnedChild(child);
  root.AddOwnedTimer(new ZGLSpriteTimer);
  auto* camera = new ZGLSpriteCameraAction;
  camera->m_msecDuration = 100;
  camera->m_curveEye.SetLength(4);
  root.AddOwnedTimer(camera);
  const ZGLDoublePoint to = {100, 50};
  root.SetActionLinearTo(500, 128, &to, nullptr, 0, 1);
  seeds.push_back(Written(&root));
  auto* rectangle = new ZGLSpriteRectangle;
  rectangle->SetRectStyle({16, 8, 0x80FF0000});
  child->AddOwnedChild(rectangle);
  root.SetViewPoint({0, 0, 0}, {0, 0, 512});
  auto* frame = new ZGLSpriteFrame;
  frame->SetImager(new ZGLSpriteAnimator);
  root.AddOwnedChild(frame);
  seeds.push_back(Written(&root));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  if (const char* folder = std::getenv("ZORVIK_WRITE_SPRITE_SEEDS")) {
    // Each tree once for every way of reading (the first byte).
    int index = 0;
    for (const std::vector<uint8_t>& seed : SeedTrees()) {
      for (char mode = 0; mode < 3; ++mode) {
        std::ofstream out(std::string(folder) + "/tree" + std::to_string(index++), std::ios::binary);
        out.put(mode);
        const bool record = mode != 2;  // the third reads a sprite's data alone
        const size_t skip = record ? 0 : 4 + 2 * std::string("ZorvikGL::ZGLSprite").size() + 4;
        out.write(reinterpret_cast<const char*>(seed.data() + skip), static_cast<std::streamsize>(seed.size() - skip));
      }
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) {
    return 0;
  }
  // Files the tree names (a filter's mask image, a curve file) open
  // through a document opener that reaches no file, never from the disk.
  SSystem::SOffsetFileOpener nowhere(u"document", u'/', nullptr, false);
  ZGLStoredPathScope document(&nowhere, false);
  auto* bytes = const_cast<uint8_t*>(data + 1);
  const unsigned length = static_cast<unsigned>(size - 1);
  switch (data[0] % 3) {
    case 0: {
      SSystem::SMemoryReferenceFile file(bytes, length);
      ReadAll(file, length);
      break;
    }
    case 1: {
      FuzzStreamFile file(bytes, length);
      ReadAll(file, length);
      break;
    }
    default:
      ReadInto(bytes, length);
      break;
  }
  return 0;
}
