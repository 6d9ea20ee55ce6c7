// The two sheet-building methods of the UI plug-in object: the document
// pages with their SheetContext, and the device page with its title in the
// print queue's display language.
#include <cstring>
#include <memory>

#include "driver/settings/card_forms.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/shared/printerinfo/printer_info.h"
#include "driver/ui/plugin/pages/pages.h"
#include "driver/ui/plugin/sheet/queue_devmode.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr char16_t kInfoHeaderTitle[] = u"OEM UI Page";
constexpr char16_t kDefaultDriverName[] = u"TL450 Card Driver";
constexpr uint32_t kTitleChars = 260;  // the 520-byte title buffer

bool ValidInfo(const com::PROPSHEETUI_INFO* info) {
  if (info && info->Version == com::PROPSHEETUI_INFO_VERSION) return true;
  sys::SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Adds one page through the common property sheet's callback.
intptr_t AddPage(const com::PROPSHEETUI_INFO& info, const PageRow& row, const char16_t* title,
                 uint32_t flags, SheetContext* context) {
  ui::PROPSHEETPAGEW page;
  page.dwFlags = flags;
  process::HANDLE_ACTCTX activation = PageActivationContext();
  if (activation != process::InvalidActCtx()) {
    page.dwFlags |= ui::PSP_USEFUSIONCONTEXT;
    page.hActCtx = activation;
  }
  page.hInstance = UiModule().resources;
  page.pszTemplate = row.templateId;
  page.pszTitle = title;
  page.pfnDlgProc = row.procedure;
  page.lParam = reinterpret_cast<intptr_t>(context);
  return info.pfnComPropSheet(info.hComPropSheet, com::CPSFUNC_ADD_PROPSHEETPAGEW,
                              reinterpret_cast<intptr_t>(&page), 0);
}

// The reasons both sheets answer alike. The sheet's end frees its context and
// forgets the core driver's block (it lives as long as its sheet: the next
// sheet brings its own); the set-result reason takes the sheet's result; any
// other reason is not taken.
void AnswerSharedReason(com::PROPSHEETUI_INFO* info, SheetContext*& context,
                        com::OEMUIPSPARAM*& param) {
  switch (info->Reason) {
    case com::PROPSHEETUI_REASON_DESTROY:
      FreeSheetContext(context);
      context = nullptr;
      param = nullptr;
      info->Result = 1;
      break;
    case com::PROPSHEETUI_REASON_SET_RESULT: {
      const auto* result = reinterpret_cast<const com::SETRESULT_INFO*>(info->lParamInit);
      if (result) info->Result = result->Result;
      break;
    }
    default:
      info->Result = 0;
      break;
  }
}

// The device page's title: "Utility" in the display language of the queue's
// own settings, settled (and written back) when they hold none yet. A
// language already settled names the title too, so that a queue set to
// Chinese keeps a Chinese title after its first opening.
// What both sheets' pages find in their context: the core driver's
// parameters, both records, the printer and the common sheet.
void FillSheetContext(SheetContext* context, com::OEMUIPSPARAM* param,
                      const com::PROPSHEETUI_INFO& info) {
  context->param = param;
  context->publicDm = param->pPublicDM;
  context->privateDm = static_cast<settings::PrivateDevmode*>(param->pOEMDM);
  context->printer = param->hPrinter;
  context->pageIndex = 0;
  context->isNetwork = IsNetworkPrinter(param->hPrinter) ? 1 : 0;
  context->readOnly = (param->dwFlags & com::DM_NOPERMISSION) ? 1 : 0;
  context->pfnComPropSheet = info.pfnComPropSheet;
  context->sheet = info.hComPropSheet;
}

std::u16string DevicePageTitle(spool::PrinterHandle printer) {
  std::unique_ptr<spool::PrinterInfo2> stored;
  if (!LoadPrinterInfo2(printer, stored) || !stored) return kDevicePageRow.title;
  // The record is copied out and back: the DEVMODE bytes need no alignment.
  settings::PrivateDevmode* in_place = PrivateRecordIn(stored->devMode);
  if (!in_place) return kDevicePageRow.title;
  auto record = std::make_unique<settings::PrivateDevmode>();
  std::memcpy(record.get(), in_place, sizeof(settings::PrivateDevmode));
  if (SettleUiLanguage(&record->UiLanguage, printer)) {
    std::memcpy(in_place, record.get(), sizeof(settings::PrivateDevmode));
    spool::SetPrinter2(printer, *stored);
  }
  char16_t title[kTitleChars] = {};
  GetPageTitle(title, kTitleChars, record->UiLanguage, kDevicePageRow.pageId);
  return title;
}

}  // namespace

