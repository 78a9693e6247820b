// Arbitrary bytes through RSA96: the first 12 bytes as a public key blob
// for a writer that enciphers the rest, read back by a reader whose own key
// pair is fixed; and the rest as cipher text for that reader. Every whole
// block gives 11 bytes, a partial one is flagged, nothing else is read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_rsa96.h"
#include "fuzz/fuzz_check.h"

namespace {

// Names the broken expectation before aborting.
class FuzzSource : public SSystem::SInputStream {
 public:
  FuzzSource(const uint8_t* data, size_t size) : m_pData(data), m_nLeft(size) {}
  unsigned Read(void* buffer, unsigned size) override {
    const auto take = static_cast<unsigned>(std::min<size_t>({size_t{size}, m_nLeft, size_t{7}}));
    if (take == 0) {
      return 0;
    }
    std::memcpy(buffer, m_pData, take);
    m_pData += take;
    m_nLeft -= take;
    return take;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nLeft;
};

class FuzzSink : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* data, unsigned size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return size;
  }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> ReadAll(const OXMIR::RSA96CryptContext& key, const uint8_t* data, size_t size,
                             bool& truncated) {
  FuzzSource source(data, size);
  OXMIR::ZGLDecryptRSA96InputStream reader(&source);
  static_cast<OXMIR::RSA96CryptContext&>(reader) = key;
  std::vector<uint8_t> plain;
  uint8_t buffer[50];
  while (unsigned got = reader.Read(buffer, sizeof(buffer))) {
    plain.insert(plain.end(), buffer, buffer + got);
  }
  truncated = reader.IsTruncated();
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > 4096) {
    return 0;
  }
  static OXMIR::RSA96CryptContext key;
  static uint8_t blob[12];
  static bool ready = false;
  if (!ready) {
    key.SetKey(u"fuzz");
    key.CreateKeyFromState(blob, 1);
    ready = true;
  }
  const uint8_t* rest = data + 12;
  const size_t restSize = size - 12;
  bool truncated = false;
  const std::vector<uint8_t> plain = ReadAll(key, rest, restSize, truncated);
  FUZZ_CHECK(plain.size() == restSize / 12 * 11);
  FUZZ_CHECK(truncated == (restSize % 12 != 0));

  // Enciphered for the fixed reader, the rest reads back followed by 0xFF.
  FuzzSink sink;
  OXMIR::ZGLEncryptRSA96OutputStream writer(&sink);
  writer.SetKey(u"fuzz");
  writer.SetPublicKey(blob);
  FUZZ_CHECK(writer.Write(rest, static_cast<unsigned>(restSize)) == restSize);
  FUZZ_CHECK(writer.Flush() == 0);
  FUZZ_CHECK(sink.bytes.size() == (restSize + 10) / 11 * 12);
  const std::vector<uint8_t> back = ReadAll(key, sink.bytes.data(), sink.bytes.size(), truncated);
  FUZZ_CHECK(!truncated && back.size() >= restSize &&
        (restSize == 0 || std::memcmp(back.data(), rest, restSize) == 0));
  for (size_t i = restSize; i < back.size(); ++i) {
    FUZZ_CHECK(back[i] == 0xFF);
  }
  // Any blob: any modulus, small or zero, reads without fault.
  OXMIR::ZGLEncryptRSA96OutputStream other(&sink);
  other.SetPublicKey(data);
  other.Write(rest, static_cast<unsigned>(restSize));
  other.Flush();
  return 0;
}
