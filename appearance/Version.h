#pragma once

#include "widgets/WidgetMap.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class VersionTitle;

// The version window: the logo and product name, the running version, the newest version the web service reported
// and the button "版本更新" that starts an update. Made once by the main window without a parent and kept for the
// run; GUI thread only.
class Version : public QWidget
{
    Q_OBJECT

public:
    // The version of this program, as the current-version field shows it.
    static QString RunningVersion() { return QStringLiteral("V1.1.3"); }

    explicit Version(QWidget* parent = nullptr);
    ~Version() override;

    enum LabelKey { LogoLabel = 0, NameLabel = 1, ProductLabel = 2, CurrentCaption = 3, NewestCaption = 4 };
    enum LineEditKey { CurrentVersionEdit = 0, NewestVersionEdit = 1 };
    enum PushButtonKey { UpdateButton = 0 };
    // Labels 0 logo, 1 "Varnix", 2 product line, 3 "当前版本:", 4 "最新版本:"; null for another key.
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    // Line edits 0 the running version, 1 the newest version (both read-only); null for another key.
    QLineEdit* getLineEdit(int key) const { return m_lineEditMap.get(key); }
    // Button 0 "版本更新"; null for another key.
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    VersionTitle* titleBar() const { return m_titleBar; }

private:
    VersionTitle* m_titleBar = nullptr;
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QLineEdit> m_lineEditMap;
    WidgetMap<QPushButton> m_pushButtonMap;
};
