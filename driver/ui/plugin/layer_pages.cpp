/*
 * Gives the five layer pages one shared behaviour: their procedures pass the message on to
 * LayerPage, which keeps the page's context when the page initialises and answers 0 to everything,
 * leaving the default handling in place.
 */
#include "driver/ui/plugin/layer_pages.h"

#include "driver/ui/plugin/pages.h"

namespace qvk::driver {
namespace {

// A layer page keeps the sheet's request (its page parameter) as its window data.
intptr_t LayerPage(ui::HWND page, ui::UINT message, ui::LPARAM lparam) {
  // Only at WM_INITDIALOG does lparam carry the page's parameter; in other messages it means
  // something else.
  if (message == ui::WM_INITDIALOG) KeepPageContext(page, lparam);
  return 0;
}

}  // namespace

intptr_t HLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  return LayerPage(page, message, lparam);
}
intptr_t ILayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  return LayerPage(page, message, lparam);
}
intptr_t SLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  return LayerPage(page, message, lparam);
}
intptr_t FLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  return LayerPage(page, message, lparam);
}
intptr_t WLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) {
  return LayerPage(page, message, lparam);
}

}  // namespace qvk::driver
