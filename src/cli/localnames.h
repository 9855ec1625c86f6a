// Turning names that come from the server into safe local names: one path
// component each, never "." or "..", no control characters, and never the
// name of something that already exists in the target folder.
#pragma once

#include <QSet>
#include <QString>

namespace LocalNames {

// A single, harmless path component for a server-supplied name. Separators
// ("/", "\\"), NUL and other control characters become "_"; an empty name and
// the names "." and ".." become underscores. Sets `changed` when the result
// differs from the input.
QString sanitise(const QString &serverName, bool *changed = nullptr);

// True when something (file, folder, or a symbolic link, even a dangling one)
// is at `path`.
bool occupied(const QString &path);

// The first name, starting with `name` itself, under which nothing exists in
// `dir` and which `reserved` (absolute paths already promised to other
// transfers of this run) does not hold. Numbers go before the last "." as the
// desktop client does ("report.pdf" -> "report(1).pdf"); a name without an
// extension, or whose only "." leads it, gets the number at its end. Empty
// when no number up to `maxTries` is free.
QString uniqueName(
    const QString &dir, const QString &name, const QSet<QString> &reserved, int maxTries = 9999);

// The name with "(n)" inserted where uniqueName() puts it.
QString numberedName(const QString &name, int n);

// True when `path`, after cleaning, lies strictly inside `root`.
bool isInside(const QString &root, const QString &path);

} // namespace LocalNames
