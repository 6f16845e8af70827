#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The progress window of the command-line pack and unpack runs, where the main window stays hidden. Its bar is the
// busy flag of those runs: 100 means that no operation runs. A parentless window with the system's frame, created
// once and hidden by the main window, which feeds it on the GUI thread; it has no close handling of its own.
class ProgressDialog : public QWidget
{
    Q_OBJECT

public:
    ProgressDialog();

    enum LabelKey { PictureLabel = 0, StatusLabel = 1 };
    enum ProgressBarKey { Bar = 0 };
    // Label 0 the picture, 1 the status text; null for another key.
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    // Bar 0, range 0 to 100; null for another key.
    QProgressBar* getProgressBar(int key) const { return m_progressBarMap.get(key); }

    // Sets bar 0.
    void setValue(int value);

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QProgressBar> m_progressBarMap;
};

// The operations whose progress the window shows, numbered as the main window's progress display numbers them.
enum class ProgressOperation { Pack = 1, Unpack = 2, Add = 3, Delete = 4 };

// True for the texts of the title bar's login button while nobody is logged in: "登录" and "Login".
bool LoginButtonSaysLoggedOut(const QString& loginButtonText);

// The status text for an operation: packing and unpacking say whether the file is traced, which depends on the
// login; "登录" or "Login" on the title bar's login button means nobody is logged in. Other operations: empty.
QString ProgressStatusText(int operation, const QString& loginButtonText);
