#pragma once

class QComboBox;

// Gives a drop-down the interface's arrow: the style's arrow box is dropped and the arrow glyph
// sits at the trailing end in the theme's muted colour, following theme and direction changes.
void dressDropdown(QComboBox* box);
