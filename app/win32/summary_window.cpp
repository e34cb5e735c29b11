#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "LogiVorn_u.h"
#include "file_system.h"
#include "messages.h"
#include "summary_window.h"
#include "texts_archive.h"
#include "utf8_path.h"
#include "viewer_window.h"
#include "win32_look.h"
#include "window_texts.h"

namespace win32 {
namespace {

namespace texts = logivorn::window;

constexpr int kOpenFolder = 100;
constexpr int kSummaryRows = 101;
constexpr int kPackTexts = 102;
// To the summary that is open: show the summary at lParam instead.
constexpr UINT kShowSummaryAnew = WM_APP + 3;

// A batch's summary window and what it shows.
struct SummaryWindow {
    logivorn::BatchSummary summary;
    const TextOpener* open = nullptr;
    UINT dpi = 96;
    HWND headline = nullptr;
    HWND note = nullptr;
    HWND rows = nullptr;
    HWND details = nullptr;
    HWND openFolder = nullptr;
    HWND packTexts = nullptr;
    HWND ok = nullptr;
    std::vector<HFONT> fonts;
    // Each row's cells, and the one the list was given last, as it shows it.
    std::vector<std::vector<std::wstring>> cells;
    std::wstring shown;
};

// A cell's text as the list shows it: elided in the middle to its column.
void GiveCellText(SummaryWindow& summary, LVITEMW& item)
{
    if ((item.mask & LVIF_TEXT) == 0) {
        return;
    }
    const std::wstring& text = summary.cells.at(std::size_t(item.iItem)).at(std::size_t(item.iSubItem));
    int room = ListView_GetColumnWidth(summary.rows, item.iSubItem) - Scaled(12, summary.dpi);
    if (item.iSubItem == 0) {
        room -= GetSystemMetrics(SM_CXSMICON) + Scaled(4, summary.dpi);
    }
    const HDC context = GetDC(summary.rows);
    const HGDIOBJ oldFont = SelectObject(context, HGDIOBJ(SendMessageW(summary.rows, WM_GETFONT, 0, 0)));
    summary.shown = ElideMiddle(text, room, [context](std::wstring_view piece) {
        SIZE size{};
        GetTextExtentPoint32W(context, piece.data(), int(piece.size()), &size);
        return int(size.cx);
    });
    SelectObject(context, oldFont);
    ReleaseDC(summary.rows, context);
    item.pszText = summary.shown.data();
}

// The whole row, in the tip of a row whose cells are elided.
void GiveRowTip(const SummaryWindow& summary, NMLVGETINFOTIPW& tip)
{
    const std::wstring text = Wide(logivorn::RowText(summary.summary.rows.at(std::size_t(tip.iItem))));
    if (tip.cchTextMax > 0) {
        const std::size_t length = std::min(text.size(), std::size_t(tip.cchTextMax - 1));
        std::copy_n(text.c_str(), length, tip.pszText);
        tip.pszText[length] = L'\0';
    }
}

// The selected rows, one a line, as text for the clipboard.
void CopySelectedRows(const SummaryWindow& summary)
{
    std::wstring text;
    for (int row = ListView_GetNextItem(summary.rows, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(summary.rows, row, LVNI_SELECTED)) {
        text += Wide(logivorn::RowText(summary.summary.rows[std::size_t(row)])) + L"\r\n";
    }
    CopyToClipboard(summary.rows, text);
}

// Opens the focused row's text in a viewer of the batch's texts.
void ViewFocusedText(HWND window, const SummaryWindow& summary)
{
    const int row = ListView_GetNextItem(summary.rows, -1, LVNI_FOCUSED);
    if (row < 0 || !summary.summary.rows[std::size_t(row)].HasText()) {
        return;
    }
    try {
        ShowSystemViewer(window, logivorn::OpenBatchTexts(summary.summary, std::size_t(row)), *summary.open);
    } catch (const std::exception& error) {
        MessageBoxW(window, Wide(messages::DisplayMessage(messages::FailureText(error))).c_str(),
                    ApplicationTitleW().c_str(), MB_OK | MB_ICONERROR);
    }
}

// The controls follow the window's size: the list takes what the texts
// and the buttons leave.
void LayOutSummary(const SummaryWindow& summary, int width, int height)
{
    const auto scaled = [&summary](int pixels) { return Scaled(pixels, summary.dpi); };
    const int inner = width - scaled(24);
    const int buttonsTop = height - scaled(40);
    const int detailsTop = buttonsTop - scaled(44);
    MoveWindow(summary.headline, scaled(12), scaled(10), inner, scaled(18), TRUE);
    MoveWindow(summary.note, scaled(12), scaled(32), inner, scaled(32), TRUE);
    MoveWindow(summary.rows, scaled(12), scaled(70), inner, std::max(0, detailsTop - scaled(76)), TRUE);
    MoveWindow(summary.details, scaled(12), detailsTop, inner, scaled(36), TRUE);
    MoveWindow(summary.openFolder, scaled(12), buttonsTop, scaled(120), scaled(28), TRUE);
    MoveWindow(summary.packTexts, scaled(140), buttonsTop, scaled(120), scaled(28), TRUE);
    MoveWindow(summary.ok, width - scaled(132), buttonsTop, scaled(120), scaled(28), TRUE);
    // The columns share the list's width as it grows.
    RECT list{};
    GetClientRect(summary.rows, &list);
    const std::vector<double> shares = logivorn::SummaryColumnShares(summary.summary);
    for (std::size_t n = 0; n < shares.size(); ++n) {
        ListView_SetColumnWidth(summary.rows, int(n), int(list.right * shares[n]));
    }
}

// The selected row whole, however long its message, in the details line.
void ShowDetails(const SummaryWindow& summary)
{
    const int row = ListView_GetNextItem(summary.rows, -1, LVNI_FOCUSED);
    std::wstring text;
    if (row >= 0 && std::size_t(row) < summary.summary.rows.size()) {
        text = Wide(logivorn::RowText(summary.summary.rows[std::size_t(row)]));
        std::replace(text.begin(), text.end(), L'\t', L' ');
    }
    SetWindowTextW(summary.details, text.c_str());
}

// A row's image in the summary's list.
int RowIcon(logivorn::LogOutcome::Kind kind)
{
    switch (kind) {
    case logivorn::LogOutcome::Kind::Failed: return 0;
    case logivorn::LogOutcome::Kind::Unverified: return 1;
    case logivorn::LogOutcome::Kind::Cancelled:
    case logivorn::LogOutcome::Kind::PassedOver: return 2;
    default: return I_IMAGENONE;
    }
}

// Shows a summary in the window, anew when more logs joined the batch.
void FillSummary(SummaryWindow& state, const logivorn::BatchSummary& summary)
{
    state.summary = summary;
    SetWindowTextW(state.headline, Wide(summary.headline).c_str());
    SetWindowTextW(state.note, Wide(summary.note).c_str());
    const HWND lRows = state.rows;
    const UINT lDpi = state.dpi;
    ListView_DeleteAllItems(lRows);
    while (ListView_DeleteColumn(lRows, 0)) {
    }
    state.cells.clear();
    const std::vector<std::string> lColumns = logivorn::SummaryColumns(summary);
    for (std::size_t n = 0; n < lColumns.size(); ++n) {
        std::wstring lTitle = Wide(lColumns[n]);
        LVCOLUMNW lColumn{};
        lColumn.mask = LVCF_TEXT | LVCF_WIDTH;
        lColumn.cx = Scaled(100, lDpi);
        lColumn.pszText = lTitle.data();
        SendMessageW(lRows, LVM_INSERTCOLUMNW, WPARAM(n), LPARAM(&lColumn));
    }
    // The cells' texts are asked for as the list draws them, so that each
    // is elided to its column's width at the time.
    for (std::size_t n = 0; n < summary.rows.size(); ++n) {
        std::vector<std::wstring>& lCells = state.cells.emplace_back();
        for (const std::string& lCell : logivorn::SummaryCells(summary, summary.rows[n])) {
            lCells.push_back(Wide(lCell));
        }
        LVITEMW lItem{};
        lItem.mask = LVIF_TEXT | LVIF_IMAGE;
        lItem.iItem = int(n);
        lItem.pszText = LPSTR_TEXTCALLBACKW;
        lItem.iImage = RowIcon(summary.rows[n].kind);
        SendMessageW(lRows, LVM_INSERTITEMW, 0, LPARAM(&lItem));
        for (int lColumn = 1; lColumn < int(lColumns.size()); ++lColumn) {
            lItem.mask = LVIF_TEXT;
            lItem.iSubItem = lColumn;
            SendMessageW(lRows, LVM_SETITEMTEXTW, WPARAM(n), LPARAM(&lItem));
        }
    }
    if (!summary.rows.empty()) {
        ListView_SetItemState(lRows, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    ShowDetails(state);
    EnableWindow(state.packTexts, logivorn::HasTexts(summary) ? TRUE : FALSE);
}

// Saves the texts as one zip where the user chooses, beside them at first.
void PackTextsWhereChosen(HWND owner, const logivorn::BatchSummary& summary)
{
    std::wstring name = logivorn::DefaultTextsArchive(summary).wstring();
    name.resize(std::max<std::size_t>(name.size() + 1, 32768), L'\0');
    const std::wstring filter =
        Wide(texts::kArchiveFilterName) + L'\0' + Wide(texts::kArchiveFilterPattern) + L'\0';
    const std::wstring title = Wide(texts::kPackTextsCaption);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = DWORD(name.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"zip";
    dialog.Flags =
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    const std::filesystem::path chosen(name.c_str());
    try {
        logivorn::PackTexts(summary, chosen);
        MessageBoxW(owner, (Wide(texts::kPackedTexts) + chosen.wstring()).c_str(),
                    Wide(texts::kCaption).c_str(), MB_OK | MB_ICONINFORMATION);
    } catch (const std::exception& error) {
        MessageBoxW(owner, Wide(messages::DisplayMessage(messages::FailureText(error))).c_str(),
                    ApplicationTitleW().c_str(), MB_OK | MB_ICONERROR);
    }
}

LRESULT CALLBACK SummaryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto summary = reinterpret_cast<SummaryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
        } else if (LOWORD(wParam) == kPackTexts) {
            PackTextsWhereChosen(window, summary->summary);
        } else if (LOWORD(wParam) == kOpenFolder) {
            OpenWithTheSystem(summary->summary.folder);
        }
        return 0;
    case WM_NOTIFY: {
        const auto header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFOW) {
            GiveCellText(*summary, reinterpret_cast<NMLVDISPINFOW*>(lParam)->item);
        } else if (header->code == LVN_GETINFOTIPW) {
            GiveRowTip(*summary, *reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
        } else if (header->code == LVN_ITEMCHANGED) {
            ShowDetails(*summary);
        } else if (header->code == LVN_ITEMACTIVATE) {
            ViewFocusedText(window, *summary);
        } else if (header->code == LVN_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
            const auto key = reinterpret_cast<const NMLVKEYDOWN*>(lParam);
            if (key->wVKey == 'C') {
                CopySelectedRows(*summary);
            } else if (key->wVKey == 'A') {
                ListView_SetItemState(summary->rows, -1, LVIS_SELECTED, LVIS_SELECTED);
            }
        }
        return 0;
    }
    case WM_SIZE:
        if (summary != nullptr && summary->rows != nullptr) {
            LayOutSummary(*summary, LOWORD(lParam), HIWORD(lParam));
        }
        return 0;
    case WM_GETMINMAXINFO:
        if (summary != nullptr) {
            auto limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {Scaled(420, summary->dpi), Scaled(240, summary->dpi)};
        }
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case kShowSummaryAnew: {
        FillSummary(*summary, *reinterpret_cast<const logivorn::BatchSummary*>(lParam));
        RECT client{};
        GetClientRect(window, &client);
        LayOutSummary(*summary, client.right, client.bottom);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterSummaryWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = SummaryProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kSummaryWindowClass;
    RegisterClassExW(&windowClass);
}

}  // namespace win32

using namespace win32;

void OpenWithTheSystem(const std::filesystem::path& item)
{
    const std::wstring path = std::filesystem::absolute(item).wstring();
    if (sys::IsFolder(item)) {
        // Explorer, told to show the folder as an item of its own folder,
        // never runs anything: a name the shell parsed again would lose a
        // final space or dot, and "Logi.bat " would run Logi.bat.
        wchar_t windows[MAX_PATH] = {};
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        const std::wstring program = std::wstring(windows) + L"\\explorer.exe";
        std::wstring command = L"\"" + program + L"\" /select,\"" + path + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started)) {
            ::CloseHandle(started.hThread);
            ::CloseHandle(started.hProcess);
        }
        return;
    }
    // A text, by the item itself rather than by its name.
    PIDLIST_ABSOLUTE idList = ILCreateFromPathW(path.c_str());
    if (idList == nullptr) {
        return;
    }
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_IDLIST;
    execute.lpIDList = idList;
    execute.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&execute);
    ILFree(idList);
}

// A plain window of real controls, so that the keyboard (Tab, Return,
// Escape) and screen readers reach everything: the headline, the note, a
// list of the rows (selectable; Ctrl+A selects all, Ctrl+C copies them, a
// double click or Enter opens a row's text) and the two buttons. It can be
// resized, the list following it.
void ShowSystemSummary(HWND__* owner, const logivorn::BatchSummary& summary, const TextOpener& open)
{
    const UINT lDpi = DpiOf(owner);
    SummaryWindow lState{.summary = {}, .open = &open, .dpi = lDpi, .fonts = {}, .cells = {}, .shown = {}};
    const HFONT lFont = MakeFont(texts::kWindowFontPoints, false, lDpi);
    const HFONT lBold = MakeFont(texts::kWindowFontPoints, true, lDpi);
    lState.fonts = {lFont, lBold};
    RECT lRect{0, 0, Scaled(texts::kSummaryWidth, lDpi), Scaled(texts::kSummaryHeight, lDpi)};
    const DWORD lStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&lRect, lStyle, FALSE, WS_EX_DLGMODALFRAME);
    RECT lOwner{};
    GetWindowRect(owner, &lOwner);
    const int lWidth = lRect.right - lRect.left;
    const int lHeight = lRect.bottom - lRect.top;
    const HWND lWindow =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kSummaryWindowClass, Wide(texts::kCaption).c_str(), lStyle,
                        (lOwner.left + lOwner.right - lWidth) / 2, (lOwner.top + lOwner.bottom - lHeight) / 2,
                        lWidth, lHeight, owner, nullptr, GetModuleHandleW(nullptr), &lState);
    const auto control = [&](const wchar_t* kind, const std::string& text, DWORD style, int id, HFONT font) {
        const HWND lControl =
            CreateWindowExW(0, kind, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0,
                            0, 0, 0, lWindow, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
        SendMessageW(lControl, WM_SETFONT, WPARAM(font), TRUE);
        return lControl;
    };
    lState.headline = control(L"STATIC", {}, SS_ENDELLIPSIS, 0, lBold);
    lState.note = control(L"STATIC", {}, 0, 0, lFont);
    const HWND lRows = control(WC_LISTVIEWW, {}, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                               kSummaryRows, lFont);
    ListView_SetExtendedListViewStyle(lRows, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    // Each row's kind at a glance, in the system's own icons: a failure, a
    // text without a digest, a log a cancel left undone; a decoded log has
    // none. The list destroys the images with itself.
    const HIMAGELIST lIcons = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               ILC_COLOR32 | ILC_MASK, 3, 0);
    // The system's error, warning and information icons.
    for (const WORD lIcon : {32513, 32515, 32516}) {
        ImageList_AddIcon(lIcons, LoadIconW(nullptr, MAKEINTRESOURCEW(lIcon)));
    }
    ListView_SetImageList(lRows, lIcons, LVSIL_SMALL);
    lState.details =
        control(L"EDIT", {}, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 0, lFont);
    lState.openFolder =
        control(L"BUTTON", texts::kOpenFolderCaption, WS_TABSTOP | BS_PUSHBUTTON, kOpenFolder, lFont);
    lState.packTexts =
        control(L"BUTTON", texts::kPackTextsCaption, WS_TABSTOP | BS_PUSHBUTTON, kPackTexts, lFont);
    lState.ok = control(L"BUTTON", texts::kOkCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, lFont);
    lState.rows = lRows;
    FillSummary(lState, summary);
    RECT lClient{};
    GetClientRect(lWindow, &lClient);
    LayOutSummary(lState, lClient.right, lClient.bottom);

    EnableWindow(owner, FALSE);
    ShowWindow(lWindow, SW_SHOW);
    SetFocus(lState.ok);
    MSG lMessage;
    while (IsWindow(lWindow)) {
        const BOOL lGot = GetMessageW(&lMessage, nullptr, 0, 0);
        if (lGot <= 0) {
            // Ending the program: leave the quit for the main loop.
            PostQuitMessage(int(lMessage.wParam));
            DestroyWindow(lWindow);
            break;
        }
        if (!IsDialogMessageW(lWindow, &lMessage)) {
            TranslateMessage(&lMessage);
            DispatchMessageW(&lMessage);
        }
    }
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
    for (HFONT lUsed : lState.fonts) {
        DeleteObject(lUsed);
    }
}

void ShowSystemSummaryAnew(HWND__* owner, const logivorn::BatchSummary& summary)
{
    for (HWND lWindow = FindWindowExW(nullptr, nullptr, kSummaryWindowClass, nullptr); lWindow != nullptr;
         lWindow = FindWindowExW(nullptr, lWindow, kSummaryWindowClass, nullptr)) {
        if (GetWindow(lWindow, GW_OWNER) == owner) {
            SendMessageW(lWindow, kShowSummaryAnew, 0, LPARAM(&summary));
        }
    }
}
