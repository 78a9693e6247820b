// QYSZorvik2::SocketObject and the natives of "SSystem::Socket".
#include "common/script_vm/qys_socket_object.h"

#include <algorithm>
#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_retirement.h"
#include "common/system/s_socket.h"

namespace QYSZorvik2 {

S_IMPLEMENT_FORWARDING_CLASS(SocketObject, "QYSZorvik2::SocketObject", FileObject, ForwardTarget)

SocketObject::SocketObject() { TakeFile(new SSystem::SSocket, nullptr, 0, true); }

const char* SocketObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* SocketObject::GetScriptClassName() { return u"SSystem::Socket"; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using SSystem::SSocket;

const char16_t* const kSocketNoError = nullptr;

// The step of a poll without time-out: the object is looked up again and
// the caller's entry renewed between steps.
constexpr int64_t kSocketPollStep = 10;

// A poll without limit, in steps. A socket object deleted meanwhile counts
// as no socket; a calling thread being stopped ends the wait as a time-out.
uint64_t SocketPollWithoutLimit(const BindingCall& call, uint64_t mask) {
  auto* shell = static_cast<QYSZorvik2Processor::ContextShell*>(call.GetContext());
  for (;;) {
    auto* socket = call.As<SSocket>(0);
    if (socket == nullptr) {
      return SSocket::POLL_NO_SOCKET;
    }
    const uint64_t ready = socket->Poll(mask, kSocketPollStep);
    if (ready != 0 || call.GetContext()->LoadRunState() != QYSZorvik2Processor::STATE_RUNNING) {
      return ready;
    }
    QYSZorvik2Processor::RenewNativeEntry(shell);
  }
}

}  // namespace

QYSZorvik2::Object* qys_new_object_SSystem_Socket() { return new QYSZorvik2::SocketObject; }

const char16_t* qys_nakedcall_SSystem_Socket_Create(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::Create"),
                             [](const BindingCall& call, SSocket& socket) {
                               if (!call.CheckNetwork("Socket::Create")) {
                                 call.SetInt(1);
                                 return kSocketNoError;
                               }
                               SSystem::SString address;
                               bool present = false;
                               const bool named = call.Text(3, address, &present) && present;
                               call.SetInt(socket.Create(call.Int(1), call.Slot(2),
                                                         named ? address.GetString() : nullptr));
                               return kSocketNoError;
                             });
}

const char16_t* qys_nakedcall_SSystem_Socket_Close(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::Close"),
                             [](const BindingCall&, SSocket& socket) {
                               socket.Close();
                               return kSocketNoError;
                             });
}

const char16_t* qys_nakedcall_SSystem_Socket_Connect(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(
      context, arguments, QYS_INVALID_THIS("Socket::Connect"),
      [](const BindingCall& call, SSocket& socket) {
        SSystem::SString host;
        if (!call.Text(1, host)) {
          return QYS_INVALID_POINTER("pwszHostAddress", "Socket::Connect");
        }
        const bool allowed = call.CheckNetwork("Socket::Connect");
        call.SetInt(allowed ? socket.Connect(host.GetString(), call.Int(2)) : 1);
        return kSocketNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_Socket_Listen(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::Listen"),
                             [](const BindingCall& call, SSocket& socket) {
                               call.SetInt(socket.Listen(call.Int(1)));
                               return kSocketNoError;
                             });
}

const char16_t* qys_nakedcall_SSystem_Socket_Accept(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::Accept"),
                             [](const BindingCall& call, SSocket& socket) {
                               auto* receiver = call.As<SSocket>(1);
                               if (receiver == nullptr) {
                                 return QYS_INVALID_OBJECT("Socket::Accept");
                               }
                               call.SetInt(socket.Accept(*receiver));
                               return kSocketNoError;
                             });
}

const char16_t* qys_nakedcall_SSystem_Socket_Poll(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::Poll"),
                             [](const BindingCall& call, SSocket& socket) {
                               const uint64_t mask = call.Slot(1);
                               const int64_t timeout = call.Int64(2);
                               if (!socket.IsOpen()) {
                                 call.SetResult(SSocket::POLL_NO_SOCKET);
                               } else if (timeout == SSocket::POLL_INFINITE) {
                                 call.SetResult(SocketPollWithoutLimit(call, mask));
                               } else {
                                 call.SetResult(socket.Poll(mask, std::max<int64_t>(timeout, 0)));
                               }
                               return kSocketNoError;
                             });
}

