#pragma once
// The controls of template 102 by role, and the sets of them that the
// dialog's events switch on and off (the enabled-state table):
//
//   event                 enables                                  disables
//   DisableControls                                                kDisableSet
//   EnableControls        kEnableSet; 1018 in server mode          1018 in client mode
//   WM_JOB_RUNNING                                                 kJobRunningSet
//   WM_JOB_IDLE           kJobIdleSet; 1004, 5 with a valid        1004, 5 without one;
//                         record; 1018 in server mode              1018 in client mode
//   a thread's end        1004, 5 with a valid record              1004, 5 without one
#include <array>
#include <cstdint>
#include <span>

namespace qvk::utility {

inline constexpr int kTreeId = 1000;
inline constexpr int kListId = 1002;
inline constexpr int kDescriptionId = 1003;
inline constexpr int kWriteButton = 1004;
inline constexpr int kReadButton = 1005;
inline constexpr int kExitButton = 2;
inline constexpr int kRestoreButton = 3;
inline constexpr int kImportButton = 4;
inline constexpr int kExportButton = 5;
inline constexpr int kTreeLabel = 1009;
inline constexpr int kListLabel = 1010;
inline constexpr int kDescriptionLabel = 1011;
inline constexpr int kImportedLabel = 1012;
inline constexpr int kModeGroup = 1013;
inline constexpr int kClientModeRadio = 1014;
inline constexpr int kEdsGroup = 1015;
inline constexpr int kServerModeRadio = 1016;
inline constexpr int kUserEdsRadio = 1017;
inline constexpr int kFactoryEdsRadio = 1018;
inline constexpr int kHeadLabel = 1024;
inline constexpr int kHeadTemperatureEdit = 1025;
inline constexpr int kHeaterLabel = 1026;
inline constexpr int kHeaterTemperatureEdit = 1027;
inline constexpr int kInfoGroup = 1028;
inline constexpr int kMainStatusEdit = 1029;
inline constexpr int kErrorEdit = 1030;
inline constexpr int kStatusLabel = 1031;
inline constexpr int kCharsLabel = 1032;
inline constexpr int kRefreshButton = 1034;
inline constexpr int kHeadDegreeLabel = 1035;
inline constexpr int kHeaterDegreeLabel = 1036;
inline constexpr int kImportedFileEdit = 1037;
inline constexpr int kCustomerCharsEdit = 1038;
inline constexpr int kModifyButton = 1039;
inline constexpr int kLeaveEditingButton = 1040;
inline constexpr int kAlignmentCombo = 1041;
inline constexpr int kSaveCharsButton = 1042;
inline constexpr int kShowCharsCombo = 1043;
inline constexpr int kWritePresentRadio = 1044;
inline constexpr int kWriteAllRadio = 1045;
inline constexpr int kClearCleaningButton = 1046;

inline constexpr std::array<int, 14> kDisableSet = {
    kReadButton,        kWriteButton,     kTreeId,       kListId,
    kClientModeRadio,   kServerModeRadio, kUserEdsRadio, kFactoryEdsRadio,
    kRestoreButton,     kImportButton,    kExportButton, kRefreshButton,
    kWritePresentRadio, kWriteAllRadio};
inline constexpr std::array<int, 10> kEnableSet = {
    kReadButton,   kTreeId,        kListId,     kClientModeRadio, kServerModeRadio,
    kUserEdsRadio, kRestoreButton, kExitButton, kRefreshButton,   kImportButton};
inline constexpr std::array<int, 10> kJobRunningSet = {
    kReadButton,      kWriteButton,  kTreeId,          kListId,        kClientModeRadio,
    kServerModeRadio, kUserEdsRadio, kFactoryEdsRadio, kRestoreButton, kRefreshButton};
inline constexpr std::array<int, 9> kJobIdleSet = {
    kReadButton,   kTreeId,        kListId,     kClientModeRadio, kServerModeRadio,
    kUserEdsRadio, kRestoreButton, kExitButton, kRefreshButton};
// Off while a restore or the clearing of the cleaning information runs;
// at its end they come back on (1004 with the record, 1018 in server mode).
inline constexpr std::array<int, 10> kMaintenanceSet = {
    kReadButton,      kWriteButton,  kTreeId,          kListId,        kClientModeRadio,
    kServerModeRadio, kUserEdsRadio, kFactoryEdsRadio, kRestoreButton, kExitButton};
inline constexpr std::array<int, 8> kMaintenanceEndSet = {
    kReadButton,      kTreeId,       kListId,        kClientModeRadio,
    kServerModeRadio, kUserEdsRadio, kRestoreButton, kExitButton};
// The customer-characters editing controls beside the edit 1038.
inline constexpr std::array<int, 4> kCharsEditingSet = {kSaveCharsButton, kLeaveEditingButton,
                                                        kAlignmentCombo, kShowCharsCombo};
// Follow the record-valid flag whenever a thread ends.
inline constexpr std::array<int, 2> kRecordSet = {kWriteButton, kExportButton};

}  // namespace qvk::utility
