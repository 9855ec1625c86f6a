// The single progress line of a transfer batch on a terminal: files done,
// percentage, speed and remaining time, redrawn in place on standard error.
// Silent when standard error is not a terminal. Time is passed in, so the
// arithmetic can be driven without waiting.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <deque>
#include <utility>

struct ProgressSnapshot
{
    qint64 doneBytes = 0;
    qint64 totalBytes = 0;
    int finishedFiles = 0;
    int totalFiles = 0;
    double bytesPerSecond = 0; // 0: not known yet
    QString current; // name of a file in flight
};

// The text of the line, without the carriage return; at most `width` columns
// of the current file's name are kept.
QString formatProgressLine(const ProgressSnapshot &snapshot, int nameWidth = 32);

class ProgressPrinter
{
public:
    // `enabled` false: every call does nothing.
    ProgressPrinter(bool enabled, FILE *stream = stderr);

    // Whether standard error is a terminal (the default for `enabled`).
    static bool stderrIsTerminal();

    bool enabled() const { return m_enabled; }

    // Records a sample; redraws at most every 200 ms unless `force`.
    void update(const ProgressSnapshot &snapshot, qint64 nowMs, bool force = false);
    // Clears the line so that following output starts on a clean line.
    void clear();

    // Speed over the last few seconds of samples (bytes per second).
    double speed() const;

private:
    bool m_enabled;
    FILE *m_stream;
    qint64 m_lastDrawMs = -1;
    bool m_drawn = false;
    std::deque<std::pair<qint64, qint64>> m_samples; // (ms, done bytes)
};
