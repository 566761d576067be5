/*
 * Builds and runs the modal report preview window: a toolbar with page, zoom and command buttons,
 * a hidden find bar, a splitter holding the outline and thumbnail panels beside the viewer, a
 * status line and a context menu whose shortcuts work anywhere in the window. Every signal reaches
 * its handler through guarded, so the handlers run inside LibraryApplication::runGuarded. Execute
 * hands the report to the viewer and shows the window; FormShow clears Executed and focuses the
 * page box, and the box's first focus entry in each showing generates the report. The viewer's
 * page and status signals keep the page box and status line current, and keys typed in the box
 * scroll the viewer. Searches go through a ReportFinder: FindClick records the starting point in
 * m_findFrom, and the found handler compares each hit with it to tell the user when the search
 * wrapped.
 */
#include "forms/U_Preview7.h"

#include "forms/NumEdit.h"
#include "forms/SansSerifFont.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/report/Report.h"
#include "platform/app/FileKind.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportDialogs.h"
#include "platform/report/ReportFileNames.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportSidePanels.h"
#include "platform/report/ReportViewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

// A guarded pointer to the window: once the TCF_Preview7 it points to is destroyed, it reads null.
QPointer<TCF_Preview7> CF_Preview7;

namespace {

// The zoom choices in the order the list shows them and the change handler compares them.
const QString kPageWidth = QStringLiteral("Largura da Página");
// AdrockComboBox1Change compares the chosen text against these constants, so changing a caption
// here changes what the handler matches.
const QString kWholePage = QStringLiteral("Página Inteira");
const QString kNormalSize = QStringLiteral("Tamanho Normal");
// Index 0 is page width, which FormShow selects. Each entry ending in '%' becomes a zoom
// percentage once the sign is cut off, so "75%" gives 75.
const QStringList kZoomChoices = {kPageWidth, kWholePage, kNormalSize, QStringLiteral("10%"), QStringLiteral("25%"),
                                  QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                                  QStringLiteral("150%")};

// The navy used for the group captions, the toolbar captions, the find messages and most glyphs.
const QColor kNavy(0, 0, 128);

// A window font of the given pixel height.
QFont sansSerif(int pixelHeight, bool bold = false)
{
    // The fonts are set in pixels, not points, so text heights match the pixel geometry that
    // places every control.
    QFont font;
    useSansSerifFaces(font);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// ---- glyphs, drawn once in code

enum class Glyph { Close, Printer, First, Prior, Next, Last, Sheet, Find, Outline, Pages };

QIcon glyphIcon(Glyph glyph)
{
    // The four page arrows sit on 25×25 page buttons and get 16 px pixmaps. The other glyphs are
    // 24 px, which matches the toolbar's icon size.
    const int size = (glyph == Glyph::First || glyph == Glyph::Prior || glyph == Glyph::Next || glyph == Glyph::Last) ? 16 : 24;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The tip sits at tipX and the base is a vertical edge at baseX, `half` either side of `mid`.
    // With tipX below baseX the triangle points left: Prior, triangle(4, 11, 8, 5), has its tip at
    // (4, 8) and its base from (11, 3) to (11, 13).
    const auto triangle = [&p](double tipX, double baseX, double mid, double half) {
        QPainterPath path;
        path.moveTo(tipX, mid);
        path.lineTo(baseX, mid - half);
        path.lineTo(baseX, mid + half);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 0, 128));
    };
    switch (glyph) {
    case Glyph::Close:
        p.setPen(QPen(QColor(178, 34, 34), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        break;
    case Glyph::Printer:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 2.5, 9, 8));    // paper going in
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(2.5, 9.5, 19, 8));   // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 15.5, 11, 6));  // printed sheet
        p.setPen(QPen(QColor(0, 160, 0), 1));
        p.drawPoint(QPointF(19, 12));
        break;
    case Glyph::First:
        // First is a bar at x 3–5 with a left-pointing triangle whose tip touches the bar at x 5.
        // Last mirrors it, with the bar at x 11–13.
        p.fillRect(QRectF(3, 3, 2, 10), kNavy);
        triangle(5, 12, 8, 5);
        break;
    case Glyph::Prior:
        triangle(4, 11, 8, 5);
        break;
    case Glyph::Next:
        triangle(12, 5, 8, 5);
        break;
    case Glyph::Last:
        triangle(11, 4, 8, 5);
        p.fillRect(QRectF(11, 3, 2, 10), kNavy);
        break;
    case Glyph::Sheet:
        p.setPen(QPen(QColor(0, 110, 50), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.fillRect(QRectF(4, 4, 16, 4), QColor(0, 140, 70));
        for (double x : {9.5, 14.5})
            p.drawLine(QPointF(x, 8), QPointF(x, 20));
        for (double y : {12.5, 16.5})
            p.drawLine(QPointF(4, y), QPointF(20, y));
        break;
    case Glyph::Find:
        p.setPen(QPen(kNavy, 2.2));
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(kNavy, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
        break;
    case Glyph::Outline:
        p.setPen(QPen(kNavy, 1.2));
        p.drawLine(QPointF(5, 6), QPointF(5, 19));
        for (double y : {6.0, 12.5, 19.0}) {
            p.drawLine(QPointF(5, y), QPointF(9, y));
            p.fillRect(QRectF(10, y - 1.5, y == 6.0 ? 11 : 8, 3), y == 6.0 ? kNavy : QColor(90, 110, 170));
        }
        break;
    case Glyph::Pages:
        p.setPen(QPen(Qt::black, 1));
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 1 ? QColor(255, 230, 120) : Qt::white);
            p.drawRect(QRectF(2.5 + i * 7, 6.5, 5.5, 8));
        }
        p.fillRect(QRectF(3, 17, 19, 2), kNavy);
        break;
    }
    return QIcon(pixmap);
}

