// ZorvikGL::ZGLAppProfile: an application's settings file, an XML document
// kept on disk compressed with the OXMIRN coder and enciphered with the
// 32-bit stream cipher.
//
// The cipher is obfuscation, not protection: it keeps the settings (the
// server password among them) out of plain sight, while anyone with the
// program can read them. What protects the file is its mode: it is created
// readable and writable by its owner only. Never trace the key text.
#pragma once

#include <cstdint>

#include "common/system/s_xml_document.h"

namespace SSystem {
class SInputStream;
class SOutputStream;
}  // namespace SSystem

namespace ZorvikGL {

// File layout (little-endian): the XML text's byte length L (at most
// kMaxTextBytes), the cipher's stream word, the cipher text of the OXMIRN
// code of the L bytes that WriteDocument gives for the whole document (ended
// by its end mark, in whole 32-bit words), then the integrity trailer: the
// four bytes "PCRC" and the CRC-32 of the L bytes. Files of earlier builds
// end with the code; their readers never look past it.
class ZORVIK_API ZGLAppProfile : public SSystem::SXMLDocument {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAppProfile, SSystem::SXMLDocument)

 public:
  static constexpr uint32_t kMaxTextBytes = 0x10000000;
  // The key text of profiles written so far; the key is a setting with this
  // default (GetKeyText), so existing profiles stay readable.
  static constexpr const char16_t* kDefaultKey = u"dintoFalck";

  ZGLAppProfile() = default;
  ZGLAppProfile(const ZGLAppProfile&) = delete;
  ZGLAppProfile& operator=(const ZGLAppProfile&) = delete;

  // Reads the profile at path (opened in the default order) under key. 0 on
  // success: the profile element is the first `profile` child (appended
  // when missing) and the file path becomes path. 1 when the file is
  // missing, short, too long, deciphers or decodes short, when the code does
  // not end with its end mark right after the text, when what follows the
  // code is neither nothing (a file of an earlier build) nor a trailer with
  // the text's CRC-32, or when the text gives any error or warning (such as
  // an element that the end of the text closes); the profile element is
  // then null until Reset, and a wrong key shows only as one of these
  // failures.
  int Load(const char16_t* path, const char16_t* key);
  // The same over a stream holding the file's bytes (the file path is kept).
  int Read(SSystem::SInputStream* stream, const char16_t* key);

  // Writes the whole document to path under key, with a fresh stream word
  // at every save. The file is a disk file created with mode 0600 (missing
  // directories with 0700): the profile is written into a new file beside
  // it, which replaces the old one only once it is complete and on disk. 0
  // on success; 1 when path has a URL scheme, the file cannot be created, or
  // anything could not be written (the old file is then unchanged).
  int Save(const char16_t* path, const char16_t* key);
  // The file's bytes to a stream: 0, or 1 when the stream took less.
  int Write(SSystem::SOutputStream* stream, const char16_t* key);

  // Empties the document to one new `profile` element, which becomes the
  // profile element; the file path becomes path.
  void Reset(const char16_t* path);

  // The element at path ('\' or '/' between element names) under the
  // profile element, each missing level appended; a null or empty path gives
  // the profile element. Null while there is no profile element.
  SSystem::SXMLDocument* GetElement(const char16_t* path);
  SSystem::SXMLDocument* GetProfileElement() const { return m_pProfileElement; }
  const SSystem::SString& GetFilePath() const { return m_strFilePath; }

  // The key text setting of an application: the text value "ProfileKey" of
  // the user's registry key "Software\Kelto soft\<application>", else
  // kDefaultKey. Returns out.
  static SSystem::SString& GetKeyText(SSystem::SString& out, const char16_t* application);

 private:
  SSystem::SString m_strFilePath;
  SSystem::SXMLDocument* m_pProfileElement = nullptr;  // borrowed from the children
};

}  // namespace ZorvikGL
