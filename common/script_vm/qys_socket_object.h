// QYSZorvik2::SocketObject: the script class "SSystem::Socket", a file
// object whose file is an IPv4 socket (SSystem::SSocket). Stream data move
// with the File calls Read and Write on the same handle; the natives below
// add binding, connecting, listening, accepting, waiting for readiness,
// datagrams and addresses. Making or connecting a socket needs the network
// in the machine's script policy. Nothing of the socket is saved: a loaded
// object holds a socket without a handle.
//
// Socket address records in script memory are the 16-byte IPv4 address
// (16-bit family 2, 16-bit port and 32-bit address in network order, 8 zero
// bytes), passed through unchanged.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_file_object.h"

namespace QYSZorvik2 {

class ZORVIK_API SocketObject : public FileObject {
  VKL_DECLARE_RUNTIME_CLASS(SocketObject, FileObject)

 public:
  // Longest address record a datagram's sender is written into (IPv4).
  static constexpr uint32_t ADDRESS_RECORD_BYTES = 16;

  // Holds a new socket without a handle.
  SocketObject();
  const char* GetClassName() const override;
  // "SSystem::Socket".
  const char16_t* GetScriptClassName() override;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Socket();
// (this, int port, kind: low byte 1 UDP else TCP, text dotted IPv4 address
// or none) -> int, 0 bound.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Create(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Close(QYSZorvik2Processor::Context* context,
                                                              uint64_t* arguments);
// (this, text host, int port) -> int: 0, 1 no socket or no such host, 4 failed.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Connect(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, int backlog) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Listen(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, receiving Socket object) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Accept(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, int64 mask: bit 0 readable, bit 1 writable, 0 both; int64 time-out
// in ms, -1 until ready) -> int64 ready bits, 0 time-out, 4 failed, 16 no socket.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_Poll(QYSZorvik2Processor::Context* context,
                                                             uint64_t* arguments);
// (this, buffer, int64 count, address record, cell of its size) -> uint bytes.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_ReceiveFrom(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, data, int64 count, address record, int its size) -> uint bytes.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_SendTo(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, string out) -> int, 1 before the first accepted connection.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_GetAcceptedCleintIP(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (string out) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Socket_GetLocalMachineIP(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
