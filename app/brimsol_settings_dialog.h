// CBrimSolServerDlg: the settings dialog (dialog 102) over the profile's
// "server" element: password, TCP and UDP ports, maximum connections and
// recording device. OK writes the values only when every check holds
// (the checks of CheckBrimsolSetting, in the dialog's order); a refused value
// is named in a message box, gets the focus and keeps the dialog open.
#pragma once

#include <string>
#include <vector>

#include "app/brimsol_modal_dialog.h"

namespace ZorvikGL {
class ZGLAppProfile;
}

class CBrimSolServerDlg : public CBrimsolModalDialog {
 public:
  // Control ids.
  enum {
    IDC_PASSWORD = 1000,
    IDC_TCP_PORT = 1001,
    IDC_UDP_PORT = 1002,
    IDC_MAX_CONNECTION = 1003,
    IDC_REC_DEVICE = 1004,
  };
  // Results of DoModal.
  enum { IDOK = 1, IDCANCEL = 2 };

  // Reads the server values from the profile (which must outlive the dialog).
  explicit CBrimSolServerDlg(ZorvikGL::ZGLAppProfile& profile);
  ~CBrimSolServerDlg() override;
  CBrimSolServerDlg(const CBrimSolServerDlg&) = delete;
  CBrimSolServerDlg& operator=(const CBrimSolServerDlg&) = delete;

  // Shows the dialog and waits: IDOK once OK held, IDCANCEL for Cancel,
  // closing the window, or EndDialog.
  int DoModal();
  // Builds the window and fills the controls, without showing it (DoModal
  // does it first). The recording devices fill control 1004.
  void Create();
  // Brings the shown dialog to the front.
  void Present() override;
  // Ends a DoModal that runs, as Cancel does (the about dialog with it).
  void EndDialog() override;

  // The devices offered in control 1004, in order (before Create); the
  // recorder's devices unless set.
  void SetDevices(const std::vector<std::string>& devices) { m_devices = devices; }
  // OK: true when every check held and the values were written (the dialog
  // then closes), false with a message shown.
  bool OnOK();

  // The controls, by id (tests drive the dialog through them).
  std::string GetControlText(int id) const;
  void SetControlText(int id, const char* text);
  int GetSelectedDevice() const;
  // The control that has the focus, 0 for none of the five.
  int GetFocusedControl() const;

 private:
  struct Window;

  ZorvikGL::ZGLAppProfile& m_profile;
  std::vector<std::string> m_devices;
  std::string m_strDevice;  // the stored device name
  Window* m_pWindow = nullptr;
};

// CAboutDlg: the about dialog (dialog 100), modal over its owner (a
// GtkWindow, or null).
class CAboutDlg {
 public:
  explicit CAboutDlg(void* owner) : m_pOwner(owner) {}
  CAboutDlg(const CAboutDlg&) = delete;
  CAboutDlg& operator=(const CAboutDlg&) = delete;
  int DoModal();
  // Ends a DoModal that runs.
  void EndDialog();

 private:
  void* m_pOwner;
  void* m_pDialog = nullptr;
};
