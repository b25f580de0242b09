// xfrm-worksheet: the desktop host. Opens a worksheet window for every CSV file named on
// the command line (or one empty window), with the library's tools on the screen.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "help.h"
#include "qt_backend.h"
#include "transform_highlighter.h"
#include "worksheet_window.h"
#include "xfrm.h"

// Starts Qt, the window layer's Qt backend and the transform library in that order, opens one
// worksheet window per file, and takes library and backend down in reverse after the event loop.
// Help and version requests end the process inside options.process, before the backend is
// installed. The exit status is 1 when the library does not start or no window could be made.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("xfrm"));
    QApplication::setApplicationName(QStringLiteral("xfrm-worksheet"));
    QApplication::setApplicationVersion(QStringLiteral(XFRM_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Worksheets with transforms, on the desktop."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("files"),
                                  QStringLiteral("CSV or tab-separated worksheets to open (four at most)."),
                                  QStringLiteral("[file...]"));
    options.process(app);

    InstallQtBackend();
    SetEditDecorator(DecorateTransformEdit);
    // Qt runs the filter installed last first, so F1 gets here before the input gate that
    // InstallQtBackend installed, and help works over a disabled window too.
    app.installEventFilter(new HelpKeyFilter(&app));
    if (!INITTRANSFORMS(kHostOwner)) return 1; // the library said why

    QStringList files = options.positionalArguments();
    if (files.isEmpty()) files << QString();
    for (const QString &file : files) {
        WorksheetWindow *window = WorksheetWindow::create(nullptr);
        if (!window) break;
        QString error;
        // A file that fails to open still leaves its window on the screen after the warning.
        if (!file.isEmpty() && !window->openFile(file, &error))
            QMessageBox::warning(window, QStringLiteral("xfrm worksheet"), error);
        window->show();
    }
    int status = WorksheetWindow::windows().isEmpty() ? 1 : app.exec();

    SHUTDOWNTRANSFORMS(kHostOwner);
    RemoveQtBackend();
    return status;
}
