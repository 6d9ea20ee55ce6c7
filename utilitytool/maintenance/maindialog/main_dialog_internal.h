#pragma once
// What the main dialog's two halves share: the messages its threads post to
// it (main_dialog_host.cpp posts them, main_dialog.cpp takes them on the
// dialog's thread), the bound of its waits at the end, and the control
// helpers both use. Only the dialog's own files include it.
#include <algorithm>
#include <cstdint>

#include "platform/ui/controls/edit.h"
#include "platform/ui/core/window.h"
#include "utilitytool/maintenance/maindialog/main_dialog_controls.h"
#include "utilitytool/maintenance/maindialog/worker_host.h"

namespace qvk::utility {

// Posted to the dialog by its threads: work that touches windows.
inline constexpr ui::UINT kErrorBoxMessage = ui::WM_USER + 0x700;   // wParam: the text id
inline constexpr ui::UINT kTextTimerMessage = ui::WM_USER + 0x701;  // wParam: the interval
inline constexpr ui::UINT kReadFinishedMessage = ui::WM_USER + 0x702;  // wParam: the result
inline constexpr ui::UINT kPlainBoxMessage = ui::WM_USER + 0x703;      // wParam: the text id
// lParam: the std::function<void()> to run.
inline constexpr ui::UINT kRunMessage = ui::WM_USER + 0x704;
inline constexpr ui::UINT kReleaseControlsMessage = ui::WM_USER + 0x705;
inline constexpr ui::UINT kWriteFinishedMessage = ui::WM_USER + 0x706;  // the outcomes are queued

// The bound of a wait for a thread at the dialog's end (never reached).
inline constexpr uint32_t kThreadEndWaitMs = 10'000;

inline void SetEditReadOnly(ui::HWND dialog, int id, bool read_only) {
  ui::SendMessageW(ui::GetDlgItem(dialog, id), ui::EM_SETREADONLY, read_only ? 1 : 0, 0);
}

// While a print job announced on the pipe runs, the controls that
// WM_JOB_RUNNING disabled stay disabled whichever thread ends its work:
// only the pipe's end of the job gives them back.
inline bool HeldByPipeJob(const UtilityShared& shared, int id) {
  return shared.pipeJob != 0 &&
         std::find(kJobRunningSet.begin(), kJobRunningSet.end(), id) != kJobRunningSet.end();
}

}  // namespace qvk::utility
