// ZorvikGL::S3DSceneComposer: writing the "scene" element and saving it as
// XML or as a packed archive that carries the asset files.
#include <memory>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"

namespace ZorvikGL {

namespace {

using OXMIR::ZGLArchiveFile;

// This must equal the entry name LoadFrom looks for, or a saved archive cannot be opened again.
constexpr const char16_t* kPackedDocumentEntry = u"__default.xmlprs";
// Relative paths climb at most this many folders; further ones stay absolute.
constexpr unsigned kMaxRelativeLevels = 5;
// Asset files are copied in blocks of this size: 100000 bytes take one read of 65536, one of
// 34464, and a last read that returns 0.
constexpr unsigned kCopyBlockBytes = 65536;
constexpr unsigned kWriteFlags = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory;

// path relative to folder (both normalised), climbing at most five levels.
SSystem::SString RelativeTo(const SSystem::SString& folder, const SSystem::SString& path) {
  SSystem::SString normal(path);
  normal.NormalizePath();
  // A path with a drive or a scheme has no relative form.
  if (folder.IsEmpty() || !normal.GetDrivePart().IsEmpty()) {
    return normal;
  }
  return folder.GetRelativePath(normal.GetString(), kMaxRelativeLevels);
}

// Whether a relative path leaves its folder: a drive or scheme, an absolute
// path, an empty component or a ".." component.
bool LeavesFolder(const SSystem::SString& rel) {
  const char16_t* text = rel.GetString();
  const unsigned length = rel.GetLength();
  if (length == 0 || text[0] == u'/' || text[0] == u'\\') {
    return true;
  }
  unsigned componentStart = 0;
  // The loop runs one step past the end and treats that position as a separator, so the last
  // component is checked like the others. In "tex/../a.png" the second component starts at 4 and
  // ends at 6; its size of 2 and its two dots give true. "tex/" gives true as well, for its empty
  // last component.
  for (unsigned i = 0; i <= length; ++i) {
    const char16_t ch = i < length ? text[i] : u'/';
    if (ch == u':') {
      return true;
    }
    if (ch != u'/' && ch != u'\\') {
      continue;
    }
    const unsigned size = i - componentStart;
    if (size == 0 || (size == 2 && text[componentStart] == u'.' && text[componentStart + 1] == u'.')) {
      return true;
    }
    componentStart = i + 1;
  }
  return false;
}

// Opens path for writing: the environment, the URL opener, a plain file.
SSystem::SFileInterface* OpenForWriting(const char16_t* path) {
  return SSystem::SFileInterface::OpenDefaultFile(path, kWriteFlags);
}

// The pack list uses backslashes only, since BuildLevel splits its keys at that character alone.
SSystem::SString WithBackslashes(SSystem::SString text) {
  text.Replace(u'/', u'\\');
  return text;
}

ZGLArchiveFile::ENTRY_INFO EntryInfo(uint64_t bytes, uint32_t attributes, const SSystem::DATE_TIME& time) {
  ZGLArchiveFile::ENTRY_INFO info = {};
  info.nBytes = bytes;
  info.dwAttributes = attributes;
  info.dwEncodeType = ZGLArchiveFile::ENCODE_PLAIN;
  info.SetTime(time);
  return info;
}

// Folds only the letters A to Z; other characters must match exactly. An empty prefix matches
// every text, which is how the root level takes in the whole pack list.
bool StartsWithNoCase(const SSystem::SString& text, const SSystem::SString& prefix) {
  if (text.GetLength() < prefix.GetLength()) {
    return false;
  }
  for (unsigned i = 0; i < prefix.GetLength(); ++i) {
    char16_t a = text[i];
    char16_t b = prefix[i];
    a = (a >= u'A' && a <= u'Z') ? static_cast<char16_t>(a + 32) : a;
    b = (b >= u'A' && b <= u'Z') ? static_cast<char16_t>(b + 32) : b;
    if (a != b) {
      return false;
    }
  }
  return true;
}

// One level of a packed save: its table, its files (archive name → source
// path) and the names of its sub-directories.
struct PackLevel {
  ZGLArchiveFile::Directory table;
  std::vector<std::pair<SSystem::SString, SSystem::SString>> files;
  std::vector<SSystem::SString> directories;
};

}  // namespace

// Fills node with the "scene" element. A null pack means plain XML with paths relative to base;
// otherwise base is not used and the asset files to be stored are collected in pack. The reader
// finds the sections by name, so their order here is free.
int S3DSceneComposer::WriteDocument(SSystem::SXMLDocument& node, const char16_t* base, PackList* pack) {
  node.m_nKind = SSystem::SXMLDocument::nodeElement;
  node.m_strTag = u"scene";
  SSystem::SString assetsBase(m_strAssetsBaseDir);
  assetsBase.NormalizePath();
  // A packed document carries no "assets_base_dir", so reading it leaves the composer's asset
  // folder as it is. In plain XML the attribute is relative to base, the folder ReadDocument
  // combines it with.
  if (pack == nullptr) {
    const SSystem::SString relative = RelativeTo(SSystem::SString(base != nullptr ? base : u""), assetsBase);
    if (!relative.IsEmpty()) {
      node.SetAttrString(u"assets_base_dir", relative.GetString());
    }
  }
  SSystem::SXMLDocument* imports = S3DComposerXML::ProvideChildElement(node, u"imports");
  for (unsigned i = 0; i < m_imports.GetLength(); ++i) {
    SSystem::SXMLDocument* element = S3DComposerXML::AppendElement(*imports, u"import");
    // The path is written relative to the assets folder, because AddImport combines src with that
    // folder and not with the document's own.
    element->SetAttrString(u"src", RelativeTo(assetsBase, assetsBase.CombinePath(m_imports[i]->m_strPath.GetString()))
                                       .GetString());
  }
  SSystem::SXMLDocument* assets = S3DComposerXML::ProvideChildElement(node, u"assets");
  for (unsigned i = 0; i < m_pAssets->GetCount(); ++i) {
    ResourceContainer* container = m_pAssets->GetContainerAt(i);
    // The kind becomes the element name, so a container without one cannot be written.
    if (container->m_strKind.IsEmpty()) {
      continue;
    }
    // The procedure puts its current settings into the container's options first; WriteAsset then
    // copies those options, so the order matters.
    if (ResourceProcedure* procedure = container->GetProcedure()) {
      procedure->WriteXML(container->m_xmlOptions);
    }
    SSystem::SXMLDocument* element = S3DComposerXML::AppendElement(*assets, container->m_strKind.GetString());
    WriteAsset(*element, m_pAssets->GetIdAt(i).GetString(), *container, pack);
  }
  SSystem::SXMLDocument* styles = S3DComposerXML::ProvideChildElement(node, u"styles");
  for (unsigned i = 0; i < m_styles.GetLength(); ++i) {
    SSystem::SXMLDocument* style = m_styles.GetValueAt(i);
    // The map key decides the id, whatever the stored element holds. The node receives a copy, and
    // the style stays with the composer.
    style->SetAttrString(u"style_id", m_styles.GetKeyAt(i).GetString());
    styles->m_arrayChildren.Add(new SSystem::SXMLDocument(*style));
  }
  SSystem::SXMLDocument* compositions = S3DComposerXML::ProvideChildElement(node, u"compositions");
  for (unsigned i = 0; i < m_compositions.GetLength(); ++i) {
    SSystem::SXMLDocument* element = S3DComposerXML::AppendElement(*compositions, u"composition");
    m_compositions.GetValueAt(i)->WriteXML(*element);
    // Set after WriteXML, so the map key wins over any id written there.
    element->SetAttrString(u"id", m_compositions.GetKeyAt(i).GetString());
  }
  return 0;
}

// Writes one asset element and, for a packed save, adds its source file to pack. A file that may
// not be packed is reported, but its element is still written and the result stays 0.
int S3DSceneComposer::WriteAsset(SSystem::SXMLDocument& element, const char16_t* id,
                                 const ResourceContainer& container, PackList* pack) {
  SSystem::SString assetsBase(m_strAssetsBaseDir);
  assetsBase.NormalizePath();
  const SSystem::SString rel =
      container.m_strSource.IsEmpty() ? SSystem::SString() : RelativeTo(assetsBase, container.m_strSource);
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = container.m_strKind;
  element.SetAttrString(u"id", id);
  // Folders have no file of their own, and a container with a procedure is described by its
  // options, so neither gets a "src" or a place in the archive.
  if (!(container.m_strKind == u"folder") && container.GetProcedure() == nullptr && !rel.IsEmpty()) {
    if (pack != nullptr) {
      // Only files inside the assets folder travel with the archive: a
      // document may not carry what lies elsewhere into the files it saves.
      if (LeavesFolder(rel) || !IsReadablePath(container.m_strSource.GetString())) {
        SSystem::SString text;
        text.Format(u"リソース '%s' のパスが不正です（'%s'）", id, rel.GetString());
        ReportError(text.GetString(), nullptr, 0, nullptr);
      } else {
        // The list refers to the container instead of copying it, and BuildLevel later reads the
        // source path through it. Containers must therefore stay alive until the archive is
        // written.
        pack->Insert(WithBackslashes(rel).GetString(), &container);
      }
    }
    element.SetAttrString(u"src", rel.GetString());
  }
  element.SetAttrString(u"path", container.m_strPath.GetString());
  const SSystem::SXMLDocument& options = container.m_xmlOptions;
  if (!options.m_strTag.IsEmpty() || !options.m_strText.IsEmpty() || options.m_arrayChildren.GetLength() != 0 ||
      options.m_arrayAttributes.GetLength() != 0) {
    // Kind and tag are forced on the copy because the stored options may have neither. Options
    // with no tag, text, children or attributes are left out.
    auto* copy = new SSystem::SXMLDocument(options);
    copy->m_nKind = SSystem::SXMLDocument::nodeElement;
    copy->m_strTag = u"options";
    element.m_arrayChildren.Add(copy);
  }
  return 0;
}

int S3DSceneComposer::SaveTo(SSystem::SFileInterface* file, const char16_t* base) {
  if (file == nullptr) {
    return 1;
  }
  SSystem::SXMLDocument node;
  WriteDocument(node, base, nullptr);
  return node.WriteDocument(file);
}

// base is formed the way FolderOf does it for loading, so the relative asset folder written here
// leads back to the same place when the file is read.
int S3DSceneComposer::SaveXML(const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface> file(OpenForWriting(path));
  if (file == nullptr) {
    return 1;
  }
  SSystem::SString base = SSystem::SString(path).GetFileDirectoryPart();
  const unsigned length = base.GetLength();
  if (length > 1 && (base[length - 1] == u'/' || base[length - 1] == u'\\')) {
    base.SetLength(length - 1);
  }
  base.NormalizePath();
  return SaveTo(file.get(), base.GetString());
}

// The document is built before the target is opened, so an error at that stage leaves an existing
// file untouched.
int S3DSceneComposer::SaveArchive(const char16_t* path) {
  SSystem::SXMLDocument node;
  PackList pack;
  const int written = WriteDocument(node, nullptr, &pack);
  if (written != 0) {
    return written;
  }
  std::unique_ptr<SSystem::SFileInterface> file(OpenForWriting(path));
  if (file == nullptr) {
    return 1;
  }
  return WriteArchive(file.get(), node, pack);
}

namespace {

// Writes the asset files of a packed save, level after level.
class ArchivePacker {
 public:
  ArchivePacker(S3DSceneComposer& document, ZGLArchiveFile& archive, S3DSceneComposer::PackList& pack)
      : m_document(document), m_archive(archive), m_pack(pack) {
    SSystem::CurrentLocalDate(m_now);
  }

