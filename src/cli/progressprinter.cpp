/*
 * formatProgressLine builds the text, and ProgressPrinter decides when to draw it. update stores a
 * (time, bytes) sample, drops samples older than five seconds, and redraws at most every 200 ms.
 * speed() derives the rate from the oldest and newest samples. clear() erases the line before
 * other output.
 */
#include "progressprinter.h"

#include "clioutput.h"

#include <unistd.h>

namespace {
constexpr qint64 kRedrawMs = 200;
constexpr qint64 kWindowMs = 5000;
} // namespace

QString formatProgressLine(const ProgressSnapshot &s, int nameWidth)
{
    const qint64 total = qMax<qint64>(s.totalBytes, 0);
    const qint64 done = qBound<qint64>(0, s.doneBytes, total);
    // With no byte total, the line shows 100% only once every file has finished.
    const int percent
        = total > 0 ? int(done * 100 / total) : (s.finishedFiles >= s.totalFiles ? 100 : 0);

    QString name = CliFormat::printable(s.current);
    if (name.size() > nameWidth)
        name = QStringLiteral("…") + name.right(nameWidth - 1);

    QString speed = QStringLiteral("--");
    QString remaining = QStringLiteral("--:--");
    if (s.bytesPerSecond > 0) {
        speed = CliFormat::rate(s.bytesPerSecond);
        // The time left is rounded to the nearest second: 1000 bytes left at 300 B/s is 3.83,
        // which shows as 4 seconds.
        remaining = CliFormat::duration(qint64(double(total - done) / s.bytesPerSecond + 0.5));
    }
    return QStringLiteral("[%1/%2] %3% %4  %5  ETA %6  %7")
        .arg(s.finishedFiles)
        .arg(s.totalFiles)
        .arg(percent, 3)
        .arg(CliFormat::bytes(done) + QLatin1Char('/') + CliFormat::bytes(total))
        .arg(speed)
        .arg(remaining)
        .arg(name);
}

ProgressPrinter::ProgressPrinter(bool enabled, FILE *stream)
    : m_enabled(enabled)
    , m_stream(stream)
{ }

bool ProgressPrinter::stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void ProgressPrinter::update(const ProgressSnapshot &snapshot, qint64 nowMs, bool force)
{
    if (!m_enabled)
        return;
    m_samples.emplace_back(nowMs, snapshot.doneBytes);
    // At least two samples are always kept, so speed() stays defined after a pause longer than the
    // window.
    while (m_samples.size() > 2 && nowMs - m_samples.front().first > kWindowMs)
        m_samples.pop_front();
    if (!force && m_lastDrawMs >= 0 && nowMs - m_lastDrawMs < kRedrawMs)
        return;
    m_lastDrawMs = nowMs;

    ProgressSnapshot withSpeed = snapshot;
    withSpeed.bytesPerSecond = speed();
    const QByteArray text
        = ("\r" + formatProgressLine(withSpeed) + QStringLiteral("\x1b[K")).toUtf8();
    fwrite(text.constData(), 1, size_t(text.size()), m_stream);
    fflush(m_stream);
    m_drawn = true;
}

void ProgressPrinter::clear()
{
    if (!m_enabled || !m_drawn)
        return;
    fputs("\r\x1b[K", m_stream);
    fflush(m_stream);
    m_drawn = false;
}

double ProgressPrinter::speed() const
{
    if (m_samples.size() < 2)
        return 0;
    const auto &first = m_samples.front();
    const auto &last = m_samples.back();
    const qint64 ms = last.first - first.first;
    if (ms <= 0)
        return 0;
    // Example: samples (0 ms, 0) and (2000 ms, 1000000 bytes) give 500000 bytes per second.
    return double(last.second - first.second) * 1000.0 / double(ms);
}
