// The registry store: its XML files read into a tree of keys.
#include "common/system/s_registry_store.h"

#include <atomic>
#include <string>

#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "linux/platform/pf_file.h"
#include "linux/platform/pf_registry.h"

namespace SSystem {

namespace {

struct RegistryValue {
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SString m_strName;
  SString m_strText;
};

struct RegistryNode {
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SString m_strName;
  SObjectArray<RegistryNode> m_arrayKeys;
  SObjectArray<RegistryValue> m_arrayValues;
};

// The tree of one file as its root read it, shared by the keys opened in it;
// the last key to close deletes it.
struct RegistrySnapshot {
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  void AddReference() { m_nReferences.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (m_nReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }

  std::atomic<unsigned> m_nReferences{1};
  RegistryNode m_root;
};

enum RegistryRoot { ROOT_NONE, ROOT_CURRENT_USER, ROOT_LOCAL_MACHINE, ROOT_CLASSES };

}  // namespace

struct RegistryStoreKey {
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  RegistryRoot m_root;
  RegistrySnapshot* m_pSnapshot;  // null for the roots
  const RegistryNode* m_pNode;
};

RegistryStoreKey g_registryCurrentUser = {ROOT_CURRENT_USER, nullptr, nullptr};
RegistryStoreKey g_registryLocalMachine = {ROOT_LOCAL_MACHINE, nullptr, nullptr};
RegistryStoreKey g_registryClassesRoot = {ROOT_CLASSES, nullptr, nullptr};

namespace {

constexpr unsigned kRegistryReadChunk = 0x10000;

// A registry file is well formed or nothing: any report refuses it.
class ReportCounter : public SParserErrorInterface {
 public:
  void OnError(SStringParser*, const char16_t*) override { ++m_nReports; }
  void OnWarning(SStringParser*, const char16_t*) override { ++m_nReports; }