  // The level of prefix: the pack-list keys below it that are files of this
  // level (moved out of the pack list) and its sub-directories.
  void BuildLevel(const SSystem::SString& prefix, PackLevel& level) {
    // Files of this level are taken out and deeper keys stay for later levels. With "a.png",
    // "tex\b.png" and "tex\c.png", an empty prefix takes a.png and notes the directory tex; the
    // prefix "tex\" then takes b.png and c.png.
    for (unsigned i = 0; i < m_pack.GetLength();) {
      const SSystem::SString& key = m_pack.GetKeyAt(i);
      if (!StartsWithNoCase(key, prefix)) {
        ++i;
        continue;
      }
      const SSystem::SString rest = key.Middle(prefix.GetLength());
      const int slash = rest.Find(u"\\");
      if (slash < 0) {
        AddFile(rest, m_pack.GetValueAt(i)->m_strSource, level);
        // The next key moves into index i, so i must not advance here. The key goes even when
        // AddFile turned the name down, since no other level would want it.
        m_pack.RemoveAt(i);
        continue;
      }
      if (slash > 0) {
        AddDirectory(rest.Left(static_cast<unsigned>(slash)), level);
      }
      ++i;
    }
  }

  // Copies the level's files into their entries, then writes each
  // sub-directory the same way.
  void WriteLevel(const SSystem::SString& prefix, const PackLevel& level, unsigned depth) {
    // The files are written while the archive stands in this level's directory, before the descent
    // into any sub-directory.
    for (const auto& file : level.files) {
      CopyFile(file.first, file.second);
    }
    // Limits the recursion. The root has depth 0, and a level at the limit still has its own files
    // copied but its sub-directories are not entered.
    if (depth >= SSystem::kMaxSceneSpaceDepth) {
      return;
    }
    for (const SSystem::SString& sub : level.directories) {
      const SSystem::SString inner = prefix + sub + u"\\";
      PackLevel child;
      // The child level is built before the descent because DescendDirectory needs its finished
      // table. If the descent fails, the error is reported and the next directory is tried;
      // AscendDirectory is called only after a descent that worked.
      BuildLevel(inner, child);
      if (m_archive.DescendDirectory(sub.GetString(), &child.table) != 0) {
        Report(u"ディレクトリへの書き出しに失敗しました '%s'", inner);
        continue;
      }
      WriteLevel(inner, child, depth + 1);
      m_archive.AscendDirectory();
    }
  }

