// Login by name and password or by outer id, and logout.
#include "jsonreply.h"
#include "routes.h"

namespace vzdev {

namespace {

// Builds the account object sent to the client. Keys use the client's "cract" prefix, and the
// password is not among the inserted fields.
QJsonObject accountJson(const Account &a)
{
    QJsonObject o;
    o.insert(QStringLiteral("uuid"), a.uuid);
    o.insert(QStringLiteral("cractCode"), a.code);
    o.insert(QStringLiteral("cractName"), a.name);
    o.insert(QStringLiteral("cractMobile"), a.mobile);
    o.insert(QStringLiteral("cractNature"), a.nature);
    o.insert(QStringLiteral("cractOuterUuid"), a.outerId);
    return o;
}

void login(Call &call)
{
    std::optional<Account> account;
    const QString outerId = call.field(QStringLiteral("cractOuterUuid"));
    // A name takes priority over an outer id, so an outer id sent together with a name is ignored.
    // A request with neither field, or with an empty outer id, leaves the account empty and gets
    // the same failure as a wrong password.
    if (call.has(QStringLiteral("cractName"))) {
        account = call.ctx.store.accountByName(call.field(QStringLiteral("cractName")));
        // Passwords are compared as plain strings. A mismatch clears the account, so the reply
        // cannot tell a wrong password from an unknown name.
        if (account && account->password != call.field(QStringLiteral("cractPwd")))
            account.reset();
    } else if (!outerId.isEmpty()) {
        account = call.ctx.store.accountByOuterId(outerId);
    }
    if (!account) {
        call.fail(QStringLiteral("用户名或密码错误"));
        return;
    }
    const QString token = call.ctx.sessions.create(account->id);
    // The cookie carries the new session token, is limited to the /vizozaz path and is HttpOnly.
    call.res.set_header("Set-Cookie",
        QStringLiteral("%1=%2; Path=/vizozaz; HttpOnly")
            .arg(QLatin1String(kSessionCookie), token)
            .toStdString());
    call.account = account;
    // The data is a one-element array with a total of 1.
    call.ok(QJsonArray {accountJson(*account)}, 1);
}

void logout(Call &call)
{
    call.ctx.sessions.remove(call.token);
    call.ok(QJsonValue::Null);
}

} // namespace

void addSessionRoutes(Router &router)
{
    // The patterns escape their dots, so they are regular expressions. Login is registered as
    // Public so it can be reached before any session exists.
    router.add(kBase + R"(/public/login/doLogin\.action)", {Access::Public, {}, false}, login);
    router.add(kBase + R"(/velto/home/doLogout\.action)", {}, logout);
}

} // namespace vzdev
