// Checks arbitrary text as a basic-form document: it is read (twice, so
// entries replace entries), every form it declares is built, drawn, hit,
// clicked, dragged, scrolled and advanced, and the resources are relinked.
// Sources go to an opener that serves one small image and nothing else;
// a parent producer holds two more images. Reading and building must end
// without overreads, leaks, hangs or runaway nesting however the document
// is broken.
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "engine_fuzz_support.h"

namespace {

using namespace ZorvikGL;

std::unique_ptr<ZGLMultiImage> Image(int width, int height) {
  auto image = std::make_unique<ZGLMultiImage>();
  image->CreateBuffer(width, height, formatARGB, 32);
  return image;
}

// "a.png" is a 6 x 4 PNG; nothing else opens.
class OneFileOpener : public SSystem::SFileOpener {
 public:
  explicit OneFileOpener(const std::vector<uint8_t>* png) : m_pPng(png) {}
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    if (!(SSystem::SString(path) == u"a.png")) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(m_pPng->data(), static_cast<unsigned>(m_pPng->size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
  bool IsExistingFile(const char16_t*) override { return false; }
  int QueryFileState(const char16_t*, SSystem::FILE_STATE*) override { return 1; }
  void ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}

 private:
  const std::vector<uint8_t>* m_pPng;
};

struct Engine {
  ZGLResourceManager parent;
  std::vector<uint8_t> png;
  Engine() {
    ZorvikFuzz::StartEngine();
    // The graphics library and fontconfig keep what they load for the
    // process's life.
    __lsan_disable();
    ZorvikGL::Initialize();
    { ZGLSpriteMessage warm; }
    auto source = Image(6, 4);
    SSystem::SSmartBuffer file;
    ZGLImageEncoderManager::EncodeImage(&file, source.get(), u"image/png", nullptr);
    png.resize(static_cast<size_t>(file.GetLength()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(png.data(), static_cast<unsigned>(png.size()));
    parent.SetResource(u"p1", Image(8, 8).release());
    parent.SetResource(u"p2", Image(3, 5).release());
    __lsan_enable();
  }
};

// Every item: the mouse over, pressed, dragged, released, wheeled, left.
void Exercise(ZGLBasicForm& form) {
  ZGLDrawImageParamList list;
  form.DrawTo(&list);
  const S2DVector points[] = {{0, 0}, {3, 2}, {20, 40}, {-5, 7}, {200, 100}};
  for (const S2DVector& point : points) {
    S2DVector local;
    ZGLBasicForm::Item* item = form.HitTestItem(&local, point);
    if (item == nullptr) {
      continue;
    }
    item->OnMouseMove(local);
    item->OnButtonDown(local, 0);
    item->OnMouseMove({local.x + 9, local.y + 13});
    item->OnMouseWheel(local, 1.5f);
    item->OnButtonUp(local, 0);
    item->OnButtonDown(local, 1);
    item->OnMouseLeave();
  }
  for (unsigned i = 0; i < form.GetItemCount(); ++i) {
    ZGLBasicForm::Item* item = form.GetItemAt(i);
    item->SetScrollRange(static_cast<int32_t>(i * 37) - 5);
    item->SetScrollPos(static_cast<int32_t>(i * 11));
    item->SetDisabled(i % 2 == 0);
  }
  form.FrameUpdate(16);
  form.FrameUpdate(1000);
  list.Clear();
  form.DrawTo(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* engine = new Engine;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SSystem::SXMLDocument document;
  if (document.ReadDocument(bytes.data(), bytes.size(), nullptr) != 0) {
    return 0;
  }
  ZGLBasicFormParser parser;
  parser.SetFileOpener(new OneFileOpener(&engine->png));
  parser.SetParentProducer(&engine->parent);
  if (parser.ReadDocument(&document) != 0) {
    return 0;
  }
  parser.ReadDocument(&document);
  parser.RelinkResources(&engine->parent);
  for (unsigned i = 0; i < parser.GetFormCount() && i < 8; ++i) {
    std::unique_ptr<ZGLBasicForm> form(parser.CreateForm(parser.GetFormIdAt(i).GetString(), &engine->parent));
    if (form != nullptr) {
      Exercise(*form);
    }
  }
  return 0;
}
