#pragma once

#include "dialogs/DialogParts.h"
#include "widgets/WidgetMap.h"

#include <QString>
#include <QWidget>

class CompressTitleBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextEdit;

// Named keys of the packing dialog's maps.
constexpr int CompressCombo = 0; // combo boxes: the archive name (the full path to create), editable, no items
constexpr int Compressck1 = 0; // check boxes: delete the source files after a successful pack
constexpr int Maclist = 1; // lists: the allowed devices

// The packing dialog: archive name, volume size, the password typed twice, deletion of the sources, the users and
// devices allowed to unpack, and read-only device facts. Created once by the main window without a parent and kept
// hidden between packs; every other window reaches its widgets through the getters and the public members. GUI
// thread only. Its own OK and Cancel handlers run before the main window's, as they are connected first.
class CompressUI : public QWidget
{
    Q_OBJECT

public:
    explicit CompressUI(QWidget* parent = nullptr);

    // Keys of the maps that other objects use (with CompressCombo, Compressck1 and Maclist above); the getters take
    // them, and the numbers stay those the dialog fills its maps with.
    enum LabelKey {
        NameCaption = 0,
        VolumeCaption = 1,
        PasswordCaption = 2,
        UsersCaption = 3,
        SystemCaption = 4,
        MacCaption = 5,
        CpuCaption = 6,
        StartTimeCaption = 7,
        DeviceCaption = 8,
        DevicesCaption = 10,
        RepeatCaption = 12,
    };
    enum ComboBoxKey { VolumeCombo = 1 };
    enum LineEditKey {
        PasswordEdit = 0,
        SystemEdit = 1,
        MacEdit = 2,
        CpuEdit = 3,
        StartTimeEdit = 4,
        DeviceIdEdit = 5,
        UserIdEdit = 6,
        RepeatEdit = 7,
    };
    enum PushButtonKey {
        OkButton = 1,
        CancelButton = 2,
        BrowseButton = 3,
        AddUserButton = 4,
        RemoveUserButton = 5,
        AddDeviceButton = 6,
        ClearDevicesButton = 7,
        AdvancedButton = 8,
    };
    enum ListWidgetKey { UsersList = 0 };
    enum TabWidgetKey { PageTabs = 0 };
    // The pages of the tabs, by index.
    enum TabPage { OptionsPage = 0, PermissionsPage = 1, CertificatePage = 2 };

    QLabel* m_tipLabel = nullptr;
    CompressTitleBar* m_titleBar = nullptr;
    // The password field's text, kept on every change; the pack reads the password here.
    QString m_password;

    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QComboBox* getcombobox(int key) const { return m_comboBoxMap.get(key); }
    QLineEdit* getLineedit(int key) const { return m_lineEditMap.get(key); }
    QWidget* getWidget(int key) const { return m_widgetMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    QCheckBox* getCheckBox(int key) const { return m_checkBoxMap.get(key); }
    QTabWidget* getTabWidget(int key) const { return m_tabWidgetMap.get(key); }
    QTextEdit* getTextEdit(int key) const { return m_textEditMap.get(key); }
    QListWidget* getListWidget(int key) const { return m_listWidgetMap.get(key); }

signals:
    void SendOK(QString, QString, QString);
    // The dialog's own check of OK passed; the main window's checks follow.
    void StartCompress();
    // The dialog was closed (its title bar's close button).
    void CloseCompressUi();
    void SendNeedLogin();

protected:
    // Reports the close and lets it hide the dialog; the dialog is never destroyed by closing.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnOkClicked();
    void OnCancelClicked();
    void OnPasswordChanged(const QString& text);
    void OnTogglePasswordVisible();
    void OnToggleRepeatPasswordVisible();

    QWidget* BuildNameRow(double scale);
    QWidget* BuildTabRow(double scale);
    QWidget* BuildDeviceBlock(double scale);
    void BuildOptionsPage(double scale);
    void BuildPermissionsPage(double scale);
    void BuildCertificatePage(double scale);
    // Empties the password field and the archive name box's list items (its edit text stays).
    void ClearPasswordAndItems();

    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QComboBox> m_comboBoxMap;
    WidgetMap<QLineEdit> m_lineEditMap;
    WidgetMap<QWidget> m_widgetMap;
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QCheckBox> m_checkBoxMap;
    WidgetMap<QTabWidget> m_tabWidgetMap;
    WidgetMap<QTextEdit> m_textEditMap;
    WidgetMap<QListWidget> m_listWidgetMap;

    double m_scale = 1.0;
    DialogParts::EyeButton m_passwordEye;
    DialogParts::EyeButton m_repeatEye;
};
