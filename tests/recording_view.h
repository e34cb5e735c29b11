#pragma once

// A window that shows nothing and remembers what the window controller
// asked it to show, for the controller's tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decode_command.h"
#include "window_controller.h"
#include "window_texts.h"

namespace testing_support {

class RecordingView final : public logivorn::WindowView {
public:
    // What Watch does once the work is under way: nothing, cancel it (as
    // the progress window's „Anuluj”), or close the window.
    enum class WhileWatching { Wait, Cancel, Close };
    WhileWatching whileWatching = WhileWatching::Wait;
    // What comes while a decode runs, or a box or a summary is open, as
    // the window's events would bring it.
    std::function<void()> duringWatch;
    std::function<void()> duringBox;
    std::function<void()> duringSummary;
    logivorn::WindowController* controller = nullptr;

    std::vector<std::string> shown;  // "kind: text", in order
    std::vector<logivorn::BatchSummary> summaries;
    // The progress windows shown (whether of a batch), what each said
    // first, and how many were closed.
    std::vector<bool> watchedBatches;
    std::vector<std::string> watchedTexts;
    std::vector<logivorn::WindowController::Clock::time_point> progressShownAt;
    int progressClosed = 0;
    // Read by decodes on workers that wait for the progress window.
    std::atomic<int> progressWindows{0};
    bool clockTicks = false;
    bool progressShown = false;
    // The test's clock, which the window's events move.
    logivorn::WindowController::Clock::time_point* now = nullptr;
    bool buttonEnabled = true;
    // Whether the button was made unusable (while a decode ran: it is
    // usable again at the end).
    bool buttonDisabled = false;
    int decodesQueued = 0;
    std::vector<std::chrono::milliseconds> delays;
    bool closed = false;
    bool open = true;

    bool IsOpen() const override { return open; }
    void EnableButton(bool enabled) override
    {
        buttonEnabled = enabled;
        buttonDisabled = buttonDisabled || !enabled;
    }
    // The window's events: what comes while a decode runs comes with the
    // first; a little of the machine's time passes, and on the test's clock
    // none, the time asked (Ticks), or at once the progress delay (the user
    // waits for the progress window to press its „Anuluj” or close the
    // window).
    bool RunEventsFor(std::chrono::milliseconds most) override
    {
        if (duringWatch) {
            std::exchange(duringWatch, nullptr)();
        }
        if (whileWatching != WhileWatching::Wait) {
            *now += logivorn::window::kProgressDelay;
        } else if (clockTicks) {
            *now += most;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // The user's „Anuluj”, or closing the window, come once the progress
    // window shows.
    void ShowProgress(bool batch, const std::function<void()>& cancel) override
    {
        watchedBatches.push_back(batch);
        progressShownAt.push_back(*now);
        ++progressWindows;
        progressShown = true;
        if (whileWatching == WhileWatching::Cancel) {
            cancel();
        } else if (whileWatching == WhileWatching::Close) {
            EXPECT_TRUE(controller->Close());
            open = false;
        }
    }
    void TellProgress(double, const std::string& text) override
    {
        if (std::exchange(progressShown, false)) {
            watchedTexts.push_back(text);
        }
    }
    void CloseProgress() override { ++progressClosed; }
    void Confirm(const std::string& text) override { Box("confirm: " + text); }
    void Warn(const std::string& text) override { Box("warn: " + text); }
    void ShowError(const std::string& text) override { Box("error: " + text); }
    void WarnAside(const std::string& text) override { shown.push_back("aside: " + text); }
    void ShowBatchSummary(const logivorn::BatchSummary& summary) override
    {
        summaries.push_back(summary);
        shown.push_back("summary: " + summary.headline);
        if (duringSummary) {
            std::exchange(duringSummary, nullptr)();
        }
    }
    void UpdateBatchSummary(const logivorn::BatchSummary& summary) override
    {
        summaries.push_back(summary);
        shown.push_back("updated: " + summary.headline);
    }
    void GiveWay() override { shown.back() += " (gave way)"; }
    // The folder the user picks when asked for one for the texts.
    std::optional<std::filesystem::path> textsFolder;
    int textsFolderAsked = 0;
    std::optional<std::filesystem::path> ChooseTextsFolder() override
    {
        ++textsFolderAsked;
        return textsFolder;
    }
    void DecodeQueuedLater(std::chrono::milliseconds delay) override
    {
        ++decodesQueued;
        delays.push_back(delay);
    }
    void CloseAfterDecode() override { closed = true; }

private:
    void Box(const std::string& text)
    {
        shown.push_back(text);
        if (duringBox) {
            std::exchange(duringBox, nullptr)();
        }
    }
};

// A controller drawn by a recording view, on a clock of the test's own:
// time moves only when the test moves it.
struct Window {
    explicit Window(logivorn::Decoder decoder = logivorn::DecodeLogFile)
        : controller(view, std::move(decoder), [this] { return now; })
    {
        view.controller = &controller;
        view.now = &now;
    }
    logivorn::WindowController::Clock::time_point now{};
    RecordingView view;
    logivorn::WindowController controller;
};

inline std::string Utf8(const std::filesystem::path& path)
{
    return reinterpret_cast<const char*>(path.u8string().c_str());
}

}  // namespace testing_support
