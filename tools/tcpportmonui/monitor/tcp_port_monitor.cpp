// The TCP/IP port monitor's own file "QVK7100TCPPortMon.dll", a stand-in:
// the package carries it, the installer copies it into the system directory
// and registers it, and the running spooler holds it. What the monitor does
// (its ports, their records, the XcvData commands) the spooler layer answers
// itself (platform/spool/ports.h), so the file exports nothing.
namespace qvk::tools {

// The monitor this file stands for, for a person who opens it.
extern const char kTcpPortMonitorFileOf[];
const char kTcpPortMonitorFileOf[] = "QVK7100 TCP/IP Port Monitor";

}  // namespace qvk::tools
