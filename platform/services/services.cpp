/*
 * Keeps a small table of services in a file under the host root and maps it shared, so that a stop
 * or start made in one process is seen by the others. Changes go through Locked, which takes the
 * process mutex, maps the table if needed and then takes the file lock; the two running-state
 * checks read a single word without the file lock. Callers get a manager handle, then a service
 * handle, and each service call first turns its handle into a table index. Nothing runs in the
 * background: a pending service advances only when QueryServiceStatusEx looks at it. The table
 * also records what services hold, and reaching the stopped state drops the holds meant to last
 * until then.
 */
#include "platform/services/services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/services/services_testing.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::svc {

// What an SC_HANDLE points to. For a service handle, index is the position in
// ServiceTable::services and access the rights asked for at opening; a manager handle leaves index
// at 0.
struct ServiceHandleTag {
  bool manager = false;
  uint32_t index = 0;
  uint32_t access = 0;
};

namespace {

// The table every process of a host root maps: "<root>/services".
constexpr char kTableFile[] = "services";
constexpr uint32_t kTableMagic = 0x31435653;  // "SVC1", little-endian
constexpr size_t kMaxServices = 8;
constexpr size_t kNameChars = 32;
constexpr size_t kMaxHolds = 16;
// With the two 4-byte fields before it, this makes a HoldRecord 1024 bytes. The longest text that
// fits is 1015 bytes, as StoreHold keeps room for the closing zero.
constexpr size_t kHoldTextBytes = 1016;
constexpr uint32_t kNoService = 0;  // a hold of no service, a service depending on none

// Bits of ServiceRecord::flags, set by SetServiceBehaviourForTesting.
constexpr uint32_t kRefusesStop = 0x1;
constexpr uint32_t kNeverStarts = 0x2;

// One service as it lies in the shared file: fixed-width fields and no pointers, since each
// process maps the file at its own address. The size is 2 * 32 * 2 bytes of names plus 8 * 4 bytes
// of numbers, 160 in all.
struct ServiceRecord {
  char16_t name[kNameChars];
  char16_t displayName[kNameChars];
  uint32_t state;
  uint32_t checkPoint;
  // Status queries still to come before a pending service arrives; 0 in a settled state.
  uint32_t stepsLeft;
  uint32_t dependsOn;  // index + 1 of the service this one depends on
  uint32_t stopSteps;
  uint32_t startSteps;
  uint32_t waitHint;
  uint32_t flags;
};
static_assert(sizeof(ServiceRecord) == 160);

// One thing that is held. A zeroed record is a free slot, so clearing the memory is all a release
// takes.
struct HoldRecord {
  uint32_t owner;  // index + 1 of the holding service, kNoService: held whatever runs
  uint32_t kind;   // a Hold, 0 for a free slot
  char what[kHoldTextBytes];
};
static_assert(sizeof(HoldRecord) == 1024);

// What was asked of a service, for the tests (services_testing.h).
struct ServiceCounts {
  uint32_t stopsSent;
  uint32_t starts;
};

// The whole file, 17736 bytes: 8 of header, 1280 of services, 16384 of holds and 64 of counts.
// TableLocked refills a file of any other size, so a changed layout of the same size needs a new
// magic.
struct ServiceTable {
  uint32_t magic;
  uint32_t count;
  ServiceRecord services[kMaxServices];
  HoldRecord holds[kMaxHolds];
  ServiceCounts counts[kMaxServices];
};
static_assert(offsetof(ServiceTable, services) == 8);
static_assert(offsetof(ServiceTable, holds) == 8 + kMaxServices * sizeof(ServiceRecord));

std::mutex g_mutex;  // the cache below and the writers of this process
// The QVK_HOST_ROOT value g_table was mapped for; a different value makes TableLocked map again.
std::string g_root_variable;
ServiceTable* g_table = nullptr;
// Stays open as long as its table is current, because Locked takes the file lock on it.
int g_fd = -1;
// The handles now open. A pointer is looked up here before it is dereferenced, so a closed handle
// is refused without reading freed memory.
std::set<SC_HANDLE> g_handles;

// Acquire read that pairs with the release store in Put, for readers that do not take the file
// lock.
uint32_t Load(const uint32_t& field) {
  return std::atomic_ref<const uint32_t>(field).load(std::memory_order_acquire);
}
void Put(uint32_t& field, uint32_t value) {
  std::atomic_ref<uint32_t>(field).store(value, std::memory_order_release);
}

// Expects a zeroed record, as it leaves checkPoint, stepsLeft and flags alone, and a count below
// kMaxServices, which it does not check.
void AddService(ServiceTable& table, std::u16string_view name, uint32_t depends_on) {
  ServiceRecord& record = table.services[table.count++];
  text::CopyBounded(record.name, name);
  text::CopyBounded(record.displayName, name);
  record.state = SERVICE_RUNNING;
  record.dependsOn = depends_on;
  record.stopSteps = kDefaultServiceSteps;
  record.startSteps = kDefaultServiceSteps;
  record.waitHint = kDefaultWaitHintMs;
}

// The machine as it boots: the spooler, and a service that depends on it.
void FillDefaults(ServiceTable& table) {
  std::memset(&table, 0, sizeof table);
  table.magic = kTableMagic;
  AddService(table, kSpoolerService, kNoService);
  // The 1 is index 0 plus 1, the spooler just added. The order matters: IsSpoolerRunning reads
  // services[0] without looking at the name.
  AddService(table, kFaxService, 1);
}

// A table another process left in a shape no writer here makes (a service
// count or an index beyond the table) is made again as the machine boots.
bool IsSound(const ServiceTable& table) {
  // A count of 0 is refused too, since services[0] is read without a check.
  if (table.magic != kTableMagic || table.count == 0 || table.count > kMaxServices) return false;
  for (uint32_t i = 0; i < table.count; ++i) {
    // References are index + 1, so the count itself is still valid: with two services, 2 names the
    // second one and 3 is refused.
    if (table.services[i].dependsOn > table.count) return false;
  }
  for (const HoldRecord& hold : table.holds) {
    if (hold.owner > table.count) return false;
  }
  return true;
}

// Maps the table of the current host root, made on its first use; the
// mapping of a root left behind stays (a thread may still read it).
ServiceTable* TableLocked() {
  // Read on every call, so a process that changes the variable moves to the other root's table at
  // its next call.
  const char* variable = std::getenv("QVK_HOST_ROOT");
  const std::string root_variable = variable ? variable : "";
  if (g_table && root_variable == g_root_variable) return g_table;
  // Closing the descriptor does not unmap the old table; pointers already handed out by Table()
  // stay readable.
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  g_table = nullptr;
  const std::string path = (sys::HostRoot() / kTableFile).string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  ::flock(fd, LOCK_EX);
  struct stat info {};
  // The size is checked under the file lock, so one process sizes and fills a new file while
  // others wait. A file just created has 0 bytes and counts as fresh.
  const bool fresh = ::fstat(fd, &info) == 0 && info.st_size != sizeof(ServiceTable);
  // The file must have its full size before the mapping is used: touching a page beyond its end
  // raises SIGBUS.
  if (fresh && ::ftruncate(fd, sizeof(ServiceTable)) != 0) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return nullptr;
  }
  void* mapped = ::mmap(nullptr, sizeof(ServiceTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return nullptr;
  }
  auto* table = static_cast<ServiceTable*>(mapped);
  if (fresh || !IsSound(*table)) FillDefaults(*table);
  ::flock(fd, LOCK_UN);
  // The cache is set only once everything has worked; after a failure g_table is still null and
  // the next call tries again.
  g_fd = fd;
  g_table = table;
  g_root_variable = root_variable;
  return table;
}

// The pointer is used after the mutex is released, which works because mappings are not removed.
ServiceTable* Table() {
  std::lock_guard lock(g_mutex);
  return TableLocked();
}

// Runs `change` on the table with every other process of the root kept out.
template <typename Change>
auto Locked(Change change) {
  // Both locks are needed: threads here share g_fd, and flock does not keep users of the same open
  // file apart. The mutex is not recursive, so `change` must not call Table, ServiceOf, NewHandle
  // or Locked itself. It is handed null when the table cannot be mapped, and must return a value.
  std::lock_guard lock(g_mutex);
  ServiceTable* table = TableLocked();
  if (table) ::flock(g_fd, LOCK_EX);
  auto result = change(table);
  if (table) ::flock(g_fd, LOCK_UN);
  return result;
}

std::optional<uint32_t> FindService(const ServiceTable& table, std::u16string_view name) {
  for (uint32_t i = 0; i < table.count; ++i) {
    if (text::EqualsIgnoreCase(text::View(table.services[i].name), name)) return i;
  }
  return std::nullopt;
}

// Clears only UntilStop holds. WhileRunning ones keep their slot, and IsHeld counts them again
// once the service leaves the stopped state.
void ReleaseHoldsOf(ServiceTable& table, uint32_t index) {
  for (HoldRecord& hold : table.holds) {
    if (hold.owner == index + 1 && hold.kind == static_cast<uint32_t>(Hold::UntilStop)) {
      std::memset(&hold, 0, sizeof hold);
    }
  }
}

// Settles a service in a state that is not pending; the caller holds the lock. Every change to
// SERVICE_STOPPED has to come through here, or the service's UntilStop holds would outlive it.
void SetState(ServiceTable& table, uint32_t index, uint32_t state) {
  ServiceRecord& record = table.services[index];
  record.checkPoint = 0;
  record.stepsLeft = 0;
  Put(record.state, state);
  if (state == SERVICE_STOPPED) ReleaseHoldsOf(table, index);
}

// A pending service makes one step each time it is looked at.
void TakeStep(ServiceTable& table, uint32_t index) {
  ServiceRecord& record = table.services[index];
  const uint32_t state = record.state;
  if (state != SERVICE_STOP_PENDING && state != SERVICE_START_PENDING) return;
  // Left as it is, so the check point stops growing, which is how a caller sees a start that
  // hangs.
  if (state == SERVICE_START_PENDING && (record.flags & kNeverStarts)) return;
  // With stopSteps 2, ControlService leaves stepsLeft 2 and checkPoint 1. The first query makes
  // them 1 and 2, still pending; the second finds stepsLeft 1 and settles the service as stopped.
  if (record.stepsLeft > 1) {
    --record.stepsLeft;
    ++record.checkPoint;
    return;
  }
  SetState(table, index, state == SERVICE_STOP_PENDING ? SERVICE_STOPPED : SERVICE_RUNNING);
}

// Only reads the record; taking a step is left to QueryServiceStatusEx, so listing services does
// not move them on.
SERVICE_STATUS StatusOf(const ServiceRecord& record) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = record.state;
  status.dwControlsAccepted = record.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  const bool pending =
      record.state == SERVICE_STOP_PENDING || record.state == SERVICE_START_PENDING;
  status.dwCheckPoint = pending ? record.checkPoint : 0;
  status.dwWaitHint = pending ? record.waitHint : 0;
  return status;
}

