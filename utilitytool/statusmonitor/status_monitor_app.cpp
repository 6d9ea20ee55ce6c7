#include "utilitytool/statusmonitor/status_monitor_app.h"

#include <algorithm>
#include <thread>

#include "driver/shared/helpers/status_pipe_words.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/module.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"

namespace qvk::statusmonitor {
namespace {

constexpr size_t kMaxPipeName = sys::kMaxPath;
constexpr size_t kMaxStemUnits = 50;
constexpr size_t kSuffixUnits = 6;  // ".exe" and "SM"

}  // namespace

std::u16string StatusPipeNameFor(std::u16string_view module_path) {
  const size_t separator = module_path.rfind(u'\\');
  std::u16string_view file =
      separator == std::u16string_view::npos ? module_path : module_path.substr(separator + 1);
  file = file.substr(0, file.size() > kSuffixUnits ? file.size() - kSuffixUnits : 0);
  file = file.substr(0, kMaxStemUnits);
  std::u16string name = std::u16string(ipc::kLocalPipePrefix) + std::u16string(file) +
                        std::u16string(driver::kStatusPipeSuffix);
  name.resize(std::min(name.size(), kMaxPipeName - 1));
  return name;
}

CStatusMonitorApp::CStatusMonitorApp(StatusWindows& windows) : server_(windows) {}

CStatusMonitorApp::~CStatusMonitorApp() = default;

bool CStatusMonitorApp::InitInstance() {
  single_instance_ = ipc::NamedMutex::Create(kSingleInstanceMutexName, false);
  if (!single_instance_ || sys::GetLastError() == ERROR_ALREADY_EXISTS) {
    single_instance_.reset();  // another instance serves this logon
    return false;
  }
  sys::OutputDebugStringW(u"Start Status Monitor");

  ipc::PipeOptions options;
  options.maxInstances = ipc::PIPE_UNLIMITED_INSTANCES;
  options.outBufferSize = kStatusMessageMaxBytes;
  options.inBufferSize = kStatusMessageMaxBytes;
  options.defaultTimeoutMs = 0;
  options.access = StatusPipeAccess();
  pipe_ = ipc::PipeServer::Create(StatusPipeNameFor(process::OwnModuleWindowsFileName()), options);
  if (!pipe_) {
    sys::OutputDebugStringW(u"CreatePipe failed");
    single_instance_.reset();
    return false;
  }

  end_event_ = std::make_unique<ipc::Event>(ipc::Event::ResetMode::Manual, false);
  std::thread pipe_thread(&CStatusMonitorApp::StatusPipeThread, this);
  end_event_->Wait(ipc::INFINITE);
  pipe_thread.join();

  end_event_->Reset();
  end_event_.reset();
  pipe_.reset();
  single_instance_->Release();  // not owned: fails quietly, as it always did
  single_instance_.reset();
  return false;
}

void CStatusMonitorApp::StatusPipeThread(CStatusMonitorApp* app) {
  app->server_.Serve(*app->pipe_);
  app->end_event_->Set();
}

}  // namespace qvk::statusmonitor
