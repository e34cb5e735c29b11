#pragma once

// What the Qt window and its summary draw with, and how they hand the
// desktop a file: names between Qt and the system, the font, the title,
// centring, opening a text or a folder.

#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <vector>

namespace look {

// A name as the system's bytes, and back, by Qt's own 8-bit file name
// encoding, so that names that are no UTF-8 stay what they are.
std::filesystem::path ToPath(const QString& path);
QString ToQString(const std::filesystem::path& path);

// Qt's own default size, at which the layout's sizes hold.
inline constexpr double kReferencePointSize = 9;
QFont TahomaOrNearest(double pointSize, QFont::Weight weight);

// The files among dragged urls.
std::vector<std::filesystem::path> LocalPaths(const QList<QUrl>& urls);

QString ApplicationTitle();

// Centred by its frame, title bar included, as the system centres a
// window; once shown, when the window manager has told its frame.
void CentreOnScreen(QWidget* widget);
void CentreOnceShown(QWidget* widget);

// Hands the desktop a file or folder by its absolute path: a relative one
// ("file:a.txt", or "file:." for the working folder) is refused by some.
void OpenOnTheDesktop(const std::filesystem::path& path);

}  // namespace look
