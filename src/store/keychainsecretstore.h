// SecretStore over the desktop keychain (Secret Service, KWallet, ...).
// Each call runs one keychain job and waits for it in a local event loop for
// at most `timeoutMs`. On a machine without a keychain service the first
// failure is logged once at debug level and every later call returns at once:
// passwords are then simply not remembered.
//
// Use from one thread (the user-interface thread); the jobs need its events.
#pragma once

#include "secretstore.h"

#include <functional>

namespace QKeychain {
class Job;
}

class KeychainSecretStore : public SecretStore
{
public:
    static constexpr int defaultTimeoutMs = 5000;

    explicit KeychainSecretStore(
        const QString &service = QStringLiteral("vizozaz"), int timeoutMs = defaultTimeoutMs);

    bool writeSecret(const QString &key, const QString &secret) override;
    QString readSecret(const QString &key) override;
    void removeSecret(const QString &key) override;

    // False once the keychain failed in a way that will not heal by itself.
    bool isAvailable() const { return m_available; }

private:
    // Starts `job` and waits for it, calling `onFinished` if it ends in time;
    // false on timeout. A timed-out job is left to delete itself if it ever
    // finishes, and `onFinished` is then no longer called.
    bool runJob(QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onFinished);
    void markUnavailable(const QString &reason);

    QString m_service;
    int m_timeoutMs;
    bool m_available = true;
};
