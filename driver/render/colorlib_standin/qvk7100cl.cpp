// A stand-in for the colour library "QVK7100CL.dll" that the rendering
// plug-in loads beside itself. The library is not ours: the plug-in only
// looks its five exports up and never calls them, so each answers 0.
#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

QVK_EXPORT int GrayAdjustmentN(void*, void*, int) { return 0; }
QVK_EXPORT int GrayAdjustmentTRC(void*, void*, int) { return 0; }
QVK_EXPORT int StartRGBProfile(void*) { return 0; }
QVK_EXPORT int ApplyRGBProfile(void*, void*, void*, int) { return 0; }
QVK_EXPORT int EndRGBProfile(void*) { return 0; }
