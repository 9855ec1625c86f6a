// Where remembered passwords live, instead of the account database. The
// database keeps an empty password column; the secret itself goes to the
// desktop keychain (or to memory in tests), keyed by account code.
#pragma once

#include <QHash>
#include <QString>

class SecretStore
{
public:
    virtual ~SecretStore();

    // Stores `secret` under `key`, replacing an older one. False when the
    // secret could not be kept (no keychain service, access denied, ...).
    virtual bool writeSecret(const QString &key, const QString &secret) = 0;
    // The secret under `key`, or empty when there is none or it can't be read.
    virtual QString readSecret(const QString &key) = 0;
    // Forgets the secret under `key`; no-op when there is none.
    virtual void removeSecret(const QString &key) = 0;
};

// Keeps secrets for the life of the object only. For tests and for running
// without any keychain at all.
class MemorySecretStore : public SecretStore
{
public:
    bool writeSecret(const QString &key, const QString &secret) override;
    QString readSecret(const QString &key) override;
    void removeSecret(const QString &key) override;

private:
    QHash<QString, QString> m_secrets;
};
