#include "forms/C_Global_Form7.h"

#include "forms/SansSerifFont.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/DataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/ToolBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace {
constexpr char16_t kEnter = 13;
constexpr int kToolBarStripHeight = 37;

// The character a key press types, as the key preview sees it; Enter is character 13.
QChar typedCharacter(const QKeyEvent &event)
{
    const bool plainEnter = (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
                            && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plainEnter)
        return QChar(kEnter);
    const QString text = event.text();
    return text.isEmpty() ? QChar() : text.front();
}
} // namespace

// Key preview for every base window through one filter on the application: installed with the
// first window and removed with the last, so nothing of the library stays in a host's application
// once its windows are gone. A key press goes to the window of the control it is meant for, when
// that control is the window's focused one (popups and other windows have their own focus).
class TCF_Global_Form7::KeyPreview : public QObject {
public:
    static void attach()
    {
        ++windows;
        if (instance && installedOn == qApp)
            return;
        instance = std::make_unique<KeyPreview>();
        qApp->installEventFilter(instance.get());
        installedOn = qApp;
    }

    static void detach()
    {
        if (--windows > 0)
            return;
        if (installedOn)
            installedOn->removeEventFilter(instance.get());
        instance.reset();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        auto *form = qobject_cast<TCF_Global_Form7 *>(control->window());
        return form && form->focusWidget() == control && form->previewKeyPress(*static_cast<QKeyEvent *>(event));
    }

private:
    // Windows live on the user-interface thread only.
    static inline int windows = 0;
    static inline std::unique_ptr<KeyPreview> instance;
    static inline QPointer<QCoreApplication> installedOn;
};

TCF_Global_Form7::TCF_Global_Form7(QWidget *parent) : QDialog(parent)
{
    describeGlobalForm7();
    KeyPreview::attach();
}

TCF_Global_Form7::~TCF_Global_Form7()
{
    KeyPreview::detach();
}

void TCF_Global_Form7::describeGlobalForm7()
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(615, 335);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    useSansSerifFaces(font);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    Panel_ToolBar = new Panel(this, Qt::white);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_TopToolBar = new Panel(Panel_ToolBar, Qt::white);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    ToolBar1 = new ToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setButtonSize(QSize(70, 26));
    Template_Separator1 = ToolBar1->addSeparator(QStringLiteral("Template_Separator1"), 4, false);
    Panel_Separator_1 = new Panel(nullptr, Qt::white);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, 26);
    ToolBar1->addItem(Panel_Separator_1);
    Bevel_Panel = new Bevel(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    alignToolBarStrip();
}

void TCF_Global_Form7::alignToolBarStrip()
{
    const int w = width();
    Panel_ToolBar->setGeometry(0, 0, w, kToolBarStripHeight);
    Panel_TopToolBar->setGeometry(0, 0, w, 5);
    ToolBar1->setGeometry(0, 5, w, 30);
    // The rule lies over the foot of the strip, on top of the toolbar.
    Bevel_Panel->setGeometry(0, kToolBarStripHeight - 3, w, 3);
    Bevel_Panel->raise();
}

void TCF_Global_Form7::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    alignToolBarStrip();
}

void TCF_Global_Form7::raiseCreateEvent()
{
    if (m_createEventRaised)
        return;
    m_createEventRaised = true;
    emit OnCreate(this);
}

void TCF_Global_Form7::setVisible(bool visible)
{
    if (visible) {
        raiseCreateEvent();
        centreOnScreen();
    }
    QDialog::setVisible(visible);
}

void TCF_Global_Form7::centreOnScreen()
{
    if (m_centred)
        return;
    m_centred = true;
    const QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

bool TCF_Global_Form7::previewKeyPress(const QKeyEvent &event)
{
    QChar key = typedCharacter(event);
    if (key.isNull())
        return false;
    bool consumed = false;
    LibraryApplication::runGuarded([&] {
        FormKeyPress(this, key);
        consumed = key.isNull();
    });
    return consumed;
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent *event)
{
    // The toolkit's dialogs close on Escape; these windows close only through their commands.
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCF_Global_Form7::FormKeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(kEnter))
        return;
    if (auto *grid = qobject_cast<DBGrid *>(focusWidget())) {
        // The grid keeps the focus and still receives Enter.
        const int column = grid->selectedIndex();
        grid->setSelectedIndex(column < grid->fieldCount() - 1 ? column + 1 : 0);
        return;
    }
    Key = QChar();
    focusNextChild();
}

void TCF_Global_Form7::SetFlagField(DataSet *dataSet, const QStringList &fields, ProviderFlags flags)
{
    for (const QString &name : fields) {
        Field &field = dataSet->fieldByName(name);
        field.setProviderFlags(flags);
        field.setRequired(false);
    }
}

void TCF_Global_Form7::SetFlagKey(DataSet *dataSet, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        Field &field = dataSet->field(i);
        if (keys.contains(field.fieldName(), Qt::CaseSensitive))
            field.setProviderFlags(ProviderFlags(pfInUpdate) | pfInWhere | pfInKey);
        else
            field.setProviderFlags(field.providerFlags() & ~ProviderFlags(pfInWhere));
    }
}
