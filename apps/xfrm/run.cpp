// xfrm run: reads a worksheet, runs a transform over it as the editor's Execute does, and
// writes the worksheet back.
#include <algorithm>
#include <string>

#include <unistd.h>

#include "commands.h"
#include "csv.h"
#include "file_io.h"
#include "platform/platform.h"
#include "report.h"
#include "session.h"
#include "trace.h"
#include "transform_source.h"
#include "worksheet_window.h"
#include "xfrm.h"

namespace {

// Room for new columns beside the data.
constexpr uint16_t kDefaultColumns = 256;
// The library's error code "The data worksheet window specified does not have a matrix".
constexpr uint16_t kErrNoMatrix = 33830;

struct Worksheet {
    DwHandle handle = DwCreateWorksheet();
    ~Worksheet() {
        if (handle) DwFreeWorksheet(handle);
    }
};

struct HostWindow {
    WindowHandle handle;
    ~HostWindow() { DestroyWorksheetWindow(handle); }
};

// Reads the data file into the worksheet; 0 or the exit status after the report.
int readData(const CommandLine &line, DwHandle worksheet, const CsvFormat &format,
             CsvExtent *extent) {
    if (line.dataPath.empty()) return kExitSuccess;
    std::string text;
    std::string error;
    const std::string name = line.dataPath == "-" ? kStandardInputName : line.dataPath;
    if (!ReadWholeFile(line.dataPath, &text, &error)) {
        ReportFailure(name + ": " + error);
        return kExitFileError;
    }
    CsvStatus status = ReadCsv(text, worksheet, format, extent);
    if (!status.ok) {
        ReportFailure(name + ":" + std::to_string(status.line) + ": " + status.message);
        return kExitFileError;
    }
    return kExitSuccess;
}

// The editor's Execute against the host's window: size and data handle from the window,
// set-up, angle unit, trace callback with pacing 30, the lines, the run. Returns its
// result; on failure the error has been reported with its place.
uint16_t executeTransform(LibrarySession &session, WindowHandle window,
                          const TransformSource &source, uint16_t units, bool watch) {
    auto lastCell = static_cast<uint32_t>(SendPlatformMessage(window, kWorksheetQuery,
                                                              kQueryLastCell, 0));
    auto columns = static_cast<uint16_t>((lastCell & 0xFFFFu) + 1);
    auto rows = static_cast<uint16_t>((lastCell >> 16) + 1);
    auto data = static_cast<DwHandle>(SendPlatformMessage(window, kWorksheetQuery,
                                                          kQueryDataHandle, 0));
    if (data == 0) {
        ReportFailure("the worksheet window has no data matrix");
        return kErrNoMatrix;
    }
    if (uint16_t result = EVSETUPFORDW(columns, rows, data)) {
        ReportTransformError(session, source, nullptr);
        return result;
    }
    if (units) EVSETTRIGUNITS(units);
    StartTrace(watch, ::isatty(STDERR_FILENO) != 0);
    EVSETTRACEFUNC(HostTrace);
    EVSETTRACEFREQ(30);

    LineList lines(source.text);
    uint16_t result = ExecuteTransformText(lines.lines());
    EndTrace();
    if (result != 0) {
        ErrorPlace place = RecordedPlace();
        ReportTransformError(session, source, &place);
    }
    EVCLEANUP();
    EVSETTRACEFUNC(nullptr);
    return result;
}

// The text goes out in pieces as it is made, never held whole.
int writeResult(const CommandLine &line, DwHandle worksheet, const CsvFormat &format) {
    std::string error;
    if (line.outputPath.empty() || line.outputPath == "-") {
        if (WriteCsv(worksheet, format, [&error](std::string_view piece) {
                return WriteStandardOutput(piece, &error);
            }))
            return kExitSuccess;
        ReportFailure("standard output: " + error);
        return kExitFileError;
    }
    ReplacementFile output(line.outputPath);
    if (!output.open(&error) ||
        !WriteCsv(worksheet, format, [&](std::string_view piece) {
            return output.write(piece, &error);
        })) {
        ReportFailure(line.outputPath + ": " + error);
        return kExitFileError;
    }
    if (Interrupted()) return kExitInterrupted; // the temporary file goes, the target stays
    if (!output.commit(&error)) {
        ReportFailure(line.outputPath + ": " + error);
        return kExitFileError;
    }
    return kExitSuccess;
}

} // namespace

int RunCommand(const CommandLine &line) {
    InstallInterruptHandler();
    LibrarySession session;
    TransformSource source;
    if (int status = OpenSessionAndSource(line, &session, &source)) return status;

    Worksheet worksheet;
    if (!worksheet.handle) {
        ReportFailure("no worksheet can be created");
        return kExitTransformError;
    }
    CsvFormat format;
    format.delimiter = DelimiterForName(line.dataPath);
    format.titleRow = line.titleRow;
    CsvExtent extent;
    if (int status = readData(line, worksheet.handle, format, &extent)) return status;

    uint16_t columns = line.columns ? line.columns : std::max(kDefaultColumns, extent.columns);
    uint16_t rows = line.rows ? line.rows : static_cast<uint16_t>(DW_MAX_ROWS);
    HostWindow window{CreateWorksheetWindow(worksheet.handle, columns, rows)};
    if (!window.handle || EVSETWORKSHEETWINDOW(window.handle) != 0) {
        ReportFailure("the worksheet window cannot be made");
        return kExitTransformError;
    }
    // The unit: the command line's, else a transform file's own (already set), else degrees.
    uint16_t units = line.units ? line.units : source.unitFromFile ? 0 : TRIG_DEGREES;
    uint16_t result = executeTransform(session, window.handle, source, units, line.watch);
    EVSETWORKSHEETWINDOW(0);
    // A Ctrl-C that came too late to stop the run still keeps the output as it was.
    if (Interrupted()) return kExitInterrupted;
    if (result != 0) return kExitTransformError;

    CsvFormat output = format;
    if (!line.outputPath.empty() && line.outputPath != "-")
        output.delimiter = DelimiterForName(line.outputPath);
    output.lineEnd = extent.crlf ? "\r\n" : "\n";
    return writeResult(line, worksheet.handle, output);
}
