#pragma once

#include "ConfirmWindow.h"

// The account-cancellation confirmation: "注销账号" with its question; both buttons close it (the main window opens
// the verification after "确定"). Made once without a parent; GUI thread only.
class CanceAccount : public ConfirmWindow
{
    Q_OBJECT
public:
    explicit CanceAccount(QWidget* parent = nullptr);
};
