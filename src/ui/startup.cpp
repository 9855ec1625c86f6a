/*
 * Starts the client from the command line and runs it to the end of the event loop. Help, version
 * or a missing display are handled with a plain QCoreApplication. Otherwise the GUI application is
 * built, and the options, resources, translation, style and fonts are applied. Then the
 * single-instance claim either hands the launch argument to a running client or lets this one
 * continue. Login comes next, from the launch text or the dialog, followed by the main window.
 * Both the login dialog and the main window's session answer later hand-overs.
 */
#include "startup.h"

#include "customapplication.h"
#include "dialogs/webviewlauncher.h"
#include "login/loginform.h"
#include "mainwindow/vizozazform.h"
#include "session/sessioncontrol.h"
#include "singleinstance.h"
#include "uiresources.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/launchargument.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFont>
#include <QTextCodec>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {
const QString kSchemeLower = QStringLiteral("vizozaz://");

bool isServerUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty();
}

// --help and --version must work without a display, before the
// application object (which needs one) exists.
bool asksForHelpOrVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        // Only exact matches count; "--help=x" or a combined short option is not caught here.
        for (const char *option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Without a display the application object would abort; say why instead.
bool hasDisplay(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        // An explicit -platform picks a platform itself, so it is taken as enough to build the GUI
        // application.
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    }
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    }
    return false;
}

// Returns the exit code for help, version or a usage error (0 on stdout, 2 on stderr). It returns
// -1 when the options say Run, and callers take -1 as "keep going".
int reportOptions(const ProgramOptions &options)
{
    switch (options.outcome) {
    case ProgramOptions::Help:
    case ProgramOptions::Version:
        std::fputs(qPrintable(options.message + QLatin1Char('\n')), stdout);
        return 0;
    case ProgramOptions::UsageError:
        std::fputs(qPrintable(QStringLiteral("vizozaz: %1\n").arg(options.message)), stderr);
        return 2;
    case ProgramOptions::Run:
        break;
    }
    return -1;
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIZOZAZ_VERSION));
}
} // namespace

ProgramOptions parseProgramOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Desktop client of the vizOzaz 网盘 drive."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
        QStringLiteral("Drive server address (default: VIZOZAZ_SERVER or http://127.0.0.1:8080)."),
        QStringLiteral("URL"));
    parser.addOption(serverOption);
    parser.addPositionalArgument(QStringLiteral("url"),
        QStringLiteral("Launch URL vizOzaz://<account>%20<password>[%20<type>]: log in directly."),
        QStringLiteral("[url]"));

    ProgramOptions options;
    if (!parser.parse(arguments)) {
        options.outcome = ProgramOptions::UsageError;
        options.message = parser.errorText();
        return options;
    }
    // help-all is looked up by name because there is no option object for it here.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        options.outcome = ProgramOptions::Help;
        options.message = parser.helpText().trimmed();
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.outcome = ProgramOptions::Version;
        options.message = QStringLiteral("%1 %2").arg(
            QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return options;
    }
    // values() lists every occurrence, so two --server options are an error rather than letting
    // the last one win.
    if (parser.values(serverOption).size() > 1) {
        options.outcome = ProgramOptions::UsageError;
        options.message = QStringLiteral("option --server given more than once");
        return options;
    }
    options.server = parser.value(serverOption);
    // Checked only when given, so an absent --server leaves server empty and the deployment
    // default stays.
    if (parser.isSet(serverOption) && !isServerUrl(options.server)) {
        options.outcome = ProgramOptions::UsageError;
        options.message = QStringLiteral(
            "--server needs an http:// or https:// address with a host, such as "
            "http://127.0.0.1:8080");
        return options;
    }
    // value(0) is empty when there is no positional argument; any further positional arguments are
    // ignored.
    options.launchArgument = parser.positionalArguments().value(0);
    return options;
}

QString launchTextOfArgument(const QString &argument)
{
    QString rest = argument;
    if (rest.startsWith(kSchemeLower, Qt::CaseInsensitive))
        rest.remove(0, kSchemeLower.size());
    return launchTextFromArgument(rest);
}

bool loginWithLaunchText(const QString &launchText)
{
    const std::optional<LaunchLogin> login = parseLaunchText(launchText);
    if (!login)
        return false;
    // Passes on the session's own login result, so a refused login also returns false.
    return vizozazsession::getInstance()->login(login->account, login->password, login->loginType);
}

