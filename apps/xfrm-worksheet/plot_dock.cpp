// The plot dock over Qt Charts: one series per chosen column against the first (or the
// row number), only the rows where both are numbers, and the PNG and SVG export.
#include "plot_dock.h"

#include <cmath>

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include "cell_text.h"

namespace {

// Turns chosen worksheet columns into chart series and writes the chart to an image file. plot()
// stores the handle and the column list, and refresh() rebuilds every series from the cells, so it
// can be called again after the data change. The axes are made once in the constructor and reused
// by each rebuild. Choosing a kind, by button or by call, goes through setKind(), which ends in
// the same refresh().
QString columnName(DwHandle worksheet, int column) {
    const char *title = DwGetTitle(worksheet, static_cast<uint16_t>(column));
    return title && *title ? QString::fromUtf8(title) : QStringLiteral("col(%1)").arg(column + 1);
}

bool numberAt(DwHandle worksheet, int column, int row, double *out) {
    CellValue value = ReadCell(worksheet, column, row);
    // NaN and infinities are turned away along with texts and empty cells, as one of them would
    // spoil the axis limits computed in refresh().
    if (value.kind != DW_CELL_NUMBER || std::isnan(value.number) || std::isinf(value.number)) return false;
    *out = static_cast<double>(value.number);
    return true;
}

} // namespace

