// Local names for downloads: turning names that come from the server into
// safe local names, and choosing a local path that replaces nothing. Shared
// by the desktop client and the command-line client.
//
// Rules: a server name becomes one harmless path component (no "/", "\\",
// NUL, control characters or the invisible ones of isHiddenFormatCharacter();
// never "." or ".."), at most kMaxNameBytes bytes
// in UTF-8; a download never leaves the folder chosen for it and never
// replaces anything that exists there: a taken name gets a number, "(1)",
// "(2)", ..., before the last "." ("report.pdf" -> "report(1).pdf") or, for a
// name without one (or whose only "." leads it), at its end ("README" ->
// "README(1)"). The files of a downloaded folder follow the same rule, in
// their own local folder, when their path is taken.
#pragma once

#include <QSet>
#include <QString>

namespace LocalNames {

// Longest file name, in bytes, that Linux file systems accept.
constexpr int kMaxNameBytes = 255;

// Bidirectional and zero-width format characters (U+061C, U+200B-U+200F,
// U+202A-U+202E, U+2060, U+2066-U+2069, U+FEFF). Nothing of them shows, yet
// they reorder or hide what a name shows: "invoice" U+202E "fdp.exe" reads
// as "invoiceexe.pdf". Wherever a server name is shown or becomes a local
// name they are made visible or replaced; server operations keep the name.
bool isHiddenFormatCharacter(QChar c);

// The server name as the window shows it (list, tooltips, properties):
// each hidden format character replaced by U+FFFD, a visible mark.
QString shownName(const QString &serverName);

// A single, harmless path component for a server-supplied name. Separators
// ("/", "\\"), NUL, other control characters and hidden format characters
// become "_"; an empty name and
// the names "." and ".." become underscores; a name longer than
// kMaxNameBytes is shortened before its extension. Sets `changed` when the
// result differs from the input.
QString sanitise(const QString &serverName, bool *changed = nullptr);

// True when something (file, folder, or a symbolic link, even a dangling one)
// is at `path`.
bool occupied(const QString &path);

// The first name, starting with `name` itself, under which nothing exists in
// `dir` and which `reserved` (absolute, clean paths already promised to other
// transfers) does not hold. Empty when no number up to `maxTries` is free.
QString uniqueName(const QString &dir, const QString &name, const QSet<QString> &reserved,
    int maxTries = 99999);

// The name with "(n)" inserted where uniqueName() puts it, shortened before
// the number when the result would pass kMaxNameBytes.
QString numberedName(const QString &name, int n);

// True when `path`, after cleaning, lies strictly inside `root`.
bool isInside(const QString &root, const QString &path);

// All of the above in one step: the absolute, clean path in local folder
// `dir` (itself inside `root`, or `root`) for the server name, unique
// against the disk and `reserved`, and added to `reserved` when given.
// Empty when no free name exists or the result would leave `root`.
QString uniqueLocalPath(const QString &root, const QString &dir, const QString &serverName,
    QSet<QString> *reserved = nullptr, bool *renamed = nullptr);

// A server file of size 0 has no blocks to fetch, and the download worker
// treats a size below 1 as a missing file: such a file is created empty
// locally instead of being downloaded. `md5` may be empty.
bool isEmptyContent(const QString &fileSize, const QString &md5);

// Creates the empty file at `path`; fails rather than replace anything there.
bool createEmptyFile(const QString &path);

} // namespace LocalNames
