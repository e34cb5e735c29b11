#pragma once

#include <chrono>

// What the decoder window shows, and where, shared by its Qt and Win32
// forms. Sizes are in pixels at 96 pixels per inch.

namespace logivorn::window {

inline constexpr char kCaption[] = "Logi Vorn";
inline constexpr char kButtonCaption[] = "Dekoduj Log";
inline constexpr char kDialogTitle[] = "Otwórz Log Vorn";
inline constexpr char kFilterName[] = "Pliki ZQS";
inline constexpr char kFilterPattern[] = "*.zqs";
inline constexpr char kArchiveFilterName[] = "Archiwa ZIP";
inline constexpr char kArchiveFilterPattern[] = "*.zip";
inline constexpr char kConfirmCaption[] = "Confirm";
inline constexpr char kProgressText[] = "Dekodowanie pliku…";
inline constexpr char kCancelCaption[] = "Anuluj";

// Many logs at once: the summary.
inline constexpr char kBatchDecoded[] = "Zdekodowano ";
inline constexpr char kBatchUnverified[] = " bez sumy MD5 zdekodowano bez sprawdzenia.";
inline constexpr char kBatchCancelled[] = "Anulowano: pominięto ";
// A log a cancel left undone, as its row says.
inline constexpr char kSkipped[] = "pominięto";
// While a batch's logs are collected: "Szukanie logów (znaleziono 12): logi.zip".
inline constexpr char kCollectingText[] = "Szukanie logów (znaleziono ";
inline constexpr char kSummaryArchiveColumn[] = "Archiwum";
inline constexpr char kSummaryLogColumn[] = "Log";
inline constexpr char kSummaryResultColumn[] = "Wynik";
inline constexpr char kOpenFolderCaption[] = "Otwórz folder";
// The batch's texts as one zip archive, where the user chooses.
inline constexpr char kPackTextsCaption[] = "Spakuj teksty…";
inline constexpr char kPackedTexts[] = "Spakowano teksty: ";
// Asked once while the window is open, when the logs' folder takes no texts.
inline constexpr char kTextsFolderTitle[] = "Zapisz teksty w…";
inline constexpr char kOkCaption[] = "OK";
// When a later start hands over more names than one start may.
inline constexpr char kTooManyHandedOver[] =
    "Przekazano naraz zbyt wiele nazw plików; część z nich pominięto. Otwórz mniej plików lub cały folder.";
// When a later start hands over names under which there is nothing, and
// how many.
inline constexpr char kHandedOverMissing[] =
    "Pominięto przekazane nazwy, pod którymi nie ma pliku ani folderu. Liczba pominiętych: ";
// What one later start may hand over, in bytes of names.
inline constexpr int kMostHandedOver = 1 << 20;

// The viewer of the batch's texts.
inline constexpr char kFindPlaceholder[] = "Szukaj we wszystkich tekstach (Ctrl+F; F3 lub Enter — następny)";
inline constexpr char kNextMarkedCaption[] = "Następny błąd (F8)";
inline constexpr char kOpenInEditorCaption[] = "Otwórz w edytorze";
inline constexpr char kLinesFound[] = "Znalezione wiersze: ";
inline constexpr char kNothingFound[] = "Nie znaleziono.";
// After kLinesFound's count, when the list shows only the first of them.
inline constexpr char kFirstListed[] = "; lista pokazuje pierwsze ";
inline constexpr char kHitLineColumn[] = "Wiersz";
inline constexpr char kHitTextColumn[] = "Tekst";
// „Pokaż” on files that hold no log.
inline constexpr char kNoLogsToShow[] = "Nie ma tu logów do pokazania (.zqs).";
inline constexpr int kViewerWidth = 900;
inline constexpr int kViewerHeight = 600;

inline constexpr int kClientWidth = 284;
inline constexpr int kClientHeight = 81;
inline constexpr int kButtonLeft = 88;
inline constexpr int kButtonTop = 24;
inline constexpr int kButtonWidth = 124;
inline constexpr int kButtonHeight = 41;
inline constexpr char kFontName[] = "Tahoma";
inline constexpr int kWindowFontPoints = 8;
inline constexpr int kButtonFontPoints = 12;

// The summary of a batch, at its first size.
inline constexpr int kSummaryWidth = 560;
inline constexpr int kSummaryHeight = 360;

// Files that come one start at a time are gathered until none has come for
// the quiet time, or at most the longest wait.
inline constexpr std::chrono::milliseconds kGatherQuiet{300};
inline constexpr std::chrono::milliseconds kGatherLongest{2000};

// A decode that lasts longer than this shows its progress, told anew at
// every tick.
inline constexpr std::chrono::milliseconds kProgressDelay{500};
inline constexpr std::chrono::milliseconds kProgressTick{20};

}  // namespace logivorn::window
