// The desktop client's start-up: options, application-wide appearance, the
// launch URL, the login and then the main window.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. `arguments` include the program name
// first, without the toolkit's own options (as QCoreApplication::arguments()).
struct ProgramOptions
{
    enum Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Run;
    QString message; // help or version text, or the usage error
    QString server; // --server URL, empty when not given
    QString launchArgument; // first positional argument, empty when none
};
ProgramOptions parseProgramOptions(const QStringList &arguments);

// The launch text of the first command-line argument: a leading
// "vizOzaz://" in any letter case is dropped (desktops hand the scheme over
// in lower case), then the text is percent-decoded, every further
// "vizOzaz://" removed and the result trimmed.
QString launchTextOfArgument(const QString &argument);

// Logs in from a launch text ("account password [type]"). False, without a
// message, when the text asks for no login or the server refuses it: the
// caller then shows the login dialog.
bool loginWithLaunchText(const QString &launchText);

// Applies the style sheet in the file at `path` to the whole application;
// a file that cannot be read gives an empty style sheet.
void setStyle(const QString &path);

// "Microsoft Yahei" (and its Chinese name) do not exist on Linux: map them
// to Noto Sans CJK SC so Chinese is drawn with Chinese glyph shapes.
void installFontSubstitutions();

// Runs the desktop client. Returns the exit code.
int vizozazMain(int argc, char *argv[]);
