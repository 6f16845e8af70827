// The end of the program: closing the main window and KillSelf end it the one way, without blocking.
#include "Widget.h"

#include "mainwindow/ProgramEnd.h"

#include <QCloseEvent>

void Widget::KillSelf()
{
    EndProgram();
}

void Widget::closeEvent(QCloseEvent* event)
{
    // The windows are hidden, not destroyed: handlers of engine calls still returning may reach them until the
    // process ends.
    EndProgram();
    event->accept();
}