  unsigned m_nReports = 0;
};

// Names and texts are plain UTF-16: no U+0000 (callers pass and read
// zero-terminated texts) and no unpaired surrogate. Only a character
// reference can make either; the reader refuses a raw zero byte itself.
bool IsPlainText(const SString& text) {
  const char16_t* units = text.GetString();
  const unsigned length = text.GetLength();
  for (unsigned i = 0; i < length; ++i) {
    const char16_t unit = units[i];
    if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
      return false;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

// The "name" attribute of a key or value element.
bool ReadName(const SXMLDocument& element, SString& name) {
  const SXMLDocument::AttributeValue* attribute = element.FindAttribute(u"name");
  if (attribute == nullptr || !IsPlainText(attribute->m_strText)) {
    return false;
  }
  name = attribute->m_strText;
  return true;
}

// A value element's text: its text and CDATA children joined; comments add
// nothing; an element inside refuses the document.
bool ReadValueText(const SXMLDocument& element, SString& text) {
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind == SXMLDocument::nodeComment) {
      continue;
    }
    if (child->m_nKind != SXMLDocument::nodeText && child->m_nKind != SXMLDocument::nodeCDATA) {
      return false;
    }
    text += child->m_strText;
  }
  return IsPlainText(text);
}

// The children of a key element (or of the root element, depth 1) into
// node. The reader bounds the document's nesting already; the store keeps
// to its own, smaller depth.
bool ReadKeyContent(const SXMLDocument& element, RegistryNode& node, unsigned depth) {
  for (const SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind == SXMLDocument::nodeComment) {
      continue;
    }
    if (child->m_nKind != SXMLDocument::nodeElement) {
      return false;
    }
    if (child->m_strTag.Compare(u"key") == 0) {
      auto* key = new RegistryNode;
      node.m_arrayKeys.Add(key);
      if (depth >= kMaxRegistryKeyDepth || !ReadName(*child, key->m_strName) ||
          !ReadKeyContent(*child, *key, depth + 1)) {
        return false;
      }
    } else if (child->m_strTag.Compare(u"value") == 0) {
      auto* value = new RegistryValue;
      node.m_arrayValues.Add(value);
      if (!ReadName(*child, value->m_strName) || !ReadValueText(*child, value->m_strText)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Reads bytes into root; false when they are not a registry document. root
// is then left partly filled. A file cut short fails too: the reader warns
// about every element that the end of the text closes.
bool ReadTree(const void* bytes, size_t length, RegistryNode& root) {
  if (length > kMaxRegistryFileBytes) {
    return false;
  }
  SXMLDocument document;
  ReportCounter reports;
  if (document.ReadDocument(bytes, length, &reports) != 0 ||
      reports.m_nReports != 0) {
    return false;
  }
  // At the top: comments and one registry element.
  const SXMLDocument* registry = nullptr;
  for (const SXMLDocument* child : document.m_arrayChildren) {
    if (child == nullptr || child->m_nKind == SXMLDocument::nodeComment) {
      continue;
    }
    if (child->m_nKind != SXMLDocument::nodeElement || child->m_strTag.Compare(u"registry") != 0 ||
        registry != nullptr) {
      return false;
    }
    registry = child;
  }
  return registry != nullptr && ReadKeyContent(*registry, root, 1);
}

// The file's bytes; false when it cannot be opened or holds more than the
// store reads.
bool ReadFileBytes(const std::string& path, SArray<unsigned char>& bytes) {
  const int file = ZPlatform::OpenFile(path.c_str(), ZPlatform::FILE_ACCESS_READ, false);
  if (file == ZPlatform::kClosedFile) {
    return false;
  }
  for (;;) {
    const unsigned length = bytes.GetLength();
    if (length > kMaxRegistryFileBytes) {
      break;
    }
    bytes.SetLength(length + kRegistryReadChunk);
    const unsigned got = ZPlatform::ReadFile(file, bytes.GetData() + length, kRegistryReadChunk);
    bytes.SetLength(length + got);
    if (got == 0) {
      break;
    }
  }
  ZPlatform::CloseFile(file);
  return bytes.GetLength() <= kMaxRegistryFileBytes;
}

// A new snapshot of the file, or null when it opens no key.
RegistrySnapshot* LoadSnapshot(ZPlatform::RegistryFile which) {
  std::string path;
  SArray<unsigned char> bytes;
  if (!ZPlatform::RegistryFilePath(which, path) || !ReadFileBytes(path, bytes)) {
    return nullptr;
  }
  auto* snapshot = new RegistrySnapshot;
  if (!ReadTree(bytes.GetData(), bytes.GetLength(), snapshot->m_root)) {
    snapshot->Release();
    return nullptr;
  }
  return snapshot;
}

const RegistryNode* FindChild(const RegistryNode* node, const SString& name) {
  for (const RegistryNode* child : node->m_arrayKeys) {
    if (child->m_strName.CompareNoCase(name) == 0) {
      return child;
    }
  }
  return nullptr;
}

// The key that path names under node ('\' or '/' between names; empty names
// are passed over), or null.
const RegistryNode* FindPath(const RegistryNode* node, const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; node != nullptr; ++p) {
    if (*p != u'\\' && *p != u'/' && *p != 0) {
      continue;
    }
    if (p != name) {
      node = FindChild(node, SString(name, static_cast<int>(p - name)));
    }
    if (*p == 0) {
      break;
    }
    name = p + 1;
  }
  return node;
}

}  // namespace

RegistryStoreKey* OpenRegistryKey(RegistryStoreKey* parent, const char16_t* subKey) {
  if (parent == nullptr) {
    return nullptr;
  }
  RegistrySnapshot* snapshot = parent->m_pSnapshot;
  const RegistryNode* node = parent->m_pNode;
  if (parent->m_root != ROOT_NONE) {
    snapshot = LoadSnapshot(parent->m_root == ROOT_CURRENT_USER ? ZPlatform::RegistryFile::User
                                                                : ZPlatform::RegistryFile::Machine);
    if (snapshot == nullptr) {
      return nullptr;
    }
    node = parent->m_root == ROOT_CLASSES ? FindPath(&snapshot->m_root, u"Software\\Classes")
                                          : &snapshot->m_root;
  } else {
    snapshot->AddReference();
  }
  node = node != nullptr ? FindPath(node, subKey != nullptr ? subKey : u"") : nullptr;
  if (node == nullptr) {
    snapshot->Release();
    return nullptr;
  }
  return new RegistryStoreKey{ROOT_NONE, snapshot, node};
}

void CloseRegistryKey(RegistryStoreKey* key) {
  if (key == nullptr || key->m_root != ROOT_NONE) {
    return;
  }
  key->m_pSnapshot->Release();
  delete key;
}

const SString* GetRegistryKeyName(const RegistryStoreKey* key, unsigned index) {
  if (key == nullptr || key->m_pNode == nullptr || index >= key->m_pNode->m_arrayKeys.GetLength()) {
    return nullptr;
  }
  return &key->m_pNode->m_arrayKeys[index]->m_strName;
}

const SString* GetRegistryValueName(const RegistryStoreKey* key, unsigned index) {
  if (key == nullptr || key->m_pNode == nullptr ||
      index >= key->m_pNode->m_arrayValues.GetLength()) {
    return nullptr;
  }
  return &key->m_pNode->m_arrayValues[index]->m_strName;
}

const SString* FindRegistryValue(const RegistryStoreKey* key, const char16_t* name) {
  if (key == nullptr || key->m_pNode == nullptr || name == nullptr) {
    return nullptr;
  }
  for (const RegistryValue* value : key->m_pNode->m_arrayValues) {
    if (value->m_strName.CompareNoCase(name) == 0) {
      return &value->m_strText;
    }
  }
  return nullptr;
}

bool IsRegistryDocument(const void* bytes, size_t length) {
  RegistryNode root;
  return ReadTree(bytes, length, root);
}

}  // namespace SSystem
