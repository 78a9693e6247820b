// Arbitrary bytes through the script classes "SkinManager" and
// "BasicFormParser". The input is split at its first 0 byte (the whole of it
// when there is none) into a skin description and a form document:
// - the bytes as they are, and an archive the engine's own archive writer
//   makes with the first part as its "system.inf" and a small PNG, are read
//   by "readSkinFile" from an "InputStream"; every page, style and image of
//   a few ids is asked for, and a read that failed must leave no page;
// - the second part is written to a file in the one folder the machine's
//   policy lets scripts read and read by "loadForm"; the forms of a few ids
//   are built (also with a buffer) and asked for their items, and a read
//   that failed must leave a new parser without forms.
// Nothing may raise; nothing may overread, leak, hang or nest without end.
//
//   scripts/fuzz.sh palimor_skin_forms -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

const char16_t* const kIds[] = {u"a", u"main", u"page", u"p", u"f", u"txt", u"sheet", u"s"};

// The folder the machine may read, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/zorvik-skinforms-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    return std::string(pattern);
  }();
  return folder;
}

// The machine with the stream, 2D and sprite classes, made once with leak
// checking off; its policy reads only Folder().
Palimor::PLVirtualMachine* Machine() {
  static Palimor::PLVirtualMachine* machine = [] {
    __lsan_disable();
    ZorvikGL::Initialize();
    auto* made = new Palimor::PLVirtualMachine;
    made->RegisterBuiltinClasses(0x1 | 0x4 | 0x10 | 0x40);
    const SSystem::SString folder(std::u16string(Folder().begin(), Folder().end()).c_str());
    made->SetPolicy(SSystem::SScriptPolicy::ForDocument(folder.GetString(), folder.GetString()));
    // fontconfig keeps blocks of its first configuration load out of reach
    // for good: that load is not the engine's, so it happens here.
    { ZorvikGL::ZGLSpriteMessage warm; }
    __lsan_enable();
    return made;
  }();
  return machine;
}

std::vector<uint8_t> BufferBytes(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

const std::vector<uint8_t>& SheetPng() {
  static const std::vector<uint8_t> png = [] {
    ZorvikGL::ZGLMultiImage image;
    image.CreateBuffer(16, 8, ZorvikGL::formatARGB, 32);
    SSystem::SSmartBuffer file;
    ZorvikGL::ZGLImageEncoderManager::EncodeImage(&file, &image, u"image/png", nullptr);
    return BufferBytes(file);
  }();
  return png;
}

// A skin archive: "system.inf" with the bytes, and "sheet.png".
std::vector<uint8_t> SkinArchive(const uint8_t* data, size_t size) {
  using OXMIR::ZGLArchiveFile;
  struct Entry {
    const char16_t* name;
    const uint8_t* bytes;
    size_t size;
  };
  const Entry entries[] = {{u"system.inf", data, size}, {u"sheet.png", SheetPng().data(), SheetPng().size()}};
  ZGLArchiveFile::Directory table;
  for (const Entry& entry : entries) {
    ZGLArchiveFile::ENTRY_INFO info = {};
    info.nBytes = entry.size;
    table.AddEntry(entry.name, info, nullptr);
  }
  SSystem::SSmartBuffer file;
  {
    ZGLArchiveFile archive;
    FUZZ_CHECK(archive.Open(&file, false, SSystem::modeCreate | SSystem::modeWrite, &table) == 0);
    for (const Entry& entry : entries) {
      FUZZ_CHECK(archive.DescendFile(entry.name, nullptr, false) == 0);
      if (entry.size > 0) {
        archive.Write(entry.bytes, static_cast<unsigned>(entry.size));
      }
      FUZZ_CHECK(archive.AscendFile() == 0);
    }
    archive.Close();
  }
  return BufferBytes(file);
}

// The method's result (a new reference); nothing may stay pending.
PLObject* Call(PLContext& context, PLObject* object, const char16_t* method, PLObject* first = nullptr,
               PLObject* second = nullptr) {
  PLObject* args[2] = {first, second};
  const int count = second != nullptr ? 2 : first != nullptr ? 1 : 0;
  PLObject* result = context.CallMethod(object, method, args, count, true, nullptr);
  FUZZ_CHECK(!context.HasException());
  return result;
}

bool Truth(PLContext& context, PLObject* result) {
  const bool truth = result != nullptr && result->IsTrue();
  context.ReleaseObject(result);
  return truth;
}

// A result that is null or not.
bool Present(PLContext& context, PLObject* result) {
  const bool present = result != nullptr && result->Dereference() != nullptr;
  context.ReleaseObject(result);
  return present;
}

void ReadSkin(PLContext& context, const uint8_t* data, size_t size) {
  PLObject* skin = context.NewInstanceByName(u"SkinManager");
  FUZZ_CHECK(skin != nullptr);
  PLObject* stream = PalimorFuzz::NewInputStream(context, data, size);
  const bool read = Truth(context, Call(context, skin, u"readSkinFile", stream));
  context.ReleaseObject(stream);
  for (const char16_t* id : kIds) {
    PLObject* name = context.NewString(id);
    PLObject* page = Call(context, skin, u"createFormedPage", name);
    FUZZ_CHECK(read || page == nullptr);
    if (page != nullptr) {
      context.ReleaseObject(Call(context, page, u"getChildCount"));
      context.ReleaseObject(Call(context, page, u"getSpriteText", name));
    }
    context.ReleaseObject(page);
    context.ReleaseObject(Call(context, skin, u"getTextStyleAs", name));
    context.ReleaseObject(Call(context, skin, u"getImageAs", name));
    context.ReleaseObject(name);
  }
  context.ReleaseObject(Call(context, skin, u"cleanupResource"));
  context.ReleaseObject(skin);
}

void ReadForm(PLContext& context, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/form.xml";
  FILE* out = fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  if (size > 0) {
    FUZZ_CHECK(fwrite(data, 1, size, out) == size);
  }
  fclose(out);
  PLObject* forms = context.NewInstanceByName(u"BasicFormParser");
  FUZZ_CHECK(forms != nullptr);
  PLObject* file = context.NewString(std::u16string(path.begin(), path.end()).c_str());
  const bool read = Truth(context, Call(context, forms, u"loadForm", file));
  context.ReleaseObject(file);
  PLObject* buffered = context.NewBoolean(true);
  for (const char16_t* id : kIds) {
    PLObject* name = context.NewString(id);
    PLObject* sprite = Call(context, forms, u"createFormedSprite", name);
    FUZZ_CHECK(read || sprite == nullptr);
    if (sprite != nullptr) {
      context.ReleaseObject(Call(context, sprite, u"getSpriteRectangle", name));
      context.ReleaseObject(Call(context, sprite, u"getSpriteText", name));
    }
    context.ReleaseObject(sprite);
    FUZZ_CHECK(read || !Present(context, Call(context, forms, u"createFormedSprite", name, buffered)));
    context.ReleaseObject(Call(context, forms, u"getImageAs", name));
    context.ReleaseObject(name);
  }
  context.ReleaseObject(buffered);
  context.ReleaseObject(forms);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > (1u << 18)) {
    return 0;
  }
  size_t split = 0;
  while (split < size && data[split] != 0) {
    ++split;
  }
  const uint8_t* form = split < size ? data + split + 1 : data;
  const size_t formSize = split < size ? size - split - 1 : size;
  PLContext context(Machine());
  ReadSkin(context, data, size);
  const std::vector<uint8_t> archive = SkinArchive(data, split);
  ReadSkin(context, archive.data(), archive.size());
  ReadForm(context, form, formSize);
  context.ClearException();
  return 0;
}
