// Registry of the windows that scripts/screenshots photographs.
//
// A file in this folder adds windows with one block each:
//
//     #include "shots.h"
//     #include "dialogs/promptbox.h"
//
//     VZ_SHOT(promptbox_question, "promptbox-question")
//     {
//         auto *box = new promptbox;   // shown, never exec()'d
//         box->setInformation(QStringLiteral("确定删除吗？"), 0, ...);
//         return box;                  // grabbed once shown, then deleted
//     }
//
// The function gets a ShotContext: the drive server (already seeded with a
// small demo drive), the demo account, login(), and waitUntil() for windows
// that fill in later (web pages, listings). Return nullptr to skip a shot.
// The PNG is docs/screenshots/<file name>.png.
#pragma once

#include <QString>

#include <functional>

class QWidget;

struct ShotContext
{
    QString server; // "http://127.0.0.1:PORT"
    QString user; // demo account with a seeded drive
    QString password;

    // Logs the demo account in through the process-wide session (and opens
    // its local database). False when the server refused.
    bool login() const;
    // Processes events until `done()` is true or `timeoutMs` passed.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000) const;
};

using ShotFunction = std::function<QWidget *(ShotContext &)>;

struct ShotRegistrar
{
    ShotRegistrar(const char *fileName, ShotFunction function);
};

#define VZ_SHOT(identifier, fileName)                                                          \
    static QWidget *vzShot_##identifier(ShotContext &context);                               \
    static const ShotRegistrar vzShotRegistrar_##identifier(fileName, vzShot_##identifier);  \
    static QWidget *vzShot_##identifier([[maybe_unused]] ShotContext &context)
