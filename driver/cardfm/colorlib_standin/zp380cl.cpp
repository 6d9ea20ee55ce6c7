// A stand-in for the printer family's colour library "zp380cl.dll", which is
// not ours: every export answers 0. EndNTDCMS, the one the engine calls, says
// so on the debug output.
#include <string>

#include "platform/system/system.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

QVK_EXPORT int StartNTDCMS(void*) { return 0; }
QVK_EXPORT int StartColorAdjust(void*) { return 0; }
QVK_EXPORT int EndNTDCMS(int value) {
  qvk::sys::OutputDebugStringA("zp380cl: EndNTDCMS(" + std::to_string(value) + ")");
  return 0;
}
QVK_EXPORT int InitNTDCMS(void*) { return 0; }
QVK_EXPORT int CreateNTDCMS(int) { return 0; }
QVK_EXPORT int StartAdjustJob(int, void*) { return 0; }
QVK_EXPORT int NTDCMS(int, void*, void*, int, int) { return 0; }
