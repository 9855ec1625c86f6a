// Small file helpers shared by the store's content and staging code.
#pragma once

#include <QByteArray>
#include <QString>

namespace vzdev {

// A fresh name "DIR/PREFIX.<random hex>.part".
QString tempName(const QString &dir, const QString &prefix);
// Moves `from` to `to`, replacing `to` in one step.
bool renameOver(const QString &from, const QString &to);
// Writes `bytes` to a temporary file in `tmpDir`, then renames it to `target`.
bool writeAtomically(const QString &tmpDir, const QString &target, const QByteArray &bytes);

} // namespace vzdev