bool UiPlugin::TakeSheetParam(const com::PROPSHEETUI_INFO& info) {
  if (!param_) param_ = reinterpret_cast<com::OEMUIPSPARAM*>(info.lParamInit);
  return param_ != nullptr;
}

void UiPlugin::BuildFeatures() {
  if (core_helper_ && param_) BuildCoreFeatureList(&features_, param_->hOEMHeap, core_helper_);
}

HRESULT UiPlugin::AddDocumentPages(com::PROPSHEETUI_INFO* info) {
  if (!ValidInfo(info)) return E_FAIL;
  switch (info->Reason) {
    case com::PROPSHEETUI_REASON_INIT: {
      DeleteDebugLog();
      if (!TakeSheetParam(*info)) return E_FAIL;
      if (!context_) context_ = NewSheetContext(param_->hOEMHeap);
      if (!context_) return E_OUTOFMEMORY;
      settings::BuildPrivateFieldTable(&context_->fieldTable);
      if (param_->pPublicDM) settings::EnsurePrinterForm(param_->hPrinter, param_->pPublicDM);
      FillSheetContext(context_, param_, *info);
      context_->uiObject = param_->poemuiobj;
      context_->coreHelper = core_helper_;
      if (core_helper_) {
        BuildFeatures();
        context_->features = &features_;
      }
      for (const PageRow& row : kDocumentPageTable) {
        if (info->pfnComPropSheet)
          AddPage(*info, row, row.title, ui::PSP_USEICONID | ui::PSP_USETITLE, context_);
      }
      info->Result = 1;
      break;
    }
    case com::PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<com::PROPSHEETUI_INFO_HEADER*>(info->lParamInit);
      if (header) header->pTitle = kInfoHeaderTitle;
      info->Result = 1;
      break;
    }
    default:
      AnswerSharedReason(info, context_, param_);
      break;
  }
  return S_OK;
}

HRESULT UiPlugin::AddDevicePages(com::PROPSHEETUI_INFO* info) {
  if (!ValidInfo(info)) return E_FAIL;
  switch (info->Reason) {
    case com::PROPSHEETUI_REASON_INIT: {
      if (!TakeSheetParam(*info)) return E_FAIL;
      BuildFeatures();
      if (!context_) context_ = NewSheetContext(param_->hOEMHeap);
      if (!context_) return E_OUTOFMEMORY;
      FillSheetContext(context_, param_, *info);
      if (context_->isNetwork && context_->privateDm) context_->privateDm->AutoRbCheck = 0;
      if (auto printer = GetPrinterInfo2(param_->hPrinter, 2)) {
        text::CopyBounded(context_->printerName, printer->printerName);
        text::CopyBounded(context_->driverName, printer->driverName);
      } else {
        text::CopyBounded(context_->driverName, kDefaultDriverName);
      }
      const std::u16string title = DevicePageTitle(param_->hPrinter);
      if (info->pfnComPropSheet) {
        AddPage(*info, kDevicePageRow, title.c_str(),
                ui::PSP_USEICONID | ui::PSP_USETITLE | ui::PSP_HASHELP, context_);
      }
      info->Result = 1;
      break;
    }
    case com::PROPSHEETUI_REASON_GET_INFO_HEADER:
      info->Result = 1;
      break;
    default:
      AnswerSharedReason(info, context_, param_);
      break;
  }
  return S_OK;
}

}  // namespace qvk::driver