// Builds an auto-raised icon button placed at an absolute geometry in its parent, with no layout
// involved.
QToolButton *flatButton(QWidget *parent, const QString &name, const QRect &geometry, const QString &hint, Glyph glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // graphic buttons never take the focus
    button->setToolTip(hint);
    button->setIcon(glyphIcon(glyph));
    return button;
}

// Without `lowered` the frame keeps QFrame's default of no frame and only groups its children. A
// lowered frame draws a sunken panel.
QFrame *panel(QWidget *parent, const QString &name, const QRect &geometry, bool lowered)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(geometry);
    if (lowered)
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return frame;
}

// Labels are placed by position only, so adjustSize sizes each one to its caption. The colour is
// set through the palette's WindowText role.
QLabel *label(QWidget *parent, const QString &name, const QPoint &position, const QString &caption, const QColor &color)
{
    auto *text = new QLabel(caption, parent);
    text->setObjectName(name);
    text->move(position);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    text->adjustSize();
    return text;
}

// "1 página", "1.120 páginas": a count of pages with the locale's group separator.
QString pageCountText(int pages)
{
    // Only 1 takes the singular form: 0 gives "0 páginas". The grouping follows the default
    // QLocale.
    return pages == 1 ? QStringLiteral("1 página") : QStringLiteral("%1 páginas").arg(QLocale().toString(pages));
}

// The width of a page box that shows the widest page number ("99.999") whole, in its own font.
int pageBoxWidth(const QLineEdit &box)
{
    // Measures through the style, so the result includes the frame and padding that the current
    // style adds around a line edit's text.
    QStyleOptionFrame frame;
    frame.initFrom(&box);
    frame.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &box);
    // The widest page number is formatted with the locale's grouping and measured in the box's own
    // font.
    const QString widest = QLocale().toString(TCF_Preview7::widestPageNo);
    // The text, the line edit's own side margins (2 px each) and a pixel for the caret.
    const QSize text(box.fontMetrics().horizontalAdvance(widest) + 2 * 2 + 1, box.fontMetrics().height());
    return box.style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, &box).width();
}

// The single entry point for every handler connected in this window. It forwards the handler to
// LibraryApplication::runGuarded. Exceptions a handler throws, such as the Error from typedPageNo,
// therefore leave the handler inside that call rather than inside the signal emission.
template <class Handler>
void guarded(Handler &&handler)
{
    LibraryApplication::runGuarded(std::forward<Handler>(handler));
}

} // namespace

// The widgets must exist before connectEvents runs, because that method dereferences each member
// it wires.
TCF_Preview7::TCF_Preview7(QWidget *owner) : QDialog(owner)
{
    buildForm();
    connectEvents();
}

TCF_Preview7::~TCF_Preview7()
{
    // The finder goes first and silently: its handlers read controls that are about to go.
    delete Finder;
    // hideEvent tests Finder before using it, so a hide after this point skips the deleted finder.
    Finder = nullptr;
}

