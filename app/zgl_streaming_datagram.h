// The UDP datagrams between clients and the streaming server: the check that
// a client's datagram is well-formed before any of its text is parsed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SSystem {
template <class T>
class SArray;
}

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

// A server datagram: [u32 kind][u32 payload length][u32 CRC-32 of the
// payload][u32 0][u64 sequence][payload], little-endian.
constexpr unsigned kServerDatagramHeaderBytes = 24;
constexpr unsigned kServerSequenceOffset = 16;
// The largest datagram IPv4 carries: 65,535 bytes less the IP and UDP
// headers. A larger one can never be sent.
constexpr unsigned kMaxServerDatagramBytes = 65507;

// Kinds of server datagrams.
constexpr uint32_t kDatagramSound = 1;
constexpr uint32_t kDatagramVideo = 2;
constexpr uint32_t kDatagramCursor = 3;

// Writes the header and the payload into datagram (replacing what it held).
void BuildServerDatagram(uint32_t kind, uint64_t sequence, const void* payload, unsigned length,
                         SSystem::SArray<unsigned char>& datagram);
// The same with a payload in two parts, head then body.
void BuildServerDatagram(uint32_t kind, uint64_t sequence, const void* head, unsigned headLength, const void* body,
                         unsigned bodyLength, SSystem::SArray<unsigned char>& datagram);
// The kind of a whole server datagram.
uint32_t ServerDatagramKind(const SSystem::SArray<unsigned char>& datagram);
// The little-endian 32-bit value at bytes.
uint32_t ReadLittleEndian32(const unsigned char* bytes);

}  // namespace ZorvikGL
