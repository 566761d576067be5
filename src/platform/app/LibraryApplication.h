#pragma once
// The library's application object. Inside a host that runs no Qt, the library creates its own
// QApplication at load and destroys it at unload, after the windows it still owns. Inside a Qt
// host it uses the host's application and owns only its own windows.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class LibraryApplication {
public:
    static LibraryApplication &instance();

    // Creates the QApplication when the process has none (display fallback, host locale kept).
    void startUp();
    // Destroys the windows the library still owns, then its own QApplication, in that order.
    void shutDown();
    bool ownsQApplication() const { return m_ownApp != nullptr; }
    // True when no screen could be reached and the library fell back to drawing offscreen.
    bool headless() const { return m_headless; }

    // The hidden top-level window of the library, created on first use.
    QWidget *mainWindow();
    // Takes a top-level window into the library's care: destroyed at shut-down at the latest.
    void adopt(QWidget *window);
    int ownedWindowCount() const;

    // Every event handler runs through here: a silent abort is swallowed, any other error is
    // shown in the error box and the window stays open.
    static void runGuarded(const std::function<void()> &handler);
    // The application's error box (a critical message box with the error text).
    static void showError(const QString &message);
    // Tests and hosts without a screen may route the error box elsewhere.
    static void setErrorBoxHandler(std::function<void(const QString &)> handler);
    static void beep();

    // The application's message boxes with an OK button. Tests and hosts without a screen may
    // route them elsewhere.
    enum class MessageKind { Information, Warning, Error };
    static void showMessage(MessageKind kind, const QString &text);
    static void setMessageBoxHandler(std::function<void(MessageKind, const QString &)> handler);

private:
    LibraryApplication() = default;
    // Qt's own texts (standard buttons, the print dialog) in Brazilian Portuguese, for the
    // application the library created; a host's application keeps its own translations.
    void installQtTranslations();

    QObject *m_ownApp = nullptr;
    bool m_headless = false;
    QPointer<QWidget> m_mainWindow;
    std::vector<QPointer<QWidget>> m_windows;
};