// The window's description: its settings, components and their placement.
void TCF_Preview7::buildForm()
{
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    // A dialog that still carries the minimise and maximise buttons of a normal window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(sansSerif(11));
    setSizeGripEnabled(false);
    // The restored size. Execute maximises the window on each call.
    resize(941, 658);

    // The vertical stack, top to bottom: toolbar, find bar, splitter and status panel. Only the
    // splitter takes extra height (stretch 1).
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Toolbar: close and print, a divider, the pagination and zoom groups.
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // The 50 px buttons plus the 2 px divider line at y 53.
    ToolBar1->setFixedHeight(55);
    auto *edge = new QFrame(ToolBar1);
    edge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // 4000 px wide, so the line spans any window width without a layout of its own.
    edge->setGeometry(0, 53, 4000, 2);

    const QFont buttonFont = sansSerif(11, true);
    // Each toolbar button is 65 px wide at an absolute left. Sair is at 0 and Imprime at 65, the
    // divider at 130, and Panel4 spans 138 to 681, where Planilha starts; Localizar, Estrutura and
    // Miniaturas follow at 746, 811 and 876.
    const auto toolButton = [&](const QString &name, int left, const QString &caption, const QString &hint, Glyph glyph) {
        QToolButton *button = flatButton(ToolBar1, name, QRect(left, 0, 65, 50), hint, glyph);
        button->setText(caption);
        button->setFont(buttonFont);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, kNavy);
        button->setPalette(palette);
        return button;
    };
    B_Sair = toolButton(QStringLiteral("B_Sair"), 0, QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), Glyph::Close);
    B_Imprime = toolButton(QStringLiteral("B_Imprime"), 65, QStringLiteral("&Imprime"),
                           QStringLiteral("Imprimir o relatório"), Glyph::Printer);

    // Spreadsheet, find and the side panels, after the pagination and zoom groups.
    B_Planilha = toolButton(QStringLiteral("B_Planilha"), 681, QStringLiteral("Planilha"),
                            QStringLiteral("Gravar a tabela do relatório numa planilha (XLSX)"), Glyph::Sheet);
    B_Localizar = toolButton(QStringLiteral("B_Localizar"), 746, QStringLiteral("Localizar"),
                             QStringLiteral("Localizar um texto no relatório (Ctrl+F)"), Glyph::Find);
    B_Estrutura = toolButton(QStringLiteral("B_Estrutura"), 811, QStringLiteral("Estrutura"),
                             QStringLiteral("Mostrar ou ocultar a estrutura: produtos e pedidos"), Glyph::Outline);
    B_Miniaturas = toolButton(QStringLiteral("B_Miniaturas"), 876, QStringLiteral("Miniaturas"),
                              QStringLiteral("Mostrar ou ocultar as miniaturas das páginas"), Glyph::Pages);
    // The side-panel buttons hold their on/off state. Their click handlers copy that state to the
    // matching menu actions.
    for (QToolButton *toggle : {B_Estrutura, B_Miniaturas})
        toggle->setCheckable(true);

    // This member is only a sunken vertical line that separates the Imprime button from the
    // groups.
    ToolButton7 = new QFrame(ToolBar1);
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
    ToolButton7->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    ToolButton7->setGeometry(130, 4, 8, 42);

    // An unframed container for the pagination group and the zoom group.
    Panel4 = panel(ToolBar1, QStringLiteral("Panel4"), QRect(138, 0, 543, 50), false);

    Panel2 = panel(Panel4, QStringLiteral("Panel2"), QRect(0, 0, 155, 49), true);
    Label2 = label(Panel2, QStringLiteral("Label2"), QPoint(53, 2), QStringLiteral("Paginação"), kNavy);
    SpeedButton3 = flatButton(Panel2, QStringLiteral("SpeedButton3"), QRect(7, 20, 25, 25),
                              QStringLiteral("Primeira página"), Glyph::First);
    SpeedButton4 = flatButton(Panel2, QStringLiteral("SpeedButton4"), QRect(34, 20, 25, 25),
                              QStringLiteral("Página anterior"), Glyph::Prior);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(TNumEdit::taCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setFont(sansSerif(13, true));
    NumEdit1->setMinValue(0);
    NumEdit1->setMaxValue(0);
    // The box holds the widest page number a report can have, with its separator ("99.999"); the
    // buttons after it and the zoom group move right by what it grows.
    const int boxWidth = std::max(34, pageBoxWidth(*NumEdit1));
    const int grown = boxWidth - 34;
    NumEdit1->setGeometry(61, 19, boxWidth, 24);
    SpeedButton5 = flatButton(Panel2, QStringLiteral("SpeedButton5"), QRect(98 + grown, 20, 25, 25),
                              QStringLiteral("Próxima página"), Glyph::Next);
    SpeedButton6 = flatButton(Panel2, QStringLiteral("SpeedButton6"), QRect(125 + grown, 20, 25, 25),
                              QStringLiteral("Última página"), Glyph::Last);
    Panel2->resize(155 + grown, 49);
    // Half the growth keeps the caption centred over the wider group.
    Label2->move(53 + grown / 2, 2);

    // Panel3 starts 3 px after Panel2's original 155 px, plus the growth.
    Panel3 = panel(Panel4, QStringLiteral("Panel3"), QRect(158 + grown, 0, 138, 49), true);
    Label3 = label(Panel3, QStringLiteral("Label3"), QPoint(51, 3), QStringLiteral("Zoom"), kNavy);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setGeometry(7, 21, 124, 22);
    // Not editable, so currentText is always one of kZoomChoices.
    AdrockComboBox1->setEditable(false);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->addItems(kZoomChoices);

    // The viewer starts at page width (percentage 100 when a percentage is chosen).
    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);

    Panel1 = panel(this, QStringLiteral("Panel1"), QRect(), false);
    Panel1->setFixedHeight(15);
    // The status line, in the window font made bold. setStatusText and ppViewer1StatusChange
    // resize it to fit each text, so it grows past 400 px when needed.
    L_Status = label(Panel1, QStringLiteral("L_Status"), QPoint(11, 2), QStringLiteral("..."), Qt::black);
    QFont statusFont = font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    L_Status->setMinimumWidth(400);

    // These two calls create FindBar and Splitter1, so they must run before the layout adds those
    // widgets.
    buildFindBar();
    buildSidePanels();
    layout->addWidget(ToolBar1);
    layout->addWidget(FindBar);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(Panel1);

    // The context menu; its shortcuts work wherever the focus is in the window.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action is also added to the window itself. With WindowShortcut context, its shortcut
    // fires while the menu is closed and whichever child has the focus. An empty QKeySequence
    // leaves the action without a shortcut.
    const auto menuItem = [this](const QString &name, const QString &caption, const QKeySequence &shortcut) {
        QAction *action = PopupMenu1->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    Imprime1 = menuItem(QStringLiteral("Imprime1"), QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Irparapgina1 = menuItem(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = menuItem(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N4"));
    Localizar1 = menuItem(QStringLiteral("Localizar1"), QStringLiteral("Localizar"), QKeySequence(Qt::CTRL | Qt::Key_F));
    LocalizarProxima1 = menuItem(QStringLiteral("LocalizarProxima1"), QStringLiteral("Localizar próxima"), QKeySequence(Qt::Key_F3));
    LocalizarAnterior1 = menuItem(QStringLiteral("LocalizarAnterior1"), QStringLiteral("Localizar anterior"),
                                  QKeySequence(Qt::SHIFT | Qt::Key_F3));
    Estrutura1 = menuItem(QStringLiteral("Estrutura1"), QStringLiteral("Estrutura"), QKeySequence());
    Miniaturas1 = menuItem(QStringLiteral("Miniaturas1"), QStringLiteral("Miniaturas"), QKeySequence());
    for (QAction *toggle : {Estrutura1, Miniaturas1})
        toggle->setCheckable(true);
    Planilha1 = menuItem(QStringLiteral("Planilha1"), QStringLiteral("Planilha"), QKeySequence());
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    // Esc runs Sair1Click, which first stops a search, then closes the find bar, and only then
    // closes the window.
    Sair1 = menuItem(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu pops up at the request point, mapped from window coordinates to the screen.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { PopupMenu1->popup(mapToGlobal(position)); });
}

void TCF_Preview7::buildFindBar()
{
    FindBar = new QFrame(this);
    FindBar->setObjectName(QStringLiteral("FindBar"));
    FindBar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // Caption, text box, the two direction buttons and the case box sit in one row. The message
    // label takes the remaining width.
    auto *row = new QHBoxLayout(FindBar);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("Localizar:"), FindBar);
    E_Localizar = new QLineEdit(FindBar);
    E_Localizar->setObjectName(QStringLiteral("E_Localizar"));
    E_Localizar->setPlaceholderText(QStringLiteral("código, lote, produto..."));
    E_Localizar->setClearButtonEnabled(true);
    E_Localizar->setMinimumWidth(220);
    const auto textButton = [this](const QString &name, const QString &text, const QString &hint) {
        auto *button = new QToolButton(FindBar);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(hint);
        // Clicking these buttons leaves the focus in E_Localizar, so Enter keeps searching and
        // Sair1Click still sees the focus inside the bar.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    B_Anterior = textButton(QStringLiteral("B_Anterior"), QStringLiteral("Anterior"), QStringLiteral("Ocorrência anterior (Shift+F3)"));
    B_Proxima = textButton(QStringLiteral("B_Proxima"), QStringLiteral("Próxima"), QStringLiteral("Próxima ocorrência (Enter, F3)"));
    CB_Maiusculas = new QCheckBox(QStringLiteral("Diferenciar maiúsculas e acentos"), FindBar);
    CB_Maiusculas->setObjectName(QStringLiteral("CB_Maiusculas"));
    L_Localizar = new QLabel(FindBar);
    L_Localizar->setObjectName(QStringLiteral("L_Localizar"));
    row->addWidget(caption);
    row->addWidget(E_Localizar);
    row->addWidget(B_Anterior);
    row->addWidget(B_Proxima);
    row->addWidget(CB_Maiusculas);
    row->addSpacing(12);
    row->addWidget(L_Localizar, 1);
    // Hidden until Localizar1Click or FindClick shows it.
    FindBar->hide();
}

void TCF_Preview7::buildSidePanels()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Splitter indices are 0 outline, 1 thumbnails and 2 viewer. The stretch factors give every
    // extra width to the viewer, and no pane can be dragged to nothing.
    Splitter1->setChildrenCollapsible(false);
    OutlinePanel = new ReportOutlinePanel(ppViewer1, Splitter1);
    ThumbnailsPanel = new ReportThumbnails(ppViewer1, Splitter1);
    Splitter1->addWidget(OutlinePanel);
    Splitter1->addWidget(ThumbnailsPanel);
    Splitter1->addWidget(ppViewer1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setStretchFactor(2, 1);
    // The panels keep a usable width however the splitter was left.
    OutlinePanel->setMinimumWidth(160);
    ThumbnailsPanel->setMinimumWidth(ThumbnailsPanel->sizeHint().width());
    // The starting widths. The hidden panes take no room until they are shown.
    Splitter1->setSizes({230, ThumbnailsPanel->sizeHint().width(), 700});
    // Both panels start hidden. Execute shows the outline when the report has one, and
    // B_MiniaturasClick shows the thumbnails.
    OutlinePanel->hide();
    ThumbnailsPanel->hide();
    // A child of the window; the destructor deletes it explicitly before the other children go.
    Finder = new ReportFinder(ppViewer1, this);
}

void TCF_Preview7::connectEvents()
{
    // The filter lets a left click select the whole number (see eventFilter).
    NumEdit1->installEventFilter(this);
    connect(NumEdit1, &TNumEdit::entered, this, [this] { guarded([this] { NumEdit1Enter(NumEdit1); }); });
    connect(NumEdit1, &TNumEdit::exited, this, [this] { guarded([this] { NumEdit1Exit(NumEdit1); }); });
    // The key arrives by reference and is passed as such to NumEdit1KeyDown, since the inner
    // lambda captures by reference.
    connect(NumEdit1, &TNumEdit::keyDown, this, [this](int &key, Qt::KeyboardModifiers modifiers) {
        guarded([&] { NumEdit1KeyDown(NumEdit1, key, modifiers); });
    });
    connect(ppViewer1, &ReportViewer::pageChanged, this, [this] { guarded([this] { ppViewer1PageChange(ppViewer1); }); });
    connect(ppViewer1, &ReportViewer::statusChanged, this,
            [this] { guarded([this] { ppViewer1StatusChange(ppViewer1); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton3Click(SpeedButton3); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton4Click(SpeedButton4); }); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton5Click(SpeedButton5); }); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton6Click(SpeedButton6); }); });
    // Only a choice by the user runs the change handler, not the selection made at showing.
    connect(AdrockComboBox1, &QComboBox::activated, this,
            [this] { guarded([this] { AdrockComboBox1Change(AdrockComboBox1); }); });
    connect(B_Imprime, &QToolButton::clicked, this, [this] { guarded([this] { B_ImprimeClick(B_Imprime); }); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded([this] { B_SairClick(B_Sair); }); });
    connect(Imprime1, &QAction::triggered, this, [this] { guarded([this] { Imprime1Click(Imprime1); }); });
    connect(Sair1, &QAction::triggered, this, [this] { guarded([this] { Sair1Click(Sair1); }); });
    connect(Irparapgina1, &QAction::triggered, this, [this] { guarded([this] { Irparapgina1Click(Irparapgina1); }); });
    connect(Zoom1, &QAction::triggered, this, [this] { guarded([this] { Zoom1Click(Zoom1); }); });
    connectFind();
    connect(B_Planilha, &QToolButton::clicked, this, [this] { guarded([this] { B_PlanilhaClick(B_Planilha); }); });
    // The menu action clicks the button instead of calling the handler. QAbstractButton::click
    // does nothing on a disabled button, so the button's enabled state also governs the menu
    // route. The same holds for Estrutura1 and Miniaturas1.
    connect(Planilha1, &QAction::triggered, this, [this] { B_Planilha->click(); });
    connect(B_Estrutura, &QToolButton::clicked, this, [this] { guarded([this] { B_EstruturaClick(B_Estrutura); }); });
    connect(Estrutura1, &QAction::triggered, this, [this] { B_Estrutura->click(); });
    connect(B_Miniaturas, &QToolButton::clicked, this, [this] { guarded([this] { B_MiniaturasClick(B_Miniaturas); }); });
    connect(Miniaturas1, &QAction::triggered, this, [this] { B_Miniaturas->click(); });
}

