// The device fields the packing and unpacking dialogs show.
#include "mainwindow/WidgetSetup.h"

#include "core/net/Session.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"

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

void Widget::Setup::FillDeviceInformation(Widget* w)
{
    w->m_session->setDeviceInformation(DeviceInformation::Collect());
    // Both dialogs' user fields start as "user"; a login fills them.
    FillDeviceFields(w->m_packRoad->dialog(), w->m_session->deviceInformation());
    FillDeviceFields(w->m_unpackRoad->dialog(), w->m_session->deviceInformation());
    FillQueryDeviceRows(w);
}

QByteArray Widget::Setup::DeviceIdentifierInput(Widget* w)
{
    // The packing dialog's fields as it shows them: user id, OS, MAC, processor id, start time.
    QString joined;
    for (int key : {6, 1, 2, 3, 4})
        joined += FieldText(w->m_packRoad->dialog()->getLineedit(key));
    return joined.toUtf8();
}

void Widget::Setup::ShowDeviceIdentifier(Widget* w, const QString& identifier)
{
    w->m_packRoad->dialog()->getLineedit(5)->setText(identifier);
    w->m_unpackRoad->dialog()->getLineedit(5)->setText(identifier);
    if (QTreeWidgetItem* row = w->m_accountWindows.query()->getTreeWidget(2)->topLevelItem(4))
        row->setText(1, identifier);
}
