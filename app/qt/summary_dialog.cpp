/*
 * Shows one batch's outcome as a list with one row per log. Each Show replaces the held summary_
 * and rebuilds every row, so a row's index in the tree is its index in summary_.rows, which the
 * details, activation and copy handlers rely on. Column widths come from SummaryColumnShares
 * applied to the viewport's width, and the event filter reapplies them whenever that viewport is
 * resized. The buttons open the output folder, close the dialog, or pack the texts into an archive
 * chosen in a save dialog.
 */
#include "summary_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "LogiVorn_u.h"
#include "qt_look.h"
#include "texts_archive.h"
#include "viewer_window.h"
#include "window_texts.h"

namespace {

namespace texts = logivorn::window;

}  // namespace

SummaryDialog::SummaryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Summary"));
    // The parent is dereferenced here, so it must not be null.
    setWindowTitle(parent->windowTitle());
    auto* lLayout = new QVBoxLayout(this);
    headline_->setObjectName(QStringLiteral("Headline"));
    QFont lBold = headline_->font();
    lBold.setBold(true);
    headline_->setFont(lBold);
    lLayout->addWidget(headline_);
    note_->setObjectName(QStringLiteral("Note"));
    lLayout->addWidget(note_);
    rows_->setObjectName(QStringLiteral("Rows"));
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long path keeps its both ends: the folder it starts in and the log's name.
    rows_->setTextElideMode(Qt::ElideMiddle);
    rows_->header()->setStretchLastSection(false);
    // The filter watches the viewport, not the tree, because the columns share the viewport's
    // width.
    rows_->viewport()->installEventFilter(this);
    lLayout->addWidget(rows_, 1);
    // The selected row whole, however long its message.
    details_->setObjectName(QStringLiteral("Details"));
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lLayout->addWidget(details_);
    connect(rows_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* lItem) {
        const int lRow = lItem == nullptr ? -1 : rows_->indexOfTopLevelItem(lItem);
        // Tabs in a row's text become " — " in the details line; with no current item the line is
        // emptied.
        details_->setText(lRow < 0
                              ? QString()
                              : QString::fromStdString(logivorn::RowText(summary_.rows[std::size_t(lRow)]))
                                    .replace('\t', QStringLiteral(" — ")));
    });
    // A double click or Enter on a row opens its text in the viewer, with
    // the batch's other texts a click away.
    connect(rows_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* lItem) {
        const std::size_t lRow = std::size_t(rows_->indexOfTopLevelItem(lItem));
        // Rows whose log left no text do nothing when activated.
        if (!summary_.rows[lRow].HasText()) {
            return;
        }
        // The viewer is parented to this dialog; a protect::Error from opening the texts becomes a
        // warning box, and any other exception is not caught here.
        try {
            (new ViewerWindow(this, logivorn::OpenBatchTexts(summary_, lRow)))->show();
        } catch (const protect::Error& lError) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(lError.what()));
        }
    });
    auto* lCopy = new QShortcut(QKeySequence::Copy, rows_);
    connect(lCopy, &QShortcut::activated, this, [this] {
        QStringList lText;
        // Selected rows are copied in list order, one RowText per line.
        for (int n = 0; n < rows_->topLevelItemCount(); ++n) {
            if (rows_->topLevelItem(n)->isSelected()) {
                lText << QString::fromStdString(logivorn::RowText(summary_.rows[std::size_t(n)]));
            }
        }
        QGuiApplication::clipboard()->setText(lText.join('\n'));
    });

    auto* lButtons = new QDialogButtonBox(this);
    QPushButton* lOpen =
        lButtons->addButton(QString::fromUtf8(texts::kOpenFolderCaption), QDialogButtonBox::ActionRole);
    lOpen->setObjectName(QStringLiteral("OpenFolder"));
    QPushButton* lOk =
        lButtons->addButton(QString::fromUtf8(texts::kOkCaption), QDialogButtonBox::AcceptRole);
    lOk->setDefault(true);
    // pack_ is kept because each Show enables or disables it.
    pack_ = lButtons->addButton(QString::fromUtf8(texts::kPackTextsCaption), QDialogButtonBox::ActionRole);
    pack_->setObjectName(QStringLiteral("PackTexts"));
    connect(lOpen, &QPushButton::clicked, this, [this] { look::OpenOnTheDesktop(summary_.folder); });
    connect(pack_, &QPushButton::clicked, this, [this] { PackTexts(); });
    connect(lButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    lLayout->addWidget(lButtons);

    // The size grows with the application's font beyond the reference size but never shrinks: a
    // 12-point font makes it 12/9, about 1.33 times the sizes in texts.
    const double lScale = std::max(1.0, QApplication::font().pointSizeF() / look::kReferencePointSize);
    resize(int(texts::kSummaryWidth * lScale), int(texts::kSummaryHeight * lScale));
    lOk->setFocus();
}