void TCF_Preview7::connectFind()
{
    connect(B_Localizar, &QToolButton::clicked, this, [this] { guarded([this] { Localizar1Click(B_Localizar); }); });
    connect(Localizar1, &QAction::triggered, this, [this] { guarded([this] { Localizar1Click(Localizar1); }); });
    connect(LocalizarProxima1, &QAction::triggered, this, [this] { guarded([this] { FindClick(LocalizarProxima1, true); }); });
    connect(LocalizarAnterior1, &QAction::triggered, this, [this] { guarded([this] { FindClick(LocalizarAnterior1, false); }); });
    connect(B_Proxima, &QToolButton::clicked, this, [this] { guarded([this] { FindClick(B_Proxima, true); }); });
    connect(B_Anterior, &QToolButton::clicked, this, [this] { guarded([this] { FindClick(B_Anterior, false); }); });
    // Enter in the search text searches forward.
    connect(E_Localizar, &QLineEdit::returnPressed, this, [this] { guarded([this] { FindClick(E_Localizar, true); }); });
    // A changed text or case choice is a new search: from the page shown, not from the old hit.
    const auto restart = [this] {
        Finder->cancel();
        ppViewer1->clearHighlight();
        setFindMessage(QString());
    };
    connect(E_Localizar, &QLineEdit::textEdited, this, restart);
    connect(CB_Maiusculas, &QCheckBox::toggled, this, restart);
    connect(Finder, &ReportFinder::found, this, [this](const ReportTextHit &hit) {
        // A hit at or before the starting point (after it, going back) means the search went round.
        const auto place = [](int page, int index) { return std::pair(page, index); };
        // Positions compare as (page, index) pairs, page first. For example, going forward from
        // (5, 3), a hit at (2, 0) is not after the start, so the message becomes "Continuando do
        // início." A hit exactly at the start also counts as wrapped. Going back from (5, 0), a
        // hit at (7, 2) gives "Continuando do fim."
        const bool wrapped = m_findFrom.forward ? place(hit.pageNo, hit.index) <= place(m_findFrom.page, m_findFrom.index)
                                                : place(hit.pageNo, hit.index) >= place(m_findFrom.page, m_findFrom.index);
        const QString found = QStringLiteral("Encontrado na página %1.").arg(hit.pageNo);
        setFindMessage(!wrapped                ? found
                       : m_findFrom.forward ? QStringLiteral("Continuando do início. ") + found
                                            : QStringLiteral("Continuando do fim. ") + found);
    });
    connect(Finder, &ReportFinder::notFound, this, [this] {
        setFindMessage(QStringLiteral("\"%1\" não encontrado.").arg(E_Localizar->text()), true);
    });
    connect(Finder, &ReportFinder::progress, this, [this](int pageNo) {
        setFindMessage(QStringLiteral("Procurando... página %1 (Esc para parar)").arg(pageNo));
    });
    connect(Finder, &ReportFinder::cancelled, this, [this] {
        setFindMessage(QStringLiteral("Busca interrompida."));
    });
    // A failure clears the bar's message and reports the text through the application's error
    // display.
    connect(Finder, &ReportFinder::failed, this, [this](const QString &message) {
        setFindMessage(QString());
        LibraryApplication::showError(message);
    });
}

