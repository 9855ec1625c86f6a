/*
 * Runs a vzdev::DevServer in the same process, on a loopback port, with its data in a temporary
 * folder, and gives tests direct access to the server's store, request log and fault rules. The
 * constructor turns the fixture's Options into ServerOptions and starts the server. isRunning and
 * errorString report how that went, and the destructor stops the server. Helpers that take an
 * account name use the first configured account when the name is empty, and resolve it through the
 * store to an id or record. Seeding helpers write into the store directly, so they add nothing to
 * the request log. Apart from serverAddress, port, dataDir, isRunning and errorString, methods
 * dereference m_server without a check.
 */
#include "devserverfixture.h"

#include "devserver.h"
#include "jsonreply.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

// Delegates to the Options constructor, so the default setup is the single account from Options'
// member initializer.
DevServerFixture::DevServerFixture()
    : DevServerFixture(Options())
{ }

DevServerFixture::DevServerFixture(const Options &options)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    // When the temporary folder cannot be made, the server is never created: m_server stays null,
    // m_running stays false and only the error text is set.
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary data folder");
        return;
    }
    vzdev::ServerOptions o;
    o.host = QStringLiteral("127.0.0.1");
    // Port 0 leaves the choice of a free port to the server; port() and serverAddress() read back
    // the one it got.
    o.port = 0;
    o.dataDir = m_dir->path();
    o.capacity = options.capacity;
    o.uploadLimit = options.uploadLimit;
    o.previewLimitMb = options.previewLimitMb;
    o.retentionDays = options.retentionDays;
    // Set unconditionally, so every fixture has the request log and fault rules that the
    // inspection helpers below rely on.
    o.testSwitches = true;
    o.quiet = options.quiet;
    o.threads = 32;
    // An Account's capacity of -1 is passed through unchanged; the Account comment says a value
    // below 0 means Options::capacity.
    for (const Account &a : options.accounts)
        o.accounts.push_back(vzdev::AccountSpec {a.name, a.password, a.outerId, a.capacity});
    // With no accounts m_firstAccount stays empty, so helpers called with an empty account name
    // look up an empty name.
    if (!options.accounts.isEmpty())
        m_firstAccount = options.accounts.first().name;
    m_server = std::make_unique<vzdev::DevServer>(o);
    // start writes its reason into m_error on failure; the server object stays allocated either
    // way, so the destructor still calls stop on it.
    m_running = m_server->start(&m_error);
}

DevServerFixture::~DevServerFixture()
{
    // Guards the case where the temporary folder failed and no server was created.
    if (m_server)
        m_server->stop();
}

bool DevServerFixture::isRunning() const
{
    return m_running;
}

QString DevServerFixture::errorString() const
{
    return m_error;
}

QString DevServerFixture::serverAddress() const
{
    return m_server ? m_server->baseUrl() : QString();
}

QString DevServerFixture::baseUrl() const
{
    return serverAddress() + QStringLiteral("/vizozaz");
}

int DevServerFixture::port() const
{
    return m_server ? m_server->port() : 0;
}

QString DevServerFixture::dataDir() const
{
    return m_dir ? m_dir->path() : QString();
}

vzdev::DevServer &DevServerFixture::server()
{
    return *m_server;
}

void DevServerFixture::setUploadLimit(qint64 bytes)
{
    m_server->setUploadLimit(bytes);
}

void DevServerFixture::setPreviewLimitMb(qint64 megabytes)
{
    m_server->setPreviewLimitMb(megabytes);
}

void DevServerFixture::setRetentionDays(int days)
{
    m_server->setRetentionDays(days);
}

void DevServerFixture::setCapacity(qint64 bytes, const QString &account)
{
    // Capacity is set by account name, while usedBytes goes through the numeric id from accountId.
    m_server->setCapacity(account.isEmpty() ? m_firstAccount : account, bytes);
}

qint64 DevServerFixture::usedBytes(const QString &account) const
{
    return m_server->store().usedBytes(accountId(account));
}

QJsonArray DevServerFixture::requests() const
{
    return m_server->requestLog().entries();
}

