#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace varnix::test {

// Chooses the menu entry with the given text once a popup menu is open (a context menu runs its own event loop), as
// a person does with the keyboard, and records the entries it offered. An empty or unknown text closes the menu
// without a choice. GUI thread; it lives as long as the test step that opens the menu.
class MenuChooser : public QObject
{
public:
    QStringList offered;
    bool shown = false;
    void chooseLater(const QString& text)
    {
        QTimer::singleShot(0, this, [this, text]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                chooseLater(text);
                return;
            }
            shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                offered.append(action->text());
                if (action->text() == text)
                    chosen = action;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
    }
};

} // namespace varnix::test
