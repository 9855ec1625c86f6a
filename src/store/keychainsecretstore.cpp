/*
 * Saves, reads and deletes secrets under one service name by running one keychain job per call and
 * blocking until it answers. runJob starts the job and spins a local event loop until the job's
 * finished signal or the timeout. The three public calls gather the job's error in a callback and
 * hand lasting failures to markUnavailable. Once m_available is false, every later call returns
 * before any job is created.
 */
#include "keychainsecretstore.h"

#include "storelog.h"

#include <QEventLoop>
#include <QTimer>
#include <qt5keychain/keychain.h>

// A zero or negative timeout falls back to defaultTimeoutMs (5000).
KeychainSecretStore::KeychainSecretStore(const QString &service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : defaultTimeoutMs)
{ }

bool KeychainSecretStore::runJob(
    QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onFinished)
{
    // The job frees itself once it finishes, so neither the timeout path nor the callers delete
    // it.
    job->setAutoDelete(true);
    // Never fall back to a plain-text settings file.
    job->setInsecureFallback(false);

    QEventLoop loop;
    bool finished = false;
    // `loop` is the context: once it is gone (after a timeout) a late
    // finished signal reaches nothing on this stack frame.
    QObject::connect(job, &QKeychain::Job::finished, &loop,
        [&finished, &loop, &onFinished](QKeychain::Job *done) {
            finished = true;
            onFinished(done);
            loop.quit();
        });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // If the job finished during start(), the loop is not entered. A quit() issued before exec()
    // would not stop a later exec().
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A timeout counts as a lasting failure: one unanswered job disables every later call.
    if (!finished)
        markUnavailable(QStringLiteral("no answer within %1 ms").arg(m_timeoutMs));
    return finished;
}

void KeychainSecretStore::markUnavailable(const QString &reason)
{
    // Logs only on the change from available, so the first reason is the only one reported.
    if (m_available)
        qCDebug(lcStore) << "keychain unavailable, passwords are not remembered:" << reason;
    m_available = false;
}

bool KeychainSecretStore::writeSecret(const QString &key, const QString &secret)
{
    if (!m_available || key.isEmpty())
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    // OtherError stays only if the callback never ran; that case is already handled by the `done`
    // check.
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    const bool done = runJob(job, [&error, &errorText](QKeychain::Job *j) {
        error = j->error();
        errorText = j->errorString();
    });
    if (!done)
        return false;
    // Any write error disables the store, unlike a read, which tolerates a missing entry.
    if (error != QKeychain::NoError) {
        markUnavailable(errorText);
        return false;
    }
    return true;
}

QString KeychainSecretStore::readSecret(const QString &key)
{
    if (!m_available || key.isEmpty())
        return QString();
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QString secret;
    const bool done = runJob(job, [&error, &errorText, &secret](QKeychain::Job *j) {
        error = j->error();
        errorText = j->errorString();
        // The secret is taken only on success, so a failed, missing or timed-out read returns an
        // empty string.
        if (error == QKeychain::NoError)
            secret = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
    });
    // EntryNotFound just means nothing was saved and leaves the store usable.
    if (done && error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        markUnavailable(errorText);
    return secret;
}

void KeychainSecretStore::removeSecret(const QString &key)
{
    if (!m_available || key.isEmpty())
        return;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    const bool done = runJob(job, [&error, &errorText](QKeychain::Job *j) {
        error = j->error();
        errorText = j->errorString();
    });
    // Some backends report a missing entry as "could not delete".
    if (done && error != QKeychain::NoError && error != QKeychain::EntryNotFound
        && error != QKeychain::CouldNotDeleteEntry)
        markUnavailable(errorText);
}
