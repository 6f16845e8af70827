// The operation dialogs the main window creates once and keeps hidden, and the device fields they show.
#include "Widget.h"

#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/DropDownList.h"
#include "fileviews/SelectDialog.h"
#include "widgets/WindowStyle.h"

#include "account/QueryUi.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

// The device fields of the packing and unpacking dialogs, by their keys: 6 user id, 1 OS, 2 MAC, 3 processor id,
// 4 start time.
template <class Dialog> void FillDeviceFields(Dialog* dialog, const DeviceInformation& info)
{
    const std::pair<int, QString> fields[]
        = {{6, info.userId}, {1, info.osType}, {2, info.mac}, {3, info.processorId}, {4, info.startTime}};
    for (const auto& [key, text] : fields) {
        if (QLineEdit* edit = dialog->getLineedit(key))
            edit->setText(text);
    }
}

QString FieldText(QLineEdit* edit)
{
    return edit ? edit->text() : QString();
}

} // namespace

void Widget::CreatePackingDialogs()
{
    compressUi = OwnWindow(new CompressUI);
    m_advancedUi = OwnWindow(new CompressAdvancedUI);
    m_browseChooser = OwnWindow(new SelectDialog(2));
    m_selectUsers = OwnWindow(new SelectUsers);
    m_selectUsers->setWindowModality(Qt::ApplicationModal);
    m_userSuggestList = new DropDownList(m_selectUsers);
    m_userSuggestList->setFixedSize(WindowStyle::scaled(340), WindowStyle::scaled(80));
    m_userSuggestList->hide();
}

void Widget::CreateUnpackingDialog()
{
    DeCompressUi = OwnWindow(new DeCompressUI);
    m_unpackChooser = OwnWindow(new SelectDialog(1));
}

void Widget::FillDeviceInformation()
{
    m_deviceInfo = DeviceInformation::Collect();
    // Both dialogs' user fields start as "user"; a login fills them.
    FillDeviceFields(compressUi, m_deviceInfo);
    FillDeviceFields(DeCompressUi, m_deviceInfo);
    FillQueryDeviceRows();
}

QByteArray Widget::DeviceIdentifierInput() const
{
    // The packing dialog's fields as it shows them: user id, OS, MAC, processor id, start time.
    QString joined;
    for (int key : {6, 1, 2, 3, 4})
        joined += FieldText(compressUi->getLineedit(key));
    return joined.toUtf8();
}

void Widget::ShowDeviceIdentifier(const QString& identifier)
{
    compressUi->getLineedit(5)->setText(identifier);
    DeCompressUi->getLineedit(5)->setText(identifier);
    if (QTreeWidgetItem* row = m_queryUi->getTreeWidget(2)->topLevelItem(4))
        row->setText(1, identifier);
}
