#include "silentinstall/setupwizard/state/installer_state.h"

#include "silentinstall/setupwizard/log/marks.h"

namespace qvk::setup {

void InstallerState::ApplyLogOptions() {
  enableLm = !options[Option::EnableLm].empty();
  logConsole = !options[Option::LogConsole].empty();
  mark = !options[Option::Mark].empty();
  dir = options[Option::Dir];
  log.Configure(logConsole, dir);
  // The options alone say whether the run keeps marks: a marks file of an
  // earlier configuration of the process is not written on.
  if (mark && !dir.empty()) {
    OpenMarksFile(dir);
  } else {
    CloseMarksFile();
  }
}

bool InstallerState::SetMarkIfEnabled(uint32_t bit) const {
  return setup::SetMarkIfEnabled(mark, bit);
}

}  // namespace qvk::setup
