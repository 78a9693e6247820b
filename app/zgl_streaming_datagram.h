// The UDP datagrams between clients and the streaming server: the check that
// a client's datagram is well-formed before any of its text is parsed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvikGL {

// A client datagram: [u32 length of the XML text][u32 CRC-32 of the XML
// text][XML text], little-endian.
constexpr size_t kClientDatagramHeaderBytes = 8;
// The largest datagram the server receives.
constexpr size_t kMaxDatagramBytes = 65536;
// The reply to a UDP "login": this many zero bytes.
constexpr size_t kLoginReplyBytes = 24;

// The XML text of a client datagram, or null when the datagram is to be
// dropped: shorter than its header or longer than kMaxDatagramBytes, a length
// field other than its size minus the header, a CRC-32 that does not match,
// a text that does not open with the "commands" element (after an optional
// UTF-8 byte-order mark, XML declaration and white space), or one that holds
// a declaration ("<!" other than a comment or CDATA section). So text from
// anybody reaches the XML reader only in this one shape, without document
// types or entities.
const char* CheckClientDatagram(const void* datagram, size_t size, size_t& textLength);

}  // namespace ZorvikGL
