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
#include "texts_archive.h"
#include "utf8_path.h"
#include "window_texts.h"

namespace texts = logivorn::window;

namespace {

constexpr wchar_t kWindowClass[] = L"TLogiVorn_f";
constexpr wchar_t kProgressClass[] = L"TLogiVorn_fProgress";
constexpr wchar_t kSummaryClass[] = L"TLogiVorn_fSummary";
constexpr int kOpenFolder = 100;
constexpr int kPackTexts = 102;
constexpr int kSummaryRows = 101;
// Logs dropped on the window, or named at start, wait for this message, so
// that they are decoded outside the handler that got them.
constexpr UINT kDecodeQueued = WM_APP + 1;
// The timer that ends the gathering of files that come one start at a time.
constexpr UINT_PTR kGatherTimer = 1;
constexpr UINT kShowAside = WM_APP + 2;
// To the summary that is open: show the summary at lParam instead.
constexpr UINT kShowSummaryAnew = WM_APP + 3;
// Marks the files a later start hands over in WM_COPYDATA: absolute paths,
// each ended by a zero character.
constexpr ULONG_PTR kHandedFiles = 0x4C564E46;
constexpr int kProgressSteps = 1000;

std::wstring Wide(std::string_view utf8)
{
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
    return wide;
}

// Per-monitor where the system knows it (Windows 10 and later), else the
// system's.
UINT DpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        return getDpiForWindow(window);
    }
    const HDC screen = GetDC(nullptr);
    const UINT dpi = UINT(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int pixels, UINT dpi)
{
    return MulDiv(pixels, int(dpi), 96);
}

