// The loader table, the reader and writer factories and the interface
// defaults.
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

#include <atomic>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_gltf_importer.h"
#include "common/zorvikgl/render3d/s3d_model_mdf_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_saver.h"

namespace ZorvikGL {

// Ties file extensions and media types to reader types, and turns a reader or writer type into a
// new object. Callers first get a type number from the two find functions, which scan the table
// from the top, and then pass it to CreateLoader. Both factories go through MakerOf, which prefers
// a maker stored by RegisterLoader or RegisterSaver over the built-in one. The registered makers
// are the only state that changes here, and they live in atomics shared by the whole process.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelLoaderInterface, "ZorvikGL::S3DModelLoaderInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelSaverInterface, "ZorvikGL::S3DModelSaverInterface", VKLObject)

// Row 4 takes the media type as the engine has always written it and the
// registered spelling of binary glTF.
const S3DModelLoaderTableRow g_s3dModelLoaderTable[kModelLoaderTableRows] = {
    {modelLoaderStandard, {u"mdfx"}, {u"application/x-mdfx", nullptr}},
    {modelLoaderXML, {u"xmlmdf"}, {u"application/x-xmlmdf", nullptr}},
    {modelLoaderLegacy, {u"mdf"}, {u"application/x-mdf", nullptr}},
    {modelLoaderGLTF, {u"glb", u"vrm"}, {u"modle/gltf+binary", u"model/gltf-binary"}},
};

namespace {

constexpr int32_t kMakerSlots = 4;
// Static storage starts these slots as null, which MakerOf takes as "nothing registered". Being
// atomic, a slot can be replaced on one thread while another creates a reader.
std::atomic<S3DModelLoaderInterface::Maker> g_loaderMakers[kMakerSlots];
std::atomic<S3DModelSaverInterface::Maker> g_saverMakers[kMakerSlots];

// The makers of the readers and writers built into the engine, used for a
// type that has no registered maker.
constexpr S3DModelLoaderInterface::Maker kBuiltInLoaders[kMakerSlots] = {
    &S3DStdModelLoader::Make, &S3DStdXMLModelLoader::Make, &S3DModelMDFLoader::Make, &S3DModelGLTFImporter::Make};
// Two initialisers for four slots: the remaining entries are null, so CreateSaver(2) gives null
// unless a maker was registered for that type.
constexpr S3DModelSaverInterface::Maker kBuiltInSavers[kMakerSlots] = {&S3DStdModelSaver::Make,
                                                                       &S3DStdXMLModelSaver::Make};

template <class Maker>
Maker MakerOf(const std::atomic<Maker> (&makers)[kMakerSlots], const Maker (&builtIn)[kMakerSlots], int32_t type) {
  if (type < 0 || type >= kMakerSlots) {
    return nullptr;
  }
  // The slot is loaded once into a local, so the pointer tested is the pointer returned even if
  // another thread changes the slot in between.
  const Maker registered = makers[type].load();
  return registered != nullptr ? registered : builtIn[type];
}

template <class Maker>
void StoreMaker(std::atomic<Maker> (&makers)[kMakerSlots], int32_t type, Maker maker) {
  // A type outside 0 to 3 is ignored without notice. Storing null brings the built-in maker back
  // into use.
  if (type >= 0 && type < kMakerSlots) {
    makers[type].store(maker);
  }
}

bool EqualNoCase(const char16_t* a, const char16_t* b) {
  // The null tests let ListHas run over the unused null places of a table row, and make a null
  // search text match nothing.
  return a != nullptr && b != nullptr && SSystem::SString::CompareNoCase(a, b) == 0;
}

template <size_t kCount>
bool ListHas(const char16_t* const (&list)[kCount], const char16_t* text) {
  for (const char16_t* entry : list) {
    if (EqualNoCase(entry, text)) {
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t zglFindModelLoaderByExtension(const char16_t* extension) {
  // The table holds extensions without the dot, the form zglModelFileExtension returns: "glb"
  // gives modelLoaderGLTF, while ".glb" gives -1.
  for (const S3DModelLoaderTableRow& row : g_s3dModelLoaderTable) {
    if (ListHas(row.extensions, extension)) {
      return row.type;
    }
  }
  return -1;
}

int32_t zglFindModelLoaderByMIMEType(const char16_t* mimeType) {
  for (const S3DModelLoaderTableRow& row : g_s3dModelLoaderTable) {
    if (ListHas(row.mimeTypes, mimeType)) {
      return row.type;
    }
  }
  return -1;
}

const char16_t* zglModelFileExtension(const char16_t* path) {
  if (path == nullptr) {
    return u"";
  }
  const char16_t* name = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'/' || *p == u'\\') {
      // Restarting the name after each separator keeps a dot in a folder name from counting:
      // "a.b/model" has no extension.
      name = p + 1;
    }
  }
  const char16_t* extension = nullptr;
  const char16_t* p = name;
  for (; *p != 0; ++p) {
    if (*p == u'.') {
      extension = p + 1;
    }
  }
  // Without a dot, p has stopped at the terminator, so the result is an empty string inside path.
  // Either way it points into the caller's text and is valid only as long as that is;
  // "x/model.tar.glb" gives "glb".
  return extension != nullptr ? extension : p;
}

const char16_t* zglModelTextureExtension(const char16_t* imageMimeType) {
  if (EqualNoCase(imageMimeType, u"image/png")) {
    return u".png";
  }
  if (EqualNoCase(imageMimeType, u"image/jpg") || EqualNoCase(imageMimeType, u"image/jpeg")) {
    return u".jpg";
  }
  return u".oxq";
}

bool S3DModelLoaderInterface::IsLoadableFileExtension(const char16_t*) { return false; }

bool S3DModelLoaderInterface::IsLoadableMIMEType(const char16_t*) { return false; }

S3DModelLoaderInterface* S3DModelLoaderInterface::CreateLoader(int32_t type) {
  const Maker maker = MakerOf(g_loaderMakers, kBuiltInLoaders, type);
  return maker != nullptr ? maker() : nullptr;
}

void S3DModelLoaderInterface::RegisterLoader(int32_t type, Maker maker) { StoreMaker(g_loaderMakers, type, maker); }

bool S3DModelSaverInterface::IsSupportedMIMEType(const char16_t*) { return false; }

int S3DModelSaverInterface::SetImageFormat(const char16_t*, const char16_t*, const void*) { return -1; }

S3DModelSaverInterface* S3DModelSaverInterface::CreateSaver(int32_t type) {
  const Maker maker = MakerOf(g_saverMakers, kBuiltInSavers, type);
  return maker != nullptr ? maker() : nullptr;
}

void S3DModelSaverInterface::RegisterSaver(int32_t type, Maker maker) { StoreMaker(g_saverMakers, type, maker); }

}  // namespace ZorvikGL
