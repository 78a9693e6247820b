// ZorvikGL::ZGLAppProfile: reading and writing the profile file.
#include "common/zorvikgl/zgl_app_profile.h"

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_registry_key.h"
#include "common/system/s_smart_buffer.h"
#include "linux/platform/pf_private_file.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAppProfile, "ZorvikGL::ZGLAppProfile", SSystem::SXMLDocument)

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

constexpr unsigned kHeaderBytes = 8;
constexpr unsigned kBitBufferBytes = 4096;

uint32_t LoadLittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLittleEndian(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

unsigned ReadFully(SSystem::SInputStream* stream, uint8_t* buffer, unsigned size) {
  unsigned total = 0;
  while (total < size) {
    const unsigned got = stream->Read(buffer + total, size - total);
    if (got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

// The new private file as an output stream; a write that does not go through
// whole is reported as nothing taken.
class PrivateFileStream : public SSystem::SOutputStream {
 public:
  explicit PrivateFileStream(ZPlatform::PrivateFile& file) : m_file(file) {}
  unsigned Write(const void* data, unsigned size) override {
    return ZPlatform::WritePrivateFile(m_file, data, size) ? size : 0;
  }

 private:
  ZPlatform::PrivateFile& m_file;
};

SXMLDocument* NewElement(SXMLDocument& parent, const char16_t* tag, unsigned length) {
  SXMLDocument* element = parent.NewDocument();
  element->m_nKind = SXMLDocument::nodeElement;
  element->m_strTag.Assign(tag, static_cast<int>(length));
  parent.m_arrayChildren.Add(element);
  return element;
}

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

int ZGLAppProfile::Load(const char16_t* path, const char16_t* key) {
  m_pProfileElement = nullptr;
  SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(
      path, SSystem::modeRead | SSystem::shareRead);
  if (file == nullptr) {
    return 1;
  }
  const int result = Read(file->GetInputStream(), key);
  delete file;
  if (result == 0) {
    m_strFilePath = path;
  }
  return result;
}

int ZGLAppProfile::Read(SSystem::SInputStream* stream, const char16_t* key) {
  m_pProfileElement = nullptr;
  uint8_t header[kHeaderBytes];
  if (stream == nullptr || ReadFully(stream, header, kHeaderBytes) != kHeaderBytes) {
    return 1;
  }
  const uint32_t length = LoadLittleEndian(header);
  if (length > kMaxTextBytes) {
    return 1;
  }
  OXMIR::ZGLDecrypt32InputStream decipher(stream);
  decipher.SetKey(key);
  decipher.PrepareDecryption(LoadLittleEndian(header + 4));
  OXMIR::ZGLDecodeBitStream bits(kBitBufferBytes);
  bits.AttachInputStream(&decipher);
  OXMIR::ZGLOXMIRNDecodeContext decoder(&bits);
  decoder.PrepareToDecode();
  // The buffer grows with what the decoder really delivers, so a forged
  // length costs nothing until the code backs it.
  SSystem::SSmartBuffer text;
  if (text.ReadFromStream(&decoder, length) != length) {
    return 1;
  }
  SSystem::SParserErrorTracer errors;
  if (ReadDocument(text.GetInputStream(), &errors) != 0) {
    return 1;
  }
  const int index = FindChild(nodeElement, u"profile");
  m_pProfileElement = index >= 0 ? m_arrayChildren[index] : NewElement(*this, u"profile", 7);
  return 0;
}

int ZGLAppProfile::Save(const char16_t* path, const char16_t* key) {
  if (path == nullptr || *path == 0) {
    return 1;
  }
  SString target(path);
  // A drive or a scheme: no disk file of this system.
  if (!target.GetDrivePart().IsEmpty()) {
    return 1;
  }
  target.Replace(u'\\', u'/');
  ZPlatform::PrivateFile file;
  if (!ZPlatform::BeginPrivateFile(target.GetMultiByte(), file)) {
    return 1;
  }
  PrivateFileStream stream(file);
  if (Write(&stream, key) != 0) {
    ZPlatform::DiscardPrivateFile(file);
    return 1;
  }
  return ZPlatform::CommitPrivateFile(file) ? 0 : 1;
}

int ZGLAppProfile::Write(SSystem::SOutputStream* stream, const char16_t* key) {
  SSystem::SSmartBuffer text;
  if (stream == nullptr || WriteDocument(text.GetOutputStream()) != 0 ||
      text.GetLength() > kMaxTextBytes) {
    return 1;
  }
  const auto length = static_cast<uint32_t>(text.GetLength());
  OXMIR::ZGLEncrypt32OutputStream encipher(stream);
  encipher.SetKey(key);
  uint8_t header[kHeaderBytes];
  StoreLittleEndian(header, length);
  StoreLittleEndian(header + 4, encipher.PrepareEncryption());
  if (stream->Write(header, kHeaderBytes) != kHeaderBytes) {
    return 1;
  }
  OXMIR::ZGLEncodeBitStream bits(kBitBufferBytes);
  bits.AttachOutputStream(&encipher);
  OXMIR::ZGLOXMIRNEncodeContext coder(&bits);
  coder.PrepareToEncode();
  if (text.WriteToStream(&coder, static_cast<int>(length)) != static_cast<int>(length)) {
    return 1;
  }
  coder.EncodeEndMark();
  coder.FinishCode();
  const int bitsFailed = bits.Flush();
  const int cipherFailed = encipher.Flush();
  return bitsFailed != 0 || cipherFailed != 0 ? 1 : 0;
}

void ZGLAppProfile::Reset(const char16_t* path) {
  RemoveContents();
  m_pProfileElement = NewElement(*this, u"profile", 7);
  m_strFilePath = path;
}

SXMLDocument* ZGLAppProfile::GetElement(const char16_t* path) {
  SXMLDocument* element = m_pProfileElement;
  if (element == nullptr || path == nullptr) {
    return element;
  }
  for (const char16_t* p = path; *p != 0;) {
    const char16_t* end = p;
    while (*end != 0 && !IsPathSeparator(*end)) {
      ++end;
    }
    const auto length = static_cast<unsigned>(end - p);
    if (length != 0) {
      const SString tag(p, static_cast<int>(length));
      const int index = element->FindChild(nodeElement, tag);
      element = index >= 0 ? element->m_arrayChildren[index] : NewElement(*element, p, length);
    }
    p = *end != 0 ? end + 1 : end;
  }
  return element;
}

SString& ZGLAppProfile::GetKeyText(SString& out, const char16_t* application) {
  SSystem::SRegistryKey settings;
  SString keyName(u"Software\\Kelto soft\\");
  keyName.Append(application != nullptr ? application : u"");
  if (settings.Open(SSystem::HKEY_CURRENT_USER, keyName, SSystem::KEY_READ) == 0) {
    out = settings.QueryValueText(u"ProfileKey");
    if (!out.IsEmpty()) {
      return out;
    }
  }
  out = kDefaultKey;
  return out;
}

}  // namespace ZorvikGL
