#include "silentinstall/setupwizard/app/installer_workers.h"

namespace qvk::setup {

InstallerWorkers BuiltInWorkers() {
  InstallerWorkers workers;
  return workers;
}

}  // namespace qvk::setup
