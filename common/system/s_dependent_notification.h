// Dependent notification: dependents that hear from the server they depend
// on, and the library-wide server that announces the engine's shut-down.
#pragma once

#include "common/system/s_reference.h"

namespace SSystem {

class SDependentNotificationServer;

// A dependent: linked into its server's list, with a weak link back to it.
class ZORVIK_API SDependentNotification : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SDependentNotification, SObject)

 public:
  constexpr SDependentNotification() noexcept = default;
  SDependentNotification(const SDependentNotification&) = delete;
  SDependentNotification& operator=(const SDependentNotification&) = delete;
  // Leaves the server's list.
  ~SDependentNotification() override;

  // The three handlers do nothing here.
  virtual void OnNotify(SDependentNotificationServer* server, int param);
  virtual void OnNotify(SDependentNotificationServer* server);
  virtual void OnServerClosing(SDependentNotificationServer* server);

  // The server this dependent is linked to, or null.
  SDependentNotificationServer* GetServer() const;

 private:
  friend class SDependentNotificationServer;

  SReference m_refServer;
  SDependentNotification* m_pPrevNotification = nullptr;
  SDependentNotification* m_pNextNotification = nullptr;
};

// A server relays what it hears to all its dependents, so servers can be
// chained. The list is changed under g_csmutexGlobal; handlers run outside it.
class ZORVIK_API SDependentNotificationServer : public SDependentNotification {
  VKL_DECLARE_RUNTIME_CLASS(SDependentNotificationServer, SDependentNotification)

 public:
  constexpr SDependentNotificationServer() noexcept = default;
  // Unlinks the remaining dependents without telling them.
  ~SDependentNotificationServer() override;

  // Relay to every dependent with this server as the server (the argument
  // received is not passed on). A dependent that dies during the relay is
  // skipped; the others still hear it.
  void OnNotify(SDependentNotificationServer* server, int param) override;
  void OnNotify(SDependentNotificationServer* server) override;
  // Runs CloseAll.
  void OnServerClosing(SDependentNotificationServer* server) override;

  // Appends a dependent (taking it from any other server first).
  void Add(SDependentNotification* notification);
  // Unlinks a dependent of this server; others are left alone.
  void Remove(SDependentNotification* notification);
  // Tells every dependent that the server closes and unlinks it; the server
  // has no dependents afterwards.
  void CloseAll();

  SDependentNotification* GetFirstDependent() const;

 private:
  template <class Handler>
  void ForEachDependent(Handler handler, bool removeAfter);

  SDependentNotification* m_pFirstDependent = nullptr;
};

// The library-wide server; the last Finalize runs its CloseAll.
ZORVIK_API extern SDependentNotificationServer g_dnsLibServ;

}  // namespace SSystem
