// ZorvikGL::ZGLAppProfile: reading and writing the profile file.
#include "common/zorvikgl/zgl_app_profile.h"

#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_registry_key.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/zcl_crc32.h"
#include "linux/platform/pf_replacement_file.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAppProfile, "ZorvikGL::ZGLAppProfile", SSystem::SXMLDocument)

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

constexpr unsigned kHeaderBytes = 8;
constexpr unsigned kBitBufferBytes = 4096;
// The integrity trailer after the code: this tag and the CRC-32 of the XML
// text. Earlier builds wrote none; their readers stop at the code's end and
// never see it.
constexpr unsigned kTrailerBytes = 8;
constexpr uint8_t kTrailerTag[4] = {'P', 'C', 'R', 'C'};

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

// Passes a stream's bytes through, counting them and keeping the last
// kTrailerBytes of them: where the code ends is known only once it is
// decoded, and the bytes after it have gone by then.
class TailKeepingStream : public SSystem::SInputStream {
 public:
  explicit TailKeepingStream(SSystem::SInputStream* inner) : m_pInner(inner) {}

  unsigned Read(void* buffer, unsigned size) override {
    const unsigned got = m_pInner->Read(buffer, size);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (got >= kTrailerBytes) {
      std::memcpy(m_tail, bytes + got - kTrailerBytes, kTrailerBytes);
    } else if (got != 0) {
      std::memmove(m_tail, m_tail + got, kTrailerBytes - got);
      std::memcpy(m_tail + kTrailerBytes - got, bytes, got);
    }
    m_nTotal += got;
    return got;
  }

  // Reads on until the end of the input, or until more than limit bytes
  // were read in all.
  void ReadToEnd(uint64_t limit) {
    uint8_t scratch[512];
    while (m_nTotal <= limit && Read(scratch, sizeof scratch) != 0) {
    }
  }

  uint64_t GetTotal() const { return m_nTotal; }
  // The last kTrailerBytes bytes read.
  const uint8_t* GetTail() const { return m_tail; }

 private:
  SSystem::SInputStream* m_pInner;
  uint64_t m_nTotal = 0;
  uint8_t m_tail[kTrailerBytes] = {};
};

// Traces errors as the tracer does and counts errors and warnings: a
// profile's text must read without either (the reader warns about each
// element that the end of a text cut short closes).
class ProfileTextReport : public SSystem::SParserErrorTracer {
 public:
  void OnError(SSystem::SStringParser* parser, const char16_t* message) override {
    ++m_nReports;
    SParserErrorTracer::OnError(parser, message);
  }
  void OnWarning(SSystem::SStringParser*, const char16_t* message) override {
    ++m_nReports;
    SSystem::Trace("%s warning: %s\n", GetParserName(), SString(message).GetMultiByte());
  }
  unsigned m_nReports = 0;
};

// Whether the code ended with its end mark right after the text, and what
// follows the code is nothing (a file of an earlier build) or a trailer that
// holds the text's CRC-32.
bool IsCompleteCode(OXMIR::ZGLOXMIRNDecodeContext& decoder, const OXMIR::ZGLDecodeBitStream& bits,
                    TailKeepingStream& raw, uint32_t textCRC) {
  uint8_t extra;
  if (decoder.Read(&extra, 1) != 0 || !decoder.IsEndMarkRead() || decoder.GetPostBits() != 0) {
    return false;
  }
  // The code is a whole number of words up to the last bit it took.
  const uint64_t codeBytes = (bits.GetBitsTaken() + 31) / 32 * 4;
  raw.ReadToEnd(codeBytes + kTrailerBytes);
  if (raw.GetTotal() == codeBytes) {
    return true;
  }
  if (raw.GetTotal() != codeBytes + kTrailerBytes) {
    return false;
  }
  const uint8_t* trailer = raw.GetTail();
  return std::memcmp(trailer, kTrailerTag, sizeof kTrailerTag) == 0 &&
         LoadLittleEndian(trailer + 4) == textCRC;
}

// The new private file as an output stream; a write that does not go through
// whole is reported as nothing taken.
class ReplacementFileStream : public SSystem::SOutputStream {
 public:
  explicit ReplacementFileStream(ZPlatform::ReplacementFile& file) : m_file(file) {}
  unsigned Write(const void* data, unsigned size) override {
    return ZPlatform::WriteReplacementFile(m_file, data, size) ? size : 0;
  }

 private:
  ZPlatform::ReplacementFile& m_file;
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
  TailKeepingStream raw(stream);
  OXMIR::ZGLDecrypt32InputStream decipher(&raw);
  decipher.SetKey(key);
  decipher.PrepareDecryption(LoadLittleEndian(header + 4));
  OXMIR::ZGLDecodeBitStream bits(kBitBufferBytes);
  bits.AttachInputStream(&decipher);
  OXMIR::ZGLOXMIRNDecodeContext decoder(&bits);
  decoder.PrepareToDecode();
  ZorvikCL::CRC32InputStream checked(&decoder);
  // The buffer grows with what the decoder really delivers, so a forged
  // length costs nothing until the code backs it.
  SSystem::SSmartBuffer text;
  if (text.ReadFromStream(&checked, length) != length ||
      !IsCompleteCode(decoder, bits, raw, checked.GetCRC32())) {
    return 1;
  }
  ProfileTextReport report;
  if (ReadDocument(text.GetInputStream(), &report) != 0 || report.m_nReports != 0) {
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
  ZPlatform::ReplacementFile file;
  if (!ZPlatform::BeginPrivateFile(target.GetMultiByte(), file)) {
    return 1;
  }
  ReplacementFileStream stream(file);
  if (Write(&stream, key) != 0) {
    ZPlatform::DiscardReplacementFile(file);
    return 1;
  }
  return ZPlatform::CommitReplacementFile(file) ? 0 : 1;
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
  ZorvikCL::CRC32OutputStream checked(&coder);
  if (text.WriteToStream(&checked, static_cast<int>(length)) != static_cast<int>(length)) {
    return 1;
  }
  coder.EncodeEndMark();
  coder.FinishCode();
  const int bitsFailed = bits.Flush();
  const int cipherFailed = encipher.Flush();
  if (bitsFailed != 0 || cipherFailed != 0) {
    return 1;
  }
  uint8_t trailer[kTrailerBytes];
  std::memcpy(trailer, kTrailerTag, sizeof kTrailerTag);
  StoreLittleEndian(trailer + 4, checked.GetCRC32());
  return stream->Write(trailer, kTrailerBytes) == kTrailerBytes ? 0 : 1;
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
