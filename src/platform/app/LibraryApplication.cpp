#include "platform/app/LibraryApplication.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdlib>
#include <string>

namespace {
// QApplication keeps a reference to argc and argv for its whole life.
int g_argc = 1;
char g_arg0[] = "r213";
char *g_argv[] = {g_arg0, nullptr};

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
    // Without a display QApplication would end the whole host process.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Creating the application resets the C locale from the environment; the host keeps its own.
    const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
    m_ownApp = new QApplication(g_argc, g_argv);
    std::setlocale(LC_ALL, hostLocale.c_str());
}

void LibraryApplication::shutDown()
{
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
