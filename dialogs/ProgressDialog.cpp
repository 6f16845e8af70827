/*
 * Lays out a fixed-size window with a picture, a status line and a bar, and supplies the status
 * texts for it. The texts come from free functions that read the login state off the button's
 * caption; the window does not call them itself.
 */
#include "ProgressDialog.h"

#include "widgets/WindowStyle.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

using WindowStyle::scaled;

ProgressDialog::ProgressDialog()
    : QWidget(nullptr)
{
    auto* picture = new QLabel;
    auto* status = new QLabel;
    auto* bar = new QProgressBar;
    // The numbers are the keys of LabelKey and ProgressBarKey; setValue relies on bar 0 being
    // present.
    m_labelMap.insert(0, picture);
    m_labelMap.insert(1, status);
    m_progressBarMap.insert(0, bar);

    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(300, scale), scaled(140, scale));
    setWindowTitle(QStringLiteral("Varnix"));

    const int side = scaled(35, scale);
    picture->setPixmap(QPixmap(QStringLiteral(":/Image/gangtan.png"))
                           .scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    status->setText(QStringLiteral("任务执行中..."));
    // No value is set here: the main window sets 100 (idle) right after creating the window.
    bar->setFixedSize(scaled(260, scale), scaled(20, scale));
    bar->setMaximum(100);

    auto* layout = new QVBoxLayout(this);
    // The widgets were created without a parent; adding them to the layout makes this window their
    // owner.
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(status, 0, Qt::AlignHCenter);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
}

void ProgressDialog::setValue(int value)
{
    // QProgressBar ignores a value outside its range, so 101 would leave the bar where it was.
    m_progressBarMap.get(0)->setValue(value);
}

bool LoginButtonSaysLoggedOut(const QString& loginButtonText)
{
    // Any other caption, an empty one included, counts as logged in.
    return loginButtonText == QStringLiteral("登录") || loginButtonText == QStringLiteral("Login");
}

QString ProgressStatusText(int operation, const QString& loginButtonText)
{
    const bool loggedOut = LoginButtonSaysLoggedOut(loginButtonText);
    switch (static_cast<ProgressOperation>(operation)) {
    case ProgressOperation::Pack:
        return loggedOut ? QStringLiteral("文件正在压缩...(当前为未登录状态,文件不会被追踪)")
                         : QStringLiteral("文件正在压缩...(当前为已登录状态,文件将被追踪)");
    case ProgressOperation::Unpack:
        return loggedOut ? QStringLiteral("文件正在解压...(当前为未登录状态,文件不会被追踪)")
                         : QStringLiteral("文件正在解压...(当前为已登录状态,文件将被追踪)");
    default:
        return QString();
    }
}
