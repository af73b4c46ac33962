#pragma once

#include "widgets/dialog_frame.h"

// Asks in a window dialog of the navigator; true only when the viewer confirmed.
inline QCoro::Task<bool> askToConfirm(Navigator& navigator, ConfirmRequest request) {
    return ConfirmDialog::ask(navigator, std::move(request));
}
inline QCoro::Task<bool> askToConfirm(Navigator& navigator, ConfirmDialog::Texts texts) {
    return ConfirmDialog::ask(navigator, std::move(texts));
}
