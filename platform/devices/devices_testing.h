#pragma once
// Test knobs of the device service.
namespace qvk::devices {

// While set, every DeviceInterfaceSet made in this process cannot be had
// (not valid, ERROR_GEN_FAILURE).
void FailInterfaceSetsForTesting(bool fail);

}  // namespace qvk::devices
