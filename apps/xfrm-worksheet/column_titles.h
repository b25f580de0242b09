// Column titles edited in the grid: a double-click on a column's header asks for its new
// title (an empty one removes it), as --title does on the command line.
#pragma once

#include <functional>

#include "dw.h"

class QTableView;

// Double-clicking a column header of grid asks for the title of that column of the
// worksheet that worksheet() gives, sets it, and calls changed().
void AllowTitleEdit(QTableView *grid, std::function<DwHandle()> worksheet,
                    std::function<void()> changed);
