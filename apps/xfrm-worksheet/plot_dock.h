// The plot dock: the chosen columns of a worksheet as a line or scatter chart (the first
// column as x when several are chosen, else the row number), drawn again whenever the
// worksheet changes, and exported as PNG or SVG.
#pragma once

#include <vector>

#include <QDockWidget>

#include "dw.h"

class QChart;
class QChartView;
class QRadioButton;
class QValueAxis;

class PlotDock : public QDockWidget {
public:
    enum class Kind { Line, Scatter };

    explicit PlotDock(QWidget *parent = nullptr);

    // Plots columns (0-based) of worksheet; an empty list clears the chart.
    void plot(DwHandle worksheet, std::vector<int> columns);
    // Reads the plotted columns again (after a transform or an edit).
    void refresh();
    void setKind(Kind kind);
    Kind kind() const { return kind_; }
    const std::vector<int> &columns() const { return columns_; }
    QChart *chart() const;

    // Writes the chart as it is shown; false with the reason.
    bool exportImage(const QString &path, QString *error) const;
    void chooseAndExport();

private:
    DwHandle worksheet_ = 0;
    std::vector<int> columns_;
    Kind kind_ = Kind::Line;
    QChartView *view_ = nullptr;
    QValueAxis *xAxis_ = nullptr; // kept: the series change, the axes stay
    QValueAxis *yAxis_ = nullptr;
    QRadioButton *line_ = nullptr;
    QRadioButton *scatter_ = nullptr;
};
