#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "window_batch.h"

// One window for the whole batch: what was done, a row per log that can be
// copied, the outputs' folder a button away. It may be shown anew while it
// is open, as more logs join the batch.
class SummaryDialog : public QDialog {
public:
    explicit SummaryDialog(QWidget* parent);

    void Show(const logivorn::BatchSummary& summary);

protected:
    // The columns share the list's width as it grows: what does not fit is
    // elided in the middle, whole in the row's tip and the details line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Saves the texts as one zip where the user chooses, beside them at first.
    void PackTexts();
    void ShareTheWidth();

    logivorn::BatchSummary summary_;
    QLabel* headline_ = new QLabel(this);
    QLabel* note_ = new QLabel(this);
    QTreeWidget* rows_ = new QTreeWidget(this);
    QLabel* details_ = new QLabel(this);
    QPushButton* pack_ = nullptr;
};
