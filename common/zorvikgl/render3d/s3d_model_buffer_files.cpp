// ZorvikGL::S3DModelBuffer: loading and saving through the loader table,
// and the opener of the files a model file names.
#include <memory>

#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace ZorvikGL {

namespace {

// Block size of the device buffer's arena while a model is read.
constexpr uint32_t kModelBufferUnitSize = 61440;

// Deletes through the interface pointer, so each early return of a method that holds a FileHolder
// still releases the file.
struct FileCloser {
  void operator()(SSystem::SFileInterface* file) const { delete file; }
};
using FileHolder = std::unique_ptr<SSystem::SFileInterface, FileCloser>;

}  // namespace

// Replaces the opener that resolves file names found in a model. An owned opener is deleted when a
// different one arrives; passing the current pointer again keeps it and only updates the ownership
// flag. A null opener is never recorded as owned.
void S3DModelBuffer::SetDocumentOpener(SSystem::SFileOpener* opener, bool owned) {
  if (m_fOwnedDocumentOpener && opener != m_pDocumentOpener) {
    delete m_pDocumentOpener;
  }
  m_pDocumentOpener = opener;
  m_fOwnedDocumentOpener = opener != nullptr && owned;
}

// Points the document opener at the folder part of path, which must not be null. The scan leaves
// end at the last separator of either kind, and that separator is dropped: "models/a/b.x" gives
// "models/a".
void S3DModelBuffer::SetDocumentFolder(const char16_t* path) {
  const char16_t* end = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'/' || *p == u'\\') {
      end = p;
    }
  }
  SSystem::SString folder;
  folder.Append(path, unsigned(end - path));
  // An empty folder part has two causes: "/b.x" has its only separator at the start and means the
  // root, while "b.x" has none and means the current folder.
  if (folder.IsEmpty() && (*path == u'/' || *path == u'\\')) {
    folder = u"/";
  } else if (folder.IsEmpty()) {
    folder = u".";
  }
  SetDocumentOpener(SSystem::NewOffsetFileOpener(folder.GetString()), true);
}

// Confined names go to the document opener alone, and without an opener they fail instead of
// falling back to the default file system. Other names are opened only when m_fAnyDocumentPath is
// set.
SSystem::SFileInterface* S3DModelBuffer::OpenDocumentFile(const char16_t* name, unsigned flags) {
  if (name == nullptr || *name == 0) {
    return nullptr;
  }
  if (SSystem::SOffsetFileOpener::IsConfinedPath(name)) {
    return m_pDocumentOpener != nullptr ? m_pDocumentOpener->OpenFile(name, flags) : nullptr;
  }
  return m_fAnyDocumentPath ? SSystem::SFileInterface::OpenDefaultFile(name, flags) : nullptr;
}

// Follows the same split as OpenDocumentFile. A name outside the folder is tested by opening it
// for shared reading, so a file that exists but can't be opened counts as absent.
bool S3DModelBuffer::IsExistingDocumentFile(const char16_t* name) {
  if (name == nullptr || *name == 0) {
    return false;
  }
  if (SSystem::SOffsetFileOpener::IsConfinedPath(name)) {
    return m_pDocumentOpener != nullptr && m_pDocumentOpener->IsExistingFile(name);
  }
  const FileHolder file(m_fAnyDocumentPath ? SSystem::SFileInterface::OpenDefaultFile(
                                                 name, SSystem::modeRead | SSystem::shareRead)
                                           : nullptr);
  return file != nullptr;
}

// Returns 1 without touching the disk when the name is empty, when a confined name has no opener,
// or when other paths are not allowed.
int S3DModelBuffer::RemoveDocumentFile(const char16_t* name) {
  if (name == nullptr || *name == 0) {
    return 1;
  }
  if (SSystem::SOffsetFileOpener::IsConfinedPath(name)) {
    return m_pDocumentOpener != nullptr ? m_pDocumentOpener->RemoveFile(name) : 1;
  }
  return m_fAnyDocumentPath ? SSystem::RemoveFile(name) : 1;
}

// Takes ownership of reader and deletes it on return; stream stays with the caller. A null reader
// gives 1, which lets callers pass the result of CreateLoader unchecked.
int S3DModelBuffer::RunLoader(S3DModelLoaderInterface* reader, SSystem::SFileInterface* stream) {
  std::unique_ptr<S3DModelLoaderInterface> loader(reader);
  if (loader == nullptr) {
    return 1;
  }
  const int result = loader->Load(this, stream);
  // Both steps run whatever Load returned, so bones added before a failure are named and reset
  // too.
  UpdateBoneNames();
  m_spaceBoneRoot.ResetPhysics();
  return result;
}