PlotDock::PlotDock(QWidget *parent) : QDockWidget(QStringLiteral("Plot"), parent) {
    setObjectName(QStringLiteral("plotDock"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    line_ = new QRadioButton(QStringLiteral("&Line"), body);
    scatter_ = new QRadioButton(QStringLiteral("Sc&atter"), body);
    // Checked before the signal is connected, and in step with the initial kind_, so construction
    // triggers no refresh.
    line_->setChecked(true);
    auto *save = new QPushButton(QStringLiteral("E&xport..."), body);
    save->setObjectName(QStringLiteral("plotExport"));
    bar->addWidget(line_);
    bar->addWidget(scatter_);
    bar->addStretch();
    bar->addWidget(save);
    layout->addLayout(bar);
    auto *chart = new QChart;
    xAxis_ = new QValueAxis;
    yAxis_ = new QValueAxis;
    for (QValueAxis *axis : {xAxis_, yAxis_}) {
        axis->setLabelFormat(QStringLiteral("%g"));
        axis->setTickCount(5);
    }
    chart->addAxis(xAxis_, Qt::AlignBottom);
    chart->addAxis(yAxis_, Qt::AlignLeft);
    view_ = new QChartView(chart, body);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(340, 240);
    layout->addWidget(view_);
    // The body gets its layout before it goes into the dock; a layout added afterwards would need
    // the body shown explicitly.
    setWidget(body);
    // The two buttons share a parent and so exclude each other; line_ toggles on every switch,
    // which makes one connection enough.
    connect(line_, &QRadioButton::toggled, this, [this](bool on) { setKind(on ? Kind::Line : Kind::Scatter); });
    connect(save, &QPushButton::clicked, this, [this] { chooseAndExport(); });
}

QChart *PlotDock::chart() const { return view_->chart(); }

void PlotDock::plot(DwHandle worksheet, std::vector<int> columns) {
    worksheet_ = worksheet;
    columns_ = std::move(columns);
    refresh();
}

// kind_ is set before the button is checked, because checking it can toggle line_ and call this
// method again. That inner call finds the kind already equal and returns, so the chart is rebuilt
// once.
void PlotDock::setKind(Kind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    (kind == Kind::Line ? line_ : scatter_)->setChecked(true);
    refresh();
}

void PlotDock::refresh() {
    QChart *chart = view_->chart();
    // The chart deletes the series it owns here; no pointer to one may be kept across a refresh.
    chart->removeAllSeries();
    if (!worksheet_ || columns_.empty()) {
        xAxis_->setTitleText(QString());
        return;
    }
    // A single column is plotted against its row number, so the loop starts at 0; with more,
    // column 0 of the list is x and the series start at 1.
    bool byRow = columns_.size() == 1;
    int x = columns_.front();
    QValueAxis *xAxis = xAxis_, *yAxis = yAxis_;
    xAxis->setTitleText(byRow ? QStringLiteral("row") : columnName(worksheet_, x));
    double low = 0, high = 0, left = 0, right = 0;
    bool any = false;
    for (std::size_t i = byRow ? 0 : 1; i < columns_.size(); ++i) {
        int y = columns_[i];
        QXYSeries *series = kind_ == Kind::Line ? static_cast<QXYSeries *>(new QLineSeries)
                                                : static_cast<QXYSeries *>(new QScatterSeries);
        series->setName(columnName(worksheet_, y));
        if (auto *dots = qobject_cast<QScatterSeries *>(series)) dots->setMarkerSize(7);
        int rows = int(std::max(DwColumnLengthWide(worksheet_, static_cast<uint16_t>(y)),
                                byRow ? 0u : DwColumnLengthWide(worksheet_, static_cast<uint16_t>(x))));
        QList<QPointF> points;
        for (int r = 0; r < rows; ++r) {
            double px = r + 1, py = 0;
            // A row counts only when both cells are numbers. With x 1, 2, 3 and y 10, a text, 30
            // the points are (1, 10) and (3, 30), and a line series joins them directly.
            if (!byRow && !numberAt(worksheet_, x, r, &px)) continue;
            if (!numberAt(worksheet_, y, r, &py)) continue;
            points << QPointF(px, py);
            // The first point sets all four limits; starting from 0 would pull the origin into
            // every plot, even one whose values run from 100 to 110.
            if (!any) left = right = px, low = high = py;
            left = std::min(left, px), right = std::max(right, px);
            low = std::min(low, py), high = std::max(high, py);
            any = true;
        }
        series->replace(points);
        chart->addSeries(series);
        // An axis can be attached only once the series is in the chart.
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    if (any) {
        // Five percent of the span is added at each end: x from 1 to 11 becomes 0.5 to 11.5 before
        // rounding to nice numbers. When all values are equal the span is zero, and a padding of 1
        // keeps the range from collapsing. Without any point the axes keep their former range.
        double xPad = right > left ? (right - left) * 0.05 : 1, yPad = high > low ? (high - low) * 0.05 : 1;
        xAxis->setRange(left - xPad, right + xPad);
        yAxis->setRange(low - yPad, high + yPad);
        xAxis->applyNiceNumbers();
        yAxis->applyNiceNumbers();
    }
    chart->legend()->setVisible(chart->series().size() > 1 || !byRow);
}

// The suffix decides the format: svg in any case gives a drawing, and everything else is written
// as PNG. error must point to a string, which is set only on failure.
bool PlotDock::exportImage(const QString &path, QString *error) const {
    QSize size = view_->size().expandedTo(QSize(480, 320));
    bool svg = QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&generator)) {
            *error = QStringLiteral("%1 cannot be written.").arg(path);
            return false;
        }
        view_->render(&painter, QRectF(QPointF(0, 0), size), view_->rect());
        // The SVG generator finishes its file when painting ends, so the size can be checked only
        // after this.
        painter.end();
        if (QFileInfo(path).size() > 0) return true;
        *error = QStringLiteral("%1 cannot be written.").arg(path);
        return false;
    }
    QPixmap picture = view_->grab();
    if (picture.save(path, "PNG")) return true;
    *error = QStringLiteral("%1 cannot be written.").arg(path);
    return false;
}

void PlotDock::chooseAndExport() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Plot"), QString(),
                                                QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    // An empty path means the user cancelled.
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    QString error;
    if (!exportImage(path, &error)) QMessageBox::warning(this, QStringLiteral("Export Plot"), error);
}
