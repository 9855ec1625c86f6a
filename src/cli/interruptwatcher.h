// Turns SIGINT and SIGTERM into a Qt signal on the main thread while an
// object of this class exists (self-pipe: the handler only writes a byte).
// Outside its lifetime the default handling (ending the process) applies.
#pragma once

#include <QObject>

class QSocketNotifier;

class InterruptWatcher : public QObject
{
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

signals:
    void interrupted();

private:
    QSocketNotifier *m_notifier = nullptr; // child
};
