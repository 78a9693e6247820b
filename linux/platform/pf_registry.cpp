// The registry store: its XML files read into a tree of keys.
#include "linux/platform/pf_registry.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "linux/platform/pf_directories.h"

namespace ZPlatform {

struct RegistryNode {
  std::string name;
  std::vector<std::unique_ptr<RegistryNode>> keys;
  std::vector<std::pair<std::string, std::string>> values;
};

enum RegistryRoot { ROOT_NONE, ROOT_CURRENT_USER, ROOT_LOCAL_MACHINE, ROOT_CLASSES };

struct RegistryKey {
  RegistryRoot root;
  std::shared_ptr<const RegistryNode> tree;
  const RegistryNode* node;
};

RegistryKey g_registryCurrentUser = {ROOT_CURRENT_USER, {}, nullptr};
RegistryKey g_registryLocalMachine = {ROOT_LOCAL_MACHINE, {}, nullptr};
RegistryKey g_registryClassesRoot = {ROOT_CLASSES, {}, nullptr};

namespace {

constexpr char kMachineFile[] = "/etc/kelto-soft/registry.xml";
constexpr char kUserFile[] = "/Kelto soft/registry.xml";

std::mutex g_pathLock;
std::string g_machinePath = kMachineFile;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 0x20) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 0x20) : b[i];
    if (x != y) {
      return false;
    }
  }
  return true;
}

void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads the small XML form the store uses: a "registry" root holding "key"
// elements (nested) and "value" elements with text, each named by a "name"
// attribute; comments, processing instructions and white space between
// elements. Anything else rejects the whole document.
class RegistryParser {
 public:
  RegistryParser(const char* text, size_t length) : m_p(text), m_end(text + length) {}

  bool Parse(RegistryNode& root) {
    SkipMisc();
    std::string tag;
    Attributes attributes;
    bool empty = false;
    if (!ReadStartTag(tag, attributes, empty) || tag != "registry") {
      return false;
    }
    if (!empty && !ReadKeyContent(root, 1)) {
      return false;
    }
    SkipMisc();
    return m_p == m_end;
  }

 private:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  bool Starts(const char* text) const {
    const char* p = m_p;
    for (; *text != 0; ++text, ++p) {
      if (p == m_end || *p != *text) {
        return false;
      }
    }
    return true;
  }

  // Moves past the next occurrence of text; false when there is none.
  bool SkipPast(const char* text) {
    for (; m_p != m_end; ++m_p) {
      if (Starts(text)) {
        m_p += std::char_traits<char>::length(text);
        return true;
      }
    }
    return false;
  }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void SkipSpace() {
    while (m_p != m_end && IsSpace(*m_p)) {
      ++m_p;
    }
  }

