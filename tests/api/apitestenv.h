// One drive server per test binary, with the client pointed at it and HOME
// moved into a temporary folder (the account database lands there).
#pragma once

#include "deploymentguard.h"
#include "devserverfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

class ApiTestEnv
{
public:
    explicit ApiTestEnv(const DevServerFixture::Options &options = DevServerFixture::Options())
        : m_oldHome(qgetenv("HOME"))
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_server = std::make_unique<DevServerFixture>(options);
        if (m_server->isRunning())
            Deployment::setServerAddress(m_server->serverAddress());
    }
    ~ApiTestEnv() { qputenv("HOME", m_oldHome); }
    ApiTestEnv(const ApiTestEnv &) = delete;
    ApiTestEnv &operator=(const ApiTestEnv &) = delete;

    bool isReady() const { return m_home.isValid() && m_server->isRunning(); }
    QString errorString() const { return m_server->errorString(); }
    DevServerFixture &server() { return *m_server; }

    // Forget earlier requests and faults before a test.
    void reset()
    {
        m_server->clearFaults();
        m_server->clearRequests();
    }

    // The requests whose path ends with `suffix`.
    QJsonArray requests(const QString &suffix) const { return m_server->requests(suffix); }
    // The latest such request, or an empty object.
    QJsonObject last(const QString &suffix) const
    {
        const QJsonArray all = m_server->requests(suffix);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }
    // What crossed the wire: the raw query of a GET, the raw body of a POST.
    QString lastQuery(const QString &suffix) const
    {
        return last(suffix).value(QLatin1String("query")).toString();
    }
    QString lastBody(const QString &suffix) const
    {
        return last(suffix).value(QLatin1String("body")).toString();
    }
    QString lastField(const QString &suffix, const QString &key) const
    {
        return last(suffix).value(QLatin1String("fields")).toObject().value(key).toString();
    }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    DeploymentGuard m_deployment;
    std::unique_ptr<DevServerFixture> m_server;
};
