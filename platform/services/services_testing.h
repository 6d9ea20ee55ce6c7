#pragma once
// Test hooks of the service control manager: how a stop or a start goes.
#include <cstdint>
#include <string_view>
#include <utility>

namespace qvk::svc {

inline constexpr uint32_t kDefaultServiceSteps = 2;
inline constexpr uint32_t kDefaultWaitHintMs = 2000;

struct ServiceBehaviour {
  uint32_t stopSteps = kDefaultServiceSteps;   // queries a stop takes; 0: at once
  uint32_t startSteps = kDefaultServiceSteps;  // queries a start takes; 0: at once
  uint32_t waitHintMs = kDefaultWaitHintMs;
  bool refusesStop = false;  // ControlService's stop fails (ERROR_INVALID_SERVICE_CONTROL)
  bool neverStarts = false;  // a start stays pending, its check point never moving
};

// For the service of this host root until the root is made again.
bool SetServiceBehaviourForTesting(std::u16string_view name, const ServiceBehaviour& behaviour);
// Sets the state outright (SERVICE_STOPPED or SERVICE_RUNNING), as a
// machine found in that state; a stop releases what the service held.
bool SetServiceStateForTesting(std::u16string_view name, uint32_t state);
// How many stops were sent to the service and how many starts it took (each
// accepted ControlService stop and StartServiceW) since the root was made.
std::pair<uint32_t, uint32_t> ServiceCallsForTesting(std::u16string_view name);
// `what` is held whatever runs (another program keeps the file open).
bool HoldForTesting(std::string_view what);

}  // namespace qvk::svc