  // White space, comments and processing instructions; stops at anything else.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (Starts("<!--")) {
        if (!SkipPast("-->")) {
          return false;
        }
      } else if (Starts("<?")) {
        if (!SkipPast("?>")) {
          return false;
        }
      } else {
        return true;
      }
    }
  }

  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == ':';
  }

  bool ReadName(std::string& name) {
    const char* start = m_p;
    while (m_p != m_end && IsNameChar(*m_p)) {
      ++m_p;
    }
    name.assign(start, m_p);
    return !name.empty();
  }

  // After '&': one entity or character reference, appended as UTF-8.
  bool ReadReference(std::string& out) {
    const char* semicolon = m_p;
    while (semicolon != m_end && *semicolon != ';' && semicolon - m_p < 12) {
      ++semicolon;
    }
    if (semicolon == m_end || *semicolon != ';') {
      return false;
    }
    const std::string name(m_p, semicolon);
    m_p = semicolon + 1;
    static const std::pair<const char*, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kNamed) {
      if (name == entity) {
        out += character;
        return true;
      }
    }
    if (name.size() < 2 || name[0] != '#') {
      return false;
    }
    const bool hex = name[1] == 'x';
    const size_t first = hex ? 2 : 1;
    if (first == name.size()) {
      return false;
    }
    unsigned long code = 0;
    for (size_t i = first; i < name.size(); ++i) {
      const char c = name[i];
      int digit = c >= '0' && c <= '9' ? c - '0'
                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
      if (digit < 0 || code > 0x10FFFF) {
        return false;
      }
      code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    AppendUtf8(out, code);
    return true;
  }

  bool ReadAttributeValue(std::string& value) {
    if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) {
      return false;
    }
    const char quote = *m_p++;
    value.clear();
    while (m_p != m_end && *m_p != quote) {
      const char c = *m_p++;
      if (c == '<') {
        return false;
      }
      if (c == '&') {
        if (!ReadReference(value)) {
          return false;
        }
      } else {
        value += c;
      }
    }
    if (m_p == m_end) {
      return false;
    }
    ++m_p;
    return true;
  }

  // At '<' of a start tag.
  bool ReadStartTag(std::string& tag, Attributes& attributes, bool& empty) {
    if (m_p == m_end || *m_p != '<') {
      return false;
    }
    ++m_p;
    if (!ReadName(tag)) {
      return false;
    }
    attributes.clear();
    for (;;) {
      const char* before = m_p;
      SkipSpace();
      if (Starts("/>")) {
        m_p += 2;
        empty = true;
        return true;
      }
      if (Starts(">")) {
        ++m_p;
        empty = false;
        return true;
      }
      std::string name, value;
      if (m_p == before || !ReadName(name)) {
        return false;
      }
      SkipSpace();
      if (!Starts("=")) {
        return false;
      }
      ++m_p;
      SkipSpace();
      if (!ReadAttributeValue(value)) {
        return false;
      }
      attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  bool ReadEndTag(const char* tag) {
    if (!Starts("</")) {
      return false;
    }
    m_p += 2;
    std::string name;
    if (!ReadName(name) || name != tag) {
      return false;
    }
    SkipSpace();
    if (!Starts(">")) {
      return false;
    }
    ++m_p;
    return true;
  }

  static const std::string* FindName(const Attributes& attributes) {
    for (const auto& [name, value] : attributes) {
      if (name == "name") {
        return &value;
      }
    }
    return nullptr;
  }

  // The text of a value element up to its end tag.
  bool ReadValueText(std::string& text) {
    while (m_p != m_end) {
      if (Starts("</")) {
        return ReadEndTag("value");
      }
      if (Starts("<![CDATA[")) {
        m_p += 9;
        const char* start = m_p;
        if (!SkipPast("]]>")) {
          return false;
        }
        text.append(start, m_p - 3);
      } else if (Starts("<!--")) {
        if (!SkipPast("-->")) {
          return false;
        }
      } else if (*m_p == '<') {
        return false;
      } else if (*m_p == '&') {
        ++m_p;
        if (!ReadReference(text)) {
          return false;
        }
      } else {
        text += *m_p++;
      }
    }
    return false;
  }

  // The children of a key (or of the root) up to its end tag. Nesting is
  // recursive but bounded by MAX_REGISTRY_DEPTH.
  bool ReadKeyContent(RegistryNode& node, unsigned depth) {
    const char* endTag = depth == 1 ? "registry" : "key";
    for (;;) {
      if (!SkipMisc()) {
        return false;
      }
      if (Starts("</")) {
        return ReadEndTag(endTag);
      }
      std::string tag;
      Attributes attributes;
      bool empty = false;
      if (!ReadStartTag(tag, attributes, empty)) {
        return false;
      }
      const std::string* name = FindName(attributes);
      if (name == nullptr) {
        return false;
      }
      if (tag == "key") {
        if (depth >= MAX_REGISTRY_DEPTH) {
          return false;
        }
        auto child = std::make_unique<RegistryNode>();
        child->name = *name;
        if (!empty && !ReadKeyContent(*child, depth + 1)) {
          return false;
        }
        node.keys.push_back(std::move(child));
      } else if (tag == "value") {
        std::string text;
        if (!empty && !ReadValueText(text)) {
          return false;
        }
        node.values.emplace_back(*name, std::move(text));
      } else {
        return false;
      }
    }
  }

  const char* m_p;
  const char* m_end;
};

std::string RootFile(RegistryRoot root) {
  if (root == ROOT_CURRENT_USER) {
    std::string config;
    return ConfigHomeDirectory(config) ? config + kUserFile : std::string();
  }
  std::lock_guard<std::mutex> lock(g_pathLock);
  return g_machinePath;
}

std::shared_ptr<const RegistryNode> LoadTree(RegistryRoot root) {
  const std::string path = RootFile(root);
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) {
    return nullptr;
  }
  std::string text;
  char buffer[8192];
  while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (text.size() > MAX_REGISTRY_FILE) {
      return nullptr;
    }
  }
  auto tree = std::make_shared<RegistryNode>();
  if (!RegistryParser(text.data(), text.size()).Parse(*tree)) {
    return nullptr;
  }
  return tree;
}