void SummaryDialog::Show(const logivorn::BatchSummary& summary)
{
    summary_ = summary;
    headline_->setText(QString::fromStdString(summary_.headline));
    note_->setText(QString::fromStdString(summary_.note));
    note_->setVisible(!summary_.note.empty());
    const auto toStrings = [](const std::vector<std::string>& texts) {
        QStringList lStrings;
        for (const std::string& lText : texts) {
            lStrings << QString::fromStdString(lText);
        }
        return lStrings;
    };
    const QStringList lColumns = toStrings(logivorn::SummaryColumns(summary_));
    // Columns are set anew on each Show because SummaryColumns is computed from the summary and
    // may change between calls.
    rows_->clear();
    rows_->setColumnCount(int(lColumns.size()));
    rows_->setHeaderLabels(lColumns);
    for (const logivorn::LogOutcome& lRow : summary_.rows) {
        auto* lItem = new QTreeWidgetItem(rows_, toStrings(logivorn::SummaryCells(summary_, lRow)));
        using Kind = logivorn::LogOutcome::Kind;
        // Failed, unverified and decoded logs get their own icons; any other kind gets the
        // information icon.
        const QStyle::StandardPixmap lIcon = lRow.kind == Kind::Failed       ? QStyle::SP_MessageBoxCritical
                                             : lRow.kind == Kind::Unverified ? QStyle::SP_MessageBoxWarning
                                             : lRow.kind == Kind::Decoded    ? QStyle::SP_DialogApplyButton
                                                                          : QStyle::SP_MessageBoxInformation;
        lItem->setIcon(0, style()->standardIcon(lIcon));
        for (int n = 0; n < lColumns.size(); ++n) {
            // Each cell's full text goes in its tip, since elision can hide its middle.
            lItem->setToolTip(n, lItem->text(n));
        }
    }
    ShareTheWidth();
    pack_->setEnabled(logivorn::HasTexts(summary_));
    if (rows_->topLevelItemCount() > 0 && rows_->currentItem() == nullptr) {
        // NoUpdate makes the first row current without selecting it, which fills the details line
        // while leaving the copy selection empty.
        rows_->setCurrentItem(rows_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    }
}

bool SummaryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Resize events are only noted here and still passed on, so the viewport resizes normally.
    if (watched == rows_->viewport() && event->type() == QEvent::Resize) {
        ShareTheWidth();
    }
    return QDialog::eventFilter(watched, event);
}

void SummaryDialog::PackTexts()
{
    // The dialog starts at the default archive path and filters with "name (pattern)" built from
    // the texts.
    const QString lChosen = QFileDialog::getSaveFileName(
        this, QString::fromUtf8(texts::kPackTextsCaption),
        look::ToQString(logivorn::DefaultTextsArchive(summary_)),
        QString::fromUtf8(texts::kArchiveFilterName) + " (" + texts::kArchiveFilterPattern + ")");
    // An empty name means the dialog was cancelled.
    if (lChosen.isEmpty()) {
        return;
    }
    try {
        // Any std::exception while packing is shown through ShowError, and the success box names
        // the chosen file.
        logivorn::PackTexts(summary_, look::ToPath(lChosen));
        QMessageBox::information(this, windowTitle(), QString::fromUtf8(texts::kPackedTexts) + lChosen);
    } catch (const std::exception& error) {
        ShowError(this, error);
    }
}

void SummaryDialog::ShareTheWidth()
{
    const std::vector<double> lShares = logivorn::SummaryColumnShares(summary_);
    const int lWidth = rows_->viewport()->width();
    for (std::size_t n = 0; n < lShares.size() && int(n) < rows_->columnCount(); ++n) {
        // Each share is a fraction of the viewport: a 600-pixel viewport and a 0.5 share give a
        // 300-pixel column; shares beyond the column count are ignored.
        rows_->setColumnWidth(int(n), int(lWidth * lShares[n]));
    }
}