 private:
  void AddFile(const SSystem::SString& name, const SSystem::SString& source, PackLevel& level) {
    // Equal length plus a matching prefix means equal apart from ASCII case. Of "A.png" and
    // "a.png" the one met first is kept.
    for (const auto& known : level.files) {
      if (known.first.GetLength() == name.GetLength() && StartsWithNoCase(known.first, name)) {
        return;  // the archive folds ASCII case: one entry per name
      }
    }
    SSystem::FILE_STATE state = {};
    const bool known = SSystem::QueryFileState(source.GetString(), &state) == 0;
    // A file whose state cannot be read is entered with size 0 and the time of the save; CopyFile
    // reports it later if it cannot be opened.
    const uint64_t size = known && (state.flags & SSystem::FILE_STATE::VALID_SIZE) != 0 ? state.size : 0;
    const SSystem::DATE_TIME& time =
        known && (state.flags & SSystem::FILE_STATE::VALID_LAST_WRITE) != 0 ? state.timeLastWrite : m_now;
    // Only names the table accepted are remembered, so WriteLevel does not look for an entry that
    // was never added. AddDirectory keeps the same rule.
    if (level.table.AddEntry(name.GetString(), EntryInfo(size, 0, time), nullptr) >= 0) {
      level.files.emplace_back(name, source);
    }
  }

