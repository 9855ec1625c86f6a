// Changes deployment values for the length of one test and puts the previous
// values back when it goes out of scope, even when the test fails early.
#pragma once

#include "app/deployment.h"

#include <QString>

class DeploymentGuard
{
public:
    DeploymentGuard()
        : m_server(Deployment::serverAddress())
        , m_preview(Deployment::previewServerAddress())
        , m_caFile(Deployment::caCertificateFile())
        , m_timeoutMs(Deployment::transferTimeoutMs())
    { }
    ~DeploymentGuard()
    {
        Deployment::setServerAddress(m_server);
        // An unset preview address follows the server address; keep it so.
        Deployment::setPreviewServerAddress(m_preview == m_server ? QString() : m_preview);
        Deployment::setCaCertificateFile(m_caFile);
        Deployment::setTransferTimeoutMs(m_timeoutMs);
    }
    DeploymentGuard(const DeploymentGuard &) = delete;
    DeploymentGuard &operator=(const DeploymentGuard &) = delete;

private:
    QString m_server;
    QString m_preview;
    QString m_caFile;
    int m_timeoutMs;
};
