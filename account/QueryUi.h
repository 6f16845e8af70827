#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class VersionTitle;

// The facts of this device shown on the query window's third tab, one row each.
struct DeviceRows
{
    QString userId = QStringLiteral("user");
    QString osType;
    QString macDashForm;
    QString startTime;
    QString deviceId = QStringLiteral("未计算");
    QString processorId;
};

// The query window: the newest pack records, the newest unpack records and the facts of this device on three
// tabs, with buttons that copy the network address and the device identifier. Made once by the main window
// without a parent, not modal; GUI thread only.
class QueryUi : public QWidget
{
    Q_OBJECT
public:
    explicit QueryUi(QWidget* parent = nullptr);

    enum LabelKey { SiteLink = 0 };
    enum TreeWidgetKey { PackRecords = 0, UnpackRecords = 1, DeviceFacts = 2 };
    enum TabWidgetKey { PageTabs = 0 };
    enum PushButtonKey { CopyMacButton = 0, CopyDeviceButton = 1 };

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QTreeWidget* getTreeWidget(int key) const { return m_trees.get(key); }
    QTabWidget* getTabWidget(int key) const { return m_tabs.get(key); }
    QWidget* getWidget(int key) const { return m_pages.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }
    VersionTitle* titleBar() const { return m_title; }

    // Replaces the device tab's six rows.
    void FillDeviceRows(const DeviceRows& rows);

    void OnCopyMac();
    void OnCopyDeviceId();

private:
    VersionTitle* m_title = nullptr;
    WidgetMap<QLabel> m_labels; // 0 link to the web site
    WidgetMap<QTreeWidget> m_trees; // 0 pack records, 1 unpack records, 2 device facts
    WidgetMap<QTabWidget> m_tabs; // 0
    WidgetMap<QWidget> m_pages; // 0, 1, 2
    WidgetMap<QPushButton> m_buttons; // 0 copy MAC, 1 copy device identifier
};
