#pragma once

class QApplication;

// Drop-downs, number fields and sliders take the mouse wheel only while they have the keyboard
// focus; otherwise the wheel scrolls the page under the pointer, as a viewer scrolling settings
// expects, instead of silently changing a value. Installed once per application; repeated calls
// do nothing.
void guardWheels(QApplication& app);
