#pragma once

#include "dialogs/OneFieldWindow.h"

// The rename dialog of an archive entry: one name field ("文件名:") and the buttons 确认 and 取消, frameless and
// above the main window but not modal, so the file tree stays usable while it is shown. It checks nothing and
// connects nothing; the main window answers its buttons. Created once by the main window without a parent and kept
// for the whole run; GUI thread only.
class RenamePasswordUi : public OneFieldWindow
{
    Q_OBJECT

public:
    explicit RenamePasswordUi(QWidget* parent = nullptr);

    // Line edit 0: the new name.
    enum FieldKey { NameEdit = FieldEdit };
};
