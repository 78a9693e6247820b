// SSystem::SScriptPolicy: what the scripts of one script machine may do
// outside the machine. Scripts, modules and saved states are outside input;
// the host that owns a machine decides how far they reach.
//
// A policy says whether scripts may start programs and shell opens, whether
// they may use the network, which folders they may read, the one folder they
// may write (none at all is allowed too), and whether they may write
// everywhere (which also lets them switch the environment into accepting
// every file for writing). A machine that runs the user's own scripts allows
// everything; one that runs the scripts of a document starts with no
// programs, no network, reads inside the document's folder and writes inside
// one writable folder (ForDocument).
//
// Paths: a disk path is compared as the system would follow it when it is
// checked: '\' counts as '/', "." and ".." are resolved, and every symbolic
// link along its existing part is replaced by its target, so no spelling of
// a detour leads outside a folder. Folders are resolved the same way when
// they are given. A folder holds itself and everything below it; the
// writable folder is readable too. Paths with a scheme: a disk scheme
// ("file://", "fragments://") is checked by its disk path, a network scheme
// needs the network (for reading and writing), and any other scheme is
// readable only where everything is readable and writable only where writing
// everywhere is allowed. An empty path is refused, and so is a path that
// cannot be resolved (a loop of links) where the answer depends on where it
// leads.
//
// The host widens and narrows with the setters; a script may only Narrow,
// which intersects and so never widens. A policy is a value: copies are
// independent, and one object is not guarded for concurrent change (its
// holder guards it).
#pragma once

#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace SSystem {

class ZORVIK_API SScriptPolicy {
 public:
  // Everything allowed.
  SScriptPolicy();
  // No programs, no network; reads inside readableFolder, writes inside
  // writableFolder (null: writes nowhere). A folder that cannot be resolved
  // is left out, so nothing is allowed in its place.
  static SScriptPolicy ForDocument(const char16_t* readableFolder, const char16_t* writableFolder);
  // Nothing allowed: no programs, no network, no path readable or writable.
  static SScriptPolicy Nothing();

  bool MayStartPrograms() const { return m_startPrograms; }
  bool MayUseNetwork() const { return m_useNetwork; }
  bool MayWriteEverywhere() const { return m_writeEverywhere; }
  bool MayReadEverywhere() const;
  // Everything allowed, as for a machine that runs the user's own scripts:
  // no path needs to be looked at.
  bool IsUnrestricted() const { return m_startPrograms && m_useNetwork && m_writeEverywhere; }
  bool MayRead(const char16_t* path) const;
  bool MayWrite(const char16_t* path) const;

  // The same questions for a named operation of a script (such as
  // "File::RemoveFile"): on refusal, one trace line names the operation, the
  // path and the rule that refused it. write selects MayWrite over MayRead.
  bool CheckPath(const char16_t* path, bool write, const char* operation) const;
  bool CheckNetwork(const char* operation) const;
  bool CheckPrograms(const char* operation) const;
  bool CheckWriteEverywhere(const char* operation) const;

  // Host side: these may widen the policy.
  void SetStartPrograms(bool allowed) { m_startPrograms = allowed; }
  void SetUseNetwork(bool allowed) { m_useNetwork = allowed; }
  void SetWriteEverywhere(bool allowed) { m_writeEverywhere = allowed; }
  // Adds a readable folder; false (nothing added) when it cannot be resolved.
  bool AddReadableFolder(const char16_t* folder);
  void ClearReadableFolders() { m_readable.clear(); }
  // The one writable folder (null or empty: none); false, with no writable
  // folder left, when it cannot be resolved.
  bool SetWritableFolder(const char16_t* folder);

  // Keeps only what both this policy and other allow: each permission where
  // both grant it, the readable places inside both, the writable folder
  // inside both writable places. Never grants what this policy refused.
  void Narrow(const SScriptPolicy& other);

  // Resolved folders (UTF-8, '/' separators, no trailing '/' except the
  // root "/", which holds everything); the writable folder is empty when
  // there is none.
  const std::vector<std::string>& GetReadableFolders() const { return m_readable; }
  const std::string& GetWritableFolder() const { return m_writable; }

 private:
  // Where a path leads: a resolved disk path, the network, or another scheme.
  enum class Place { disk, network, other, refused };
  // diskPath: the path on the disk (scheme taken off) for Place::disk.
  static Place Locate(const char16_t* path, const char16_t*& diskPath);
  bool IsReadable(const std::string& diskPath) const;
  bool IsWritable(const std::string& diskPath) const;

  std::vector<std::string> m_readable;
  std::string m_writable;
  bool m_startPrograms = true;
  bool m_useNetwork = true;
  bool m_writeEverywhere = true;
};

}  // namespace SSystem
