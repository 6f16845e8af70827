#pragma once

#include <QObject>

#include <functional>

// The task a command-line start asked for (a pack of a list, an unpack of an archive) while it runs, and its one
// end: the program ends once the task is over and every box it showed has been read. Whatever still works for the
// task when its end is asked for (a deletion after it) holds the end back until it is done. GUI thread only.
class CommandLineRun : public QObject
{
    Q_OBJECT

public:
    // `endProgram` ends the program (the main window's KillSelf).
    explicit CommandLineRun(std::function<void()> endProgram, QObject* parent = nullptr);

    // True while a task started from the command line runs; its progress shows in the progress window.
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // Ends the run once no box is open any more, so its last message is read first; while held, the end waits for
    // the last release.
    void EndAfterBoxes();
    // While held, the end of the run waits: an end asked for meanwhile comes at the last release.
    void Hold();
    void Release();
    int holds() const { return m_holds; }

private:
    std::function<void()> m_endProgram;
    bool m_active = false;
    int m_holds = 0;
    bool m_endAsked = false;
};
