#pragma once

#include "dialogs/DialogParts.h"
#include "widgets/WidgetMap.h"

#include <QWidget>

class DeCompressTitleBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Named keys of the unpacking dialog's maps.
constexpr int DeCompressCombo = 0; // combo boxes: the target folder, editable, no items
constexpr int DeCompressLineEdit = 0; // line edits: the archive password (empty: the default password)

// The unpacking dialog: target folder, the archive's password, deletion of the archive after the unpack, and
// read-only device facts. Created once by the main window without a parent and kept hidden between unpacks; it
// starts nothing itself (the main window answers OK and Cancel). GUI thread only; the browse button runs a modal
// file dialog through the file-dialog seam.
class DeCompressUI : public QWidget
{
    Q_OBJECT

public:
    explicit DeCompressUI(QWidget* parent = nullptr);

    // Keys of the maps that other objects use (with DeCompressCombo and DeCompressLineEdit above); the getters take
    // them, and the numbers stay those the dialog fills its maps with.
    enum LabelKey {
        TargetCaption = 0,
        VolumeCaption = 1,
        MacCaption = 3,
        StartTimeCaption = 4,
        PasswordCaption = 5,
        SystemCaption = 6,
        CpuCaption = 8,
        DeviceCaption = 9,
        UserIdCaption = 10,
    };
    enum LineEditKey {
        SystemEdit = 1,
        MacEdit = 2,
        CpuEdit = 3,
        StartTimeEdit = 4,
        DeviceIdEdit = 5,
        UserIdEdit = 6,
    };
    enum PushButtonKey { OkButton = 1, CancelButton = 2, BrowseButton = 3 };
    enum CheckBoxKey { DeleteArchiveBox = 0 };
    enum TabWidgetKey { PageTabs = 0 };
    // The pages of the tabs, by index.
    enum TabPage { OptionsPage = 0, CertificatePage = 1 };

    DeCompressTitleBar* m_titleBar = nullptr;
    QLabel* m_tipLabel = nullptr;

    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QComboBox* getcombobox(int key) const { return m_comboBoxMap.get(key); }
    QLineEdit* getLineedit(int key) const { return m_lineEditMap.get(key); }
    QWidget* getWidget(int key) const { return m_widgetMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    QCheckBox* getCheckBox(int key) const { return m_checkBoxMap.get(key); }
    QTabWidget* getTabWidget(int key) const { return m_tabWidgetMap.get(key); }

signals:
    void SendOK(QString, QString);
    void StartDeCompress();

private:
    void OnBrowseClicked();
    void OnPasswordChanged(const QString& text);
    void OnTogglePasswordVisible();

    QWidget* BuildTargetRow(double scale);
    void BuildOptionsPage(double scale);
    void BuildCertificatePage(double scale);

    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QComboBox> m_comboBoxMap;
    WidgetMap<QLineEdit> m_lineEditMap;
    WidgetMap<QWidget> m_widgetMap;
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QCheckBox> m_checkBoxMap;
    WidgetMap<QTabWidget> m_tabWidgetMap;

    double m_scale = 1.0;
    QLabel* m_passwordHint = nullptr;
    DialogParts::EyeButton m_eye;
};
