// How a server entry is presented: its icon and its size text.
#pragma once

#include <QString>

// Icon file name for a file type ("doc.png", "pic.png", ... "other.png").
// Exists under both ":/image/iconmin/" and ":/image/iconmax/".
QString getFileTypeImage(const QString &type);

// Size text with two decimals and a unit: "1.50KB", "0.00B", "1023.00B".
QString getShowSizeWithFileSize(const QString &sizeText);
