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

// The device fields of the packing and unpacking dialogs: user id, OS, MAC, processor id, start time.
template <class Dialog> void FillDeviceFields(Dialog* dialog, const DeviceInformation& info)
{
    const std::pair<typename Dialog::LineEditKey, QString> fields[] = {{Dialog::UserIdEdit, info.userId},
                                                                       {Dialog::SystemEdit, info.osType},
                                                                       {Dialog::MacEdit, info.mac},
                                                                       {Dialog::CpuEdit, info.processorId},
                                                                       {Dialog::StartTimeEdit, info.startTime}};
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
    for (CompressUI::LineEditKey key : {CompressUI::UserIdEdit, CompressUI::SystemEdit, CompressUI::MacEdit,
                                        CompressUI::CpuEdit, CompressUI::StartTimeEdit})
        joined += FieldText(w->m_packRoad->dialog()->getLineedit(key));
    return joined.toUtf8();
}

void Widget::Setup::ShowDeviceIdentifier(Widget* w, const QString& identifier)
{
    w->m_packRoad->dialog()->getLineedit(CompressUI::DeviceIdEdit)->setText(identifier);
    w->m_unpackRoad->dialog()->getLineedit(DeCompressUI::DeviceIdEdit)->setText(identifier);
    if (QTreeWidgetItem* row = w->m_accountWindows.query()->getTreeWidget(QueryUi::DeviceFacts)->topLevelItem(4))
        row->setText(1, identifier);
}
