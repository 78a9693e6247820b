// ZorvikGL::ZGLSetupFileManager: loading the log and finding or adding its
// directory and file elements.
#include "common/system/zgl_setup_file_manager.h"

#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_url_opener.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSetupFileManager, "ZorvikGL::ZGLSetupFileManager", VKLObject)

namespace {

bool IsSetupSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// ASCII letters folded and the two separators alike.
char16_t FoldSetupUnit(char16_t c) {
  if (IsSetupSeparator(c)) {
    return u'/';
  }
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Whether text begins with prefix.
bool HasSetupPrefix(const SSystem::SString& text, const SSystem::SString& prefix) {
  if (prefix.GetLength() > text.GetLength()) {
    return false;
  }
  for (unsigned i = 0; i < prefix.GetLength(); ++i) {
    if (FoldSetupUnit(text.GetString()[i]) != FoldSetupUnit(prefix.GetString()[i])) {
      return false;
    }
  }
  return true;
}

bool IsSameSetupPath(const SSystem::SString& a, const SSystem::SString& b) {
  return a.GetLength() == b.GetLength() && HasSetupPrefix(a, b);
}

bool IsSetupElement(const SSystem::SXMLDocument* node, const char16_t* tag) {
  return node != nullptr && node->m_nKind == SSystem::SXMLDocument::nodeElement && node->m_strTag == tag;
}

SSystem::SXMLDocument* AppendSetupElement(SSystem::SXMLDocument& parent, const char16_t* tag) {
  SSystem::SXMLDocument* element = parent.NewDocument();
  element->m_nKind = SSystem::SXMLDocument::nodeElement;
  element->m_strTag = tag;
  parent.m_arrayChildren.Add(element);
  return element;
}

}  // namespace

int ZGLSetupFileManager::Load(const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::g_defURLOpener.OpenFile(path, SSystem::modeRead | SSystem::shareRead));
  const int result = file != nullptr
                         ? m_document.ReadDocument(static_cast<SSystem::SInputStream*>(file.get()), &m_document)
                         : m_document.ReadFile(path, &m_document);
  if (result == 0) {
    m_strLogPath = path;
  }
  return result;
}

SSystem::SXMLDocument* ZGLSetupFileManager::AddDirectory(const char16_t* path) {
  int index = m_document.FindChild(SSystem::SXMLDocument::nodeElement, u"setup");
  SSystem::SXMLDocument* node = index >= 0 ? m_document.m_arrayChildren[static_cast<unsigned>(index)]
                                           : AppendSetupElement(m_document, u"setup");
  SSystem::SString rest(path != nullptr ? path : u"");
  if (rest.IsEmpty()) {
    return node;
  }
  for (unsigned i = 0; i < node->m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* child = node->m_arrayChildren[i];
    if (!IsSetupElement(child, u"directory")) {
      continue;
    }
    const SSystem::SString recorded = child->GetAttrString(u"path");
    if (IsSameSetupPath(rest, recorded)) {
      return child;
    }
    const unsigned length = recorded.GetLength();
    if (length == 0 || length >= rest.GetLength() || !IsSetupSeparator(rest.GetString()[length]) ||
        !HasSetupPrefix(rest, recorded)) {
      continue;
    }
    rest = rest.Middle(length + 1);
    if (rest.IsEmpty()) {
      return child;
    }
    node = child;
    i = static_cast<unsigned>(-1);  // from its first child
  }
  SSystem::SXMLDocument* directory = AppendSetupElement(*node, u"directory");
  directory->SetAttrString(u"path", rest.GetString());
  directory->SetAttrString(u"created", u"1");
  return directory;
}

SSystem::SXMLDocument* ZGLSetupFileManager::AddFile(const char16_t* path) {
  const SSystem::SString whole(path != nullptr ? path : u"");
  const unsigned namePosition = whole.GetFileNamePosition(u'\\');
  const SSystem::SString name = whole.Middle(namePosition);
  const SSystem::SString directory = namePosition == 0 ? SSystem::SString() : whole.Left(namePosition - 1);
  SSystem::SXMLDocument* node = AddDirectory(directory.GetString());
  for (unsigned i = 0; i < node->m_arrayChildren.GetLength(); ++i) {
    SSystem::SXMLDocument* child = node->m_arrayChildren[i];
    if (!IsSetupElement(child, u"file")) {
      continue;
    }
    const SSystem::SString recorded = child->GetAttrString(u"path");
    if (IsSameSetupPath(name, recorded.Middle(recorded.GetFileNamePosition(u'\\')))) {
      return child;
    }
  }
  SSystem::SXMLDocument* file = AppendSetupElement(*node, u"file");
  file->SetAttrString(u"path", name.GetString());
  return file;
}

}  // namespace ZorvikGL
