#pragma once

#include <QString>

// Registers the compiled-in bundles of the interface library (images and the
// style sheet, sounds, the toolkit translation, the web pages). The library is
// static, so nothing registers them by itself: call this once before the
// first ":/..." path is used. Calling it again does nothing.
void initUiResources();