// The sender's address goes into a record translated for the size its cell
// holds, at most an IPv4 record, and the size written back never exceeds
// what was translated.
const char16_t* qys_nakedcall_SSystem_Socket_ReceiveFrom(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(
      context, arguments, QYS_INVALID_THIS("Socket::ReceiveFrom"),
      [](const BindingCall& call, SSocket& socket) {
        const uint64_t count = call.Slot(2);
        if (count == 0 || !socket.IsOpen()) {
          call.SetUint(count == 0 ? 0 : 1);
          return kSocketNoError;
        }
        void* buffer = nullptr;
        if (count > INT32_MAX || !call.Address(1, count, AddressKind::required, buffer, true)) {
          return QYS_INVALID_BUFFER("Socket::ReceiveFrom");
        }
        void* cell = nullptr;
        void* record = nullptr;
        int capacity = 0;
        call.Address(4, sizeof(int32_t), AddressKind::unchecked, cell, true);
        if (cell != nullptr) {
          int32_t asked;
          std::memcpy(&asked, cell, sizeof asked);
          capacity = std::clamp<int32_t>(asked, 0, QYSZorvik2::SocketObject::ADDRESS_RECORD_BYTES);
          call.Address(3, static_cast<uint32_t>(capacity), AddressKind::unchecked, record, true);
        }
        int length = capacity;
        const bool withAddress = record != nullptr;
        const int received = socket.ReceiveFrom(
            buffer, static_cast<int>(count), withAddress ? static_cast<sockaddr*>(record) : nullptr,
            withAddress ? &length : nullptr);
        if (withAddress) {
          const int32_t reported = std::clamp(length, 0, capacity);
          std::memcpy(cell, &reported, sizeof reported);
        }
        call.SetUint(static_cast<uint32_t>(std::max(received, 0)));
        return kSocketNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_Socket_SendTo(Context* context, uint64_t* arguments) {
  return CallMethod<SSocket>(
      context, arguments, QYS_INVALID_THIS("Socket::SendTo"),
      [](const BindingCall& call, SSocket& socket) {
        const uint64_t count = call.Slot(2);
        if (count == 0 || !socket.IsOpen()) {
          call.SetUint(count == 0 ? 0 : 1);
          return kSocketNoError;
        }
        void* data = nullptr;
        if (count > INT32_MAX || !call.Address(1, count, AddressKind::required, data)) {
          return QYS_INVALID_BUFFER("Socket::SendTo");
        }
        const int32_t size = call.Int(4);
        void* record = nullptr;
        if (size > 0) {
          call.Address(3, static_cast<uint32_t>(size), AddressKind::unchecked, record);
        }
        const int sent =
            socket.SendTo(data, static_cast<int>(count), static_cast<const sockaddr*>(record),
                          record != nullptr ? size : 0);
        call.SetUint(static_cast<uint32_t>(std::max(sent, 0)));
        return kSocketNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_Socket_GetAcceptedCleintIP(Context* context,
                                                                 uint64_t* arguments) {
  return CallMethod<SSocket>(context, arguments, QYS_INVALID_THIS("Socket::GetAcceptedCleintIP"),
                             [](const BindingCall& call, SSocket& socket) {
                               if (!call.StringRecord(1)) {
                                 return QYS_INVALID_POINTER("strAddress",
                                                            "Socket::GetAcceptedCleintIP");
                               }
                               SSystem::SString address;
                               const int result = socket.GetAcceptedCleintIP(address);
                               if (result == 0) {
                                 call.WriteString(1, address);
                               }
                               call.SetInt(result);
                               return kSocketNoError;
                             });
}

const char16_t* qys_nakedcall_SSystem_Socket_GetLocalMachineIP(Context* context,
                                                               uint64_t* arguments) {
  const BindingCall call(context, arguments);
  if (!call.StringRecord(0)) {
    return QYS_INVALID_POINTER("strAddrIP", "Socket::GetLocalMachineIP");
  }
  SSystem::SString address;
  const int result = SSocket::GetLocalMachineIP(address);
  if (result == 0) {
    call.WriteString(0, address);
  }
  call.SetInt(result);
  return nullptr;
}
