/*
 * Sets up the shared poster tiles as a grid.
 */
#include "widgets/poster_grid.h"

PosterGrid::PosterGrid(const TileLook& look, QWidget* parent) : PosterTiles(TileFlow::grid, look, parent) {
    setReservesScrollBar(true);
}