const RegistryNode* FindChild(const RegistryNode* node, const std::string& name) {
  for (const auto& child : node->keys) {
    if (SameName(child->name, name)) {
      return child.get();
    }
  }
  return nullptr;
}

const RegistryNode* FindPath(const RegistryNode* node, const char* path) {
  std::string name;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (!name.empty()) {
        node = FindChild(node, name);
        if (node == nullptr) {
          return nullptr;
        }
        name.clear();
      }
      if (*p == 0) {
        return node;
      }
    } else {
      name += *p;
    }
  }
}

}  // namespace

RegistryKey* OpenRegistryKey(RegistryKey* parent, const char* subKey) {
  if (parent == nullptr) {
    return nullptr;
  }
  std::shared_ptr<const RegistryNode> tree = parent->tree;
  const RegistryNode* node = parent->node;
  if (parent->root != ROOT_NONE) {
    tree = LoadTree(parent->root == ROOT_CURRENT_USER ? ROOT_CURRENT_USER : ROOT_LOCAL_MACHINE);
    node = tree != nullptr && parent->root == ROOT_CLASSES ? FindPath(tree.get(), "Software\\Classes")
                                                           : tree.get();
  }
  if (node == nullptr) {
    return nullptr;
  }
  node = FindPath(node, subKey != nullptr ? subKey : "");
  return node != nullptr ? new RegistryKey{ROOT_NONE, std::move(tree), node} : nullptr;
}

void CloseRegistryKey(RegistryKey* key) {
  if (key != nullptr && key->root == ROOT_NONE) {
    delete key;
  }
}

bool EnumRegistryKey(const RegistryKey* key, size_t index, std::string& name) {
  if (key == nullptr || key->node == nullptr || index >= key->node->keys.size()) {
    return false;
  }
  name = key->node->keys[index]->name;
  return true;
}

bool EnumRegistryValue(const RegistryKey* key, size_t index, std::string& name) {
  if (key == nullptr || key->node == nullptr || index >= key->node->values.size()) {
    return false;
  }
  name = key->node->values[index].first;
  return true;
}

bool QueryRegistryValue(const RegistryKey* key, const char* name, std::string& text) {
  if (key == nullptr || key->node == nullptr || name == nullptr) {
    return false;
  }
  for (const auto& [valueName, value] : key->node->values) {
    if (SameName(valueName, name)) {
      text = value;
      return true;
    }
  }
  return false;
}

void SetMachineRegistryPath(const char* path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_machinePath = path != nullptr ? path : kMachineFile;
}

bool IsRegistryDocument(const char* text, size_t length) {
  RegistryNode root;
  return length <= MAX_REGISTRY_FILE && RegistryParser(text, length).Parse(root);
}

}  // namespace ZPlatform
