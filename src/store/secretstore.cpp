/*
 * Defines the out-of-line virtual destructor of SecretStore and the in-memory store, which keeps
 * secrets in a hash only while the object lives.
 */
#include "secretstore.h"

SecretStore::~SecretStore() = default;

bool MemorySecretStore::writeSecret(const QString &key, const QString &secret)
{
    m_secrets.insert(key, secret);
    return true;
}

QString MemorySecretStore::readSecret(const QString &key)
{
    return m_secrets.value(key);
}

void MemorySecretStore::removeSecret(const QString &key)
{
    m_secrets.remove(key);
}
