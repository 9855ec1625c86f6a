#pragma once

// Runs the desktop client: application object, translation, style sheet,
// launch-URL or dialog login, then the main window. Returns the exit code.
int vizozazMain(int argc, char *argv[]);
