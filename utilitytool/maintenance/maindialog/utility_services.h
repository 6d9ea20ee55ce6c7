#pragma once
// UtilityServices: what the main dialog hands to the parts of the utility
// beside it, the pipe server and the configuration files, behind one seam.
// The program installs its services before the dialog runs; without them
// the dialog runs with NullUtilityServices(): no pipe (its events are set
// at once, as by a server that ended), and Import and Export do nothing.
#include <cstdint>

namespace qvk::utility {

class ServicesHost;  // worker_host.h

class UtilityServices {
 public:
  virtual ~UtilityServices() = default;

  // Starts the pipe server (UtilityPipeThread) with the dialog. It sets the
  // dialog's pipe-ready event once its pipe exists and pipe-ended when it
  // ends, and tells the dialog of jobs with WM_JOB_RUNNING and WM_JOB_IDLE.
  virtual void StartUtilityPipe(ServicesHost& dialog) = 0;
  // Whether the pipe exists (the dialog's shutdown stops it only then).
  virtual bool UtilityPipeExists(ServicesHost& dialog) = 0;
  // Tells the pipe server to end; false when it could not be told, and
  // the dialog then does not wait for pipe-ended.
  virtual bool StopUtilityPipe(ServicesHost& dialog) = 0;
  // Closes the pipe once the server ended (or was given up).
  virtual void CloseUtilityPipe(ServicesHost& dialog) = 0;

  // Import (4) and Export (5) in the dialog's mode: true when a file was
  // imported (the import-pending flag; the import group mask is set).
  virtual bool ImportConfig(ServicesHost& dialog, bool server_mode) = 0;
  virtual void ExportConfig(ServicesHost& dialog, bool server_mode) = 0;
};

UtilityServices& NullUtilityServices();

}  // namespace qvk::utility