void setStyle(const QString &path)
{
    QString sheet;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // Anything from the first NUL byte on is dropped before the text is decoded.
        const int nul = bytes.indexOf('\0');
        sheet = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
        file.close();
    }
    // Set even when empty, which replaces any sheet set earlier.
    qApp->setStyleSheet(sheet);
}

void installFontSubstitutions()
{
    const QString target = QStringLiteral("Noto Sans CJK SC");
    for (const QString &family : {QStringLiteral("Microsoft Yahei"), QStringLiteral("Microsoft YaHei"),
             QStringLiteral("微软雅黑")})
        QFont::insertSubstitution(family, target);
}

int vizozazMain(int argc, char *argv[])
{
    setApplicationNames();
    // Runs without a GUI. When reportOptions() says Run, help and version were not asked for, so
    // the cause must be the missing display.
    if (asksForHelpOrVersion(argc, argv) || !hasDisplay(argc, argv)) {
        QCoreApplication core(argc, argv);
        const int code = reportOptions(parseProgramOptions(core.arguments()));
        if (code >= 0)
            return code;
        std::fputs("vizozaz: no display to show the client on (DISPLAY and WAYLAND_DISPLAY "
                   "are unset)\n",
            stderr);
        return 1;
    }

    // 1. Attributes, before the application object exists. The client draws
    // nothing with OpenGL (web pages show in their helper process): without
    // the X11 platform's GL integration no OpenGL driver is mapped at all.
    // The helper gets the environment as it was.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        WebViewLauncher::keepFromHelpers(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    }
    // These attributes only take effect when set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    // 2. The application object.
    CustomApplication app(argc, argv);
    // Parsed again from app.arguments(), which no longer holds the toolkit's own options such as
    // -platform.
    const ProgramOptions options = parseProgramOptions(app.arguments());
    if (options.outcome != ProgramOptions::Run)
        return reportOptions(options);
    if (!options.server.isEmpty())
        Deployment::setServerAddress(options.server);

    // 3. Codec, 4. toolkit translation (a failed load is not an error),
    // 5. style sheet, and fonts.
    initUiResources();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("System"));
    installFontSubstitutions();
    QTranslator translator;
    (void)translator.load(QStringLiteral(":/language/qt_zh_CN.qm"));
    app.installTranslator(&translator);
    setStyle(QStringLiteral(":/style.qss"));

    // 6. Launch text.
    const QString launchText = launchTextOfArgument(options.launchArgument);

    // One client per user: a second start hands its argument over and ends.
    SingleInstance instance;
    // claim() returns false only when another process holds the lock; its other failures still
    // return true and let this client run alone.
    if (!instance.claim()) {
        // Exit code 0 once the running client has acknowledged the argument.
        if (instance.sendToRunning(options.launchArgument))
            return 0;
        // A refused hand-over has already said why.
        if (instance.problem().isEmpty())
            qWarning("another client holds the lock but does not answer; starting anyway");
    }

    // 7. Server address.
    vizozazsession::getInstance()->setDiskserver(Deployment::serverAddress());

    // 8. Login dialog, pre-filled from the remembered account.
    loginform login;
    login.loadUserlistWithStopTimer(false);
    // The dialog only raises itself while visible and ignores the argument. After login, the
    // session connection below takes over.
    QObject::connect(&instance, &SingleInstance::activationRequested, &login, [&login] {
        if (login.isVisible()) {
            login.showNormal();
            login.raise();
            login.activateWindow();
        }
    });

    // 9. Launch-URL login, else 10. dialog login.
    if (!loginWithLaunchText(launchText)) {
        login.loginUser();
        // An automatic login that already succeeded needs no dialog.
        if (login.result() != QDialog::Accepted && login.exec() != QDialog::Accepted) {
            login.close();
            app.quit();
            return 0;
        }
    }

    // ---- MAIN WINDOW (start-up step 11) ----------------------------------
    auto *window = new vizOzazForm();
    SessionControl *session = window->sessionControl();
    QObject::connect(&app, &CustomApplication::hideformwidget, session,
        &SessionControl::onhideformwidget);
    QObject::connect(session, &SessionControl::showFormSignalAction, &app,
        &CustomApplication::showFormWidgetACtion);
    QObject::connect(session, &SessionControl::stopLockActionSignal, &app,
        &CustomApplication::stopLockAction);
    // A second launch brings the running window to the front, through the
    // password when the client is locked.
    QObject::connect(&instance, &SingleInstance::activationRequested, session,
        &SessionControl::activateFromSecondStart);

    window->show();
    app.showFormWidgetACtion(0);
    const int code = app.exec();
    // Deleted before return, while the application object still exists.
    delete window;
    return code;
}
