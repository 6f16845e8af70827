#include "FramelessMove.h"

#include "core/platform/Seam.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using FramelessMoveSeam = varnix::SeamHolder<FramelessMove, SystemFramelessMove>;

FramelessMove& FramelessMove::instance()
{
    return FramelessMoveSeam::get();
}
void FramelessMove::setInstance(FramelessMove* replacement)
{
    FramelessMoveSeam::set(replacement);
}

bool HandleFramelessPress(QWidget* pressed, QMouseEvent* event)
{
    bool moved = false;
    FramelessMove& mover = FramelessMove::instance();
    if (pressed && mover.releaseCapture(pressed)) {
        QWidget* top = pressed->window();
        if (top && top->isWindow() && top->windowHandle()) {
            mover.startMove(top->windowHandle());
            moved = true;
        }
    }
    if (event)
        event->ignore();
    return moved;
}

bool SystemFramelessMove::releaseCapture(QWidget* pressed)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pressed);
    return ::ReleaseCapture() != 0;
#else
    // No capture to give up here: the window system grabs the pointer itself when the move starts.
    return pressed != nullptr;
#endif
}

void SystemFramelessMove::startMove(QWindow* window)
{
#ifdef Q_OS_WIN
    // WM_SYSCOMMAND with SC_MOVE + HTCAPTION: the system moves the window until the button is released.
    ::SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_SYSCOMMAND, 0xF012, 0);
#else
    // Returns false where the platform cannot move windows (offscreen); the press is still handled the same way.
    window->startSystemMove();
#endif
}