// Problem messages are drawn in red, all others in navy. An empty text blanks the label.
void TCF_Preview7::setFindMessage(const QString &text, bool problem)
{
    QPalette palette = L_Localizar->palette();
    palette.setColor(QPalette::WindowText, problem ? QColor(178, 34, 34) : kNavy);
    L_Localizar->setPalette(palette);
    L_Localizar->setText(text);
}

// ---- showing

void TCF_Preview7::Execute(Report *report)
{
    // A null report is accepted: the outline and the spreadsheet commands then stay disabled and
    // unchecked.
    ppViewer1->setReport(report);
    // The outline shows at once when the report has one; the spreadsheet needs a declared table.
    const bool outline = report && report->hasOutline();
    OutlinePanel->setVisible(outline);
    B_Estrutura->setChecked(outline);
    Estrutura1->setChecked(outline);
    B_Estrutura->setEnabled(outline);
    Estrutura1->setEnabled(outline);
    const bool sheet = report && report->sheet.enabled();
    B_Planilha->setEnabled(sheet);
    Planilha1->setEnabled(sheet);
    // Maximised; centred on its screen when the user restores it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The maximised flag is added to the current state flags rather than replacing them.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Blocks in the dialog's own event loop until the window closes. The showing inside it runs
    // FormShow, which leads to the report's generation.
    exec();
}