// Picks the loader from mimeType if one is given, otherwise from the file extension. The file is
// held here until the loader has finished with it.
int S3DModelBuffer::LoadModel(const char16_t* path, const char16_t* mimeType) {
  if (path == nullptr || GetInnerBuffer() == nullptr) {
    return 1;
  }
  FileHolder file(SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead));
  if (file == nullptr) {
    return 1;
  }
  // Must come before loading, so that names the loader asks for resolve beside the model file.
  SetDocumentFolder(path);
  if (mimeType != nullptr) {
    return ReadModel(file.get(), mimeType);
  }
  const int32_t type = zglFindModelLoaderByExtension(zglModelFileExtension(path));
  if (S3DModelLoaderInterface* loader = S3DModelLoaderInterface::CreateLoader(type)) {
    return RunLoader(loader, file.get());
  }
  // Reached when the extension yields no loader; the null type then selects the standard one.
  return ReadModel(file.get(), nullptr);
}

// An unknown MIME type is not an error: a negative lookup result falls back to the standard
// loader.
int S3DModelBuffer::ReadModel(SSystem::SFileInterface* stream, const char16_t* mimeType) {
  const int32_t type = mimeType != nullptr ? zglFindModelLoaderByMIMEType(mimeType) : -1;
  return ReadModelOfType(stream, type >= 0 ? type : modelLoaderStandard);
}

// The name only selects the loader by its extension. It is not opened, and the document opener
// stays as the caller set it.
int S3DModelBuffer::ReadModelNamed(SSystem::SFileInterface* stream, const char16_t* name) {
  const int32_t type = name != nullptr ? zglFindModelLoaderByExtension(zglModelFileExtension(name)) : -1;
  return ReadModelOfType(stream, type >= 0 ? type : modelLoaderStandard);
}

// A null stream is refused before ClearBuffer, so the current model survives that failure. Later
// failures leave the model cleared.
int S3DModelBuffer::ReadModelOfType(SSystem::SFileInterface* stream, int32_t type) {
  if (stream == nullptr) {
    return 1;
  }
  ClearBuffer();
  if (GetInnerBuffer() == nullptr) {
    return 1;
  }
  // Set up after ClearBuffer and before the loader runs, so the loader starts with a root bone
  // that points back to this model.
  m_spaceBoneRoot.m_pModel = this;
  m_spaceBoneRoot.ClearMeshBinding();
  SetBufferUnitSize(kModelBufferUnitSize);
  return RunLoader(S3DModelLoaderInterface::CreateLoader(type), stream);
}

// Saving also moves the document folder to that of path, and it stays there afterwards.
int S3DModelBuffer::SaveModel(const char16_t* path, const char16_t* mimeType, const char16_t* imageMimeType) {
  if (path == nullptr) {
    return 1;
  }
  // A model file in place is replaced only by a complete save.
  const unsigned flags =
      SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory | SSystem::modeReplace;
  SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(path, flags);
  if (file == nullptr) {
    return 1;
  }
  SetDocumentFolder(path);
  // WriteModel is an argument, so it has finished before FinishSavedFile receives the file and the
  // result.
  return SSystem::FinishSavedFile(file, WriteModel(file, mimeType, imageMimeType));
}

int S3DModelBuffer::WriteModel(SSystem::SFileInterface* stream, const char16_t* mimeType,
                               const char16_t* imageMimeType) {
  // Only this type, in any letter case, selects the XML saver; null and all other types use the
  // standard one.
  const bool xml = mimeType != nullptr && SSystem::SString::CompareNoCase(mimeType, u"application/x-xmlmdf") == 0;
  std::unique_ptr<S3DModelSaverInterface> saver(
      S3DModelSaverInterface::CreateSaver(xml ? modelSaverXML : modelSaverStandard));
  if (saver == nullptr || stream == nullptr) {
    return 1;
  }
  // Without an image type the saver keeps its own format. The texture file extension is passed for
  // XML only.
  if (imageMimeType != nullptr) {
    saver->SetImageFormat(imageMimeType, xml ? zglModelTextureExtension(imageMimeType) : nullptr, nullptr);
  }
  return saver->Save(stream, this);
}

}  // namespace ZorvikGL
