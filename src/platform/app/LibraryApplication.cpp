#include "platform/app/LibraryApplication.h"

#include "platform/Errors.h"
#include "platform/app/ProcessExit.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// QApplication keeps a reference to argc and argv for its whole life. The platform goes in through
// argv ("-platform"), so the host's environment stays as it was.
char g_arg0[] = "r213";
char g_platformOption[] = "-platform";
char g_platformList[128] = "offscreen";
int g_argc = 3;
char *g_argv[] = {g_arg0, g_platformOption, g_platformList, nullptr};

// The platforms to try in order: the host's choice or the display's, then offscreen, so that a
// missing or unreachable display never ends the host process.
std::string platformList()
{
    std::string wanted;
    if (const char *chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen)
        wanted = chosen;
    else if (const char *wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        wanted = "wayland;xcb";
    else if (const char *display = std::getenv("DISPLAY"); display && *display)
        wanted = "xcb";
    if (wanted.find("offscreen") != std::string::npos)
        return wanted;
    return wanted.empty() ? std::string("offscreen") : wanted + ";offscreen";
}

bool explicitlyOffscreen()
{
    const char *chosen = std::getenv("QT_QPA_PLATFORM");
    return chosen && std::string(chosen).rfind("offscreen", 0) == 0;
}

std::function<void(const QString &)> &errorBoxHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}
std::function<void(LibraryApplication::MessageKind, const QString &)> &messageBoxHandler()
{
    static std::function<void(LibraryApplication::MessageKind, const QString &)> handler;
    return handler;
}
} // namespace

LibraryApplication &LibraryApplication::instance()
{
    static LibraryApplication app;
    return app;
}

void LibraryApplication::startUp()
{
    if (QCoreApplication::instance())
        return;
    const std::string platforms = platformList();
    if (platforms.size() < sizeof g_platformList)
        std::snprintf(g_platformList, sizeof g_platformList, "%s", platforms.c_str());
    // Creating the application resets the C locale from the environment; the host keeps its own.
    const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
    m_ownApp = new QApplication(g_argc, g_argv);
    std::setlocale(LC_ALL, hostLocale.c_str());
    // Offscreen that nobody asked for means there is no screen to show a window on.
    m_headless = QGuiApplication::platformName() == QLatin1String("offscreen") && !explicitlyOffscreen();
    installQtTranslations();
}

void LibraryApplication::installQtTranslations()
{
    // Owned by the application, so they go with it at shut-down. The locale is named here, not
    // set as the default: numbers and dates keep following the user's settings.
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qt"}) {
        auto *translator = new QTranslator(m_ownApp);
        if (translator->load(brazil, QLatin1String(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return; // qt_pt_BR only gathers qtbase_pt_BR with the other modules' catalogues
        }
        delete translator;
    }
}

void LibraryApplication::shutDown()
{
    // At process exit Qt's own statics are already gone: leave the objects to the operating system.
    if (ProcessExit::started())
        return;
    for (QPointer<QWidget> &w : m_windows)
        delete w.data();
    m_windows.clear();
    delete m_mainWindow.data();
    m_mainWindow.clear();
    delete m_ownApp;
    m_ownApp = nullptr;
}

QWidget *LibraryApplication::mainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = new QWidget;
        m_mainWindow->setObjectName(QStringLiteral("R213Application"));
        m_mainWindow->setWindowTitle(QStringLiteral("R213"));
    }
    return m_mainWindow;
}

void LibraryApplication::adopt(QWidget *window)
{
    std::erase_if(m_windows, [](const QPointer<QWidget> &w) { return w.isNull(); });
    m_windows.emplace_back(window);
}

int LibraryApplication::ownedWindowCount() const
{
    int n = 0;
    for (const QPointer<QWidget> &w : m_windows)
        n += w.isNull() ? 0 : 1;
    return n;
}

void LibraryApplication::runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EAbort &) {
    } catch (const Error &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QStringLiteral("Erro desconhecido."));
    }
}

void LibraryApplication::setErrorBoxHandler(std::function<void(const QString &)> handler)
{
    errorBoxHandler() = std::move(handler);
}

void LibraryApplication::showError(const QString &message)
{
    if (errorBoxHandler()) {
        errorBoxHandler()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void LibraryApplication::setMessageBoxHandler(std::function<void(MessageKind, const QString &)> handler)
{
    messageBoxHandler() = std::move(handler);
}

void LibraryApplication::showMessage(MessageKind kind, const QString &text)
{
    if (messageBoxHandler()) {
        messageBoxHandler()(kind, text);
        return;
    }
    static const struct {
        QMessageBox::Icon icon;
        const char *title;
    } looks[] = {{QMessageBox::Information, "Informação"}, {QMessageBox::Warning, "Atenção"}, {QMessageBox::Critical, "Erro"}};
    const auto &look = looks[int(kind)];
    QMessageBox box(look.icon, QString::fromUtf8(look.title), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void LibraryApplication::beep()
{
    QApplication::beep();
}
