#pragma once

// Every message that tells the user of a failure, whichever layer meets it
// and in every front end, the page included (through its core): made here
// alone, so that they are read together, agree with each other, and a
// diagnosis can stand beside them. Each text is UTF-8; words the system
// gives (a file's reason) are passed in.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "utf8_path.h"

namespace messages {

// The format: what a protected text that fails says.
inline constexpr char zqStreamWriteError[] = "Stream write error";
inline constexpr char zqIntegrityMessage[] = "Wykryto błąd integralności";
inline constexpr char zqHexDigitMessage[] = "Prawidłowe wartości szesnastkowe to cyfry 0-9 oraz litery A-F";
inline constexpr char kStreamReadError[] = "Stream read error";

// A file or folder that could not be used: "Cannot create file
// "logs/a.txt". " and the reason (the system's text, or ours).
enum class FileAction { Open, Read, Create, ReadFolder, WriteTemporaryIn };

std::string FileMessage(FileAction action, std::string_view path, std::string_view reason);
std::string FileMessage(FileAction action, const std::filesystem::path& path, std::string_view reason);
std::string FileMessage(FileAction action, const std::filesystem::path& path, std::error_code reason);
// "Cannot create file "%s". %s" for a path and the system's reason.
std::string CannotCreateFileMessage(const std::filesystem::path& path, std::error_code reason);

// A temporary file of the system's could not be made (a repaired log's
// text waits in one, and standard input to be encoded), for the reason.
std::string CannotCreateTemporaryFileMessage(std::string_view reason);

// Why a file is not where a text goes: the log itself lies there.
inline constexpr char kIsTheLogItself[] = "It is the log itself";
inline constexpr char kNameTooLong[] = "File name too long";

// Zip archives, and their members.
inline constexpr char kEncryptedMember[] = "zaszyfrowany element archiwum";
inline constexpr char kNotAnArchive[] = "to nie jest archiwum ZIP lub jest ono uszkodzone";
inline constexpr char kNoDirectory[] = "archiwum ZIP jest ucięte lub uszkodzone (brak katalogu centralnego)";
inline constexpr char kDamagedDirectory[] = "archiwum ZIP jest uszkodzone (błędny katalog centralny)";
inline constexpr char kSplitArchive[] = "archiwum ZIP podzielone na części nie jest obsługiwane";
inline constexpr char kMemberBadHeader[] = "uszkodzony element archiwum: błędny nagłówek";
inline constexpr char kMemberBadChecksum[] = "uszkodzony element archiwum: błędna suma CRC";
inline constexpr char kMemberWrongSize[] = "uszkodzony element archiwum: rozmiar inny niż podany w archiwum";
inline constexpr char kMemberOverlaps[] = "element archiwum nachodzi na inny element (podejrzenie bomby ZIP)";
inline constexpr char kMemberTooLarge[] =
    "element archiwum rozpakowuje się do rozmiaru większego niż podany w archiwum (podejrzenie bomby ZIP)";
inline constexpr char kMemberCutShort[] = "element archiwum jest ucięty";
// Said of a member whose compressed bytes do not inflate.
inline constexpr char kMemberBadData[] = "uszkodzony element archiwum: błędne dane";
inline constexpr char kMemberRatio[] = "element archiwum rozpakowuje się ponad miarę (podejrzenie bomby ZIP)";
std::string UnsupportedMethodMessage(int method);
// Said of a member whose name would lead out of the folder made for its
// archive.
inline constexpr char kUnsafeMemberName[] =
    "niebezpieczna nazwa elementu archiwum: prowadzi poza folder docelowy";
inline constexpr char kLinkMember[] = "element archiwum jest dowiązaniem, nie plikiem";
inline constexpr char kNoLogInArchive[] = "w archiwum nie ma logów (*.zqs)";
inline constexpr char kMemberPathTooLong[] = "ścieżka elementu archiwum jest dłuższa, niż pozwala system";
inline constexpr char kNestedTooDeep[] = "archiwa zagnieżdżone zbyt głęboko (najwyżej 3 poziomy)";
inline constexpr char kNestBeyondReason[] =
    "archiwa zagnieżdżone rozpakowują się ponad miarę (podejrzenie bomby ZIP)";

// A log decoded: the confirmation, before the text's path.
inline constexpr char kDecodedMessage[] = "Plik zdekodowany prawidłowo: ";
// Said of a text without a digest: a line of logivorn-cli's, and the
// windows' and the page's text in place of the confirmation.
inline constexpr char kUnverifiedWarning[] = "ostrzeżenie: tekst bez sumy MD5, zdekodowany bez sprawdzenia";

// What is wrong with a log that fails, or whose text has no digest, said
// after the message (or the warning) wherever a log's line is told; never
// in the one log's error box.
inline constexpr char kEmptyFile[] = "plik jest pusty";
// Before the bytes after an empty first line: "… jest 47 bajtów".
inline constexpr char kEmptyFirstLine[] = "pierwszy wiersz jest pusty, a za nim ";
// … of a stream whose size is not known.
inline constexpr char kMoreAfter[] = "są dalsze dane";
inline constexpr char kPlainText[] = "to nie jest log, tylko zwykły tekst";
inline constexpr char kBinaryData[] = "to nie jest log ani tekst";
inline constexpr char kDecodedText[] = "to już zdekodowany tekst (UTF-8 ze znacznikiem BOM), a nie log";
inline constexpr char kUtf8Mark[] =
    "log zapisano w edytorze jako UTF-8 ze znacznikiem BOM: zapisz go bez znacznika (jako ANSI)";
// Before a container's kind: "to archiwum 7-Zip, a nie log…".
inline constexpr char kOtherContainer[] = "to ";
inline constexpr char kOtherContainerAfter[] =
    ", a nie log: rozpakuj go (np. programem 7-Zip) i zdekoduj logi, które z niego wyjdą";
inline constexpr char kCutShort[] = "log jest ucięty: plik kończy się w środku zabezpieczonego wiersza";
inline constexpr char kOddDigits[] = "log jest ucięty: zabezpieczony wiersz ma nieparzystą liczbę cyfr";
inline constexpr char kDamaged[] = "log zmieniono lub uszkodzono: suma MD5 się nie zgadza";
// Before the position of the character: "… (znak 1234)".
inline constexpr char kDamagedCharacter[] =
    "log jest uszkodzony: w zabezpieczonym wierszu jest znak, który nie jest cyfrą szesnastkową";
inline constexpr char kOtherKey[] =
    "w odszyfrowanym wierszu nie ma znacznika <md5>: log zapisano innym kluczem lub w innym formacie";
inline constexpr char kTooShort[] = "wiersz jest za krótki na zabezpieczony log";
inline constexpr char kUtf16NotRepaired[] =
    "plik zapisano w UTF-16 (np. w Notatniku), ale i po odczytaniu go suma MD5 się nie zgadza";
inline constexpr char kWrappedNotRepaired[] =
    "log połamano na wiersze (np. w programie pocztowym), ale i po ich złączeniu suma MD5 się nie zgadza";
inline constexpr char kSpacedNotRepaired[] =
    "log poprzedzają puste wiersze lub spacje, ale i bez nich suma MD5 się nie zgadza";
// What a lenient reading that verified mended: "naprawiono: …".
inline constexpr char kRepaired[] = "naprawiono: ";
inline constexpr char kRepairedUtf16Le[] = "zapisany w UTF-16 LE";
inline constexpr char kRepairedUtf16Be[] = "zapisany w UTF-16 BE";
inline constexpr char kRepairedSoftBreaks[] = "usunięto miękkie podziały wierszy (quoted-printable)";
inline constexpr char kRepairedBlankLines[] = "pominięto puste wiersze przed logiem";
inline constexpr char kRepairedSpaces[] = "pominięto spacje i tabulatory";
// Before the count: "złączono 12 wierszy".
inline constexpr char kRepairedJoined[] = "złączono ";

// A failure whose cause is known beyond its message.
class Diagnosed {
public:
    virtual const std::string& Diagnosis() const = 0;

protected:
    ~Diagnosed() = default;
};

// Many logs at once.
// Why a log's text cannot be made at output (UTF-8): the text of an earlier
// log of the same command goes there, or one of its logs lies there.
std::string HoldsAnEarlierTextMessage(std::string_view output);
std::string IsAnotherLogMessage(std::string_view output);
// The page's word for the same: a text whose path in the archive of texts
// an earlier log's text takes.
std::string TakenInTheArchiveOfTextsMessage(std::string_view path);
// A folder named to be decoded, in which no log (.zqs) was found, below it
// or in its archives.
std::string FolderWithoutLogsMessage(const std::filesystem::path& folder);
// Why a file named beside the log whose text it is was passed over.
std::string OwnTextPassedOverMessage(std::string_view log);

// The page's own: what only a browser meets.
inline constexpr char kPageUnreadable[] = "Nie można odczytać pliku.";
inline constexpr char kPageUnwritable[] = "Nie można zapisać tekstu: brak miejsca w przeglądarce.";
inline constexpr char kPageBroken[] =
    "Przeglądarka nie podołała temu plikowi (zabrakło jej pamięci lub przerwała pracę).";
inline constexpr char kPageNoLogs[] = "Wśród wybranych plików nie ma logów (.zqs) ani archiwów ZIP.";
inline constexpr char kPageTooLargeForArchive[] =
    "Teksty są razem zbyt duże na jedno archiwum ZIP: pobierz je osobno.";

// An error message as shown to the user: a full stop is added when the
// message ends in a character above "." in code order (a letter or digit,
// but not ".", "!", ")" or a space).
std::string DisplayMessage(std::string message);

// What the user reads of a failure: its own message, or for memory that
// ran out words of ours rather than the library's name for it; and after
// it the diagnosis, when it has one and is told in a log's line rather
// than in the one log's error box.
enum class Told { InALine, InTheBox };
std::string FailureText(const std::exception& error, Told told = Told::InALine);

// A message and a diagnosis after it, as a log's line tells them:
// "Wykryto błąd integralności. Log jest ucięty: …".
std::string WithDiagnosis(std::string message, std::string_view diagnosis);

}  // namespace messages
