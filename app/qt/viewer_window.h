#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <filesystem>
#include <vector>

#include "lines_view.h"
#include "text_viewer.h"

// The hits of the batch's search as a list: the text, the line's number,
// the line.
class HitsModel : public QAbstractTableModel {
public:
    explicit HitsModel(QObject* parent, const logivorn::TextViewer& viewer);
    // The hits found meanwhile are listed; all anew after a new search.
    void Grew(bool anew);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const logivorn::TextViewer& viewer_;
    int listed_ = 0;
};

// The batch's texts to read and search: the texts at the side, with each
// one's hits, the shown text's lines, the search and its hits below. The
// reading model decides; this window draws it and gives it time.
class ViewerWindow : public QWidget {
    Q_OBJECT

public:
    ViewerWindow(QWidget* parent, logivorn::BatchTexts texts);

    logivorn::TextViewer& Viewer() { return viewer_; }

protected:
    // Ctrl+F, F3 and F8 wherever the focus is: its widgets pass them on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowText(std::size_t text);
    void Find();
    void NextHit();
    void GoToHit(std::size_t hit);
    void NextMarked();
    // One step of the model's work, then what it found drawn.
    void Work();
    void ShowCounts();

    logivorn::TextViewer viewer_;
    QListWidget* texts_ = new QListWidget(this);
    LinesView* lines_ = new LinesView(this);
    QLineEdit* find_ = new QLineEdit(this);
    QLabel* found_ = new QLabel(this);
    QPushButton* nextMarked_ = nullptr;
    QPushButton* openInEditor_ = nullptr;
    HitsModel* hitsModel_ = nullptr;
    QTreeView* hits_ = new QTreeView(this);
    QTimer* work_ = new QTimer(this);
};

// „Pokaż”: the logs files stand for, decoded for reading alone while a
// small window says so, then shown in a viewer, with what was said of them
// in a box over it. The viewer is the program's window.
void ShowForReading(const std::vector<std::filesystem::path>& files);
