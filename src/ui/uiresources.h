#pragma once

#include <QPixmap>
#include <QString>

// Registers the compiled-in bundles of the interface library (images and the
// style sheet, sounds, the toolkit translation, the web pages). The library is
// static, so nothing registers them by itself: call this once before the
// first ":/..." path is used. Calling it again does nothing.
void initUiResources();

// The picture at `path` for a screen of the given device pixel ratio (0: the
// highest of this session's screens). Above 1 it is the "@2x" file beside
// the plain one where the bundle has it, marked with its pixel ratio, so it
// covers the same area as the plain picture and stays sharp. Labels and
// painters take it wherever they take the plain one. Style sheets and QIcon
// find the "@2x" files by themselves.
QPixmap uiPixmap(const QString &path, qreal devicePixelRatio = 0);
