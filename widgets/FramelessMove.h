#pragma once

#include <QList>

class QMouseEvent;
class QWidget;
class QWindow;

// Moving a frameless window by pressing on it: the platform takes over until the button is released.
// GUI thread only. Tests install a double to see what a press asked for.
class FramelessMove
{
public:
    virtual ~FramelessMove() = default;
    // Releases the mouse capture for the pressed widget; false when it cannot be released.
    virtual bool releaseCapture(QWidget* pressed) = 0;
    // Asks the platform to move the window with the pointer.
    virtual void startMove(QWindow* window) = 0;

    static FramelessMove& instance();
    static void setInstance(FramelessMove* replacement);
};

// The press handler shared by title bars and windows that move from anywhere: releases the capture, moves the
// pressed widget's top-level window when that succeeded and the top level is a window, and marks the event ignored.
// Returns true when a move was started; a window that moves from anywhere passes the press on when it returns false.
bool HandleFramelessPress(QWidget* pressed, QMouseEvent* event);

class SystemFramelessMove : public FramelessMove
{
public:
    bool releaseCapture(QWidget* pressed) override;
    void startMove(QWindow* window) override;
};

// Test double: records the presses and the moves asked for; the capture release answers as told.
// Installs itself for its lifetime.
class RecordingFramelessMove : public FramelessMove
{
public:
    RecordingFramelessMove() { FramelessMove::setInstance(this); }
    ~RecordingFramelessMove() override { FramelessMove::setInstance(nullptr); }
    RecordingFramelessMove(const RecordingFramelessMove&) = delete;
    RecordingFramelessMove& operator=(const RecordingFramelessMove&) = delete;

    bool releaseResult = true;
    int releases = 0;
    QList<QWindow*> moved;

    bool releaseCapture(QWidget*) override
    {
        ++releases;
        return releaseResult;
    }
    void startMove(QWindow* window) override { moved.append(window); }
};
