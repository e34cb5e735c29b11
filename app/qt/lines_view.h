#pragma once

#include <QAbstractScrollArea>

#include <cstdint>

#include "text_lines.h"

// A text's lines drawn straight from the reading model, only those in
// sight, so that a text of any length scrolls at once: each line's number,
// its level's colour, the lines selected. The keys move the current line
// (Shift extends the selection); Ctrl+C copies the selected lines.
class LinesView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LinesView(QWidget* parent);

    // The lines to draw, from now on; none with nullptr.
    void SetLines(logivorn::TextLines* lines);
    // The lines found meanwhile are shown.
    void LinesGrew();
    // Makes line current and selected, in sight.
    void GoTo(std::uint64_t line);
    std::uint64_t Current() const { return current_; }
    // The selected lines, as copied.
    QString SelectedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::uint64_t LineCount() const;
    int LineHeight() const;
    int LinesInSight() const;
    int GutterWidth() const;
    std::uint64_t Top() const;
    std::uint64_t LineAtY(int y) const;
    void MoveTo(std::uint64_t line, bool extend);
    void UpdateScrollBars();

    logivorn::TextLines* lines_ = nullptr;
    std::uint64_t current_ = 0;
    std::uint64_t anchor_ = 0;
    // The widest line drawn so far, for the horizontal scroll bar.
    int widest_ = 0;
};