  void AddDirectory(const SSystem::SString& name, PackLevel& level) {
    for (const SSystem::SString& known : level.directories) {
      if (known == name) {
        return;
      }
    }
    if (level.table.AddEntry(name.GetString(), EntryInfo(0, ZGLArchiveFile::ATTRIBUTE_DIRECTORY, m_now), nullptr) >=
        0) {
      level.directories.push_back(name);
    }
  }

  // Copies one source file into its prepared entry. Problems are reported to the document and do
  // not stop the save.
  void CopyFile(const SSystem::SString& name, const SSystem::SString& source) {
    // The source is opened before the entry is entered, so an early return leaves the archive in
    // the current directory.
    std::unique_ptr<SSystem::SFile> input(
        SSystem::SFile::NewOpenFile(source.GetString(), SSystem::modeRead | SSystem::shareRead));
    if (input == nullptr) {
      Report(u"ファイルを開けません '%s'", source);
      return;
    }
    if (m_archive.DescendFile(name.GetString(), nullptr, false) != 0) {
      Report(u"ファイルを書き込めません （ソース '%s'）", source);
      return;
    }
    std::unique_ptr<unsigned char[]> block(new unsigned char[kCopyBlockBytes]);
    // Ends at the end of the file or as soon as the archive takes fewer bytes than it was given.
    for (;;) {
      const unsigned read = input->Read(block.get(), kCopyBlockBytes);
      if (read == 0 || m_archive.Write(block.get(), read) != read) {
        break;
      }
    }
    // Needed however the loop ended: it leaves the entry, and the next file or directory is looked
    // up from the level above.
    if (m_archive.AscendFile() != 0) {
      Report(u"ファイルを書き込めません （ソース '%s'）", source);
    }
  }

  // format must hold exactly one %s, which receives the argument's text.
  void Report(const char16_t* format, const SSystem::SString& argument) {
    SSystem::SString text;
    text.Format(format, argument.GetString());
    m_document.ReportError(text.GetString(), nullptr, 0, nullptr);
  }

  S3DSceneComposer& m_document;
  ZGLArchiveFile& m_archive;
  S3DSceneComposer::PackList& m_pack;
  SSystem::DATE_TIME m_now;
};

}  // namespace

// Writes the document entry first and the assets after it. Returns 1 if the archive or the
// document entry cannot be written; trouble with single assets is only reported and still gives 0.
// pack is used up along the way.
int S3DSceneComposer::WriteArchive(SSystem::SFileInterface* file, SSystem::SXMLDocument& node, PackList& pack) {
  SSystem::DATE_TIME now;
  SSystem::CurrentLocalDate(now);
  ZGLArchiveFile archive;
  ArchivePacker packer(*this, archive, pack);
  PackLevel root;
  root.table.AddEntry(kPackedDocumentEntry, EntryInfo(0, 0, now), nullptr);
  // The root table must be complete before Open, which receives it; the tables of deeper levels
  // are handed over on each descent.
  packer.BuildLevel(SSystem::SString(), root);
  if (archive.Open(file, false, SSystem::modeCreate | SSystem::modeWrite, &root.table) != 0) {
    return 1;
  }
  if (archive.DescendFile(kPackedDocumentEntry, nullptr, false) != 0) {
    archive.Close();
    return 1;
  }
  const int xml = node.WriteDocument(&archive);
  // AscendFile stands first in the test so that the entry is left even when writing the XML
  // failed.
  if (archive.AscendFile() != 0 || xml != 0) {
    archive.Close();
    return 1;
  }
  packer.WriteLevel(SSystem::SString(), root, 0);
  archive.Close();
  return 0;
}

}  // namespace ZorvikGL
