// The choice lists that the value list's cell editor offers, by item key.
#include "utilitytool/maintenance/items/value_list.h"

namespace qvk::utility::items {
namespace {

// Ids of loaded texts, named here because several lists below share them.
constexpr int kChoiceOff = 40, kChoiceOn = 39, kChoiceConnect = 29, kChoiceDisconnect = 30;

constexpr int32_t kLanguageKeys[] = {591};
// The ids do not rise evenly, here or in kOldFaceTexts. Sorting them would change the order of the
// choices handed on.
constexpr int kLanguageTexts[] = {224, 225, 226, 229, 230, 228, 227};
// All these keys share the one off/on list. A key belongs in a single key array: the search stops
// at the first entry that has it, so a second one would never be reached.
constexpr int32_t kSwitchKeys[] = {593, 599, 601, 603, 605, 625, 650, 688,
                                   706, 185, 380, 385, 408, 539, 789};
constexpr int kOffOn[] = {kChoiceOff, kChoiceOn};
constexpr int32_t kFeedKeys[] = {609};
constexpr int kFeedTexts[] = {660, 661, 662, 663, 666};
constexpr int32_t kStdExitKeys[] = {611};
constexpr int kStdExitTexts[] = {667, 668, 669};
constexpr int32_t kErrorExitKeys[] = {613};
constexpr int kErrorExitTexts[] = {670, 671, 672};
constexpr int32_t kFaceKeys[] = {615};
constexpr int kFaceTexts[] = {673, 674, 675};
constexpr int32_t kCardTypeKeys[] = {621, 230};
// Given as literal texts instead of ids. A choice is stored by comparing its text exactly, so
// "PET-G" has to keep this spelling to be taken back.
constexpr const char16_t* kCardTypeChoices[] = {u"PVC",    u"PET",    u"PET-G",
                                                u"Card 1", u"Card 2", u"Card 3"};
constexpr int32_t kFilmKeys[] = {628};
constexpr int kFilmTexts[] = {676};
constexpr int32_t kBrightnessKeys[] = {637, 383};
constexpr int kBrightnessTexts[] = {235, 234, 233, 236};
constexpr int32_t kIpTypeKeys[] = {652};
constexpr int kIpTypeTexts[] = {643, 644};
constexpr int32_t kPrintModeKeys[] = {690, 412};
constexpr int kPrintModeTexts[] = {250, 251};
constexpr int32_t kFanKeys[] = {692};
constexpr int kFanTexts[] = {kChoiceOff, kChoiceOn, 666};
constexpr int32_t kTagKeys[] = {704};
constexpr int kTagTexts[] = {678, 679};
// The server Option rows (724 to 727) hand the editor loaded texts.
constexpr int32_t kConnectionKeys[] = {724, 726, 727};
// The same two texts as for kConnectionKeys, but in an entry of their own, because that one also
// sets the last flag of EditorChoices.
constexpr int32_t kOldConnectionKeys[] = {356, 358, 360, 362, 429, 431, 433, 435, 535, 537};
constexpr int kDisconnectConnectTexts[] = {kChoiceDisconnect, kChoiceConnect};
constexpr int32_t kReaderKeys[] = {725};
constexpr int kReaderTexts[] = {kChoiceDisconnect, 658, 659};
constexpr int32_t kEncoderKeys[] = {728};
constexpr int kEncoderTexts[] = {kChoiceDisconnect, 680, 681};
constexpr int32_t kWifiModeKeys[] = {783};
constexpr int kWifiModeTexts[] = {682, 683, 684};
constexpr int32_t kOldFilmKeys[] = {213};
constexpr int kOldFilmTexts[] = {656, 657};
constexpr int32_t kOldStdExitKeys[] = {236};
constexpr int kOldStdExitTexts[] = {645, 646, 647, 648};
constexpr int32_t kOldErrorExitKeys[] = {238};
constexpr int kOldErrorExitTexts[] = {645, 646, 647};
constexpr int32_t kOldFeedKeys[] = {240};
constexpr int kOldFeedTexts[] = {649, 650, 651, 652};
constexpr int32_t kOldFaceKeys[] = {244};
constexpr int kOldFaceTexts[] = {653, 655, 654};
constexpr int32_t kSpeedKeys[] = {249};
constexpr const char16_t* kSpeeds[] = {u"20", u"25", u"30", u"35", u"40", u"45", u"50"};
constexpr int32_t kPrinterIdKeys[] = {318};
constexpr const char16_t* kPrinterIds[] = {u"0", u"1", u"2",  u"3",  u"4",  u"5",  u"6",  u"7",
                                           u"8", u"9", u"10", u"11", u"12", u"13", u"14", u"15"};
constexpr int32_t kOldIpTypeKeys[] = {320};
// The two ids of kIpTypeTexts in the opposite order, so the arrays cannot be merged without
// changing one of the lists.
constexpr int kOldIpTypeTexts[] = {644, 643};
constexpr int32_t kOldLanguageKeys[] = {376};
// Just the first three ids of kLanguageTexts: these items can show more languages than they let
// the user choose.
constexpr int kOldLanguageTexts[] = {224, 225, 226};
constexpr int32_t kNoYesKeys[] = {387, 417, 421};
constexpr int kNoYesTexts[] = {238, 237};
constexpr int32_t kSideKeys[] = {391};
constexpr int kSideTexts[] = {231, 232};
constexpr int32_t kThicknessKeys[] = {403};
constexpr int kThicknessTexts[] = {242, 243};
constexpr int32_t kResolutionKeys[] = {419};
// The star matters: item 419 takes "300*600" and stores 1, while "600x600" matches no choice and
// leaves the byte as it was.
constexpr const char16_t* kResolutions[] = {u"600*600", u"300*600"};

// Each entry gives the keys first, then either text ids or, with the second place left empty,
// literal texts. The last place is set to true for the server option keys 724 to 727, whose editor
// gets loaded texts. New keys can join an entry only if both its texts and this flag suit them.
constexpr EditorChoices kEditorChoices[] = {
    {kLanguageKeys, kLanguageTexts},
    {kSwitchKeys, kOffOn},
    {kFeedKeys, kFeedTexts},
    {kStdExitKeys, kStdExitTexts},
    {kErrorExitKeys, kErrorExitTexts},
    {kFaceKeys, kFaceTexts},
    {kCardTypeKeys, {}, kCardTypeChoices},
    {kFilmKeys, kFilmTexts},
    {kBrightnessKeys, kBrightnessTexts},
    {kIpTypeKeys, kIpTypeTexts},
    {kPrintModeKeys, kPrintModeTexts},
    {kFanKeys, kFanTexts},
    {kTagKeys, kTagTexts},
    {kConnectionKeys, kDisconnectConnectTexts, {}, true},
    {kOldConnectionKeys, kDisconnectConnectTexts},
    {kReaderKeys, kReaderTexts, {}, true},
    {kEncoderKeys, kEncoderTexts},
    {kWifiModeKeys, kWifiModeTexts},
    {kOldFilmKeys, kOldFilmTexts},
    {kOldStdExitKeys, kOldStdExitTexts},
    {kOldErrorExitKeys, kOldErrorExitTexts},
    {kOldFeedKeys, kOldFeedTexts},
    {kOldFaceKeys, kOldFaceTexts},
    {kSpeedKeys, {}, kSpeeds},
    {kPrinterIdKeys, {}, kPrinterIds},
    {kOldIpTypeKeys, kOldIpTypeTexts},
    {kOldLanguageKeys, kOldLanguageTexts},
    {kNoYesKeys, kNoYesTexts},
    {kSideKeys, kSideTexts},
    {kThicknessKeys, kThicknessTexts},
    {kResolutionKeys, {}, kResolutions},
};

}  // namespace

// The table is constant and lasts as long as the program, so callers may keep the span.
std::span<const EditorChoices> EditorChoiceTable() { return kEditorChoices; }

// Walks the entries in order and each entry's keys in turn. For 412 it passes ten entries, matches
// the second key of the eleventh and returns the one with texts 250 and 251. The result points
// into the constant table and must not be freed.
const EditorChoices* FindEditorChoices(int32_t key) {
  for (const EditorChoices& choices : kEditorChoices) {
    for (const int32_t k : choices.keys) {
      if (k == key) return &choices;
    }
  }
  // A key without choices, such as 595, is a normal outcome, so callers have to test for null.
  return nullptr;
}

}  // namespace qvk::utility::items
