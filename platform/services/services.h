#pragma once
// The service control manager of the simulated machine, shared by every
// process of one host root.
//
// As on Windows: a service is stopped, start pending, running or stop
// pending; a pending service reports a check point that grows while it makes
// progress and a wait hint (ms) for the next step. ControlService with
// SERVICE_CONTROL_STOP asks a running service to stop (it refuses with
// ERROR_DEPENDENT_SERVICES_RUNNING while an active service depends on it);
// StartServiceW starts a stopped one.
// Here: the machine has "Spooler" and "Fax", which depends on it, both
// running until told otherwise. A pending service takes one step each time
// its status is queried; a stop or a start takes two steps unless a test
// says otherwise (services_testing.h). Nothing runs behind a service: its
// state is what the other layers of this machine look at (the spooler
// answers no call unless it runs). What a running service holds (a file it
// has loaded, an object in use) is kept here too, so that the files layer can
// refuse to delete it.
//
// Failures: false or null with the last error: ERROR_INVALID_HANDLE,
// ERROR_SERVICE_DOES_NOT_EXIST (1060), ERROR_SERVICE_NOT_ACTIVE (1062, stop
// of a stopped service), ERROR_SERVICE_ALREADY_RUNNING (1056),
// ERROR_INVALID_SERVICE_CONTROL (1052, a control other than stop, or a
// service that refuses to stop), ERROR_SERVICE_CANNOT_ACCEPT_CTRL (1061, a
// pending service), ERROR_DEPENDENT_SERVICES_RUNNING (1051),
// ERROR_SERVICE_DEPENDENCY_FAIL (1068: here a service is not started for the
// one that depends on it), ERROR_INVALID_LEVEL, ERROR_INSUFFICIENT_BUFFER.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::svc {

inline constexpr char16_t kSpoolerService[] = u"Spooler";
inline constexpr char16_t kFaxService[] = u"Fax";

inline constexpr uint32_t ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
inline constexpr uint32_t ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr uint32_t ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
// What a call to a service that is not running gets (its RPC server is gone).
inline constexpr uint32_t RPC_S_SERVER_UNAVAILABLE = 1722;

inline constexpr uint32_t SERVICE_STOPPED = 1;
inline constexpr uint32_t SERVICE_START_PENDING = 2;
inline constexpr uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr uint32_t SERVICE_RUNNING = 4;

inline constexpr uint32_t SERVICE_CONTROL_STOP = 1;

inline constexpr uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr uint32_t SERVICE_QUERY_STATUS = 0x0004;
inline constexpr uint32_t SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr uint32_t SERVICE_START = 0x0010;
inline constexpr uint32_t SERVICE_STOP = 0x0020;
inline constexpr uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

// EnumDependentServicesW's state filter.
inline constexpr uint32_t SERVICE_ACTIVE = 1;
inline constexpr uint32_t SERVICE_INACTIVE = 2;
inline constexpr uint32_t SERVICE_STATE_ALL = 3;

inline constexpr uint32_t SC_STATUS_PROCESS_INFO = 0;
inline constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr uint32_t SERVICE_ACCEPT_STOP = 0x1;

struct SERVICE_STATUS {
  uint32_t dwServiceType;
  uint32_t dwCurrentState;
  uint32_t dwControlsAccepted;
  uint32_t dwWin32ExitCode;
  uint32_t dwServiceSpecificExitCode;
  uint32_t dwCheckPoint;
  uint32_t dwWaitHint;
};
static_assert(sizeof(SERVICE_STATUS) == 28);

struct SERVICE_STATUS_PROCESS {
  uint32_t dwServiceType;
  uint32_t dwCurrentState;
  uint32_t dwControlsAccepted;
  uint32_t dwWin32ExitCode;
  uint32_t dwServiceSpecificExitCode;
  uint32_t dwCheckPoint;
  uint32_t dwWaitHint;
  uint32_t dwProcessId;
  uint32_t dwServiceFlags;
};
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);
static_assert(offsetof(SERVICE_STATUS_PROCESS, dwCheckPoint) == 20);

struct ServiceHandleTag;
using SC_HANDLE = ServiceHandleTag*;

// A service as EnumDependentServicesW and EnumServices give it.
struct ServiceEntry {
  std::u16string serviceName;
  std::u16string displayName;
  SERVICE_STATUS status{};
};

// `machine` and `database` null: this machine's active database.
SC_HANDLE OpenSCManagerW(const char16_t* machine, const char16_t* database, uint32_t access);
SC_HANDLE OpenServiceW(SC_HANDLE manager, std::u16string_view name, uint32_t access);
bool CloseServiceHandle(SC_HANDLE handle);

// Level SC_STATUS_PROCESS_INFO into a SERVICE_STATUS_PROCESS; a buffer below
// its size gives ERROR_INSUFFICIENT_BUFFER with the size in *needed.
bool QueryServiceStatusEx(SC_HANDLE service, uint32_t level, uint8_t* buffer, uint32_t size,
                          uint32_t* needed);
bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status);
bool StartServiceW(SC_HANDLE service, uint32_t argc, const char16_t** argv);
// The services that depend on this one, in the state asked for (the
// vector form of the size query and the real call).
std::optional<std::vector<ServiceEntry>> EnumDependentServicesW(SC_HANDLE service,
                                                                uint32_t state_filter);

// Every service of the machine, in its order (the host's view tools).
std::vector<ServiceEntry> EnumServices();

// ---- What the machine's other layers ask --------------------------------

// True while the service runs. One read of the shared state: the spooler
// asks it on every call.
bool IsServiceRunning(std::u16string_view name);
bool IsSpoolerRunning();

// `what` (a host file path, or a name a layer gives one of its objects) is
// held by `service` while it is not stopped. UntilStop: released when the
// service stops (a file loaded, an object in use); WhileRunning: held again
// at every start (a monitor the spooler loads each time it starts). False
// when the table of holds is full or `what` too long.
enum class Hold : uint32_t { UntilStop = 1, WhileRunning = 2 };
bool HoldWhileServiceRuns(std::u16string_view service, std::string_view what, Hold hold);
// Turns a WhileRunning hold into UntilStop (the monitor is deleted; the
// running service keeps it loaded until it stops).
void ReleaseAtNextStop(std::string_view what);
// True while something holds `what`.
bool IsHeld(std::string_view what);

}  // namespace qvk::svc
