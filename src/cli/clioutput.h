// Where the command-line client writes: results to standard output (a table
// for people, JSON with --json), errors and notes to standard error. Every
// error names its subject and the reason.
#pragma once

#include "app/records.h"

#include <QJsonObject>
#include <QString>

#include <cstdio>

class CliOutput
{
public:
    CliOutput(bool json, FILE *out = stdout, FILE *err = stderr);

    bool json() const { return m_json; }

    // "vizozaz-cli: SUBJECT: REASON" on standard error.
    void error(const QString &subject, const QString &reason);
    void error(const QString &message);
    // An informational line on standard error ("vizozaz-cli: ...").
    void note(const QString &message);
    // One line of the human output on standard output.
    void line(const QString &text);
    // The JSON document of a command on standard output (hidden format
    // characters escaped, see CliFormat::printable()).
    void document(const QJsonObject &object);

    bool hadError() const { return m_hadError; }

    FILE *errStream() const { return m_err; }

private:
    void write(FILE *stream, const QString &text);

    bool m_json;
    FILE *m_out;
    FILE *m_err;
    bool m_hadError = false;
};

namespace CliFormat {

// A server-supplied text made safe to print on a terminal: control
// characters become "\xNN" escapes, the hidden format characters of
// LocalNames::isHiddenFormatCharacter() "\uNNNN" escapes.
QString printable(const QString &text);

// One row of the ls table: kind, size, time, id and name.
QString entryRow(const Diskfileinformation &entry);
// The JSON object of one listed entry.
QJsonObject entryJson(const Diskfileinformation &entry);

// "1.50 MiB"-style size, "12.0 KiB/s" rate and "1:02:03" / "02:03" duration.
QString bytes(qint64 value);
QString rate(double bytesPerSecond);
QString duration(qint64 seconds);

} // namespace CliFormat
