// Values of the deployment: where the drive server and the preview server
// are, how TLS peers are trusted, and the limits on a request's wait.
// Each can be set without recompiling: from the environment (read on first
// use) or from a command-line option that calls the setter.
#pragma once

#include <QString>

namespace Deployment {

// Drive server address, scheme-host-port ("http://127.0.0.1:8080").
// Environment: VIZOZAZ_SERVER. Default: http://127.0.0.1:8080.
QString serverAddress();
void setServerAddress(const QString &address);

// True when requests to `address` cross a network unencrypted: a plain
// "http://" address whose host is not this machine (localhost, 127.0.0.0/8,
// ::1). The password then travels in the clear, at login and with every
// keep-alive; the client says so but goes on.
bool isUnencryptedRemote(const QString &address);

// Address of the online document viewer. Environment: VIZOZAZ_PREVIEW_SERVER.
// Default: the drive server address.
QString previewServerAddress();
void setPreviewServerAddress(const QString &address);

// Extra CA certificate file (PEM) trusted besides the system's store, for a
// server with a self-signed certificate. Environment: VIZOZAZ_CA_FILE.
QString caCertificateFile();
void setCaCertificateFile(const QString &path);

// Key handed to the SQLite driver for the account database.
// Environment: VIZOZAZ_DB_KEY. Default: the key the store has always used.
QString databaseKey();

// A request that moves no bytes for this long fails like a network error.
// Environment: VIZOZAZ_TRANSFER_TIMEOUT_MS. Default: 30000.
int transferTimeoutMs();
void setTransferTimeoutMs(int milliseconds);

} // namespace Deployment
