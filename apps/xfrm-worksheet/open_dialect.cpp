// The Open dialog's dialect choices, one small dialog over the worksheet-file library's
// CsvFormat.
#include "open_dialect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

namespace {

// Shows a modal form filled from a CsvFormat and writes the choices back into it only on OK, so
// Cancel leaves the caller's format untouched. The delimiter list comes from a table whose
// characters travel as item data, while the encoding is carried by its position in the list. Two
// of the check boxes ask the opposite of the field they stand for and are inverted both on the way
// in and on the way out.
struct DelimiterChoice {
    const char *label;
    char delimiter; // 0 = found from the file
};
constexpr DelimiterChoice kDelimiters[] = {
    {"Found from the file", 0}, {"Comma", ','}, {"Semicolon", ';'},
    {"Tab", '\t'},              {"Pipe (|)", '|'}, {"Space", ' '},
};

} // namespace

bool ChooseOpenDialect(QWidget *parent, const QString &fileName, CsvFormat *format) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("openDialect"));
    dialog.setWindowTitle(QStringLiteral("Open %1").arg(QFileInfo(fileName).fileName()));
    auto *layout = new QFormLayout(&dialog);

    auto *delimiter = new QComboBox(&dialog);
    delimiter->setObjectName(QStringLiteral("delimiter"));
    for (const DelimiterChoice &choice : kDelimiters) {
        // The character is stored as an int and cast back after OK: a comma goes in as 44 and
        // comes out as ','.
        delimiter->addItem(QString::fromLatin1(choice.label), QVariant(int(choice.delimiter)));
        // The item just added is the last, hence count() - 1. A delimiter that is not in the table
        // leaves the first entry selected, and OK then stores 0.
        if (choice.delimiter == format->delimiter) delimiter->setCurrentIndex(delimiter->count() - 1);
    }
    layout->addRow(QStringLiteral("&Delimiter:"), delimiter);

    auto *encoding = new QComboBox(&dialog);
    encoding->setObjectName(QStringLiteral("encoding"));
    encoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("Latin-1")});
    // Index 1 must stay Latin-1 here, in the item list above and in the reading after OK.
    encoding->setCurrentIndex(format->encoding == CsvEncoding::latin1 ? 1 : 0);
    layout->addRow(QStringLiteral("&Encoding:"), encoding);

    const auto addBox = [&](const char *name, const QString &text, bool checked) {
        auto *box = new QCheckBox(text, &dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        layout->addRow(box);
        return box;
    };
    QCheckBox *titles = addBox("titleRow", QStringLiteral("The first row holds the column &titles"),
                               format->titleRow);
    QCheckBox *comma = addBox("decimalComma", QStringLiteral("Numbers have a decimal &comma (18,4)"),
                              format->decimalComma);
    // Inverted: trimBlanks true shows this box unchecked, and checking it stores trimBlanks false.
    // The quoted-numbers box works the same way.
    QCheckBox *blanks = addBox("keepBlanks", QStringLiteral("&Keep blanks around fields"),
                               !format->trimBlanks);
    QCheckBox *quoted = addBox("quotedText", QStringLiteral("&Quoted numbers stay texts"),
                               !format->quotedNumbers);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);

    // The dialog lives on the stack, so its widgets can still be read after exec() returns.
    if (dialog.exec() != QDialog::Accepted) return false;
    format->delimiter = static_cast<char>(delimiter->currentData().toInt());
    format->encoding = encoding->currentIndex() == 1 ? CsvEncoding::latin1 : CsvEncoding::utf8;
    format->titleRow = titles->isChecked();
    format->decimalComma = comma->isChecked();
    format->trimBlanks = !blanks->isChecked();
    format->quotedNumbers = !quoted->isChecked();
    return true;
}
