/*
 * Shows a batch of decoded texts for reading. The window lists the texts, the shown text's lines,
 * a find bar and a table of hits. The TextViewer does the indexing and searching. The window gives
 * it time through a zero-interval timer: each tick calls Step and then redraws the lines, the hits
 * and the per-text counts. HitsModel reads the viewer's hits straight from the viewer and only
 * grows its row count as hits are appended. ShowForReading decodes the files on a worker thread,
 * polls for the result every 20 ms, then opens the viewer and shows any message over it.
 */
#include "viewer_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <future>

#include "qt_look.h"
#include "window_texts.h"

namespace {

namespace texts = logivorn::window;

// Passes the byte count explicitly, so the whole std::string is converted without relying on a
// terminator.
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

HitsModel::HitsModel(QObject* parent, const logivorn::TextViewer& viewer)
    : QAbstractTableModel(parent), viewer_(viewer)
{
}

void HitsModel::Grew(bool anew)
{
    // With no search there are no rows. Otherwise rows follow the number of hits the search has
    // listed so far.
    const int found = viewer_.Search() == nullptr ? 0 : int(viewer_.Search()->Hits().size());
    // A new search means the old rows describe other hits, so the whole model is reset rather than
    // patched.
    if (anew) {
        beginResetModel();
        listed_ = found;
        endResetModel();
    } else if (found > listed_) {
        // Hits are only appended, so new rows go at the end: with 3 listed and 5 found, rows 3 and
        // 4 are inserted. A smaller count without anew changes nothing.
        beginInsertRows({}, listed_, found - 1);
        listed_ = found;
        endInsertRows();
    }
}

int HitsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : listed_;
}

int HitsModel::columnCount(const QModelIndex& parent) const
{
    // Three columns: the text's name, the line number, and the shown line.
    return parent.isValid() ? 0 : 3;
}

QVariant HitsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    // Rows never exceed listed_, which Grew keeps no larger than the hit count.
    const logivorn::SearchHit& hit = viewer_.Search()->Hits()[std::size_t(index.row())];
    switch (index.column()) {
    case 0: return FromUtf8(viewer_.Text(hit.text).name);
    // Hit lines count from 0; the table shows them from 1.
    case 1: return QString::number(hit.line + 1);
    default: return FromUtf8(hit.shown);
    }
}

QVariant HitsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    const char* captions[] = {texts::kSummaryLogColumn, texts::kHitLineColumn, texts::kHitTextColumn};
    // The clamp keeps any section index within the three captions.
    return QString::fromUtf8(captions[std::clamp(section, 0, 2)]);
}

