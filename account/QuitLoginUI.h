#pragma once

#include "ConfirmWindow.h"

// The logout confirmation: "退出登录" with the question whether to leave Varnix; stays on top.
// Made once by the main window without a parent, hidden and shown again; GUI thread only.
class QuitLoginUI : public ConfirmWindow
{
    Q_OBJECT
public:
    explicit QuitLoginUI(QWidget* parent = nullptr);
};
