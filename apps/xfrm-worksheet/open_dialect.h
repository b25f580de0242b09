// The dialect choices of the desktop host's Open: the delimiter (or finding it from the
// file), the decimal comma, blanks, quoted numbers, the title row and the encoding, with
// the command-line host's defaults.
#pragma once

#include <QString>

#include "apps/common/csv.h"

class QWidget;

// Asks for the dialect of the file about to be opened, starting from *format; false when
// the user cancels. On OK, *format holds the choices.
bool ChooseOpenDialect(QWidget *parent, const QString &fileName, CsvFormat *format);
