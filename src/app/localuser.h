// What belongs to the local user alone: folders no other user can enter or
// write, files of this user, and the user at the other end of a local
// socket. The single-instance lock and socket live in such a folder, and a
// hand-over goes only to (and is only taken from) the same user.
#pragma once

#include <QString>

#include <sys/types.h>

namespace LocalUser {

// Empty when `path` is a folder of this user alone: a real folder (not a
// symbolic link) owned by the effective user, with no access for group or
// others. Otherwise why it is not. Only looks; changes nothing.
QString folderProblem(const QString &path);

// The folder for the per-user lock and socket of the running client: the
// session's runtime folder (XDG_RUNTIME_DIR) when it is set and private to
// this user, otherwise "vizozaz-run" in the user's own cache folder, made
// private (SafeFs::ensurePrivateFolder()). Never a folder shared with other
// users. Empty (with the reason in `error`) when neither can be had.
QString runtimeFolder(QString *error);

// True when something is at `path` that is not a plain file (or, when
// `socket` is set, a local socket) owned by `uid`: a link, a folder, a file
// of another user. Nothing at `path` is not foreign.
bool isForeign(const QString &path, uid_t uid, bool socket = false);

// The user at the other end of a connected local socket; false when the
// system does not tell.
bool peerUid(qintptr socketDescriptor, uid_t *uid);

} // namespace LocalUser
