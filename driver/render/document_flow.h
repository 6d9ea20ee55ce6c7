#pragma once
// The document and page flow of the rendering plug-in: the framing hooks
// (DrvStartDoc, DrvStartPage, DrvSendPage, DrvEndDoc) and the flush that
// sends a held card side to the format engine.
//
// A side goes to the engine only when the next side starts or the document
// ends. The first flush of a document loads the format engine "QVK7100FM.dll"
// and the colour library "QVK7100CL.dll" from the plug-in's own folder and
// opens the engine's job and document; the last one ends them, and DrvEndDoc
// unloads both libraries.
// Results: the hooks return the core driver's result, FALSE when the ribbon
// check deleted the job (DrvStartDoc) or a library could not be loaded at the
// first flush (DrvStartPage, DrvEndDoc). FlushPage gives 1 when the side went
// to the engine, 0 when it did not. A side that did not reach the job whole
// (not sent, or its stream cut by a failed write) fails DrvEndDoc with the
// last error kSideNotSentRefused, so that the job is aborted rather than
// printed without it.
#include <cstdint>

#include "driver/render/oem_pdev.h"
#include "platform/com/print_oem.h"
#include "platform/gdi/ddi.h"
#include "platform/system/win32_errors.h"

namespace qvk::driver {

inline constexpr char16_t kFormatEngineFile[] = u"QVK7100FM.dll";
inline constexpr char16_t kColorLibraryFile[] = u"QVK7100CL.dll";
// DrvEndDoc's last error for a document with a side that did not go out whole.
inline constexpr uint32_t kSideNotSentRefused = ERROR_WRITE_FAULT;

gdi::BOOL DrvStartDoc(gdi::SURFOBJ* pso, const char16_t* pwszDocName, uint32_t dwJobId);
gdi::BOOL DrvStartPage(gdi::SURFOBJ* pso);
gdi::BOOL DrvSendPage(gdi::SURFOBJ* pso);
gdi::BOOL DrvEndDoc(gdi::SURFOBJ* pso, uint32_t flags);

// Sends the held page to the format engine; last_page 1 ends the engine's
// document and job after it.
gdi::BOOL FlushPage(com::DEVOBJ* pdevobj, int last_page);
// Sharpens the held page by its side's sharpness before the flush; the side
// goes out unsharpened when the memory cannot be had.
void SharpenHeldPage(com::DEVOBJ* pdevobj);

// Load the libraries from the plug-in's own folder (when not held yet) and
// look up their entry points. FALSE when the library cannot be loaded.
gdi::BOOL LoadFormatEngine(com::DEVOBJ* pdevobj);
gdi::BOOL LoadColorLibrary(com::DEVOBJ* pdevobj);

// TRUE when the active window's program (or, without one, this process's
// program) has the file name `name`, case ignored.
gdi::BOOL IsDriverTestToolActive(const char16_t* name);

// The document name as the state keeps it: the part after the last
// backslash, colon or slash (never the first character), at most 64
// characters, terminated.
void KeepDocumentName(const char16_t* name, char16_t (&kept)[kDocumentNameChars + 1]);

}  // namespace qvk::driver