ViewerWindow::ViewerWindow(QWidget* parent, logivorn::BatchTexts batch)
    : QWidget(parent, Qt::Window), viewer_(std::move(batch.texts), batch.shown)
{
    setObjectName(QStringLiteral("Viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    find_->setObjectName(QStringLiteral("Find"));
    find_->setPlaceholderText(QString::fromUtf8(texts::kFindPlaceholder));
    find_->setClearButtonEnabled(true);
    bar->addWidget(find_, 1);
    found_->setObjectName(QStringLiteral("Found"));
    bar->addWidget(found_);
    nextMarked_ = new QPushButton(QString::fromUtf8(texts::kNextMarkedCaption), this);
    nextMarked_->setObjectName(QStringLiteral("NextMarked"));
    bar->addWidget(nextMarked_);
    openInEditor_ = new QPushButton(QString::fromUtf8(texts::kOpenInEditorCaption), this);
    openInEditor_->setObjectName(QStringLiteral("OpenInEditor"));
    bar->addWidget(openInEditor_);
    layout->addLayout(bar);

    // The texts list sits on the left; on the right, the lines sit above the hits at a 3:1
    // stretch.
    auto* sides = new QSplitter(Qt::Horizontal, this);
    texts_->setObjectName(QStringLiteral("Texts"));
    sides->addWidget(texts_);
    auto* reading = new QSplitter(Qt::Vertical, sides);
    lines_->setObjectName(QStringLiteral("Lines"));
    reading->addWidget(lines_);
    hitsModel_ = new HitsModel(this, viewer_);
    hits_->setObjectName(QStringLiteral("Hits"));
    hits_->setModel(hitsModel_);
    hits_->setRootIsDecorated(false);
    hits_->setUniformRowHeights(true);
    // The hits table stays hidden until Find gets a non-empty text.
    hits_->setVisible(false);
    reading->addWidget(hits_);
    reading->setStretchFactor(0, 3);
    reading->setStretchFactor(1, 1);
    sides->addWidget(reading);
    sides->setStretchFactor(1, 1);
    layout->addWidget(sides, 1);

    for (std::size_t n = 0; n < viewer_.TextCount(); ++n) {
        texts_->addItem(FromUtf8(viewer_.Text(n).name));
    }
    connect(texts_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignores a row that is already shown, because ShowText itself sets the current row and
        // would otherwise re-enter through this signal.
        if (row >= 0 && std::size_t(row) != viewer_.Shown()) {
            ShowText(std::size_t(row));
        }
    });
    connect(find_, &QLineEdit::textChanged, this, [this] { Find(); });
    // Enter in the find box moves to the next hit, like F3.
    connect(find_, &QLineEdit::returnPressed, this, [this] { NextHit(); });
    connect(hits_, &QTreeView::activated, this,
            [this](const QModelIndex& index) { GoToHit(std::size_t(index.row())); });
    connect(nextMarked_, &QPushButton::clicked, this, [this] { NextMarked(); });
    connect(openInEditor_, &QPushButton::clicked, this,
            [this] { look::OpenOnTheDesktop(viewer_.Text(viewer_.Shown()).path); });
    // A zero interval makes Work run whenever the event loop is idle, until Work stops the timer.
    work_->setInterval(0);
    connect(work_, &QTimer::timeout, this, [this] { Work(); });

    // Scales the default size by how much larger the application font is than the reference size.
    // It is never made smaller than the default.
    const double scale = std::max(1.0, QApplication::font().pointSizeF() / look::kReferencePointSize);
    resize(int(texts::kViewerWidth * scale), int(texts::kViewerHeight * scale));
    // Gives the texts list its widest name plus 48 pixels, but never more than a quarter of the
    // window.
    const int textsWidth = std::min(texts_->sizeHintForColumn(0) + 48, width() / 4);
    sides->setSizes({textsWidth, width() - textsWidth});
    ShowText(viewer_.Shown());
    lines_->setFocus();
}

void ViewerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        find_->setFocus();
        find_->selectAll();
    } else if (event->matches(QKeySequence::FindNext)) {
        NextHit();
    } else if (event->key() == Qt::Key_F8) {
        NextMarked();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void ViewerWindow::ShowText(std::size_t text)
{
    viewer_.Show(text);
    // Uses the viewer's shown index, not the argument, so the list shows whatever the model
    // settled on.
    texts_->setCurrentRow(int(viewer_.Shown()));
    const logivorn::ViewedText& shown = viewer_.Text(viewer_.Shown());
    setWindowTitle(FromUtf8(shown.name) + QStringLiteral(" — ") + look::ApplicationTitle());
    // Texts with no path cannot be opened in an editor.
    openInEditor_->setEnabled(!shown.path.empty());
    lines_->SetLines(&viewer_.Lines());
    // Restarts the work timer, since a newly shown text may still need indexing.
    work_->start();
}

void ViewerWindow::Find()
{
    // Starts a new search in the model; the model's hits and counts now belong to this text.
    viewer_.Find(find_->text().toStdString());
    hits_->setVisible(!find_->text().isEmpty());
    hitsModel_->Grew(true);
    ShowCounts();
    work_->start();
}

void ViewerWindow::Work()
{
    // The hit count before the step is what lets this tick tell whether the step found new hits.
    const std::uint64_t hitsBefore = viewer_.Search() == nullptr ? 0 : viewer_.Search()->Hits().size();
    if (!viewer_.Step()) {
        work_->stop();
    }
    // Told after every step, since indexing may have found more lines of the shown text.
    lines_->LinesGrew();
    if (viewer_.Search() != nullptr && viewer_.Search()->Hits().size() != hitsBefore) {
        const bool first = hitsBefore == 0;
        hitsModel_->Grew(false);
        // The first hit is shown as soon as it is found.
        if (first && viewer_.Search()->Hits().front().text == viewer_.Shown()) {
            GoToHit(0);
        }
    }
    ShowCounts();
}

void ViewerWindow::ShowCounts()
{
    for (std::size_t n = 0; n < viewer_.TextCount(); ++n) {
        // Each text's caption carries its own counts, so all captions are refreshed, not just the
        // shown one.
        texts_->item(int(n))->setText(FromUtf8(viewer_.TextCaption(n)));
    }
    found_->setText(FromUtf8(viewer_.FoundText()));
}

void ViewerWindow::NextHit()
{
    // Starts from the current line of the shown text; nothing happens when the model returns no
    // hit.
    if (const auto hit = viewer_.NextHit(lines_->Current())) {
        GoToHit(*hit);
    }
}

void ViewerWindow::GoToHit(std::size_t hit)
{
    const std::size_t shown = viewer_.Shown();
    // ShowHit gives the hit's line and may switch the shown text, which is detected by comparing
    // before and after.
    const std::uint64_t line = viewer_.ShowHit(hit);
    if (viewer_.Shown() != shown) {
        ShowText(viewer_.Shown());
    }
    // The lines view learns of newly indexed lines before GoTo, so the hit's line is within its
    // count.
    lines_->LinesGrew();
    lines_->GoTo(line);
    hits_->setCurrentIndex(hitsModel_->index(int(hit), 0));
}

void ViewerWindow::NextMarked()
{
    // Only lines indexed so far are searched; when none is marked the view stays put.
    if (const auto line = viewer_.Lines().NextMarked(lines_->Current())) {
        lines_->GoTo(*line);
    }
}

void ShowForReading(const std::vector<std::filesystem::path>& files)
{
    // An empty cancel caption hides the cancel button, and a 0–0 range makes the dialog a busy
    // indicator.
    auto* progress = new QProgressDialog(QString::fromUtf8(texts::kProgressText), QString(), 0, 0);
    progress->setWindowTitle(look::ApplicationTitle());
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    // The file list is captured by copy, so the worker thread does not refer to the caller's
    // vector. The move-only future is kept in a shared_ptr so the timer's lambda can hold it by
    // copy.
    auto decoding = std::make_shared<std::future<logivorn::ReadingBatch>>(
        std::async(std::launch::async, [files] { return logivorn::DecodeForReading(files); }));
    auto* poll = new QTimer(progress);
    // Uses progress as the connection's context, so the slot goes away with the dialog.
    QObject::connect(poll, &QTimer::timeout, progress, [progress, poll, decoding] {
        if (decoding->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        logivorn::ReadingBatch batch = decoding->get();
        // Stopped before the modal box runs its own event loop, so the timer cannot fire again and
        // call get a second time.
        poll->stop();
        const QString said = QString::fromStdString(logivorn::ReadingBatchMessage(batch));
        const bool anyText = !batch.texts.empty();
        // The progress goes last: the program ends with its last window.
        QWidget* viewer = nullptr;
        if (anyText) {
            // The viewer has no parent, so it is a top-level window that outlives the progress
            // dialog.
            viewer = new ViewerWindow(nullptr, {std::move(batch.texts), 0});
            viewer->show();
        }
        if (!said.isEmpty()) {
            // A warning when some texts are shown, a critical box when none could be. With no text
            // the box has no parent window.
            QMessageBox box(anyText ? QMessageBox::Warning : QMessageBox::Critical, look::ApplicationTitle(),
                            said, QMessageBox::Ok, viewer);
            box.exec();
        }
        progress->close();
    });
    poll->start(20);
}
