#pragma once

#include <QPixmap>
#include <QString>

// The picture at `path` for a screen of the given device pixel ratio (0: the
// highest of this session's screens). Above 1 it is the "@2x" file beside
// the plain one where the bundle has it, marked with its pixel ratio, so it
// covers the same area as the plain picture and stays sharp. Labels and
// painters take it wherever they take the plain one. Style sheets and QIcon
// find the "@2x" files by themselves.
QPixmap uiPixmap(const QString &path, qreal devicePixelRatio = 0);
