// The layer's open and save dialogs as QFileDialogs: the request's title, filters,
// proposed name and default extension; every name the user accepts is offered to the
// layer, whose hook may refuse it and keep the dialog open.
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "qt_backend_parts.h"

namespace {

// "Transform File (*.xfm)\0*.xfm\0\0" into Qt's "Transform File (*.xfm)".
QStringList nameFiltersOf(const char *filter) {
    QStringList filters;
    if (!filter) return filters;
    for (const char *p = filter; *p;) {
        QString description = QtTextOf(p);
        p += std::strlen(p) + 1;
        if (!*p) break;
        QString patterns = QtTextOf(p).replace(u';', u' ');
        p += std::strlen(p) + 1;
        QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return filters;
}

class LayerFileDialog : public QFileDialog {
public:
    LayerFileDialog(FileDialogSession *session, QWidget *parent)
        : QFileDialog(parent), session_(session) {}

    // Whether the layer took a name (only then did the user choose one).
    bool taken() const { return taken_; }

protected:
    // The dialog closes only on a name the layer took; what the desktop checks itself
    // (folders, missing files) it checks first.
    void accept() override {
        QString chosen = chosenName();
        if (chosen.isEmpty()) return;
        QFileInfo name(chosen);
        if (name.isDir()) {
            setDirectory(name.absoluteFilePath());
            clearChoice();
            return;
        }
        uint32_t flags = session_->request->flags;
        if ((flags & OFN_PATHMUSTEXIST) && !name.absoluteDir().exists())
            return warn(QStringLiteral("%1\nThe folder does not exist.").arg(name.absolutePath()));
        if ((flags & OFN_FILEMUSTEXIST) && !name.exists())
            return warn(QStringLiteral("%1\nFile not found. Check the file name and try again.")
                            .arg(name.fileName()));

        // One Return reaches here twice (the name field, then the default button): a
        // name just refused is not offered again until the event is over.
        QString path = QDir::toNativeSeparators(name.absoluteFilePath());
        if (offering_ || path == refused_) return;
        offering_ = true;
        bool taken = session_->offer(session_, LayerTextOf(path, false).constData());
        offering_ = false;
        if (taken) {
            taken_ = true;
            return QDialog::accept();
        }
        refused_ = path;
        QTimer::singleShot(0, this, [this] { refused_.clear(); });
        clearChoice();
    }

private:
    // The one name the dialog has chosen; with several (the field lists quoted names),
    // what the field starts with.
    QString chosenName() const {
        QStringList selected = selectedFiles();
        if (selected.size() <= 1) return selected.value(0);
        auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QString typed = field ? field->text().trimmed() : QString();
        if (typed.startsWith(u'"')) typed = typed.section(u'"', 1, 1);
        for (const QString &name : selected)
            if (QFileInfo(name).fileName() == typed) return name;
        return selected.first();
    }

    // A refused or opened choice is not kept selected: the next name stands alone.
    void clearChoice() {
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            if (view->selectionModel()) view->selectionModel()->clearSelection();
    }

    void warn(const QString &text) { QMessageBox::warning(this, windowTitle(), text); }

    FileDialogSession *session_;
    bool offering_ = false;
    bool taken_ = false;
    QString refused_;
};

QString &pendingAnswer() {
    static QString answer;
    return answer;
}

} // namespace

void AnswerNextOpenDialog(const QString &path) { pendingAnswer() = path; }

bool RunQtFileDialog(FileDialogSession *session) {
    const OpenFileName *request = session->request;
    if (!session->save && !pendingAnswer().isEmpty()) {
        QString path = QDir::toNativeSeparators(QFileInfo(pendingAnswer()).absoluteFilePath());
        pendingAnswer().clear();
        return session->offer(session, LayerTextOf(path, false).constData());
    }
    LayerFileDialog dialog(session, TopLevelWidgetOf(request->owner));
    dialog.setObjectName(QStringLiteral("layerFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the hook needs our accept()
    dialog.setWindowTitle(QtTextOf(request->title));
    dialog.setAcceptMode(session->save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(session->save || !(request->flags & OFN_FILEMUSTEXIST)
                           ? QFileDialog::AnyFile
                           : QFileDialog::ExistingFile);
    // The library asks its own overwrite question; one question is enough.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = nameFiltersOf(request->filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = request->filterIndex > 0 ? request->filterIndex - 1 : 0;
        dialog.selectNameFilter(filters.value(index, filters.first()));
    }
    if (request->defaultExtension && *request->defaultExtension)
        dialog.setDefaultSuffix(QtTextOf(request->defaultExtension));
    QString proposed = QtTextOf(request->file ? request->file : "");
    dialog.setDirectory(QDir::current());
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    return dialog.exec() == QDialog::Accepted && dialog.taken();
}
