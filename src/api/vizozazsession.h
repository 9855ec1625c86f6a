// The process-wide session: logs in, keeps the account and its cookies, logs
// in again every five minutes to keep the server session alive, and tells the
// account database which account is active. Lives on the user-interface
// thread; workers only copy its cookies.
#pragma once

#include "vizozazserverapitool.h"

class QTimer;

class vizozazsession : public vizOzazServerApitool
{
    Q_OBJECT
public:
    static vizozazsession *getInstance();

    bool login(const QString &name, const QString &password, int type);

    static constexpr int keepAliveIntervalMs = 300000;
    QTimer *keepAliveTimer() const { return m_keepAliveTimer; }

public slots:
    void keepliveAction();

private:
    vizozazsession();
    ~vizozazsession() override;

    QTimer *m_keepAliveTimer = nullptr; // child of the session
    bool m_firstLogin = true;
};
