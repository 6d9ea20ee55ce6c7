#pragma once
// The driver package's printer description (the data file its INF installs
// with the driver, silentinstall/driverpackage/QVK7100.CPD), as the build
// took it into this library: what the queues of a driver that is not
// installed are told of their paper, so that they answer as the package's.
namespace qvk::printersim {

extern const char kPackageDescriptionText[];

}  // namespace qvk::printersim