// Returns false so that a caller can set the last error and fail in one statement.
bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

// The service behind a handle that grants `access`.
std::optional<uint32_t> ServiceOf(SC_HANDLE handle, uint32_t access) {
  // Takes g_mutex itself, so it has to be called before Locked and not inside it. The index is
  // copied out, so the handle is not needed afterwards.
  std::lock_guard lock(g_mutex);
  if (!handle || !g_handles.count(handle) || handle->manager) {
    Fail(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  // Every bit asked for must have been granted when the handle was opened.
  if ((handle->access & access) != access) {
    Fail(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return handle->index;
}

SC_HANDLE NewHandle(bool manager, uint32_t index, uint32_t access) {
  auto* handle = new ServiceHandleTag{manager, index, access};
  std::lock_guard lock(g_mutex);
  g_handles.insert(handle);
  return handle;
}

// Anything but stopped counts as active: the spooler cannot be stopped while the fax service is
// still stop pending.
bool HasActiveDependent(const ServiceTable& table, uint32_t index) {
  for (uint32_t i = 0; i < table.count; ++i) {
    if (table.services[i].dependsOn == index + 1 && table.services[i].state != SERVICE_STOPPED)
      return true;
  }
  return false;
}

bool StoreHold(ServiceTable& table, uint32_t owner, std::string_view what, Hold kind) {
  if (what.empty() || what.size() >= kHoldTextBytes) return false;
  HoldRecord* slot = nullptr;
  for (HoldRecord& hold : table.holds) {
    // The same text for the same owner reuses its slot, so repeating a hold takes no more room and
    // only replaces its kind.
    if (hold.kind != 0 && hold.owner == owner && what == hold.what) slot = &hold;
  }
  for (HoldRecord& hold : table.holds) {
    // Takes the first free slot, and only when no existing hold matched.
    if (!slot && hold.kind == 0) slot = &hold;
  }
  if (!slot) return false;
  // The text is copied without a terminator; the zeroed slot supplies the one that comparisons
  // with hold.what rely on.
  std::memset(slot, 0, sizeof *slot);
  std::memcpy(slot->what, what.data(), what.size());
  slot->owner = owner;
  slot->kind = static_cast<uint32_t>(kind);
  return true;
}

}  // namespace

SC_HANDLE OpenSCManagerW(const char16_t* machine, const char16_t* /*database*/, uint32_t access) {
  if (machine && *machine) {
    Fail(ERROR_INVALID_NAME);  // only this machine
    return nullptr;
  }
  // Maps the table now, so a host root that cannot be used fails here and not at the first service
  // call.
  if (!Table()) {
    Fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return NewHandle(true, 0, access);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, std::u16string_view name, uint32_t access) {
  {
    // The block ends before Locked is called, which takes the same mutex and would otherwise
    // deadlock.
    std::lock_guard lock(g_mutex);
    if (!manager || !g_handles.count(manager) || !manager->manager) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  const auto index = Locked([&](ServiceTable* table) -> std::optional<uint32_t> {
    // A table that cannot be mapped ends in the same error as an unknown name.
    return table ? FindService(*table, name) : std::nullopt;
  });
  if (!index) {
    Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return NewHandle(false, *index, access);
}

bool CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard lock(g_mutex);
  // Erased before the delete, so a second close of the same handle finds nothing and fails.
  if (!handle || !g_handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return true;
}

bool QueryServiceStatusEx(SC_HANDLE service, uint32_t level, uint8_t* buffer, uint32_t size,
                          uint32_t* needed) {
  const auto index = ServiceOf(service, SERVICE_QUERY_STATUS);
  if (!index) return false;
  if (level != SC_STATUS_PROCESS_INFO) return Fail(ERROR_INVALID_LEVEL);
  // Set before the buffer is checked, so a call with a null buffer learns the size. Such a call
  // returns before TakeStep and does not advance the service.
  if (needed) *needed = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const auto status = Locked([&](ServiceTable* table) -> std::optional<SERVICE_STATUS> {
    if (!table) return std::nullopt;
    TakeStep(*table, *index);
    return StatusOf(table->services[*index]);
  });
  if (!status) return Fail(ERROR_INVALID_HANDLE);
  SERVICE_STATUS_PROCESS out{};
  // SERVICE_STATUS has the same 28 bytes as the start of the 36-byte SERVICE_STATUS_PROCESS; the
  // process id follows them.
  std::memcpy(&out, &*status, sizeof *status);
  // No process stands behind a service, so the caller's own id is given for one that is not
  // stopped.
  out.dwProcessId = status->dwCurrentState == SERVICE_STOPPED ? 0 : sys::GetCurrentProcessId();
  std::memcpy(buffer, &out, sizeof out);
  return true;
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status) {
  const auto index = ServiceOf(service, SERVICE_STOP);
  if (!index) return false;
  if (control != SERVICE_CONTROL_STOP) return Fail(ERROR_INVALID_SERVICE_CONTROL);
  const uint32_t error = Locked([&](ServiceTable* table) -> uint32_t {
    if (!table) return ERROR_INVALID_HANDLE;
    ServiceRecord& record = table->services[*index];
    // Filled in before the checks, so a refused stop also reports the current state; it is written
    // again after a successful one.
    if (status) *status = StatusOf(record);
    if (record.state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    if (record.state != SERVICE_RUNNING) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (record.flags & kRefusesStop) return ERROR_INVALID_SERVICE_CONTROL;
    if (HasActiveDependent(*table, *index)) return ERROR_DEPENDENT_SERVICES_RUNNING;
    ++table->counts[*index].stopsSent;
    // With no steps the service is stopped before the call returns; otherwise later status queries
    // finish the stop.
    if (record.stopSteps == 0) {
      SetState(*table, *index, SERVICE_STOPPED);
    } else {
      record.checkPoint = 1;
      record.stepsLeft = record.stopSteps;
      Put(record.state, SERVICE_STOP_PENDING);
    }
    if (status) *status = StatusOf(record);
    return ERROR_SUCCESS;
  });
  return error == ERROR_SUCCESS || Fail(error);
}

bool StartServiceW(SC_HANDLE service, uint32_t /*argc*/, const char16_t** /*argv*/) {
  const auto index = ServiceOf(service, SERVICE_START);
  if (!index) return false;
  const uint32_t error = Locked([&](ServiceTable* table) -> uint32_t {
    if (!table) return ERROR_INVALID_HANDLE;
    ServiceRecord& record = table->services[*index];
    if (record.state != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
    // The dependency must be fully running; start pending is not enough.
    if (record.dependsOn != kNoService &&
        table->services[record.dependsOn - 1].state != SERVICE_RUNNING) {
      return ERROR_SERVICE_DEPENDENCY_FAIL;
    }
    ++table->counts[*index].starts;
    // A service that never starts goes to start pending even with 0 steps, and TakeStep then keeps
    // it there.
    if (record.startSteps == 0 && !(record.flags & kNeverStarts)) {
      SetState(*table, *index, SERVICE_RUNNING);
    } else {
      record.checkPoint = 1;
      record.stepsLeft = record.startSteps;
      Put(record.state, SERVICE_START_PENDING);
    }
    return ERROR_SUCCESS;
  });
  return error == ERROR_SUCCESS || Fail(error);
}

std::optional<std::vector<ServiceEntry>> EnumDependentServicesW(SC_HANDLE service,
                                                                uint32_t state_filter) {
  const auto index = ServiceOf(service, SERVICE_ENUMERATE_DEPENDENTS);
  if (!index) return std::nullopt;
  if (state_filter == 0 || state_filter > SERVICE_STATE_ALL) {
    Fail(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return Locked([&](ServiceTable* table) {
    std::vector<ServiceEntry> list;
    if (!table) return list;
    for (uint32_t i = 0; i < table->count; ++i) {
      const ServiceRecord& record = table->services[i];
      if (record.dependsOn != *index + 1) continue;
      // Pending services count as active, so SERVICE_ACTIVE alone lists whatever would block a
      // stop.
      const uint32_t kind = record.state == SERVICE_STOPPED ? SERVICE_INACTIVE : SERVICE_ACTIVE;
      if (state_filter & kind) {
        list.push_back({std::u16string(text::View(record.name)),
                        std::u16string(text::View(record.displayName)), StatusOf(record)});
      }
    }
    return list;
  });
}

std::vector<ServiceEntry> EnumServices() {
  return Locked([](ServiceTable* table) {
    std::vector<ServiceEntry> list;
    if (!table) return list;
    for (uint32_t i = 0; i < table->count; ++i) {
      const ServiceRecord& record = table->services[i];
      list.push_back({std::u16string(text::View(record.name)),
                      std::u16string(text::View(record.displayName)), StatusOf(record)});
    }
    return list;
  });
}

// Skips the file lock to stay cheap. Pending states give false, and so does a table that cannot be
// mapped, unlike in IsSpoolerRunning.
bool IsServiceRunning(std::u16string_view name) {
  ServiceTable* table = Table();
  if (!table) return false;
  const auto index = FindService(*table, name);
  return index && Load(table->services[*index].state) == SERVICE_RUNNING;
}

bool IsSpoolerRunning() {
  ServiceTable* table = Table();
  // A machine whose table cannot be made runs as it boots. The spooler is the
  // table's first service.
  return !table || Load(table->services[0].state) == SERVICE_RUNNING;
}

bool HoldWhileServiceRuns(std::u16string_view service, std::string_view what, Hold hold) {
  return Locked([&](ServiceTable* table) {
    if (!table) return false;
    const auto index = FindService(*table, service);
    return index && StoreHold(*table, *index + 1, what, hold);
  });
}

// Changes every WhileRunning hold of this text, whichever service owns it; ReleaseHoldsOf frees
// the slots at the stop.
void ReleaseAtNextStop(std::string_view what) {
  Locked([&](ServiceTable* table) {
    if (!table) return false;
    for (HoldRecord& hold : table->holds) {
      if (hold.kind == static_cast<uint32_t>(Hold::WhileRunning) && what == hold.what)
        hold.kind = static_cast<uint32_t>(Hold::UntilStop);
    }
    return true;
  });
}

bool IsHeld(std::string_view what) {
  return Locked([&](ServiceTable* table) {
    if (!table) return false;
    for (const HoldRecord& hold : table->holds) {
      if (hold.kind == 0 || what != hold.what) continue;
      // A hold without an owner must be answered first, since owner - 1 would wrap around as an
      // index.
      if (hold.owner == kNoService) return true;
      // A service that is stop pending still holds its things; they are let go only once it has
      // stopped.
      if (table->services[hold.owner - 1].state != SERVICE_STOPPED) return true;
    }
    return false;
  });
}

// Replaces both flags at once. Step counts apply from the next stop or start, as a pending service
// already has its stepsLeft, while the wait hint and the flags act at once.
bool SetServiceBehaviourForTesting(std::u16string_view name, const ServiceBehaviour& behaviour) {
  return Locked([&](ServiceTable* table) {
    if (!table) return false;
    const auto index = FindService(*table, name);
    if (!index) return false;
    ServiceRecord& record = table->services[*index];
    record.stopSteps = behaviour.stopSteps;
    record.startSteps = behaviour.startSteps;
    record.waitHint = behaviour.waitHintMs;
    record.flags =
        (behaviour.refusesStop ? kRefusesStop : 0) | (behaviour.neverStarts ? kNeverStarts : 0);
    return true;
  });
}

// Skips the dependency checks, the steps and the call counts, but a stop still releases holds
// because it goes through SetState.
bool SetServiceStateForTesting(std::u16string_view name, uint32_t state) {
  return Locked([&](ServiceTable* table) {
    if (!table || (state != SERVICE_STOPPED && state != SERVICE_RUNNING)) return false;
    const auto index = FindService(*table, name);
    if (!index) return false;
    SetState(*table, *index, state);
    return true;
  });
}

// Stops first, then starts. Refused calls are not in these numbers, as the counters are raised
// after the checks.
std::pair<uint32_t, uint32_t> ServiceCallsForTesting(std::u16string_view name) {
  return Locked([&](ServiceTable* table) -> std::pair<uint32_t, uint32_t> {
    const auto index = table ? FindService(*table, name) : std::nullopt;
    if (!index) return {0, 0};
    return {table->counts[*index].stopsSent, table->counts[*index].starts};
  });
}

// No stop releases this hold: ReleaseHoldsOf looks for index + 1, which is at least 1, and the
// owner here is 0.
bool HoldForTesting(std::string_view what) {
  return Locked([&](ServiceTable* table) {
    return table && StoreHold(*table, kNoService, what, Hold::UntilStop);
  });
}

}  // namespace qvk::svc
