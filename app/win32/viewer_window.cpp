/*
 * Shows decoded texts in a window with a list of texts, a virtual list of the shown text's lines,
 * a search box and a virtual list of search hits. The window owns a heap-allocated ViewerWindow,
 * reached through its user data and deleted on WM_NCDESTROY; both virtual lists get their cells on
 * demand from the TextViewer through GiveCell. Searching and counting run in steps on a 10 ms
 * timer that calls the viewer's Step until it reports no more work, with each tick refreshing
 * counts and list sizes. A window without an owner ends the program when destroyed, and accepts
 * files handed over by later starts through WM_COPYDATA, decoding them after a posted message.
 */
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

#include "utf8_path.h"
#include "viewer_window.h"
#include "win32_look.h"
#include "window_start.h"
#include "window_texts.h"

namespace win32 {
namespace {

namespace texts = logivorn::window;

// Child control identifiers; GiveCell and the notifications use them to tell the lists apart.
constexpr int kTexts = 200;
constexpr int kLines = 201;
constexpr int kFind = 202;
constexpr int kFound = 203;
constexpr int kNextMarked = 204;
constexpr int kOpenInEditor = 205;
constexpr int kHits = 206;
// The keys of the search box and the lists, as commands of the window.
constexpr int kNextHit = 207;
// Sent by PassKeys on Ctrl+F to focus and select the search box.
constexpr int kFocusFind = 208;
// Identifier of the timer that drives Work.
constexpr UINT_PTR kWorkTimer = 1;
// Posted to itself by a viewer that was handed files by a later start.
constexpr UINT kTakeHanded = WM_APP + 7;

// State of one viewer window. The procedure treats it as whole only once lines is set, which
// ShowSystemViewer does after every other control exists.
struct ViewerWindow {
    logivorn::TextViewer viewer;
    TextOpener open;
    // True when the window has no owner; only then does it quit the program on destroy and accept
    // handed files.
    bool endsProgram = false;
    UINT dpi = 96;
    HWND window = nullptr;
    HWND texts = nullptr;
    HWND lines = nullptr;
    HWND find = nullptr;
    HWND found = nullptr;
    HWND nextMarked = nullptr;
    HWND openInEditor = nullptr;
    HWND hits = nullptr;
    HFONT font = nullptr;
    // Null when the fixed font is not found; the lines list then uses font.
    HFONT fixed = nullptr;
    // The cell the lists were given last, as they show it.
    std::wstring cell;
    // Files later starts handed over, not yet decoded.
    std::vector<std::filesystem::path> handed;
};

ViewerWindow* StateOf(HWND window)
{
    return reinterpret_cast<ViewerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The buffer holds the length plus the terminator, then shrinks to the count actually copied.
std::wstring TextOf(HWND control)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

// Clamps a 64-bit count to a list size: 5,000,000,000 lines become 1,073,741,823 rows.
int ListCount(std::uint64_t count)
{
    return int(std::min<std::uint64_t>(count, INT_MAX / 2));
}

std::uint64_t CurrentLine(const ViewerWindow& state)
{
    const int focused = ListView_GetNextItem(state.lines, -1, LVNI_FOCUSED);
    return focused < 0 ? 0 : std::uint64_t(focused);
}

// Index -1 clears selection and focus on every row, so exactly one row ends up selected; FALSE
// makes it scroll until the row is fully visible.
void GoTo(const ViewerWindow& state, std::uint64_t line)
{
    ListView_SetItemState(state.lines, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(state.lines, int(line), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(state.lines, int(line), FALSE);
}

// The search box stretches across the top while the found label and the two buttons keep their
// widths from the right edge. Below, the texts list takes 180 scaled pixels or a quarter of the
// width, whichever is less, and the lines list the rest. While the hits list is visible, the lines
// get two thirds of the height: with 600 pixels to share, the lines take 400 and the hits 194
// after the gap.
void LayOut(const ViewerWindow& state, int width, int height)
{
    const auto scaled = [&state](int pixels) { return Scaled(pixels, state.dpi); };
    const int buttons = scaled(150);
    const int foundWidth = scaled(200);
    MoveWindow(state.find, scaled(8), scaled(8),
               std::max(0, width - scaled(24) - 2 * buttons - foundWidth - scaled(16)), scaled(24), TRUE);
    MoveWindow(state.found, width - 2 * buttons - foundWidth - scaled(16), scaled(12), foundWidth, scaled(20),
               TRUE);
    MoveWindow(state.nextMarked, width - 2 * buttons - scaled(12), scaled(6), buttons, scaled(28), TRUE);
    MoveWindow(state.openInEditor, width - buttons - scaled(8), scaled(6), buttons, scaled(28), TRUE);
    const int top = scaled(40);
    const int textsWidth = std::min(scaled(180), width / 4);
    MoveWindow(state.texts, scaled(8), top, textsWidth, std::max(0, height - top - scaled(8)), TRUE);
    const int left = textsWidth + scaled(16);
    const int reading = std::max(0, height - top - scaled(8));
    // Visibility decides the split, so Find shows or hides the hits before calling Relayout.
    const bool searching = IsWindowVisible(state.hits) != FALSE;
    const int linesHeight = searching ? reading * 2 / 3 : reading;
    MoveWindow(state.lines, left, top, std::max(0, width - left - scaled(8)), linesHeight, TRUE);
    MoveWindow(state.hits, left, top + linesHeight + scaled(6), std::max(0, width - left - scaled(8)),
               std::max(0, reading - linesHeight - scaled(6)), TRUE);
}

void Relayout(const ViewerWindow& state)
{
    RECT client{};
    GetClientRect(state.window, &client);
    LayOut(state, client.right, client.bottom);
}

// The texts' names, with the lines each holds that the search found.
void ShowCounts(ViewerWindow& state)
{
    // Only entries whose text differs from the caption are replaced, so unchanged names are not
    // redrawn.
    for (std::size_t n = 0; n < state.viewer.TextCount(); ++n) {
        const std::wstring name = Wide(state.viewer.TextCaption(n));
        wchar_t shown[1024] = {};
        // An entry too long for the buffer is not read, stays unequal to its caption, and is
        // replaced on every call.
        if (SendMessageW(state.texts, LB_GETTEXTLEN, n, 0) < LRESULT(std::size(shown))) {
            SendMessageW(state.texts, LB_GETTEXT, n, LPARAM(shown));
        }
        if (name != shown) {
            SendMessageW(state.texts, LB_DELETESTRING, n, 0);
            SendMessageW(state.texts, LB_INSERTSTRING, n, LPARAM(name.c_str()));
        }
    }
    // The selection follows the shown text, including after entries were replaced.
    SendMessageW(state.texts, LB_SETCURSEL, state.viewer.Shown(), 0);
    SetWindowTextW(state.found, Wide(state.viewer.FoundText()).c_str());
}

void ShowFound(ViewerWindow& state)
{
    // Counts are set only when they change; LVSICF_NOSCROLL keeps the reader's scroll position
    // while lines and hits grow.
    const int lines = ListCount(state.viewer.Lines().LineCount());
    if (ListView_GetItemCount(state.lines) != lines) {
        ListView_SetItemCountEx(state.lines, lines, LVSICF_NOSCROLL);
    }
    const int hits = state.viewer.Search() == nullptr ? 0 : int(state.viewer.Search()->Hits().size());
    if (ListView_GetItemCount(state.hits) != hits) {
        ListView_SetItemCountEx(state.hits, hits, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
    ShowCounts(state);
}

void StartWork(const ViewerWindow& state)
{
    // Setting the timer again with the same identifier replaces it, so repeated starts never add a
    // second timer.
    SetTimer(state.window, kWorkTimer, 10, nullptr);
}

void ShowText(ViewerWindow& state, std::size_t text)
{
    state.viewer.Show(text);
    const logivorn::ViewedText& shown = state.viewer.Text(state.viewer.Shown());
    SetWindowTextW(state.window, (Wide(shown.name) + L" — " + ApplicationTitleW()).c_str());
    EnableWindow(state.openInEditor, shown.path.empty() ? FALSE : TRUE);
    // Resetting the count to zero makes ShowFound set it again even when the new text has as many
    // lines as the old, so every row is asked for afresh.
    ListView_SetItemCountEx(state.lines, 0, 0);
    ShowFound(state);
    GoTo(state, 0);
    StartWork(state);
}

// ShowHit may switch to another text; the text is then rebuilt before the hit's line and its row
// in the hits list are selected.
void GoToHit(ViewerWindow& state, std::size_t hit)
{
    const std::size_t shown = state.viewer.Shown();
    const std::uint64_t line = state.viewer.ShowHit(hit);
    if (state.viewer.Shown() != shown) {
        ShowText(state, state.viewer.Shown());
    }
    ShowFound(state);
    GoTo(state, line);
    ListView_SetItemState(state.hits, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(state.hits, int(hit), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(state.hits, int(hit), FALSE);
}

void NextHit(ViewerWindow& state)
{
    // Finds the next hit after the focused line; nothing moves when there is none.
    if (const auto hit = state.viewer.NextHit(CurrentLine(state))) {
        GoToHit(state, *hit);
    }
}

void NextMarked(ViewerWindow& state)
{
    // Focus moves to the lines so that the keys keep working on them.
    if (const auto line = state.viewer.Lines().NextMarked(CurrentLine(state))) {
        GoTo(state, *line);
        SetFocus(state.lines);
    }
}

// An empty needle hides the hits list; the hit count is reset and the layout redone before the
// search steps start.
void Find(ViewerWindow& state)
{
    const std::wstring needle = TextOf(state.find);
    // The needle reaches the viewer through sys::Utf8Path.
    state.viewer.Find(sys::Utf8Path(std::filesystem::path(needle)));
    ShowWindow(state.hits, needle.empty() ? SW_HIDE : SW_SHOW);
    ListView_SetItemCountEx(state.hits, 0, 0);
    Relayout(state);
    ShowFound(state);
    StartWork(state);
}

void Work(ViewerWindow& state)
{
    // The hit count before this step, so the first hit found can be recognised.
    const std::size_t hitsBefore =
        state.viewer.Search() == nullptr ? 0 : state.viewer.Search()->Hits().size();
    // Step returns false once no work is left, and the timer stops.
    if (!state.viewer.Step()) {
        KillTimer(state.window, kWorkTimer);
    }
    ShowFound(state);
    // The first hit is shown as soon as it is found, in the shown text.
    const logivorn::BatchSearch* search = state.viewer.Search();
    // Jumps only when this step found the first hits and the first one lies in the shown text;
    // later hits never move the view.
    if (hitsBefore == 0 && search != nullptr && !search->Hits().empty() &&
        search->Hits().front().text == state.viewer.Shown()) {
        GoToHit(state, 0);
    }
}

// Says what was said of logs decoded for reading, over the viewer: a
// warning, or an error when they gave no text at all.
void SayOfReading(HWND owner, const std::string& said, bool anyText)
{
    // Nothing is said when the message is empty; the icon is a warning while some text was
    // decoded, else an error.
    if (!said.empty()) {
        MessageBoxW(owner, Wide(said).c_str(), ApplicationTitleW().c_str(),
                    MB_OK | (anyText ? MB_ICONWARNING : MB_ICONERROR));
    }
}

// The texts of the files later starts handed over join the viewer's.
void TakeHanded(ViewerWindow& state)
{
    std::vector<std::filesystem::path> files;
    // Swapping empties the pending list first, so each handed file is decoded once even if another
    // handover arrives during the message box below.
    files.swap(state.handed);
    if (files.empty()) {
        return;
    }
    // Names go in at the end of the texts list; ShowCounts later puts the viewer's captions in
    // their place.
    logivorn::ReadingBatch batch = logivorn::DecodeForReading(files);
    for (const logivorn::ViewedText& text : batch.texts) {
        SendMessageW(state.texts, LB_ADDSTRING, 0, LPARAM(Wide(text.name).c_str()));
    }
    // The message and the flag are read before the texts are moved into the viewer.
    const std::string said = logivorn::ReadingBatchMessage(batch);
    const bool anyText = !batch.texts.empty();
    state.viewer.Add(std::move(batch.texts));
    ShowFound(state);
    StartWork(state);
    // The message comes last, after the new texts already show and their work has started.
    SayOfReading(state.window, said, anyText);
}

void CopySelectedLines(ViewerWindow& state)
{
    std::wstring text;
    for (int line = ListView_GetNextItem(state.lines, -1, LVNI_SELECTED); line >= 0;
         line = ListView_GetNextItem(state.lines, line, LVNI_SELECTED)) {
        // Lines are joined with CRLF between them, none after the last.
        text += (text.empty() ? L"" : L"\r\n") + Wide(state.viewer.Lines().Line(std::uint64_t(line)));
    }
    CopyToClipboard(state.window, text);
}

void GiveCell(ViewerWindow& state, NMLVDISPINFOW& info)
{
    LVITEMW& item = info.item;
    // A virtual list keeps no indent of its own: none.
    if ((item.mask & LVIF_INDENT) != 0) {
        item.iIndent = 0;
    }
    if ((item.mask & LVIF_TEXT) == 0) {
        return;
    }
    // idFrom tells the lines list from the hits list. Lines show a one-based number (row 0 reads
    // "1") and the text; hits show the text's name, the one-based line and the hit's shown text.
    if (info.hdr.idFrom == kLines) {
        state.cell = item.iSubItem == 0 ? std::to_wstring(item.iItem + 1)
                                        : Wide(state.viewer.Lines().Line(std::uint64_t(item.iItem)));
    } else {
        const logivorn::SearchHit& hit = state.viewer.Search()->Hits().at(std::size_t(item.iItem));
        state.cell = item.iSubItem == 0   ? Wide(state.viewer.Text(hit.text).name)
                     : item.iSubItem == 1 ? std::to_wstring(hit.line + 1)
                                          : Wide(hit.shown);
    }
    // The list reads pszText after this returns, so it points into state.cell, which stays alive
    // until the next request.
    item.pszText = state.cell.data();
}

// Lines with a level's word on the level's colour.
LRESULT DrawLine(ViewerWindow& state, NMLVCUSTOMDRAW& draw)
{
    // Asking for item notifications at prepaint is what brings the per-row CDDS_ITEMPREPAINT stage
    // below.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // Each row's background follows the level of its line; plain lines keep the default.
        switch (logivorn::LevelOf(state.viewer.Lines().Line(std::uint64_t(draw.nmcd.dwItemSpec)))) {
        case logivorn::LineLevel::Error: draw.clrTextBk = RGB(255, 221, 221); break;
        case logivorn::LineLevel::Warning: draw.clrTextBk = RGB(255, 243, 205); break;
        case logivorn::LineLevel::Plain: break;
        }
    }
    return CDRF_DODEFAULT;
}

// The search box and the lists pass the viewer's keys on: Enter and F3
// (the next hit), F8 (the next error), Ctrl+F (the search box).
LRESULT CALLBACK PassKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR window)
{
    // The subclass reference data carries the viewer window's handle.
    const HWND viewer = reinterpret_cast<HWND>(window);
    if (message == WM_KEYDOWN) {
        const bool control_ = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        int command = 0;
        // F3 works in every subclassed control, Enter only in the search box.
        if (wParam == VK_F3 || (wParam == VK_RETURN && GetDlgCtrlID(control) == kFind)) {
            command = kNextHit;
        } else if (wParam == VK_F8) {
            command = kNextMarked;
        } else if (wParam == 'F' && control_) {
            command = kFocusFind;
        }
        if (command != 0) {
            // Sent as a command, so ViewerProcedure's command switch does the work.
            SendMessageW(viewer, WM_COMMAND, WPARAM(command), 0);
            return 0;
        }
    }
    // No beep for Enter in the search box.
    if (message == WM_CHAR && wParam == L'\r' && GetDlgCtrlID(control) == kFind) {
        return 0;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK ViewerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lpCreateParams is the ViewerWindow allocated by ShowSystemViewer.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    ViewerWindow* state = StateOf(window);
    // Until lines is set, every message, including sizing and notifications sent while controls
    // are created, goes to the default procedure; a window destroyed in that stage still frees its
    // state.
    if (state == nullptr || state->lines == nullptr) {
        if (message == WM_NCDESTROY) {
            delete state;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_TIMER:
        if (wParam == kWorkTimer) {
            Work(*state);
        }
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kTexts:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // LB_GETCURSEL gives -1 when nothing is selected, which is ignored, as is choosing
                // the text already shown.
                const LRESULT chosen = SendMessageW(state->texts, LB_GETCURSEL, 0, 0);
                if (chosen >= 0 && std::size_t(chosen) != state->viewer.Shown()) {
                    ShowText(*state, std::size_t(chosen));
                }
            }
            break;
        case kFind:
            if (HIWORD(wParam) == EN_CHANGE) {
                Find(*state);
            }
            break;
        case kNextHit: NextHit(*state); break;
        case kNextMarked: NextMarked(*state); break;
        case kFocusFind:
            SetFocus(state->find);
            SendMessageW(state->find, EM_SETSEL, 0, -1);
            break;
        // The button is disabled while the shown text has no path.
        case kOpenInEditor: state->open(state->viewer.Text(state->viewer.Shown()).path); break;
        case IDCANCEL: DestroyWindow(window); break;
        }
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFOW) {
            GiveCell(*state, *reinterpret_cast<NMLVDISPINFOW*>(lParam));
        } else if (header->code == NM_CUSTOMDRAW && header->idFrom == kLines) {
            return DrawLine(*state, *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        } else if (header->code == LVN_ITEMACTIVATE && header->idFrom == kHits) {
            // iItem is -1 when the activation is not on a row.
            const int hit = reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem;
            if (hit >= 0) {
                GoToHit(*state, std::size_t(hit));
            }
        } else if (header->code == LVN_KEYDOWN && header->idFrom == kLines &&
                   (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
                   reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == 'C') {
            CopySelectedLines(*state);
        }
        return 0;
    }
    case WM_COPYDATA: {
        // Taken at once, decoded once the later start has its answer.
        const auto data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Returning FALSE tells the sender the files were not taken, which HandToWindowOfClass
        // treats as failure; only a window without an owner accepts them.
        if (data->dwData != kHandedFiles || !state->endsProgram) {
            return FALSE;
        }
        const logivorn::ReceivedNames received = logivorn::ReadHandOver(
            std::wstring_view(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t)));
        // The names are copied now, since the sent data lasts only while this message is handled.
        state->handed.insert(state->handed.end(), received.names.begin(), received.names.end());
        PostMessageW(window, kTakeHanded, 0, 0);
        return TRUE;
    }
    case kTakeHanded: TakeHanded(*state); return 0;
    case WM_SIZE: LayOut(*state, LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {Scaled(560, state->dpi),
                                                                 Scaled(300, state->dpi)};
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
        // No Work tick may come after destruction.
        KillTimer(window, kWorkTimer);
        if (state->endsProgram) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_NCDESTROY:
        // WM_NCDESTROY comes after the children are gone, so the fonts are no longer in use;
        // clearing the user data makes any later message find no state.
        DeleteObject(state->font);
        if (state->fixed != nullptr) {
            DeleteObject(state->fixed);
        }
        delete state;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Any match sets the flag, and returning 0 stops the enumeration at the first one.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The system's font for code where it has one (Windows since Vista), else
// none, and the lines are drawn in the window's font.
HFONT FixedFont(UINT dpi)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(wanted.lfFaceName, L"Consolas");
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FontFound, LPARAM(&found), 0);
    ReleaseDC(nullptr, screen);
    if (!found) {
        return nullptr;
    }
    // A negative height asks for the character height: 9 points at 96 dpi give -12 pixels.
    wanted.lfHeight = -MulDiv(9, int(dpi), 72);
    return CreateFontIndirectW(&wanted);
}

// Columns are inserted in the order given, each at the next index.
void AddColumns(HWND list, std::initializer_list<std::pair<const char*, int>> columns)
{
    int n = 0;
    for (const auto& [title, width] : columns) {
        std::wstring caption = Wide(title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = width;
        column.pszText = caption.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(n++), LPARAM(&column));
    }
}

}  // namespace

// Both classes share one procedure and differ only in name, so a handover looks for reading
// windows alone.
void RegisterViewerWindowClass(HINSTANCE instance)
{
    for (const wchar_t* name : {kViewerWindowClass, kReadingWindowClass}) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ViewerProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
}

}  // namespace win32

using namespace win32;

HWND__* ShowSystemViewer(HWND__* owner, logivorn::BatchTexts batch, TextOpener open)
{
    // Registration runs on every call, and its result is ignored.
    RegisterViewerWindowClass(GetModuleHandleW(nullptr));
    // A window without an owner is a reading window that ends the program.
    auto* state = new ViewerWindow{.viewer = logivorn::TextViewer(std::move(batch.texts), batch.shown),
                                   .open = std::move(open),
                                   .endsProgram = owner == nullptr,
                                   .cell = {},
                                   .handed = {}};
    state->dpi = DpiOf(owner);
    const UINT dpi = state->dpi;
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const HWND window = CreateWindowExW(0, owner == nullptr ? kReadingWindowClass : kViewerWindowClass,
                                        Wide(texts::kCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                        Scaled(texts::kViewerWidth, dpi), Scaled(texts::kViewerHeight, dpi),
                                        owner, nullptr, GetModuleHandleW(nullptr), state);
    // When creation fails the state is freed here and null returned.
    if (window == nullptr) {
        delete state;
        return nullptr;
    }
    state->window = window;
    state->font = MakeFont(texts::kWindowFontPoints, false, dpi);
    state->fixed = FixedFont(dpi);
    const auto control = [&](const wchar_t* kind, const std::string& text, DWORD controlStyle, int id,
                             HFONT font, DWORD extended = 0) {
        const HWND made = CreateWindowExW(extended, kind, Wide(text).c_str(),
                                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | controlStyle, 0, 0, 0, 0,
                                          window, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
        SendMessageW(made, WM_SETFONT, WPARAM(font), TRUE);
        return made;
    };
    state->find = control(L"EDIT", {}, WS_TABSTOP | ES_AUTOHSCROLL, kFind, state->font, WS_EX_CLIENTEDGE);
    SendMessageW(state->find, EM_SETCUEBANNER, TRUE, LPARAM(Wide(texts::kFindPlaceholder).c_str()));
    state->found = control(L"STATIC", {}, SS_ENDELLIPSIS, kFound, state->font);
    state->nextMarked =
        control(L"BUTTON", texts::kNextMarkedCaption, WS_TABSTOP | BS_PUSHBUTTON, kNextMarked, state->font);
    state->openInEditor = control(L"BUTTON", texts::kOpenInEditorCaption, WS_TABSTOP | BS_PUSHBUTTON,
                                  kOpenInEditor, state->font);
    state->texts = control(L"LISTBOX", {}, WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                           kTexts, state->font, WS_EX_CLIENTEDGE);
    // The list first holds plain names; ShowCounts replaces them with the viewer's captions.
    for (std::size_t n = 0; n < state->viewer.TextCount(); ++n) {
        SendMessageW(state->texts, LB_ADDSTRING, 0, LPARAM(Wide(state->viewer.Text(n).name).c_str()));
    }
    const DWORD listStyle = WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS;
    // The hits list allows one selection and stays hidden until there is something to search.
    state->hits = control(WC_LISTVIEWW, {}, listStyle | LVS_SINGLESEL, kHits, state->font);
    ListView_SetExtendedListViewStyle(state->hits, LVS_EX_FULLROWSELECT);
    AddColumns(state->hits, {{texts::kSummaryLogColumn, Scaled(160, dpi)},
                             {texts::kHitLineColumn, Scaled(70, dpi)},
                             {texts::kHitTextColumn, Scaled(2000, dpi)}});
    ShowWindow(state->hits, SW_HIDE);
    // The lines list last, so that a state with its lines is whole.
    const HWND lines = control(WC_LISTVIEWW, {}, listStyle | LVS_NOCOLUMNHEADER, kLines,
                               state->fixed != nullptr ? state->fixed : state->font);
    ListView_SetExtendedListViewStyle(lines, LVS_EX_FULLROWSELECT);
    AddColumns(lines, {{"", Scaled(70, dpi)}, {"", Scaled(4000, dpi)}});
    // Subclass 1 routes the viewer's keys from these four controls to the window given as
    // reference data.
    for (const HWND keyed : {state->find, lines, state->hits, state->texts}) {
        SetWindowSubclass(keyed, PassKeys, 1, DWORD_PTR(window));
    }
    // From here the procedure handles the window's messages, and ShowText fills the lists and
    // starts the work.
    state->lines = lines;
    ShowText(*state, state->viewer.Shown());
    Relayout(*state);
    ShowWindow(window, SW_SHOW);
    SetFocus(lines);
    return window;
}

// The files go to a running reading window if one appears in time, with the wait chosen by whether
// this start holds the mutex; only when none takes them are they decoded here.
int ShowForReading(const std::vector<std::filesystem::path>& files)
{
    if (HandToWindowOfClass(kReadingWindowClass, files,
                            logivorn::HandOverWait(IsFirstStartOf(L"LogiVorn.Show-")))) {
        return 0;
    }
    // SetCursor returns the cursor it replaced, which is restored after decoding.
    const HCURSOR waiting = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // the hourglass
    logivorn::ReadingBatch batch = logivorn::DecodeForReading(files);
    SetCursor(waiting);
    const std::string said = logivorn::ReadingBatchMessage(batch);
    const bool anyText = !batch.texts.empty();
    // A viewer is made only when some text was decoded; otherwise the message box has no owner and
    // 1 is returned.
    const HWND viewer =
        anyText ? ShowSystemViewer(nullptr, {std::move(batch.texts), 0}, OpenWithTheSystem) : nullptr;
    SayOfReading(viewer, said, anyText);
    if (viewer == nullptr) {
        return 1;
    }
    MSG message;
    // Runs until the reading window's WM_DESTROY posts the quit; its wParam is the exit code.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
