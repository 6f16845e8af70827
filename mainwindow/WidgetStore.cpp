// The main window's data folders and configuration store: the start-up's folder step and store step, and the one
// routine each through which the program writes and reads the store.
#include "mainwindow/WidgetSetup.h"

#include "core/net/Session.h"

#include "core/config/DataFolders.h"
#include "core/platform/AppPaths.h"
#include "core/platform/MessageCatalogue.h"

void Widget::Setup::PrepareDataFolders(Widget* w)
{
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    const varnix::FolderPreparation prepared = varnix::PrepareFolders(paths.dataDir(), paths.programDir());
    w->m_store.setDataFolderOwned(prepared.dataFolderCleaned);
    if (!prepared.imageFolderReady)
        varnix::ShowBox(varnix::Box::ImageFolderFailed);
}

void Widget::Setup::OpenStore(Widget* w)
{
    w->m_store.locate(varnix::AppPaths::instance().dataDir());
    // The token is read before a missing store is created, so a fresh store starts without one.
    w->m_session->setToken(w->m_store.read(QStringLiteral("Token")));
    // The start-up chose a data folder the program owns; should it be another one after all, nothing is written
    // into it and the store counts as not created.
    if (!w->m_store.createIfMissing())
        varnix::ShowBox(varnix::Box::StoreFailed);
}

std::function<QString(const QString&)> Widget::Setup::StoreReader(Widget* w)
{
    return [w](const QString& key) { return w->m_store.read(key); };
}

std::function<void(const QString&, const QString&)> Widget::Setup::StoreWriter(Widget* w)
{
    return [w](const QString& key, const QString& value) { w->m_store.write(key, value); };
}
