#include "vizozazsession.h"

#include "apilog.h"
#include "store/userdbsession.h"

#include <QAtomicPointer>
#include <QTimer>

namespace {
// Installed once with a compare-and-set; never destroyed while the program runs.
QAtomicPointer<vizozazsession> g_instance;
} // namespace

vizozazsession *vizozazsession::getInstance()
{
    vizozazsession *session = g_instance.loadAcquire();
    if (session)
        return session;
    auto *created = new vizozazsession();
    if (g_instance.testAndSetOrdered(nullptr, created))
        return created;
    // Another thread installed its object first: share that one.
    delete created;
    return g_instance.loadAcquire();
}

vizozazsession::vizozazsession()
    : m_keepAliveTimer(new QTimer(this))
{
    m_keepAliveTimer->setInterval(keepAliveIntervalMs);
    m_keepAliveTimer->setSingleShot(false);
}

vizozazsession::~vizozazsession()
{
    m_keepAliveTimer->stop();
}

bool vizozazsession::login(const QString &name, const QString &password, int type)
{
    if (!UserLogin(name, password, type))
        return false;
    m_keepAliveTimer->start();
    if (m_firstLogin) {
        m_firstLogin = false;
        connect(m_keepAliveTimer, &QTimer::timeout, this, &vizozazsession::keepliveAction);
    }
    UserDbSession::getInstance()->setDbUserinformation(m_accountName, m_accountCode);
    return true;
}

void vizozazsession::keepliveAction()
{
    m_keepAliveTimer->stop();
    // An outer-id session is renewed with the id it logged in with: the
    // account name the server returned is not an outer id.
    const QString who = m_loginType != 0 ? m_outerId : m_accountName;
    if (!login(who, m_password, m_loginType))
        qCDebug(lcApi) << "keep-alive login failed; the session is no longer renewed";
}
