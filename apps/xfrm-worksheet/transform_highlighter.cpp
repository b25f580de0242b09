// The transform language's highlighter: a small scanner over each line that finds what
// the language's lexers find (words, numbers, quoted texts, comments) and colours it.
#include "transform_highlighter.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSet>

#include "host_support.h"

namespace {

// The words of the statement and expression languages, and the dotted comparisons.
const QSet<QString> &keywords() {
    static const QSet<QString> words = {
        QStringLiteral("if"),   QStringLiteral("then"), QStringLiteral("else"),
        QStringLiteral("end"),  QStringLiteral("for"),  QStringLiteral("to"),
        QStringLiteral("in"),   QStringLiteral("step"), QStringLiteral("do"),
        QStringLiteral("into"), QStringLiteral("put"),  QStringLiteral("or"),
        QStringLiteral("and"),  QStringLiteral("not"),
    };
    return words;
}

const QSet<QString> &dottedOperators() {
    static const QSet<QString> operators = {
        QStringLiteral(".lt."), QStringLiteral(".gt."), QStringLiteral(".eq."),
        QStringLiteral(".le."), QStringLiteral(".ge."), QStringLiteral(".ne."),
    };
    return operators;
}

const QSet<QString> &builtinNames() {
    // The set is filled once, on the first call, and shared afterwards. Names are lower-cased here
    // because highlightBlock looks words up in lower case; a name kept in mixed case would never
    // match.
    static const QSet<QString> names = [] {
        QSet<QString> made;
        for (int i = 0; i < BuiltinNameCount(); ++i)
            made.insert(QString::fromLatin1(BuiltinName(i)).toLower());
        return made;
    }();
    return names;
}

// Only ASCII letters count, plus the underscore, so an accented letter ends a word and is left
// uncoloured.
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The end of a number starting at i: digits, a decimal point, digits, an exponent.
int numberEnd(const QString &line, int i) {
    int n = static_cast<int>(line.size());
    while (i < n && isDigit(line[i])) ++i;
    if (i < n && line[i] == u'.') {
        ++i;
        while (i < n && isDigit(line[i])) ++i;
    }
    // The exponent is taken only when a digit follows the e and its optional sign, and i stays put
    // until then. "2e-3" ends at 4, but "2else" ends at 1, which leaves "else" to be scanned as a
    // keyword.
    if (i < n && (line[i] == u'e' || line[i] == u'E')) {
        int j = i + 1;
        if (j < n && (line[j] == u'+' || line[j] == u'-')) ++j;
        if (j < n && isDigit(line[j])) {
            i = j;
            while (i < n && isDigit(line[i])) ++i;
        }
    }
    return i;
}

QTextCharFormat colour(const char *name, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(QColor(QString::fromLatin1(name)));
    if (bold) format.setFontWeight(QFont::Bold);
    format.setFontItalic(italic);
    return format;
}

} // namespace

TransformHighlighter::TransformHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {
    formats_[Keyword] = colour("#00008b", true);
    formats_[Builtin] = colour("#005f87");
    formats_[Number] = colour("#8b008b");
    formats_[Text] = colour("#a0522d");
    formats_[Comment] = colour("#5f7f5f", false, true);
}

// Each line is scanned on its own, with no state carried over from the line before. Every branch
// must move i forward or return, or the loop would hang.
void TransformHighlighter::highlightBlock(const QString &line) {
    int n = static_cast<int>(line.size());
    int i = 0;
    while (i < n) {
        QChar c = line[i];
        if (c == u';' || c == u'\'') { // a comment runs to the end of the line
            setFormat(i, n - i, formats_[Comment]);
            return;
        }
        if (c == u'"') {
            // Taking the quoted text in one step keeps a semicolon or apostrophe inside it from
            // starting a comment. With no closing quote, indexOf gives -1 and the colour runs to
            // the end of the line.
            int close = static_cast<int>(line.indexOf(u'"', i + 1));
            int end = close < 0 ? n : close + 1;
            setFormat(i, end - i, formats_[Text]);
            i = end;
        } else if (isLetter(c)) {
            int end = i + 1;
            while (end < n && (isLetter(line[end]) || isDigit(line[end]))) ++end;
            // The whole word is read before the lookup, so "format" is not coloured for its "for".
            // Words in neither set keep the default format.
            QString word = line.mid(i, end - i).toLower();
            if (keywords().contains(word)) setFormat(i, end - i, formats_[Keyword]);
            else if (builtinNames().contains(word)) setFormat(i, end - i, formats_[Builtin]);
            i = end;
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(line[i + 1]))) {
            // A leading point gets here only with a digit after it, as in ".5"; ".lt." falls
            // through to the next branch.
            int end = numberEnd(line, i);
            setFormat(i, end - i, formats_[Number]);
            i = end;
        } else if (c == u'.' && i + 3 < n && dottedOperators().contains(line.mid(i, 4).toLower())) {
            setFormat(i, 4, formats_[Keyword]);
            i += 4;
        } else {
            ++i;
        }
    }
}

void DecorateTransformEdit(QPlainTextEdit *edit) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    edit->setFont(fixed);
    // The document becomes the highlighter's parent and deletes it, so no pointer is kept. Call
    // this once per document, since a second call would attach another highlighter.
    new TransformHighlighter(edit->document());
}
