// ZorvikGL::ZGLVersionDownloader: reading the list and choosing packages.
#include "common/system/zgl_version_downloader.h"

#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/zgl_version_condition.h"

namespace ZorvikGL {

// Loads an XML version list into m_document, then picks and describes the packages in it. Load has
// to come first, since SelectPackages searches the document it filled. SelectPackages hands out
// pointers to elements inside that document, not copies, and ReadPackage turns one of them into
// plain numbers and texts.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVersionDownloader, "ZorvikGL::ZGLVersionDownloader", VKLObject)

int ZGLVersionDownloader::Load(const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead));
  if (file == nullptr) {
    return 1;
  }
  return m_document.ReadDocumentUpTo(static_cast<SSystem::SInputStream*>(file.get()), kMaxVersionListBytes,
                                     nullptr) == 0
             ? 0
             : 1;
}

int ZGLVersionDownloader::SelectPackages(SSystem::SPointerArray<SSystem::SXMLDocument>& packages,
                                         int64_t version) {
  packages.RemoveAll();
  const int root = m_document.FindChild(SSystem::SXMLDocument::nodeElement, u"versions");
  if (root < 0) {
    return 0;
  }
  const SSystem::SXMLDocument& versions = *m_document.m_arrayChildren[static_cast<unsigned>(root)];
  for (unsigned i = 0; i < versions.m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* package = versions.m_arrayChildren[i];
    if (package == nullptr || package->m_nKind != SSystem::SXMLDocument::nodeElement ||
        package->m_strTag != u"package") {
      continue;
    }
    // The local string keeps the text alive while Evaluate reads it through a bare pointer.
    const SSystem::SString condition = package->GetAttrString(u"condition");
    int64_t value = 0;
    // Both tests are needed: an error or an empty condition gives no usable value, and a valid one
    // may be false. With "version < 120", version 100 gives 1 and the package is added; version
    // 120 gives 0 and it is passed over.
    if (ZGLVersionCondition::Evaluate(condition.GetString(), version, value) ==
            ZGLVersionCondition::resultValue &&
        value != 0) {
      packages.Add(package);
    }
  }
  return static_cast<int>(packages.GetLength());
}

int ZGLVersionDownloader::ReadPackage(PACKAGE_INFO& info, SSystem::SXMLDocument* package) {
  // The count and the size below are added to, so an info that is used again must start from zero.
  info = PACKAGE_INFO();
  if (package == nullptr) {
    return 0;
  }
  info.nVersion = static_cast<int32_t>(package->GetAttrInteger(u"version", 0));
  info.strDisplayName = package->GetAttrString(u"display_name");
  info.strDescription = package->GetAttrString(u"description");
  for (unsigned i = 0; i < package->m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* file = package->m_arrayChildren[i];
    if (file == nullptr || file->m_nKind != SSystem::SXMLDocument::nodeElement || file->m_strTag != u"file") {
      continue;
    }
    ++info.nFileCount;
    info.nTotalSize += static_cast<uint64_t>(file->GetAttrInteger(u"size", 0));
  }
  return 0;
}

}  // namespace ZorvikGL
