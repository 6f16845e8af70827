/*
 * Builds the main window's title bar and keeps it in step with the window. Clicks on the three
 * window buttons reach onButtonClicked, which changes the window's state; the resize that follows
 * comes back through eventFilter to updateMaximize, which refreshes the maximise button and emits
 * the state signals. A double-click joins the same path by emitting that button's signal. The
 * login, settings and help buttons are given no handler here and are reached through
 * getPushButton.
 */
#include "TitleBar.h"

#include "widgets/FramelessMove.h"
#include "widgets/SmallTitleBar.h"
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

using WindowStyle::scaled;

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();

    // The keys are the numbers the getters and handlers rely on. The widgets start without a
    // parent and become the bar's children when the layout takes them.
    for (int key = 0; key <= 5; ++key)
        m_pushButtonMap.insert(key, new QPushButton);
    for (int key = 0; key <= 1; ++key)
        m_labelMap.insert(key, new QLabel);

    setFixedHeight(scaled(30, scale));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(WindowStyle::PanelBackground));
    setPalette(palette);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_MouseTracking);
    installEventFilter(this);

    QLabel* icon = m_labelMap.get(0);
    icon->setFixedSize(scaled(20, scale), scaled(20, scale));
    icon->setScaledContents(true);
    // The main window sets its icon before it builds the bar, so the icon is shown from the start.
    if (parent && !parent->window()->windowIcon().isNull())
        ShowWindowIcon(icon, parent->window()->windowIcon());

    QLabel* title = m_labelMap.get(1);
    title->setText(QStringLiteral("Varnix-文件管控专家"));
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setObjectName(WindowStyle::TitleLabelName);
    // The font-size in the style sheet wins over the point size set on the next line, which leaves
    // setFont to supply the family. The two text buttons below work the same way.
    title->setStyleSheet(WindowStyle::FontSizeStyle(14, WindowStyle::LightText, scale));
    title->setFont(WindowStyle::Font(25));

    const QStringList texts = {QStringLiteral("登录"), QStringLiteral("设置")};
    for (int key = 0; key <= 1; ++key) {
        QPushButton* button = m_pushButtonMap.get(key);
        button->setText(texts.at(key));
        button->setFixedHeight(scaled(28, scale));
        button->setFlat(true);
        button->setStyleSheet(WindowStyle::FontSizeStyle(14, WindowStyle::LightText, scale));
        button->setFont(WindowStyle::Font(10));
    }

    QPushButton* help = m_pushButtonMap.get(2);
    help->setIcon(QIcon(QStringLiteral(":/Image/Help.png")));
    help->setIconSize(QSize(scaled(27, scale), scaled(22, scale)));
    help->setFlat(true);

    struct WindowButton
    {
        int key;
        const char* picture;
        int width;
        int height;
        QString name;
        QString toolTip;
    };
    // Each key must match the one onButtonClicked compares with, or the button would do another
    // button's work. Widths and heights are icon sizes at 96 dpi.
    const WindowButton windowButtons[] = {
        {3, ":/Small.png", 15, 14, WindowStyle::MinimizeButtonName, QStringLiteral("最小化")},
        {4, ":/Image/Big.png", 13, 13, WindowStyle::MaximizeButtonName, QStringLiteral("最大化/还原")},
        {5, ":/Close.png", 13, 13, WindowStyle::CloseButtonName, QStringLiteral("关闭")},
    };
    for (const WindowButton& spec : windowButtons) {
        QPushButton* button = m_pushButtonMap.get(spec.key);
        button->setIcon(QIcon(QString::fromLatin1(spec.picture)));
        button->setIconSize(QSize(scaled(spec.width, scale), scaled(spec.height, scale)));
        button->setFlat(true);
        // Without focus, a click on a window button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(spec.name);
        button->setToolTip(spec.toolTip);
        connect(button, &QPushButton::clicked, this, &TitleBar::onButtonClicked);
    }
    // The same value updateMaximize sets for a window that is not maximised, so the property
    // exists before the first resize.
    m_pushButtonMap.get(4)->setProperty(WindowStyle::MaximizeProperty, QStringLiteral("maximize"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addSpacing(scaled(5, scale));
    // The title's Expanding policy takes the spare width, which pushes the buttons to the right
    // edge.
    layout->addWidget(title);
    for (int key = 0; key <= 2; ++key)
        layout->addWidget(m_pushButtonMap.get(key));
    layout->addSpacing(scaled(5, scale));
    for (int key = 3; key <= 5; ++key)
        layout->addWidget(m_pushButtonMap.get(key));
    layout->setSpacing(0);
    layout->setContentsMargins(scaled(10, scale), 0, scaled(10, scale), 0);
}

void TitleBar::onButtonClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* top = window();
    if (!top->isWindow())
        return;
    if (button == m_pushButtonMap.get(3)) {
        top->showMinimized();
    } else if (button == m_pushButtonMap.get(4)) {
        if (top->isMaximized())
            top->showNormal();
        else
            top->showMaximized();
    } else if (button == m_pushButtonMap.get(5)) {
        top->close();
    }
}

// Runs on each resize seen by the filter, not just when the state flips, so receivers can get
// max() or restore() several times in a row. Tool tip and property are set before the first signal
// goes out.
void TitleBar::updateMaximize()
{
    QWidget* top = window();
    if (!top->isWindow())
        return;
    QPushButton* button = m_pushButtonMap.get(4);
    if (top->isMaximized()) {
        button->setToolTip(QStringLiteral("还原"));
        button->setProperty(WindowStyle::MaximizeProperty, QStringLiteral("restore"));
        emit sendMaxMin();
        emit changebk();
        emit max();
    } else {
        button->setToolTip(QStringLiteral("最大化"));
        button->setProperty(WindowStyle::MaximizeProperty, QStringLiteral("maximize"));
        emit sendMaxMin();
        emit changebk();
        emit restore();
    }
    // A style reads dynamic properties only when it polishes the widget.
    button->setStyle(QApplication::style());
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        updateMaximize();
        // False lets the resize go on to the watched object, which still has to handle it.
        return false;
    case QEvent::WindowIconChange:
        if (watched->isWidgetType())
            ShowWindowIcon(m_labelMap.get(0), static_cast<QWidget*>(watched)->windowIcon());
        // Unlike SmallTitleBar, the icon change is passed on as well, so the main window still
        // receives it.
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else
        QWidget::mousePressEvent(event);
    // Comes last so that it overrides the accepted state left by the calls above; the press then
    // goes on to the parent widget.
    event->ignore();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent*)
{
    // Emitting the button's signal, rather than calling onButtonClicked() directly, makes sender()
    // return button 4, which the slot needs to pick the maximise or restore branch.
    emit m_pushButtonMap.get(4)->clicked(false);
}