HFONT MakeFont(int points, bool bold, UINT dpi)
{
    return CreateFontW(-MulDiv(points, int(dpi), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Wide(texts::kFontName).c_str());
}

// A sizing frame, as the layout's outer size (300 × 120 at 96 dpi) has
// it, held at that size by equal smallest and largest sizes; no maximise.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;

// The outer rectangle of a window with the fixed client area, centred in
// the screen's work area.
RECT CentredWindowRect(UINT dpi)
{
    RECT rect{0, 0, Scaled(texts::kClientWidth, dpi), Scaled(texts::kClientHeight, dpi)};
    AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    return {left, top, left + width, top + height};
}

// With several picked, the system names their folder first and then each
// file in it.
std::vector<std::wstring> ShowSystemOpenDialog(HWND owner, const TOpenDialog& dialog)
{
    std::wstring file = dialog.FileName;
    file.resize(32768);
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFilter = dialog.Filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = DWORD(file.size());
    request.lpstrTitle = dialog.Title.c_str();
    request.Flags = dialog.Options;
    if (!GetOpenFileNameW(&request)) {
        return {};
    }
    std::vector<std::wstring> names;
    for (const wchar_t* name = file.c_str(); *name != L'\0'; name += std::wcslen(name) + 1) {
        names.emplace_back(name);
    }
    if (names.size() > 1) {
        const std::filesystem::path folder = names.front();
        names.erase(names.begin());
        for (std::wstring& name : names) {
            name = (folder / name).native();
        }
    }
    return names;
}

int ShowSystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type)
{
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

// The small window that shows a long decode's progress, with its cancel.
struct ProgressWindow {
    HWND window = nullptr;
    HWND label = nullptr;
    HWND bar = nullptr;
};

LRESULT CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto cancel = reinterpret_cast<const std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // „Anuluj” is its only button: Return presses it wherever the focus is
    // (the dialog keys send IDOK when the window, not the button, has it).
    if ((message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) ||
        message == WM_CLOSE) {
        (*cancel)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ProgressWindow ShowProgressWindow(HWND owner, HFONT font, const std::function<void()>& cancel)
{
    const UINT dpi = DpiOf(owner);
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    RECT rect{0, 0, Scaled(300, dpi), Scaled(110, dpi)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_DLGMODALFRAME);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ProgressWindow progress;
    progress.window =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClass, Wide(texts::kCaption).c_str(), style,
                        (ownerRect.left + ownerRect.right - width) / 2,
                        (ownerRect.top + ownerRect.bottom - height) / 2, width, height, owner, nullptr,
                        GetModuleHandleW(nullptr), const_cast<std::function<void()>*>(&cancel));
    progress.label =
        CreateWindowExW(0, L"STATIC", Wide(texts::kProgressText).c_str(),
                        WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS, Scaled(12, dpi), Scaled(10, dpi),
                        Scaled(276, dpi), Scaled(18, dpi), progress.window, nullptr, nullptr, nullptr);
    progress.bar =
        CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, Scaled(12, dpi), Scaled(34, dpi),
                        Scaled(276, dpi), Scaled(20, dpi), progress.window, nullptr, nullptr, nullptr);
    const HWND cancelButton =
        CreateWindowExW(0, L"BUTTON", Wide(texts::kCancelCaption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, Scaled(206, dpi),
                        Scaled(68, dpi), Scaled(82, dpi), Scaled(28, dpi), progress.window,
                        reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    for (HWND control : {progress.label, cancelButton}) {
        SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
    }
    SendMessageW(progress.bar, PBM_SETRANGE32, 0, kProgressSteps);
    EnableWindow(owner, FALSE);
    ShowWindow(progress.window, SW_SHOW);
    SetFocus(cancelButton);
    return progress;
}

// Runs a window's messages while work goes on elsewhere, until it has
// ended; after the progress delay, shows its progress with a cancel. A quit
// on the way cancels the work and is left for the main loop.
void WatchWithProgress(HWND owner, HFONT font, const logivorn::WatchedWork& work)
{
    const ULONGLONG lStart = GetTickCount64();
    ProgressWindow lProgress;
    while (!work.finished()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG lMessage;
        while (PeekMessageW(&lMessage, nullptr, 0, 0, PM_REMOVE)) {
            if (lMessage.message == WM_QUIT) {
                work.cancel();
                PostQuitMessage(int(lMessage.wParam));
                break;
            }
            if (lProgress.window == nullptr || !IsDialogMessageW(lProgress.window, &lMessage)) {
                TranslateMessage(&lMessage);
                DispatchMessageW(&lMessage);
            }
        }
        const bool lLate = GetTickCount64() - lStart >= ULONGLONG(texts::kProgressDelayMs);
        if (lProgress.window == nullptr && lLate && !work.finished() && !work.cancelled()) {
            lProgress = ShowProgressWindow(owner, font, work.cancel);
        }
        if (lProgress.window != nullptr) {
            if (work.text) {
                SetWindowTextW(lProgress.label, Wide(work.text()).c_str());
            }
            SendMessageW(lProgress.bar, PBM_SETPOS, WPARAM(work.progress() * kProgressSteps), 0);
        }
    }
    if (lProgress.window != nullptr) {
        EnableWindow(owner, TRUE);
        DestroyWindow(lProgress.window);
    }
}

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
    if (text.empty() || !OpenClipboard(summary.rows)) {
        return;
    }
    EmptyClipboard();
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Opens the text of each selected row that has one.
void OpenSelectedTexts(const SummaryWindow& summary)
{
    for (int row = ListView_GetNextItem(summary.rows, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(summary.rows, row, LVNI_SELECTED)) {
        const logivorn::LogOutcome& outcome = summary.summary.rows[std::size_t(row)];
        if (outcome.kind == logivorn::LogOutcome::Kind::Decoded ||
            outcome.kind == logivorn::LogOutcome::Kind::Unverified) {
            (*summary.open)(outcome.output);
        }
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
        MessageBoxW(owner, Wide(logivorn::DisplayMessage(logivorn::FailureText(error))).c_str(),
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
            OpenSelectedTexts(*summary);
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

void RegisterClasses(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = ProgressProcedure;
    windowClass.hIcon = nullptr;
    windowClass.lpszClassName = kProgressClass;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = SummaryProcedure;
    windowClass.lpszClassName = kSummaryClass;
    RegisterClassExW(&windowClass);
}

}  // namespace

// The window procedure, a friend of the window it serves. Every error that
// leaves a handler reaches the error display.
struct TLogiVorn_fProcedure {
    static LRESULT CALLBACK Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        }
        auto self = reinterpret_cast<TLogiVorn_f*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        try {
            return Handle(*self, window, message, wParam, lParam);
        } catch (const std::exception& error) {
            self->controller_.ShowError(error);
            return 0;
        }
    }

    static LRESULT Handle(TLogiVorn_f& self, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        // The window's own font, which the system keeps for child windows only.
        case WM_GETFONT: return LRESULT(self.windowFont_);
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                self.Button1Click();
                return 0;
            }
            break;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::filesystem::path> dropped;
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT n = 0; n < count; ++n) {
                std::wstring name(DragQueryFileW(drop, n, nullptr, 0) + 1, L'\0');
                name.resize(DragQueryFileW(drop, n, name.data(), UINT(name.size())));
                dropped.emplace_back(name);
            }
            DragFinish(drop);
            self.QueueFiles(self.controller_.DroppedToTake(dropped));
            return 0;
        }
        // Files that come while a decode runs wait for it, and its box,
        // to end.
        case kDecodeQueued: self.controller_.DecodeQueued(); return 0;
        case WM_TIMER:
            if (wParam == kGatherTimer) {
                KillTimer(window, kGatherTimer);
                self.controller_.DecodeQueued();
                return 0;
            }
            break;
        case kShowAside:
            for (const std::wstring& text : std::exchange(self.asides_, {})) {
                self.ShowMessageBox(window, text, ApplicationTitleW(), MB_OK | MB_ICONWARNING);
            }
            return 0;
        case WM_COPYDATA: {
            const auto data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (data->dwData != kHandedFiles) {
                break;
            }
            // Up to what one start may hand over; a name cut short there
            // is dropped, as it ends with no zero.
            bool dropped = data->cbData > DWORD(texts::kMostHandedOver);
            const std::wstring_view names(
                static_cast<const wchar_t*>(data->lpData),
                std::min<DWORD>(data->cbData, texts::kMostHandedOver) / sizeof(wchar_t));
            std::vector<std::filesystem::path> handed;
            for (std::size_t start = 0, end; (end = names.find(L'\0', start)) != names.npos;
                 start = end + 1) {
                handed.emplace_back(names.substr(start, end - start));
            }
            self.controller_.TakeHandedOver(handed, dropped);
            return TRUE;
        }
        case WM_GETMINMAXINFO: {
            const RECT lFixed = CentredWindowRect(DpiOf(window));
            const POINT lSize{lFixed.right - lFixed.left, lFixed.bottom - lFixed.top};
            auto lLimits = reinterpret_cast<MINMAXINFO*>(lParam);
            lLimits->ptMinTrackSize = lLimits->ptMaxTrackSize = lSize;
            return 0;
        }
        case WM_DPICHANGED: {
            const auto suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            self.LayOut(HIWORD(wParam));
            return 0;
        }
        case WM_CLOSE:
            // Closing during a decode cancels it; the window goes when
            // the decode has ended, showing nothing more.
            if (self.controller_.Close()) {
                ShowWindow(window, SW_HIDE);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (self.EndsProgram) {
                PostQuitMessage(0);
            }
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TLogiVorn_f::TLogiVorn_f(HINSTANCE__* instance, Decoder decoder)
    : ShowOpenDialog(ShowSystemOpenDialog),
      ShowMessageBox(ShowSystemMessageBox),
      ShowSummary([](HWND__* owner, const logivorn::BatchSummary& summary) {
          ShowSystemSummary(owner, summary, OpenWithTheSystem);
      }),
      UpdateSummary(ShowSystemSummaryAnew),
      ShowFolderDialog(ShowSystemFolderDialog),
      controller_(*this, std::move(decoder))
{
    OpenDialog1.Title = Wide(texts::kDialogTitle);
    OpenDialog1.Filter = Wide(texts::kFilterName) + L'\0' + Wide(texts::kFilterPattern) + L'\0' +
                         Wide(texts::kArchiveFilterName) + L'\0' + Wide(texts::kArchiveFilterPattern) + L'\0';
    // Several logs may be picked at once, in the system's own dialog.
    OpenDialog1.Options = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT | OFN_EXPLORER;

    RegisterClasses(instance, TLogiVorn_fProcedure::Handle);
    const UINT lDpi = DpiOf(nullptr);
    const RECT lRect = CentredWindowRect(lDpi);
    Handle =
        CreateWindowExW(0, kWindowClass, Wide(texts::kCaption).c_str(), kStyle, lRect.left, lRect.top,
                        lRect.right - lRect.left, lRect.bottom - lRect.top, nullptr, nullptr, instance, this);
    Button1 = CreateWindowExW(0, L"BUTTON", Wide(texts::kButtonCaption).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, Handle,
                              reinterpret_cast<HMENU>(IDOK), instance, nullptr);
    // Created at the system's DPI, the window may have landed on a monitor
    // of another.
    const UINT lWindowDpi = DpiOf(Handle);
    if (lWindowDpi != lDpi) {
        const RECT lScaled = CentredWindowRect(lWindowDpi);
        SetWindowPos(Handle, nullptr, lScaled.left, lScaled.top, lScaled.right - lScaled.left,
                     lScaled.bottom - lScaled.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayOut(lWindowDpi);
    DragAcceptFiles(Handle, TRUE);
    SetFocus(Button1);
}

TLogiVorn_f::~TLogiVorn_f()
{
    if (IsWindow(Handle)) {
        EndsProgram = false;
        DestroyWindow(Handle);
    }
    DeleteObject(windowFont_);
    DeleteObject(buttonFont_);
}

void TLogiVorn_f::LayOut(unsigned dpi)
{
    DeleteObject(windowFont_);
    DeleteObject(buttonFont_);
    windowFont_ = MakeFont(texts::kWindowFontPoints, false, dpi);
    buttonFont_ = MakeFont(texts::kButtonFontPoints, true, dpi);
    SendMessageW(Handle, WM_SETFONT, WPARAM(windowFont_), FALSE);
    SendMessageW(Button1, WM_SETFONT, WPARAM(buttonFont_), TRUE);
    MoveWindow(Button1, Scaled(texts::kButtonLeft, dpi), Scaled(texts::kButtonTop, dpi),
               Scaled(texts::kButtonWidth, dpi), Scaled(texts::kButtonHeight, dpi), TRUE);
}

std::u16string TLogiVorn_f::LoadFileToStr(const std::filesystem::path& FileName)
{
    return logivorn::LoadFileToStr(FileName);
}

void TLogiVorn_f::Button1Click()
{
    if (controller_.IsDecoding()) {
        return;
    }
    const std::vector<std::wstring> lChosen = ShowOpenDialog(Handle, OpenDialog1);
    if (lChosen.empty() || lChosen.front().empty()) {
        return;
    }
    OpenDialog1.FileName = lChosen.front();
    controller_.DecodeChosen(std::vector<std::filesystem::path>(lChosen.begin(), lChosen.end()));
}

void TLogiVorn_f::QueueFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.QueueFiles(files);
}

void TLogiVorn_f::DecodeFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.DecodeFiles(files);
}

void TLogiVorn_f::GatherFiles(const std::vector<std::filesystem::path>& files)
{
    controller_.GatherFiles(files);
}

bool TLogiVorn_f::IsFirstStart()
{
    // Named in the session's own namespace, after the user; held until the
    // program ends, when the system lets it go.
    std::wstring lUser(256, L'\0');
    DWORD lLength = DWORD(lUser.size());
    if (!GetUserNameW(lUser.data(), &lLength)) {
        return false;
    }
    lUser.resize(lLength > 0 ? lLength - 1 : 0);
    const HANDLE lFirst = CreateMutexW(nullptr, FALSE, (L"Local\\LogiVorn-" + lUser).c_str());
    return lFirst != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

bool TLogiVorn_f::HandToRunningWindow(const std::vector<std::filesystem::path>& files,
                                      std::chrono::milliseconds wait)
{
    const ULONGLONG lUntil = GetTickCount64() + ULONGLONG(wait.count());
    HWND lRunning = FindWindowW(kWindowClass, nullptr);
    while (lRunning == nullptr && GetTickCount64() < lUntil) {
        Sleep(50);
        lRunning = FindWindowW(kWindowClass, nullptr);
    }
    if (lRunning == nullptr) {
        return false;
    }
    std::wstring lNames;
    for (const std::filesystem::path& lFile : files) {
        lNames += std::filesystem::absolute(lFile).native() + L'\0';
    }
    COPYDATASTRUCT lData{kHandedFiles, DWORD(lNames.size() * sizeof(wchar_t)), lNames.data()};
    DWORD_PTR lTaken = FALSE;
    return SendMessageTimeoutW(lRunning, WM_COPYDATA, 0, LPARAM(&lData), SMTO_ABORTIFHUNG, 5000, &lTaken) !=
               0 &&
           lTaken == TRUE;
}

bool TLogiVorn_f::IsOpen() const
{
    return IsWindow(Handle);
}

void TLogiVorn_f::EnableButton(bool enabled)
{
    EnableWindow(Button1, enabled ? TRUE : FALSE);
}

void TLogiVorn_f::Watch(const logivorn::WatchedWork& work, bool)
{
    WatchWithProgress(Handle, windowFont_, work);
}

// The window waits for messages: a worker that ends wakes it.
std::function<void()> TLogiVorn_f::WakeWhenFinished()
{
    const HWND lWindow = Handle;
    return [lWindow] { PostMessageW(lWindow, WM_NULL, 0, 0); };
}

// Centred on the screen, and modal to the whole program.
void TLogiVorn_f::Confirm(const std::string& text)
{
    ShowMessageBox(nullptr, Wide(text), Wide(texts::kConfirmCaption), MB_OK | MB_ICONQUESTION | MB_TASKMODAL);
}

void TLogiVorn_f::Warn(const std::string& text)
{
    ShowMessageBox(nullptr, Wide(text), ApplicationTitleW(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TLogiVorn_f::ShowError(const std::string& text)
{
    ShowMessageBox(Handle, Wide(text), ApplicationTitleW(), MB_OK | MB_ICONERROR);
}

// Told once the later start that handed the names over has its answer.
void TLogiVorn_f::WarnAside(const std::string& text)
{
    asides_.push_back(Wide(text));
    PostMessageW(Handle, kShowAside, 0, 0);
}

void TLogiVorn_f::ShowBatchSummary(const logivorn::BatchSummary& summary)
{
    ShowSummary(Handle, summary);
}

void TLogiVorn_f::UpdateBatchSummary(const logivorn::BatchSummary& summary)
{
    UpdateSummary(Handle, summary);
}

std::optional<std::filesystem::path> TLogiVorn_f::ChooseTextsFolder()
{
    const HWND lSummary = FindWindowExW(nullptr, nullptr, kSummaryClass, nullptr);
    return ShowFolderDialog(lSummary != nullptr ? lSummary : Handle, Wide(texts::kTextsFolderTitle));
}

std::optional<std::filesystem::path> ShowSystemFolderDialog(HWND__* owner, const std::wstring& title)
{
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return std::nullopt;
    }
    std::wstring path(32768, L'\0');
    const bool named = SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT);
    ILFree(chosen);
    if (!named) {
        return std::nullopt;
    }
    path.resize(std::wcslen(path.c_str()));
    return std::filesystem::path(path);
}

namespace {

// Presses OK on a message box of this thread that is shown.
BOOL CALLBACK PressOkOnMessageBox(HWND window, LPARAM)
{
    wchar_t lClass[16] = {};
    GetClassNameW(window, lClass, 16);
    if (std::wstring_view(lClass) == L"#32770" && IsWindowVisible(window)) {
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

}  // namespace

// The box of one log is the one message box of this thread that is shown.
void TLogiVorn_f::GiveWay()
{
    EnumThreadWindows(GetCurrentThreadId(), PressOkOnMessageBox, 0);
}

// At once by a message; later by the window's one timer for it, which a
// later call sets anew.
void TLogiVorn_f::DecodeQueuedLater(std::chrono::milliseconds delay)
{
    if (delay.count() == 0) {
        PostMessageW(Handle, kDecodeQueued, 0, 0);
    } else {
        SetTimer(Handle, kGatherTimer, UINT(delay.count()), nullptr);
    }
}

void TLogiVorn_f::CloseAfterDecode()
{
    DestroyWindow(Handle);
}

std::wstring ApplicationTitleW()
{
    std::wstring lExecutable(32768, L'\0');
    lExecutable.resize(GetModuleFileNameW(nullptr, lExecutable.data(), DWORD(lExecutable.size())));
    return Wide(logivorn::ApplicationTitle(std::filesystem::path(lExecutable)));
}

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
        CreateWindowExW(WS_EX_DLGMODALFRAME, kSummaryClass, Wide(texts::kCaption).c_str(), lStyle,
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
    for (HWND lWindow = FindWindowExW(nullptr, nullptr, kSummaryClass, nullptr); lWindow != nullptr;
         lWindow = FindWindowExW(nullptr, lWindow, kSummaryClass, nullptr)) {
        if (GetWindow(lWindow, GW_OWNER) == owner) {
            SendMessageW(lWindow, kShowSummaryAnew, 0, LPARAM(&summary));
        }
    }
}

std::wstring ElideMiddle(const std::wstring& text, int width,
                         const std::function<int(std::wstring_view)>& measure)
{
    if (measure(text) <= width) {
        return text;
    }
    // The most characters kept, half before the ellipsis and half after,
    // that fit; a pair of surrogates is never split.
    const auto shortened = [&text](std::size_t kept) {
        std::size_t head = (kept + 1) / 2;
        std::size_t tail = text.size() - kept / 2;
        if (head > 0 && IS_HIGH_SURROGATE(text[head - 1])) {
            --head;
        }
        if (tail < text.size() && IS_LOW_SURROGATE(text[tail])) {
            ++tail;
        }
        return text.substr(0, head) + L"…" + text.substr(tail);
    };
    std::size_t fits = 0;
    std::size_t tooMany = text.size();
    while (tooMany - fits > 1) {
        const std::size_t kept = (fits + tooMany) / 2;
        (measure(shortened(kept)) <= width ? fits : tooMany) = kept;
    }
    return shortened(fits);
}

std::optional<std::string> HelpOrVersionAsked(const std::vector<std::wstring>& arguments)
{
    for (const std::wstring& lArgument : arguments) {
        if (lArgument == L"--") {
            break;
        }
        for (const wchar_t* lHelp : {L"/?", L"-?", L"-h", L"--help", L"--help-all"}) {
            if (lArgument == lHelp) {
                return std::string(texts::kWindowHelp);
            }
        }
        if (lArgument == L"-v" || lArgument == L"--version") {
            return std::string("LogiVorn ") + logivorn::kVersion;
        }
    }
    return std::nullopt;
}
