// Colours for the transform language in the editor's edit control: keywords, built-in
// names, numbers, quoted texts and comments. Only the look changes, never the text.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TransformHighlighter : public QSyntaxHighlighter {
public:
    enum Role { Keyword, Builtin, Number, Text, Comment, RoleCount };

    explicit TransformHighlighter(QTextDocument *document);

    // The format of each role, for tests and for the legend.
    const QTextCharFormat &format(Role role) const { return formats_[role]; }

protected:
    void highlightBlock(const QString &line) override;

private:
    QTextCharFormat formats_[RoleCount];
};

// Gives an edit control the editor's fixed-pitch font and the highlighter.
class QPlainTextEdit;
void DecorateTransformEdit(QPlainTextEdit *edit);
