// What the tray needs of the dialog it has open (settings or account): to
// bring it forward, and to end it on the exit path.
#pragma once

class CBrimsolModalDialog {
 public:
  virtual ~CBrimsolModalDialog() = default;
  // Brings the shown dialog to the front.
  virtual void Present() = 0;
  // Ends a DoModal that runs, as Cancel does.
  virtual void EndDialog() = 0;
};
