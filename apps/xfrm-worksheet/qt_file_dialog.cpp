// The layer's open and save dialogs as QFileDialogs: the request's title, filters,
// proposed name and default extension; every name the user accepts is offered to the
// layer, whose hook may refuse it and keep the dialog open.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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

protected:
    void accept() override {
        QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) return QFileDialog::accept();
        QFileInfo name(chosen.first());
        uint32_t flags = session_->request->flags;
        // Folders are opened, and what the desktop checks itself it checks first.
        bool missingFile = (flags & OFN_FILEMUSTEXIST) && !name.exists();
        bool missingPath = (flags & OFN_PATHMUSTEXIST) && !name.absoluteDir().exists();
        if (name.isDir() || missingFile || missingPath) return QFileDialog::accept();
        QByteArray bytes = LayerTextOf(QDir::toNativeSeparators(name.filePath()), false);
        if (session_->offer(session_, bytes.constData())) QDialog::accept();
    }

private:
    FileDialogSession *session_;
};

} // namespace

bool RunQtFileDialog(FileDialogSession *session) {
    const OpenFileName *request = session->request;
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
    return dialog.exec() == QDialog::Accepted;
}