void TCF_Preview7::Release()
{
    // Deletion waits for the event loop, so a call made from one of this window's own handlers
    // returns before the window is destroyed.
    deleteLater();
}

void TCF_Preview7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window coming back from the task bar is no new showing
    // Only showings caused by the program reach FormShow, so each Execute resets the generation
    // flag once.
    guarded([this] { FormShow(this); });
}

bool TCF_Preview7::eventFilter(QObject *watched, QEvent *event)
{
    // A left click that leaves no selection selects the whole number. A drag that selected part of
    // the text keeps that selection.
    if (watched == NumEdit1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !NumEdit1->hasSelectedText()) {
        // After the box has handled the release itself.
        QTimer::singleShot(0, NumEdit1, [box = NumEdit1] { box->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Preview7::hideEvent(QHideEvent *event)
{
    // A closed window searches no further (its busy cursor goes with the search).
    if (!event->spontaneous() && Finder)
        Finder->cancel();
    QDialog::hideEvent(event);
}

// Runs at each showing that the program causes, before the page box first takes the focus.
void TCF_Preview7::FormShow(QObject *)
{
    // Cleared so that this showing generates the report again on the first focus entry into the
    // page box.
    Executed = false;
    {
        // Blocks the combo box's signals while the index is reset, so nothing reacts to the
        // selection made here.
        const QSignalBlocker quiet(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(0); // the viewer already starts at page width
    }
    // The page box is the first control to take the focus when the window becomes active; its
    // focus entry generates the report.
    NumEdit1->setFocus(Qt::ActiveWindowFocusReason);
}

// Each focus entry into the page box calls this method, but only the first one after FormShow
// generates. Executed is set even when the viewer has no report, so later entries return at once.
void TCF_Preview7::NumEdit1Enter(QObject *)
{
    if (Executed)
        return;
    if (Report *report = ppViewer1->report())
        ReportOutput::print(*report); // generates into the viewer, its screen device
    Executed = true;
}

// ---- pages

void TCF_Preview7::ppViewer1PageChange(QObject *)
{
    // The viewer's page signal only refreshes the page box.
    showPageNoInBox();
}

void TCF_Preview7::showPageNoInBox()
{
    // Shows the absolute page number of the page on screen.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
    // The box usually has the focus: the number shown is selected, so typing replaces it.
    if (NumEdit1->hasFocus())
        NumEdit1->selectAll();
}

void TCF_Preview7::ppViewer1StatusChange(QObject *)
{
    // An empty report still shows its one page; the status says why it is empty.
    const Report *report = ppViewer1->report();
    const QString empty = report ? report->noRowsText : QString();
    // For example, status S and noRowsText N give "S · N". An empty N leaves just S.
    // B_PlanilhaClick also calls this method to put the page status back.
    L_Status->setText(empty.isEmpty() ? ppViewer1->status() : ppViewer1->status() + QStringLiteral(" · ") + empty);
    L_Status->adjustSize();
}

void TCF_Preview7::SpeedButton3Click(QObject *)
{
    ppViewer1->firstPage();
}

void TCF_Preview7::SpeedButton4Click(QObject *)
{
    ppViewer1->priorPage();
}

void TCF_Preview7::SpeedButton5Click(QObject *)
{
    ppViewer1->nextPage();
}

void TCF_Preview7::SpeedButton6Click(QObject *)
{
    ppViewer1->lastPage();
}

void TCF_Preview7::NumEdit1Exit(QObject *)
{
    // Leaving the box goes to the page typed; the number of the page shown moves nothing.
    const int pageNo = typedPageNo();
    // typedPageNo returns 0 for a page the report lacks, and the test then skips the move. A
    // number that is not whole throws before this test.
    if (pageNo > 0 && pageNo != ppViewer1->absolutePageNo())
        ppViewer1->gotoPage(pageNo);
}

// Returns the typed page number when the report has that page. It returns 0 after refusing a
// missing page, and throws Error when the value is not a whole number.
int TCF_Preview7::typedPageNo()
{
    // The number as a general text ('3', or '2,5' when a fraction was pasted), then as a whole number.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 18 significant digits and no group separators, so 3 becomes "3". QString::toInt parses
    // without locale rules, so a fraction such as "2,5" or "2.5" fails and throws below.
    const QString text = locale.toString(double(NumEdit1->value()), 'g', 18);
    bool whole = false;
    const int pageNo = text.toInt(&whole);
    if (!whole)
        throw Error(QStringLiteral("'%1' não é um número de página válido.").arg(text));
    // A page the viewer cannot return counts as missing.
    if (pageNo >= 1 && ppViewer1->page(pageNo))
        return pageNo;
    // A page the report does not have is refused: a beep, the reason in the status line, the page
    // shown stays and so does its number in the box.
    const int pages = ppViewer1->knownPageCount();
    LibraryApplication::beep();
    showPageNoInBox();
    setStatusText(QStringLiteral("A página %1 não existe: o relatório tem %2.")
                      .arg(QLocale().toString(pageNo), pageCountText(pages)));
    return 0;
}

void TCF_Preview7::NumEdit1KeyDown(QObject *, int &Key, Qt::KeyboardModifiers Shift)
{
    // The keypad flag is ignored, so Ctrl+End and Ctrl+Home from the number pad still count as
    // Ctrl alone.
    const bool onlyCtrl = (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
    const int position = ppViewer1->verticalPosition();
    const int step = ppViewer1->verticalStep();
    // A lambda, not a value, because after a page change it must read the new page's range. The
    // result is the largest vertical position, where the page's end meets the viewer's bottom.
    const auto bottom = [this] { return ppViewer1->verticalRange() - ppViewer1->clientHeight(); };
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes to the typed page from its top, the page shown included.
        if (const int pageNo = typedPageNo(); pageNo > 0) {
            ppViewer1->gotoPage(pageNo);
            showPageNoInBox();
        }
        break;
    case Qt::Key_PageUp:
        if (position != 0) {
            // PageUp and PageDown scroll ten line steps; with a step of 20 that is 200.
            ppViewer1->setVerticalPosition(position - 10 * step);
        } else {
            // At the top of the first page there is no previous page to show from its bottom.
            const int before = ppViewer1->absolutePageNo();
            ppViewer1->priorPage();
            // An unchanged page number means the first page was already shown, so the position
            // stays at 0.
            if (ppViewer1->absolutePageNo() != before)
                ppViewer1->setVerticalPosition(bottom());
        }
        break;
    case Qt::Key_PageDown:
        if (position == bottom()) {
            // At the bottom of the last page there is no next page to show from its top.
            const int before = ppViewer1->absolutePageNo();
            ppViewer1->nextPage();
            if (ppViewer1->absolutePageNo() != before)
                ppViewer1->setVerticalPosition(0);
        } else {
            ppViewer1->setVerticalPosition(position + 10 * step);
        }
        break;
    case Qt::Key_End:
        // Ctrl+End goes to the last page and End to the bottom of the current one. Home and
        // Ctrl+Home mirror them.
        if (onlyCtrl)
            ppViewer1->lastPage();
        else
            ppViewer1->setVerticalPosition(bottom());
        break;
    case Qt::Key_Home:
        if (onlyCtrl)
            ppViewer1->firstPage();
        else
            ppViewer1->setVerticalPosition(0);
        break;
    case Qt::Key_Left:
        ppViewer1->setHorizontalPosition(ppViewer1->horizontalPosition() - ppViewer1->horizontalStep());
        break;
    case Qt::Key_Up:
        ppViewer1->setVerticalPosition(position - step);
        break;
    case Qt::Key_Right:
        ppViewer1->setHorizontalPosition(ppViewer1->horizontalPosition() + ppViewer1->horizontalStep());
        break;
    case Qt::Key_Down:
        ppViewer1->setVerticalPosition(position + step);
        break;
    default:
        break;
    }
}

// ---- zoom and commands

void TCF_Preview7::AdrockComboBox1Change(QObject *)
{
    // The combo box is not editable, so the text is always one of kZoomChoices. "Tamanho Normal"
    // means 100 %, and "150%" becomes 150 after chopped(1).
    const QString choice = AdrockComboBox1->currentText();
    if (choice == kPageWidth)
        ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    else if (choice == kWholePage)
        ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::WholePage);
    else if (choice == kNormalSize)
        ppViewer1->setZoomPercentage(100);
    else if (choice.endsWith(u'%') && kZoomChoices.contains(choice))
        ppViewer1->setZoomPercentage(choice.chopped(1).toInt());
    // The focus goes back to the page box so the page and arrow keys keep driving the viewer.
    // Executed is already set, so this entry does not generate again.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::B_ImprimeClick(QObject *)
{
    Finder->cancel(); // printing generates the report: a search under way stops first
    ReportPrintOutcome outcome;
    // The viewer fills `outcome` with the pages and, for a PDF, the file and any signer.
    if (!ppViewer1->print(&outcome))
        return; // cancelled: the status line keeps the page
    const QString pages = pageCountText(outcome.pages);
    // An empty PDF file means the pages went to a printer. A signer name means a signed PDF.
    // Otherwise a plain PDF was saved.
    if (outcome.pdfFile.isEmpty())
        setStatusText(QStringLiteral("Enviado à impressora: %1.").arg(pages));
    else if (!outcome.signer.isEmpty())
        setStatusText(QStringLiteral("PDF assinado por %1 em %2").arg(outcome.signer, outcome.pdfFile));
    else
        setStatusText(QStringLiteral("PDF gravado: %1 em %2").arg(pages, outcome.pdfFile));
}

void TCF_Preview7::setStatusText(const QString &text)
{
    L_Status->setText(text);
    // The label grows or shrinks to each new text, beyond its 400 px minimum when needed.
    L_Status->adjustSize();
}

void TCF_Preview7::B_SairClick(QObject *)
{
    close();
}

void TCF_Preview7::Imprime1Click(QObject *)
{
    // Routes the menu command through the button's clicked connection and its guard, and honours
    // the button's enabled state.
    B_Imprime->click();
}

void TCF_Preview7::Sair1Click(QObject *)
{
    // Esc stops a search under way; in the find bar it closes the bar; otherwise it closes the window.
    if (Finder->running()) {
        Finder->cancel();
        return;
    }
    // Only an Esc typed inside the visible bar closes it. The focus then moves to the viewer.
    if (FindBar->isVisible() && FindBar->isAncestorOf(QApplication::focusWidget())) {
        FindBar->hide();
        ppViewer1->setFocus(Qt::OtherFocusReason);
        return;
    }
    B_Sair->click();
}

void TCF_Preview7::Irparapgina1Click(QObject *)
{
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TCF_Preview7::Zoom1Click(QObject *)
{
    AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
}

// ---- find, side panels and spreadsheet

namespace {
// One chooser for the whole program, created empty. An empty chooser tests false, so
// B_PlanilhaClick uses the save dialog. setFileChooser replaces it for every preview window.
TCF_Preview7::FileChooser &fileChooser()
{
    static TCF_Preview7::FileChooser chooser;
    return chooser;
}
} // namespace

void TCF_Preview7::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void TCF_Preview7::Localizar1Click(QObject *)
{
    FindBar->show();
    // The focus goes to the search text with all of it selected, so typing replaces the last
    // search.
    E_Localizar->setFocus(Qt::ShortcutFocusReason);
    E_Localizar->selectAll();
}

void TCF_Preview7::FindClick(QObject *, bool forward)
{
    // A hidden bar or an empty text opens the bar first. The search goes on only if the text, kept
    // from before, is not empty.
    if (!FindBar->isVisible() || E_Localizar->text().isEmpty()) {
        Localizar1Click(nullptr);
        if (E_Localizar->text().isEmpty())
            return;
    }
    // Nothing is searched before the report is generated.
    if (!ppViewer1->generated())
        return;
    Finder->cancel(); // a search under way gives way to this one
    // The finder shows the busy cursor while it searches.
    // Where the search starts, as the finder takes it: the marked hit on the page shown, else that
    // page's top (going forward) or its first hit (going back).
    const ReportTextHit marked = ppViewer1->highlight();
    // The page is never below 1. The index is the marked hit's index when that hit is on the page
    // shown. Otherwise it is -1 going forward, so a hit at index 0 of that page counts as after
    // the start, and 0 going back. The found handler compares each hit against these values.
    m_findFrom.page = std::max(1, ppViewer1->absolutePageNo());
    m_findFrom.index = marked.valid() && marked.pageNo == m_findFrom.page ? marked.index : forward ? -1 : 0;
    m_findFrom.forward = forward;
    setFindMessage(QStringLiteral("Procurando..."));
    Finder->find(E_Localizar->text(), CB_Maiusculas->isChecked(),
                 forward ? ReportFinder::Direction::Forward : ReportFinder::Direction::Backward);
}

void TCF_Preview7::B_EstruturaClick(QObject *)
{
    // click() has already toggled the checked state. The handler shows the panel to match and
    // copies the state to the menu action.
    const bool show = B_Estrutura->isChecked();
    OutlinePanel->setVisible(show);
    Estrutura1->setChecked(show);
}

void TCF_Preview7::B_MiniaturasClick(QObject *)
{
    const bool show = B_Miniaturas->isChecked();
    ThumbnailsPanel->setVisible(show);
    Miniaturas1->setChecked(show);
    // An opened thumbnail strip scrolls to the page the viewer shows.
    if (show)
        ThumbnailsPanel->ensureVisible(ppViewer1->absolutePageNo());
}

void TCF_Preview7::B_PlanilhaClick(QObject *)
{
    Report *report = ppViewer1->report();
    // Re-checks the report and its table, because the file chooser can be reached even when the
    // button is enabled for another report.
    if (!report || !report->sheet.enabled())
        return;
    Finder->cancel(); // the spreadsheet generates the report: a search under way stops first
    const QString suggested = report->defaultSpreadsheetFile();
    // The save dialog refuses a name or a file it may not write before it closes.
    QString file = fileChooser() ? fileChooser()(this, suggested)
                                 : ReportSaveDialog::ask(this, QStringLiteral("Gravar planilha"), suggested,
                                                         QStringLiteral("Planilha do Excel (*.xlsx)"), QStringLiteral("xlsx"),
                                                         FileKind::xlsx());
    // The status line tells how this attempt ended, not an earlier one.
    if (file.isEmpty()) {
        ppViewer1StatusChange(ppViewer1); // cancelled: the page again
        return;
    }
    bool written = false;
    // Any exit before `written` is set, including an exception from the name check or the export,
    // leaves "A planilha não foi gravada." in the status line. The exception itself still goes on
    // to the guarded runner.
    const auto notWritten = qScopeGuard([&] {
        if (!written)
            setStatusText(QStringLiteral("A planilha não foi gravada."));
    });
    file = checkedReportFileName(file, QStringLiteral("xlsx"), FileKind::xlsx());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared after notWritten, so it is destroyed first: the cursor returns before the failure
    // text is written.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const int rows = ReportOutput::exportSpreadsheet(*report, file);
    written = true;
    // Remembers the folder only after the file has been written.
    ReportFileNames::rememberFolder(file);
    setStatusText(QStringLiteral("Planilha gravada: %1 em %2")
                      .arg(rows == 1 ? QStringLiteral("1 linha") : QStringLiteral("%1 linhas").arg(QLocale().toString(rows)), file));
}
