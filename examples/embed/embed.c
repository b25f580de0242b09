/* embed.c - a C program that runs a transform over a worksheet it fills itself. */
#include <stdio.h>
#include <xfrm.h>

int main(void)
{
    static const double readings[] = {18.4, 18.6, 18.7, 19.5, 21.2, 22.0};
    /* The text counts columns from 1 but the Dw calls from 0, so col(3) is read back as column 2;
       its first row is 18.4 * 9 / 5 + 32 = 65.12. NULL ends the list. */
    char *transform[] = {"col(2) = runavg(col(1), 3)", "col(3) = col(1) * 9 / 5 + 32", NULL};
    uint16_t context = 0, row, rows = sizeof readings / sizeof readings[0];
    DwHandle sheet = DwCreateWorksheet();
    const char *errorClass, *message, *argument;

    if (!sheet || !INITTRANSFORMS(1) || EVOPENTFCONTEXT(&context, 1, 0) != 0) return 1;
    EVSETTFCONTEXT(0, context);
    for (row = 0; row < rows; ++row) DwPutNumber(sheet, 0, row, readings[row]);
    /* A failed setup skips the run, and either failure is reported below. */
    if (EVSETUPFORDW(3, rows, sheet) != 0 || ExecuteTransformText(transform) != 0) {
        EVERRORMESSAGE(&errorClass, &message, &argument);
        fprintf(stderr, "%s: %s %s\n", errorClass, message, argument);
        return 1;
    }
    for (row = 0; row < rows; ++row) {
        DwCell cell;
        /* DwCellToNumber writes a whole long double, so plain doubles here would be overrun. */
        long double mean, fahrenheit;
        DwGetCell(sheet, 1, row, &cell);
        DwCellToNumber(&cell, &mean);
        DwGetCell(sheet, 2, row, &cell);
        DwCellToNumber(&cell, &fahrenheit);
        printf("%.1f %.2Lf %.2Lf\n", readings[row], mean, fahrenheit);
    }
    EVCLEANUP(); /* frees what the transform defined */
    /* The context closes only after the cleanup that works within it. */
    EVCLOSETFCONTEXT(context, 0);
    SHUTDOWNTRANSFORMS(1);
    DwFreeWorksheet(sheet);
    return 0;
}
