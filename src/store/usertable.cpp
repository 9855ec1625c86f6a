// The "users" table: saved accounts. The password column is always written
// empty; a remembered password goes to the secret store under the account code.
#include "userdbsession.h"

#include "secretstore.h"
#include "storesql.h"

#include <QDateTime>
#include <QSqlQuery>

bool UserDbSession::InsertUsers(const diskuserinformation &user)
{
    using storesql::text;
    QSqlQuery query(storesql::connection());
    // The write is skipped and false returned when the count query fails or yields no row; the
    // count then picks insert or update, matched on code.
    if (!storesql::exec(
            query, QStringLiteral("select count(*) from users where code=?"), {text(user.code)})
        || !query.next())
        return false;
    const int count = query.value(0).toInt();
    // Releases the count result so the same query object can be prepared again for the write.
    query.finish();

    // The year-first text form sorts the same as time, which the "order by lasttime desc" in
    // finduserinformation relies on.
    const QString now
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Bound in place of user.password on both paths, so the column only ever receives empty text.
    const QVariant noPassword = QStringLiteral("");
    bool written = false;
    if (count < 1) {
        written = storesql::exec(query,
            QStringLiteral("insert into users(id,code,name,password,phone,sex,lasttime,autologin,"
                           "isremember) values(?,?,?,?,?,?,?,?,?)"),
            {text(user.id), text(user.code), text(user.name), noPassword, text(user.phone),
                user.sex, now, user.autologin, user.isremember});
    } else {
        written = storesql::exec(query,
            QStringLiteral("update users set id=?,name=?,password=?,phone=?,sex=?,lasttime=?,"
                           "autologin=?,isremember=? where code=?"),
            {text(user.id), text(user.name), noPassword, text(user.phone), user.sex, now,
                user.autologin, user.isremember, text(user.code)});
    }
    // The secret store is touched only after the row is written: a failed write leaves any kept
    // password as it was.
    if (!written)
        return false;

    // Only the pre-fill of a remembered account ever reads the password back.
    if (user.isremember == 1 && !user.password.isEmpty())
        secretStore()->writeSecret(user.code, user.password);
    else
        secretStore()->removeSecret(user.code);
    return true;
}

QMap<QString, diskuserinformation> UserDbSession::finduserinformation(
    const QString &name, bool onlyLatest)
{
    QMap<QString, diskuserinformation> users;
    QSqlDatabase db = storesql::connection();
    // With no open database the map comes back empty; unlike isExistTable, this never tries to
    // connect.
    if (!db.isOpen())
        return users;

    QString sql = QStringLiteral("select * from users");
    QVariantList values;
    // Without a name no ordering is added, so for each name the first row in table order is kept
    // rather than the newest.
    if (!name.isEmpty()) {
        sql += QStringLiteral(" where name=? order by lasttime desc ");
        values << name;
    }
    // Keeps only the first row: the most recent for a given name, or the first in table order when
    // no name is given.
    if (onlyLatest)
        sql += QStringLiteral(" limit 0,1");

    db.transaction();
    QSqlQuery query(db);
    if (storesql::exec(query, sql, values)) {
        while (query.next()) {
            diskuserinformation user;
            user.id = query.value(QStringLiteral("id")).toString();
            user.code = query.value(QStringLiteral("code")).toString();
            user.name = query.value(QStringLiteral("name")).toString();
            user.phone = query.value(QStringLiteral("phone")).toString();
            user.sex = query.value(QStringLiteral("sex")).toInt();
            user.autologin = query.value(QStringLiteral("autologin")).toInt();
            user.isremember = query.value(QStringLiteral("isremember")).toInt();
            // Rows come newest first: an older row of the same name must not
            // replace the newest one.
            if (!users.contains(user.name))
                users.insert(user.name, user);
        }
    }
    query.finish();
    db.commit();

    // Outside the transaction: the keychain may take a moment.
    for (auto it = users.begin(); it != users.end(); ++it) {
        // Only remembered accounts get their password filled from the secret store; the others
        // keep password unset.
        if (it->isremember == 1)
            it->password = secretStore()->readSecret(it->code);
    }
    return users;
}