QJsonArray DevServerFixture::requests(const QString &pathSuffix) const
{
    QJsonArray out;
    // Selects by suffix and keeps log order, so "/checkExcerpt" picks every logged path that ends
    // in that text.
    for (const QJsonValue &v : m_server->requestLog().entries()) {
        if (v.toObject().value(QStringLiteral("path")).toString().endsWith(pathSuffix))
            out.append(v);
    }
    return out;
}

void DevServerFixture::clearRequests()
{
    m_server->requestLog().clear();
}

int DevServerFixture::addFault(
    const QString &pathSuffix, Fault kind, int from, int count, int delayMs)
{
    vzdev::FaultRule rule;
    rule.pathSuffix = pathSuffix;
    rule.from = from;
    rule.count = count;
    rule.delayMs = delayMs;
    // Translates each fixture Fault into the server's FaultKind of the same name.
    switch (kind) {
    case Fault::Reset:
        rule.kind = vzdev::FaultKind::Reset;
        break;
    case Fault::Http500:
        rule.kind = vzdev::FaultKind::Http500;
        break;
    case Fault::GarbageJson:
        rule.kind = vzdev::FaultKind::GarbageJson;
        break;
    case Fault::EmptyBody:
        rule.kind = vzdev::FaultKind::EmptyBody;
        break;
    case Fault::Delay:
        rule.kind = vzdev::FaultKind::Delay;
        break;
    case Fault::Truncate:
        rule.kind = vzdev::FaultKind::Truncate;
        break;
    case Fault::Refuse:
        rule.kind = vzdev::FaultKind::Refuse;
        break;
    case Fault::Endless:
        rule.kind = vzdev::FaultKind::Endless;
        break;
    case Fault::Oversized:
        rule.kind = vzdev::FaultKind::Oversized;
        break;
    case Fault::NoPaging:
        rule.kind = vzdev::FaultKind::NoPaging;
        break;
    }
    return m_server->faultRules().add(rule);
}

void DevServerFixture::clearFaults()
{
    m_server->faultRules().clear();
}

qint64 DevServerFixture::accountId(const QString &account) const
{
    // An empty name means the first account; an unknown name yields 0, which the helpers then pass
    // to the store as an account id.
    auto a = m_server->store().accountByName(account.isEmpty() ? m_firstAccount : account);
    return a ? a->id : 0;
}

QString DevServerFixture::rootUuid(const QString &account) const
{
    auto a = m_server->store().accountByName(account.isEmpty() ? m_firstAccount : account);
    return a ? a->rootUuid : QString();
}

QString DevServerFixture::resourcesUuid(const QString &account) const
{
    // Asks the store for special folder number 1 of the account; the result is empty when the
    // store has none.
    auto dir = m_server->store().specialDir(accountId(account), 1);
    return dir ? dir->uuid : QString();
}

QString DevServerFixture::createFolder(
    const QString &parentUuid, const QString &name, const QString &account)
{
    vzdev::Dir dir;
    // Any outcome other than Ok returns an empty uuid; dir is read only on success.
    if (m_server->store().createDir(accountId(account), parentUuid, name, &dir)
        != vzdev::Outcome::Ok)
        return QString();
    return dir.uuid;
}

QString DevServerFixture::putFile(
    const QString &dirUuid, const QString &name, const QByteArray &bytes, const QString &account)
{
    QString md5;
    // The content is stored first, keyed by its MD5, and the file record then names it by that
    // md5; if addFile fails, the fixture leaves the stored content in place.
    if (!m_server->store().storeBlob(bytes, &md5))
        return QString();
    vzdev::File file;
    if (m_server->store().addFile(accountId(account), dirUuid, name, bytes.size(), md5, &file)
        != vzdev::Outcome::Ok)
        return QString();
    return file.uuid;
}

bool DevServerFixture::stageBlocks(
    const QByteArray &fileBytes, int blocks, const QString &account, qint64 blockSize)
{
    auto a = m_server->store().accountByName(account.isEmpty() ? m_firstAccount : account);
    // A block size below 1 is rejected together with an unknown account.
    if (!a || blockSize < 1)
        return false;
    const QString md5 = md5Hex(fileBytes);
    // Block n covers bytes from (n-1)*blockSize, at most blockSize long. With 8 MiB and blocks 5,
    // this writes five 1 MiB blocks keyed by the whole file's MD5. A block starting at or past the
    // end fails, except block 1 of an empty file, which is written empty. A blocks value of 0
    // writes nothing and returns true.
    for (int n = 1; n <= blocks; ++n) {
        const qint64 start = (n - 1) * blockSize;
        if (start >= fileBytes.size() && !(n == 1 && fileBytes.isEmpty()))
            return false;
        if (!m_server->store().writeBlock(
                *a, md5, n, fileBytes.mid(static_cast<int>(start), static_cast<int>(blockSize))))
            return false;
    }
    return true;
}

