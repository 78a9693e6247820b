// The account service's reply over arbitrary bytes: the read must end
// without reading outside them, and a result other than the fixed "no usable
// reply" must agree with the tree it leaves: an element "brimsol" under the
// document, its `err`, and its `code` when that fits 32 bits (-2 else).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/brimsol_account.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > SSystem::kMaxAccountReplyBytes + 16) {
    return 0;
  }
  // A copy of exactly the bytes, so an overread is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  SSystem::SXMLDocument reply;
  SSystem::SString error;
  const int result = ReadBrimsolAccountReply(reply, bytes.data(), bytes.size(), error);
  if (result == accountBadReply && error == SSystem::SString(kBrimsolTextServerError)) {
    return 0;
  }
  FUZZ_CHECK(size <= SSystem::kMaxAccountReplyBytes);
  SSystem::SXMLDocument* element = FindBrimsolAccountReply(reply);
  FUZZ_CHECK(element != nullptr);
  FUZZ_CHECK(error == element->GetAttrString(u"err", u""));
  const int64_t code = element->GetAttrInteger(u"code", accountBadReply);
  FUZZ_CHECK(code == result || (result == accountBadReply && (code < INT32_MIN || code > INT32_MAX)));
  // The session id a login would take.
  element->GetAttrString(u"sid", u"").GetMultiByte();
  return 0;
}
