// Splits, decodes and encodes arbitrary URL text: no overread; the parts of
// a split URL come from the text; form and URL encoding decode back to the
// text they encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/system/s_http_file.h"
#include "common/system/s_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  SSystem::SString text;
  text.DecodeText(SSystem::SString::CHARSET_UTF8, data, static_cast<int>(size));

  SSystem::SString scheme, host, port, user, password, path;
  if (SSystem::SplitURL(text, scheme, host, port, user, password, path) == 0) {
    if (text.Find(u"://") < 0 || scheme.GetLength() > text.GetLength() ||
        host.GetLength() > text.GetLength() || port.GetLength() > text.GetLength() ||
        path.IsEmpty() || path[0] != u'/') {
      abort();
    }
  }
  SSystem::SString decoded;
  SSystem::DecodeURLString(decoded, text);

  // Encoding loses nothing: the text (up to its first 0 unit, as the
  // encoders read it) comes back.
  for (auto encode : {&SSystem::EncodeFormString, &SSystem::EncodeURLString}) {
    SSystem::SString encoded, back;
    encode(encoded, text);
    SSystem::DecodeURLString(back, encoded);
    if (SSystem::SString::Compare(back, text) != 0) {
      abort();
    }
  }
  return 0;
}