bool DevServerFixture::hasBlock(const QString &md5, int number, const QString &account) const
{
    auto a = m_server->store().accountByName(account.isEmpty() ? m_firstAccount : account);
    // A block counts only when the store reports a size above zero, so an empty stored block reads
    // as absent.
    return a && m_server->store().blockSize(*a, md5, number) > 0;
}

bool DevServerFixture::hasAssembly(const QString &md5, const QString &account) const
{
    auto a = m_server->store().accountByName(account.isEmpty() ? m_firstAccount : account);
    return a && m_server->store().hasAssembly(*a, md5);
}

bool DevServerFixture::corruptFile(const QString &fileUuid)
{
    auto file = m_server->store().fileAnyAccount(fileUuid);
    // Corruption is keyed by MD5 in whichever account owns the file, so every file sharing that
    // content sees it.
    return file && m_server->store().corruptContent(file->md5);
}

bool DevServerFixture::setRecordedSize(const QString &fileUuid, qint64 size)
{
    return m_server->store().setRecordedSize(fileUuid, size);
}

bool DevServerFixture::moveToRecycleBin(const QString &uuid, const QString &account)
{
    const qint64 id = accountId(account);
    vzdev::Store &store = m_server->store();
    // The uuid is tried as a file first and otherwise treated as a folder; both setters are given
    // status 0.
    if (store.file(id, uuid))
        return store.setFileStatus(id, {uuid}, 0) == vzdev::Outcome::Ok;
    return store.setDirStatus(id, {uuid}, 0) == vzdev::Outcome::Ok;
}

QJsonObject DevServerFixture::entry(const QString &uuid, const QString &account) const
{
    const qint64 id = accountId(account);
    vzdev::Store &store = m_server->store();
    // Files are looked up before folders; the record's status is inserted into the listing JSON,
    // replacing any "status" it already held.
    if (auto file = store.file(id, uuid)) {
        QJsonObject o = vzdev::fileJson(store, *file);
        o.insert(QStringLiteral("status"), file->status);
        return o;
    }
    // An empty uuid is looked up only as a file and otherwise yields the empty object.
    if (!uuid.isEmpty()) {
        if (auto dir = store.dir(id, uuid)) {
            QJsonObject o = vzdev::dirJson(store, *dir);
            o.insert(QStringLiteral("status"), dir->status);
            return o;
        }
    }
    return QJsonObject();
}

QByteArray DevServerFixture::storedBytes(const QString &fileUuid) const
{
    auto file = m_server->store().fileAnyAccount(fileUuid);
    if (!file)
        return QByteArray();
    // Reads the content by its MD5 path, so it shows the stored bytes after setRecordedSize and
    // the altered bytes after corruptFile.
    QFile in(m_server->store().blobPath(file->md5));
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    return in.readAll();
}

QString DevServerFixture::fieldOf(const QJsonValue &entry, const QString &key)
{
    // A missing "fields" object or key yields an empty string, because toObject and toString of
    // undefined values give empty results.
    return entry.toObject().value(QStringLiteral("fields")).toObject().value(key).toString();
}

QString DevServerFixture::md5Hex(const QByteArray &bytes)
{
    // Lowercase hex digits, as QByteArray::toHex produces them.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray DevServerFixture::patternBytes(qint64 size, quint32 seed)
{
    QByteArray out(static_cast<int>(size), Qt::Uninitialized);
    // The seed is mixed into the starting state, so the same size and seed always give the same
    // bytes.
    quint32 x = seed * 2654435761u + 0x9e3779b9u;
    for (int i = 0; i < out.size(); ++i) {
        // Each byte takes one 32-bit xorshift step with shifts 13, 17 and 5, then keeps the
        // state's top 8 bits.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}
