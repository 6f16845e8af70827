#include "RowDisposal.h"

#include "core/engine/WorkerThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTreeWidgetItem>
#include <QVariant>
#include <QVector>

namespace {
// Lists up to this length are deleted at once on the GUI thread.
constexpr int InlineRows = 512;

// Deletes the rows on its own thread; emits Disposed() last, on every path.
class RowDisposer : public QObject
{
    Q_OBJECT
public:
    RowDisposer(QList<QTreeWidgetItem*> rows, QPointer<QObject> context, std::function<void()> done)
        : m_rows(std::move(rows))
        , m_context(std::move(context))
        , m_done(std::move(done))
    {
    }

    void Run()
    {
        static const int guiRoles[] = {Qt::DecorationRole, Qt::FontRole, Qt::BackgroundRole, Qt::ForegroundRole};
        QVector<QVariant> guiValues;
        for (QTreeWidgetItem* row : qAsConst(m_rows)) {
            for (int column = 0; column < row->columnCount(); ++column) {
                for (int role : guiRoles) {
                    const QVariant value = row->data(column, role);
                    if (value.isValid())
                        guiValues.append(value);
                }
            }
            delete row;
        }
        m_rows.clear();
        // The values are released where they were made; then the owner hears that the rows are gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guiValues = std::move(guiValues), context = m_context, done = m_done]() mutable {
                guiValues.clear();
                if (context && done)
                    done();
            },
            Qt::QueuedConnection);
        emit Disposed();
    }

signals:
    void Disposed();

private:
    QList<QTreeWidgetItem*> m_rows;
    QPointer<QObject> m_context;
    std::function<void()> m_done;
};
} // namespace

void DisposeRows(QList<QTreeWidgetItem*> rows, QObject* context, std::function<void()> done)
{
    if (rows.size() <= InlineRows) {
        qDeleteAll(rows);
        if (done)
            done();
        return;
    }
    auto* disposer = new RowDisposer(std::move(rows), QPointer<QObject>(context), std::move(done));
    QThread* thread = varnix::PrepareWorkerThread(disposer, &RowDisposer::Disposed, [](RowDisposer* d) { d->Run(); });
    thread->start();
}

#include "RowDisposal.moc"
