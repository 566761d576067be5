#pragma once
// TCF_Global_Form7: the base window of the form framework. A fixed-size dialog centred on the
// screen with a white toolbar strip across the top (derived windows put their command buttons in
// ToolBar1), Enter moving on to the next field (inside a data grid to the next column), and two
// operations that prepare a dataset's fields for writing changes back.
#include "platform/data/Field.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class Bevel;
class DataSet;
class Panel;
class ToolBar;

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget *parent = nullptr);
    ~TCF_Global_Form7() override;

    // Creates a window of this class or a derived one and raises its creation event once the
    // whole description, the derived classes' included, has been applied. A window constructed
    // directly raises it just before it is first shown.
    template <class Form, class... Args>
    static std::unique_ptr<Form> create(Args &&...args)
    {
        auto form = std::make_unique<Form>(std::forward<Args>(args)...);
        form->raiseCreateEvent();
        return form;
    }
    // Raises the creation event unless it has run already.
    void raiseCreateEvent();
    bool createEventRaised() const { return m_createEventRaised; }

    // Components of the description, owned by the window.
    Panel *Panel_ToolBar = nullptr;
    Panel *Panel_TopToolBar = nullptr;
    ToolBar *ToolBar1 = nullptr;
    QWidget *Template_Separator1 = nullptr;
    Panel *Panel_Separator_1 = nullptr;
    Bevel *Bevel_Panel = nullptr;

    // Key preview: sees every typed character before the focused control; setting Key to 0
    // consumes it. Enter moves to the next tab stop, or inside a data grid to the next column.
    void FormKeyPress(QObject *Sender, QChar &Key);

    // Each named field (looked up without regard to case) gets exactly the flags and loses its
    // required mark. A name the dataset lacks raises the data layer's field-not-found error;
    // fields earlier in the list keep their new settings.
    static void SetFlagField(DataSet *dataSet, const QStringList &fields, ProviderFlags flags);
    // Fields whose name is one of the keys (exact, case counts) become {pfInUpdate, pfInWhere,
    // pfInKey}; every other field loses pfInWhere. An empty list changes nothing.
    static void SetFlagKey(DataSet *dataSet, const QStringList &keys);

signals:
    // The creation event: raised once, after the whole description has been applied.
    void OnCreate(QObject *Sender);

public:
    // The first showing raises the creation event (when create() did not) and centres the window.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The one application-wide filter that gives every window of this class its key preview.
    class KeyPreview;

    // A key press meant for the focused control, seen first; true when it was consumed.
    bool previewKeyPress(const QKeyEvent &event);
    void describeGlobalForm7();
    void alignToolBarStrip();
    void centreOnScreen();

    bool m_createEventRaised = false;
    bool m_centred = false;
};
