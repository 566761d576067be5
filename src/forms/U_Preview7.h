#pragma once
// TCF_Preview7: the preview window. It shows a report on screen page by page, with page buttons,
// a page-number box, keyboard scrolling, a zoom list, printing and closing. The report is generated
// into the viewer the first time the page box takes the focus after each showing.
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QSplitter;
class ReportFinder;
class ReportOutlinePanel;
class ReportThumbnails;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QToolButton;
class Report;
class ReportViewer;
class TNumEdit;

class TCF_Preview7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Preview7(QWidget *owner = nullptr);
    ~TCF_Preview7() override;

    // Attaches the report (set to screen output by the caller) and shows the window modally;
    // returns when the user closes it. The caller then releases the window.
    void Execute(Report *report);
    // Deferred destruction: the window goes once control is back in the event loop.
    void Release();

    // The widest page number the page box shows whole (and the report's footer has room for).
    static constexpr int widestPageNo = 99999;

    // The report has been generated into the viewer since the window was last shown.
    bool isExecuted() const { return Executed; }

    // Components, in the order of the window's description.
    QFrame *ToolBar1 = nullptr;
    QToolButton *B_Sair = nullptr;
    QToolButton *B_Imprime = nullptr;
    QFrame *ToolButton7 = nullptr;
    QFrame *Panel4 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    TNumEdit *NumEdit1 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *AdrockComboBox1 = nullptr;
    ReportViewer *ppViewer1 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *L_Status = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *Irparapgina1 = nullptr;
    QAction *Zoom1 = nullptr;
    QAction *Sair1 = nullptr;

    // Find, the side panels and the spreadsheet, beside the description's components.
    QToolButton *B_Planilha = nullptr;
    QToolButton *B_Localizar = nullptr;
    QToolButton *B_Estrutura = nullptr;
    QToolButton *B_Miniaturas = nullptr;
    QFrame *FindBar = nullptr;
    QLineEdit *E_Localizar = nullptr;
    QToolButton *B_Anterior = nullptr;
    QToolButton *B_Proxima = nullptr;
    QCheckBox *CB_Maiusculas = nullptr;
    QLabel *L_Localizar = nullptr;
    QSplitter *Splitter1 = nullptr;
    ReportOutlinePanel *OutlinePanel = nullptr;
    ReportThumbnails *ThumbnailsPanel = nullptr;
    ReportFinder *Finder = nullptr;
    QAction *Localizar1 = nullptr;
    QAction *LocalizarProxima1 = nullptr;
    QAction *LocalizarAnterior1 = nullptr;
    QAction *Planilha1 = nullptr;
    QAction *Estrutura1 = nullptr;
    QAction *Miniaturas1 = nullptr;

    // Asks where the spreadsheet goes (a save dialog); tests replace it. An empty answer cancels.
    using FileChooser = std::function<QString(QWidget *parent, const QString &suggested)>;
    static void setFileChooser(FileChooser chooser);

    // Event handlers.
    void FormShow(QObject *Sender);
    void NumEdit1Enter(QObject *Sender);
    void NumEdit1Exit(QObject *Sender);
    void NumEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject *Sender);
    void ppViewer1StatusChange(QObject *Sender);
    void SpeedButton3Click(QObject *Sender);
    void SpeedButton4Click(QObject *Sender);
    void SpeedButton5Click(QObject *Sender);
    void SpeedButton6Click(QObject *Sender);
    void AdrockComboBox1Change(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void B_SairClick(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);
    void Irparapgina1Click(QObject *Sender);
    void Zoom1Click(QObject *Sender);
    void Localizar1Click(QObject *Sender);
    // Next (forward) or previous hit of the find bar's text.
    void FindClick(QObject *Sender, bool forward);
    void B_PlanilhaClick(QObject *Sender);
    void B_EstruturaClick(QObject *Sender);
    void B_MiniaturasClick(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // A click into the page box selects its number (unless the user dragged over part of it).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void buildFindBar();
    void buildSidePanels();
    void connectEvents();
    void connectFind();
    void setFindMessage(const QString &text, bool problem = false);
    void setStatusText(const QString &text);
    // The page the box names; 0 after refusing a number the report has no page for.
    int typedPageNo();
    // The page shown, in the page box; selected when the box has the focus.
    void showPageNoInBox();

    bool Executed = false;
    // Where the last search started, to tell when its hit lies round the report's end.
    struct FindStart {
        int page = 1;
        int index = -1;
        bool forward = true;
    } m_findFrom;
};

// The current preview window. Whoever creates one stores it here and releases it through this
// reference after the modal showing; it clears itself when the window is destroyed.
extern QPointer<TCF_Preview7> CF_Preview7;
