/*
 * Draws a scrollable list of lines taken from a TextLines model, painting only the rows that fit
 * the viewport and fetching each row's bytes as it is painted. The selection is the inclusive span
 * between anchor_ and current_, in either order, and MoveTo is where both change and the current
 * line is scrolled into sight. The scroll bars are recomputed from LineCount, LinesInSight and
 * widest_ on resize, on LinesGrew and after every paint, so the horizontal range widens as longer
 * lines come into sight. The model is only pointed to here, never deleted.
 */
#include "lines_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

// The scroll bar counts lines in an int.
constexpr std::uint64_t kMostScrolledLines = std::numeric_limits<int>::max() / 2;

// An invalid QColor for plain lines tells paintEvent to leave the base fill as it is; errors get a
// pale red band, warnings a pale yellow one.
QColor BackgroundOf(logivorn::LineLevel level)
{
    switch (level) {
    case logivorn::LineLevel::Error: return QColor(255, 221, 221);
    case logivorn::LineLevel::Warning: return QColor(255, 243, 205);
    case logivorn::LineLevel::Plain: break;
    }
    return {};
}

}  // namespace

LinesView::LinesView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A fixed-width font keeps columns in the logs aligned and makes the width of 'x', used for
    // the gutter margin and the scroll step, stand for any character.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    // One horizontal step moves four characters.
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 4);
}

void LinesView::SetLines(logivorn::TextLines* lines)
{
    lines_ = lines;
    // The selection collapses to the first line, and widest_ is reset because the old text's
    // widths no longer apply.
    current_ = anchor_ = 0;
    widest_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    LinesGrew();
}

void LinesView::LinesGrew()
{
    UpdateScrollBars();
    viewport()->update();
}

std::uint64_t LinesView::LineCount() const
{
    // The cap keeps every int cast of a line number for the scroll bar in range; lines past it
    // cannot be reached in the view.
    return lines_ == nullptr ? 0 : std::min(lines_->LineCount(), kMostScrolledLines);
}

int LinesView::LineHeight() const
{
    // At least 1, so the divisions in LinesInSight and LineAtY never divide by zero.
    return std::max(1, fontMetrics().height());
}

int LinesView::LinesInSight() const
{
    // At least one line, even in a viewport shorter than a line, so paging always moves.
    return std::max(1, viewport()->height() / LineHeight());
}

int LinesView::GutterWidth() const
{
    // The gutter holds at least four digits, so its width stays put while the count is small; with
    // 123456 lines it fits "123456" plus two 'x' widths.
    const QString widest = QString::number(std::max<std::uint64_t>(LineCount(), 9999));
    return fontMetrics().horizontalAdvance(widest) + fontMetrics().horizontalAdvance(QLatin1Char('x')) * 2;
}

std::uint64_t LinesView::Top() const
{
    return std::uint64_t(verticalScrollBar()->value());
}

std::uint64_t LinesView::LineAtY(int y) const
{
    // A negative y, as when dragging above the viewport, counts as the top row; the result is
    // clamped to the last line, or 0 when there are none.
    const std::uint64_t line = Top() + std::uint64_t(std::max(0, y) / LineHeight());
    return LineCount() == 0 ? 0 : std::min(line, LineCount() - 1);
}

void LinesView::UpdateScrollBars()
{
    const int inSight = LinesInSight();
    verticalScrollBar()->setPageStep(inSight);
    // The range ends where the last page ends on the last line: 100 lines with 30 in sight give
    // 0..70, and fewer lines than fit give 0..0.
    verticalScrollBar()->setRange(0, int(std::max<std::int64_t>(0, std::int64_t(LineCount()) - inSight)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // Only lines already painted count towards widest_, so the range can grow as the user scrolls
    // down.
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + GutterWidth() - viewport()->width()));
}

void LinesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void LinesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (lines_ == nullptr) {
        return;
    }
    const int height = LineHeight();
    const int gutter = GutterWidth();
    // Text starts after the gutter and moves left with the horizontal scroll; the gutter is filled
    // after the text so scrolled text is covered by it.
    const int left = gutter - horizontalScrollBar()->value();
    const std::uint64_t first = std::min(anchor_, current_);
    const std::uint64_t last = std::max(anchor_, current_);
    const std::uint64_t count = LineCount();
    // The row equal to LinesInSight is drawn too, so a partly visible bottom line is not left
    // blank.
    for (int row = 0; row <= LinesInSight() && Top() + std::uint64_t(row) < count; ++row) {
        const std::uint64_t line = Top() + std::uint64_t(row);
        const QRect band(0, row * height, viewport()->width(), height);
        const std::string bytes = lines_->Line(line);
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        const bool selected = line >= first && line <= last;
        // Selection overrides the level's colour.
        const QColor background =
            selected ? palette().highlight().color() : BackgroundOf(logivorn::LevelOf(bytes));
        if (background.isValid()) {
            painter.fillRect(band, background);
        }
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        const int width = fontMetrics().horizontalAdvance(text);
        // Widths are learned while painting, which is why UpdateScrollBars runs again at the end
        // of the paint.
        widest_ = std::max(widest_, width);
        painter.drawText(QRect(left, band.top(), width + 1, height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs, text);
        painter.fillRect(QRect(0, band.top(), gutter, height), palette().alternateBase());
        painter.setPen(palette().placeholderText().color());
        // Numbers are 1-based and right-aligned, one 'x' width short of the text.
        painter.drawText(
            QRect(0, band.top(), gutter - fontMetrics().horizontalAdvance(QLatin1Char('x')), height),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
    }
    UpdateScrollBars();
}

void LinesView::GoTo(std::uint64_t line)
{
    // In sight, a little below the top where there is room.
    if (line < Top() || line >= Top() + std::uint64_t(LinesInSight())) {
        verticalScrollBar()->setValue(int(line > 3 ? line - 3 : 0));
    }
    MoveTo(line, false);
}

void LinesView::MoveTo(std::uint64_t line, bool extend)
{
    if (LineCount() == 0) {
        return;
    }
    // Clamping lets callers pass LineCount() or current_ plus a page to mean the last line; on an
    // empty text nothing changes.
    current_ = std::min(line, LineCount() - 1);
    if (!extend) {
        anchor_ = current_;
    }
    // Scrolls the least needed: a line above the top becomes the top, one below the bottom becomes
    // the bottom row.
    if (current_ < Top()) {
        verticalScrollBar()->setValue(int(current_));
    } else if (current_ >= Top() + std::uint64_t(LinesInSight())) {
        verticalScrollBar()->setValue(int(current_ - std::uint64_t(LinesInSight()) + 1));
    }
    viewport()->update();
}

void LinesView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Select all anchors at the first line and extends to the last through MoveTo's clamp.
        anchor_ = 0;
        MoveTo(LineCount(), true);
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const auto page = std::uint64_t(LinesInSight());
    switch (event->key()) {
    // Up on the first line stays there instead of wrapping below zero.
    case Qt::Key_Up: MoveTo(current_ > 0 ? current_ - 1 : 0, extend); return;
    case Qt::Key_Down: MoveTo(current_ + 1, extend); return;
    case Qt::Key_PageUp: MoveTo(current_ > page ? current_ - page : 0, extend); return;
    case Qt::Key_PageDown: MoveTo(current_ + page, extend); return;
    case Qt::Key_Home: MoveTo(0, extend); return;
    case Qt::Key_End: MoveTo(LineCount(), extend); return;
    // Keys not handled here go to the scroll area, which can still scroll with them.
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void LinesView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Shift with a click extends from the anchor; a plain click starts a new selection.
        MoveTo(LineAtY(event->position().toPoint().y()), (event->modifiers() & Qt::ShiftModifier) != 0);
    }
}

void LinesView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) != 0) {
        // Dragging with the left button held extends the selection from where the press set the
        // anchor.
        MoveTo(LineAtY(event->position().toPoint().y()), true);
    }
}

QString LinesView::SelectedText() const
{
    if (lines_ == nullptr || LineCount() == 0) {
        return {};
    }
    QStringList text;
    // Lines are joined by '\n' with no trailing newline.
    for (std::uint64_t line = std::min(anchor_, current_); line <= std::max(anchor_, current_); ++line) {
        const std::string bytes = lines_->Line(line);
        text << QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    return text.join(QLatin1Char('\n'));
}
