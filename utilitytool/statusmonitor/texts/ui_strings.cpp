/*
 * Holds the monitor's texts in one constant array, serves them by table index or by identifier,
 * and picks the language for a printer's window. The array is turned once into a table of index to
 * language to text. LoadUiString goes from identifier to index with UiStringIndexOf, which scans
 * the array itself, and from index to text with FindUiString, which uses the built table.
 * GetUiLanguage does not touch the texts: it yields a language id that can be passed to these
 * lookups, and that id need not be one the table has.
 */
#include "utilitytool/statusmonitor/texts/ui_strings.h"

#include <array>

#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"

namespace qvk::statusmonitor {
namespace {

// One entry in the column order of the table below.
struct Entry {
  // The key in the built table. Rows with the same index would overwrite one another there, so it
  // must be unique.
  int32_t index;
  // Must be unique too when not 0, since the search takes the first match.
  uint32_t id;                           // 0: no identifier maps to the entry
  // One text per language in the order of kColumnLanguages. A row with fewer than seven would
  // still compile and leave null pointers at its end.
  std::array<const char16_t*, 7> texts;  // en, zh, ja, ru, fr, es, de
};
// Gives each column of a row its language id. The order differs from kUiLanguages, which starts
// with Chinese; using that array here would swap the English and Chinese texts.
constexpr std::array<uint32_t, 7> kColumnLanguages = {kLangEnglish, kLangChinese, kLangJapanese,
                                                      kLangRussian, kLangFrench,  kLangSpanish,
                                                      kLangGerman};

// Entries 28 and 29: the English texts are the pipe server's message boxes;
// the other languages are our own translations.
const Entry kEntries[] = {
    {0,
     0,
     {u"Status Monitor", u"状态监视器", u"ステータスモニター", u"Монитор состояния",
      u"Moniteur d'état", u"Monitor de Estado", u"Statusmonitor"}},
    {1,
     1008,
     {u"Device S/N:", u"打印机设备序列号：", u"デバイスS/N:", u"Устройство S/N:", u"Appareil S/N:",
      u"Dispositivo S/N:", u"Geräte-S/N:"}},
    {2,
     1009,
     {u"Device ID:", u"打印机设备ID：", u"デバイスID:", u"ID устройства:", u"ID de l'appareil :",
      u"ID del dispositivo:", u"Geräte-ID:"}},
    {3,
     1010,
     {u"Port Name:", u"打印机端口名：", u"ポート名:", u"Имя порта:", u"Nom du port :",
      u"Nombre del puerto:", u"Portname:"}},
    {4,
     1005,
     {u"Print Job List", u"打印任务列表", u"印刷任務", u"Список заданий печати",
      u"Liste des travaux d'impression", u"Lista de trabajos de impresión", u"Druckauftragsliste"}},
    {5,
     1004,
     {u"Printer Status", u"打印机状态", u"プリンターステータス", u"Статус принтера",
      u"État de l'imprimante", u"Estado de la impresora", u"Druckerstatus"}},
    {6,
     1003,
     {u"Cancel Job", u"取消任务", u"キャンセル", u"Отменить задание", u"Annuler le travail",
      u"Cancelar trabajo", u"Auftrag abbrechen"}},
    {7,
     0x450001,
     {u"Connect printer fail. Check the cable connection, and retry after restart printer.",
      u"打印机连接失败，检查连接线缆，重启打印机后重试。",
      u"接続できません。ケーブルをチェックしてプリンターを再起動にしてください。",
      u"Не удалось подключиться к принтеру. Проверьте кабельное соединение и повторите попытку "
      u"после перезапуска принтера.",
      u"Échec de la connexion à l'imprimante. Vérifiez le câble et réessayez après avoir redémarré "
      u"l'imprimante.",
      u"Error al conectar la impresora. Verifique la conexión del cable y reintente después de "
      u"reiniciar la impresora.",
      u"Druckerverbindung fehlgeschlagen. Überprüfen Sie die Kabelverbindung und versuchen Sie es "
      u"nach einem Neustart des Druckers erneut."}},
    {8,
     107,
     {u"Document Name", u"文档名", u"ファイル", u"Имя документа", u"Nom du document",
      u"Nombre del documento", u"Dokumentname"}},
    {9,
     108,
     {u"Status", u"打印状态", u"印刷ステータス", u"Статус", u"Statut", u"Estado", u"Status"}},
    {10,
     109,
     {u"Submitted", u"发行时间", u"発行時間", u"Отправлено", u"Soumis", u"Enviado",
      u"Übermittelt"}},
    {11,
     111,
     {u"Owner", u"发行者", u"発行者", u"Владелец", u"Propriétaire", u"Propietario", u"Besitzer"}},
    {12, 122, {u"Pages", u"页数", u"ページ", u"Страницы", u"Pages", u"Páginas", u"Seiten"}},
    {13,
     112,
     {u"Printing...", u"打印中...", u"印刷中…", u"Печатается...", u"Impression...",
      u"Imprimiendo...", u"Druckt..."}},
    {14,
     113,
     {u"Print over", u"打印结束", u"印刷完了", u"Печать завершена", u"Impression terminée",
      u"Impresión completada", u"Druck beendet"}},
    {15,
     114,
     {u"Print pause", u"已暂停", u"一時停止", u"Печать приостановлена", u"Impression en pause",
      u"Impresión en pausa", u"Druck pausiert"}},
    {16,
     115,
     {u"Deleting job...", u"任务删除中...", u"任務削除中…", u"Удаление задания...",
      u"Suppression du travail...", u"Eliminando trabajo...", u"Auftrag wird gelöscht..."}},
    {17,
     116,
     {u"Job deleted", u"任务已删除", u"削除完了", u"Задание удалено", u"Travail supprimé",
      u"Trabajo eliminado", u"Auftrag gelöscht"}},
    {18, 117, {u"Error", u"错误", u"エラー", u"Ошибка", u"Erreur", u"Error", u"Fehler"}},
    {19,
     118,
     {u"Card out", u"缺卡", u"カードなし", u"Карта отсутствует", u"Carte retirée", u"Tarjeta fuera",
      u"Karte entfernt"}},
    {20, 119, {u"Outline", u"脱机", u"オフライン", u"Контур", u"Contour", u"Contorno", u"Umriss"}},
    {21,
     120,
     {u"Waiting...", u"等待中...", u"待っている", u"Ожидание...", u"En attente...", u"Esperando...",
      u"Wartet..."}},
    {22,
     121,
     {u"Select a print job please", u"请先选择一项打印任务", u"一つの印刷任務を選択してください。",
      u"Пожалуйста, выберите задание печати", u"Veuillez sélectionner un travail d'impression",
      u"Seleccione un trabajo de impresión por favor", u"Bitte wählen Sie einen Druckauftrag aus"}},
    {23,
     178,
     {u"Error Status", u"错误状态", u"エラーステータス", u"Статус ошибки", u"État d'erreur",
      u"Estado de error", u"Fehlerstatus"}},
    {24,
     179,
     {u"Warning Status", u"警告状态", u"警告ステータス", u"Статус предупреждения",
      u"État d'avertissement", u"Estado de advertencia", u"Warnstatus"}},
    {25,
     180,
     {u"Lumo-Scan Status", u"Lumo-Scan 状态", u"Lumo-Scan 状態", u"Статус Lumo-Scan",
      u"État Lumo-Scan", u"Estado Lumo-Scan", u"Lumo-Scan-Status"}},
    {26,
     181,
     {u"Main Status", u"打印机状态", u"メインステータス", u"Основной статус", u"État principal",
      u"Estado principal", u"Hauptstatus"}},
    {27, 182, {u"English", u"Chinese", u"Japanese", u"Russian", u"French", u"Spanish", u"German"}},
    {kEntryRibbonMismatch,
     0,
     {u"The Ribbon Type of printer using is not the same with the driver's setting.\r\n  You can "
      u"change the printer's ribbon, and then click the \"OK\" button to continue the print job. "
      u"Or click \"Cancel\" button to delete the print job.",
      u"打印机正在使用的色带类型与驱动程序的设置不一致。\r\n  "
      u"您可以更换打印机的色带，然后点击“确定”按钮继续打印任务；或者点击“取消”按钮删除打印任务。",
      u"プリンターで使用中のリボンの種類がドライバーの設定と一致しません。\r\n  "
      u"プリンターのリボンを交換してから「OK」ボタンをクリックすると印刷を続行します。「キャンセル"
      u"」ボタンをクリックすると印刷任務を削除します。",
      u"Тип ленты, установленной в принтере, не совпадает с настройкой драйвера.\r\n  Замените "
      u"ленту принтера и нажмите кнопку «OK», чтобы продолжить печать, или нажмите кнопку "
      u"«Отмена», чтобы удалить задание печати.",
      u"Le type de ruban de l'imprimante ne correspond pas au réglage du pilote.\r\n  Vous pouvez "
      u"changer le ruban de l'imprimante, puis cliquer sur « OK » pour poursuivre l'impression, ou "
      u"cliquer sur « Annuler » pour supprimer le travail d'impression.",
      u"El tipo de cinta que usa la impresora no coincide con la configuración del "
      u"controlador.\r\n  Puede cambiar la cinta de la impresora y hacer clic en «Aceptar» para "
      u"continuar la impresión, o hacer clic en «Cancelar» para eliminar el trabajo de impresión.",
      u"Der Farbbandtyp des Druckers stimmt nicht mit der Einstellung des Treibers überein.\r\n  "
      u"Sie können das Farbband des Druckers wechseln und dann auf „OK“ klicken, um den "
      u"Druckauftrag fortzusetzen, oder auf „Abbrechen“ klicken, um den Druckauftrag zu löschen."}},
    {kEntryRibbonUnsupported,
     0,
     {u"The Driver does not support the type of ribbon that the printer is using. \r\n Please "
      u"upgrade the printer driver.",
      u"驱动程序不支持打印机正在使用的色带类型。\r\n 请升级打印机驱动程序。",
      u"ドライバーはプリンターで使用中のリボンの種類をサポートしていません。\r\n "
      u"プリンタードライバーを更新してください。",
      u"Драйвер не поддерживает тип ленты, установленной в принтере.\r\n Обновите драйвер "
      u"принтера.",
      u"Le pilote ne prend pas en charge le type de ruban utilisé par l'imprimante.\r\n Veuillez "
      u"mettre à jour le pilote de l'imprimante.",
      u"El controlador no admite el tipo de cinta que usa la impresora.\r\n Actualice el "
      u"controlador de la impresora.",
      u"Der Treiber unterstützt den Farbbandtyp des Druckers nicht.\r\n Bitte aktualisieren Sie "
      u"den Druckertreiber."}},
};

// Regroups the rows by index and language. In entry 3 the last column is German, so
// table[3][kLangGerman] becomes "Portname:".
UiStringTable BuildTable() {
  UiStringTable table;
  for (const Entry& entry : kEntries) {
    auto& texts = table[entry.index];
    for (size_t column = 0; column < kColumnLanguages.size(); ++column) {
      texts[kColumnLanguages[column]] = entry.texts[column];
    }
  }
  return table;
}

constexpr std::u16string_view kLanguageKey = u"Monitor";
constexpr std::u16string_view kLanguageValue = u"PresetLangID";
constexpr uint32_t kPrinterAllAccess = 4;  // the printer's full-control right

}  // namespace

// Builds the table on the first call and returns the same one from then on. The static local is
// initialised once even if several threads make the first call together.
const UiStringTable& StatusMonitorStringTable() {
  static const UiStringTable table = BuildTable();
  return table;
}

const char16_t* FindUiString(int32_t index, uint32_t language) {
  return FindUiString(StatusMonitorStringTable(), index, language);
}

// Searches the rows, because the built table does not keep the identifiers. Id 119 gives 20; id
// 1006 is in no row and gives 0, which is also the index of a real entry, so the result alone does
// not reveal an unknown id.
int32_t UiStringIndexOf(uint32_t id) {
  for (const Entry& entry : kEntries) {
    // Rows with id 0 take no part in the search; entries 28 and 29 are therefore reached by index,
    // not through LoadUiString.
    if (entry.id != 0 && entry.id == id) return entry.index;
  }
  return 0;
}

// Chains the two lookups: id 1009 in German gives index 2, then "Geräte-ID:". An unmapped id such
// as 1006 gives index 0 and so the "Status Monitor" text in the wanted language.
std::u16string LoadUiString(uint32_t language, uint32_t id) {
  const char16_t* text = FindUiString(UiStringIndexOf(id), language);
  // Must come before the string is built, since constructing a u16string from a null pointer is
  // undefined.
  if (!text) return {};
  std::u16string result(text);
  if (result.size() > kMaxUiStringChars) result.resize(kMaxUiStringChars);
  return result;
}

// Starts from the user's default language and replaces it only when the printer's value can be
// read and has the right type. The value is not compared with the table's languages: 1042, for
// example, is returned as it is, and the text lookups then fall back to English.
uint32_t GetUiLanguage(std::u16string_view printer_name) {
  spool::PrinterDefaults defaults;
  defaults.desiredAccess = kPrinterAllAccess;
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer, &defaults)) return sys::GetUserDefaultLangID();
  uint32_t language = sys::GetUserDefaultLangID();
  uint32_t type = 0;
  uint32_t needed = 0;
  // Asks without a buffer first: ERROR_MORE_DATA means that the value exists and has data. Any
  // other result, as for a missing value, leaves the default in place.
  if (spool::GetPrinterDataEx(printer, kLanguageKey, kLanguageValue, &type, nullptr, 0, &needed) ==
      ERROR_MORE_DATA) {
    // Room for exactly the four bytes of a DWORD. A longer value, such as a text, does not fit and
    // makes the second read fail.
    uint32_t value = 0;
    // The size alone is not enough, as four bytes of another type would also fit, so the type is
    // checked after the read. `value` is kept apart from `language` so that refused data does not
    // reach the result.
    if (spool::GetPrinterDataEx(printer, kLanguageKey, kLanguageValue, &type,
                                reinterpret_cast<uint8_t*>(&value), sizeof value,
                                &needed) == ERROR_SUCCESS &&
        type == reg::REG_DWORD) {
      language = value;
    }
  }
  // Reached on each path once the printer is open, as nothing in between returns early; a return
  // added above would leak the handle.
  spool::ClosePrinter(printer);
  return language;
}

}  // namespace qvk::statusmonitor
