// xfrm run: reads a worksheet, runs a transform over it as the editor's Execute does, and
// writes the worksheet back.
#include <algorithm>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "commands.h"
#include "library_codes.h"
#include "apps/common/csv.h"
#include "apps/common/file_io.h"
#include "apps/common/worksheet_file.h"
#include "apps/common/worksheet_formats.h"
#include "platform/platform.h"
#include "report.h"
#include "session.h"
#include "title_hint.h"
#include "trace.h"
#include "transform_source.h"
#include "worksheet_window.h"
#include "xfrm.h"

namespace {

// Room for new columns beside the data.
constexpr uint16_t kDefaultColumns = 256;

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

// Where the worksheet comes from: -d, else standard input when it is open, no terminal and
// not the transform's, else nowhere (an empty worksheet).
std::string dataSource(const CommandLine &line) {
    if (!line.dataPath.empty()) return line.dataPath;
    bool transformOnStdin = !line.transformText && line.transformPath == "-";
    bool open = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    if (!transformOnStdin && open && ::isatty(STDIN_FILENO) == 0) return "-";
    return {};
}

// The dialect the options ask for; the delimiter 0 (found from the data) unless given.
CsvFormat dataFormat(const CommandLine &line) {
    CsvFormat format = UsualReadingFormat();
    format.delimiter = line.data.delimiter;
    format.titleRow = line.titleRow;
    format.decimalComma = line.data.decimalComma;
    format.trimBlanks = !line.data.keepBlanks;
    format.quotedNumbers = !line.data.quotedText;
    format.encoding = line.data.latin1 ? CsvEncoding::latin1 : CsvEncoding::utf8;
    return format;
}

std::string delimiterName(char delimiter) {
    switch (delimiter) {
    case '\t': return "tab";
    case ' ': return "space";
    default: return std::string("'") + delimiter + "'";
    }
}

// Reads the data into the worksheet, a piece at a time; 0 or the exit status after the
// report. *format comes back with the delimiter the data was read with.
int readData(const CommandLine &line, const std::string &path, DwHandle worksheet,
             CsvFormat *format, CsvExtent *extent, CsvOriginal *original) {
    if (path.empty()) return kExitSuccess;
    const std::string name = path == "-" ? kStandardInputName : path;
    std::string message;
    const bool read = ReadWorksheetFile(path, name, worksheet, format, extent, original, &message);
    if (Interrupted()) return kExitInterrupted; // also when the read ended as the signal came
    if (!read) {
        ReportFailure(message);
        return kExitFileError;
    }
    if (line.data.verbose)
        ReportFailure(name + ": " + std::to_string(extent->rows) + " rows, " +
                      std::to_string(extent->columns) + " columns, delimiter " +
                      delimiterName(format->delimiter) +
                      (extent->detected ? " (found from the first lines)" : "") +
                      (format->decimalComma ? ", decimal comma" : "") +
                      (extent->crlf ? ", CR LF line ends" : ""));
    return kExitSuccess;
}

// Sets the titles of --title.
int setTitles(const CommandLine &line, DwHandle worksheet) {
    for (const auto &[column, title] : line.data.titles)
        if (DwSetTitle(worksheet, static_cast<uint16_t>(column - 1),
                       title.empty() ? nullptr : title.c_str()) != 0) {
            ReportFailure("--title " + std::to_string(column) + "=" + title +
                          ": the worksheet refused the title");
            return kExitFileError;
        }
    return kExitSuccess;
}

// The editor's Execute against the host's window: size and data handle from the window,
// set-up, angle unit, trace callback with pacing 30, the lines, the run. Returns its
// result; on failure the error has been reported with its place.
uint16_t executeTransform(LibrarySession &session, WindowHandle window,
                          const TransformSource &source, uint16_t units, bool watch,
                          int64_t dataRows) {
    auto lastCell = static_cast<uint32_t>(SendPlatformMessage(window, kWorksheetQuery,
                                                              kQueryLastCell, 0));
    auto columns = static_cast<uint16_t>((lastCell & 0xFFFFu) + 1);
    auto rows = static_cast<uint32_t>(SendPlatformMessage(window, kWorksheetQuery,
                                                          XFRM_QUERY_ROWS, 0));
    if (rows == 0) rows = (lastCell >> 16) + 1; // a window that gives the 16-bit figure only
    auto data = static_cast<DwHandle>(SendPlatformMessage(window, kWorksheetQuery,
                                                          kQueryDataHandle, 0));
    if (data == 0) {
        ReportFailure("the worksheet window has no data matrix");
        return kErrNoMatrix;
    }
    if (uint16_t result = EVSETUPFORDW32(columns, rows, data)) {
        ReportTransformError(session, source, nullptr);
        return result;
    }
    if (units) EVSETTRIGUNITS(units);
    StartTrace(watch, ::isatty(STDERR_FILENO) != 0, PlanProgress(source.text, dataRows));
    EVSETTRACEFUNC(HostTrace);
    EVSETTRACEFREQ(30);
    // Progress and the interrupt want only the stop question: whole blocks run between.
    EVSETTRACEDETAIL(watch ? TRACE_EVERY_NODE : TRACE_PROGRESS);

    LineList lines(source.text);
    uint16_t result = ExecuteTransformText(lines.lines());
    EndTrace();
    if (result != 0) {
        ErrorPlace place = RecordedPlace();
        ReportTransformError(session, source, &place);
        ReportUnknownTitle(source, data);
    }
    EVCLEANUP();
    EVSETTRACEFUNC(nullptr);
    return result;
}

// The output format: --to, else the output's name (.json, .md, .tsv, .csv), else the
// data's own dialect. CSV keeps the data's delimiter unless that is a tab.
OutputFormat outputFormat(const CommandLine &line, char dataDelimiter) {
    if (line.data.to != OutputFormat::byName) return line.data.to;
    const std::string &path = line.outputPath;
    auto endsWith = [&path](std::string_view tail) {
        if (path.size() < tail.size()) return false;
        for (std::size_t i = 0; i < tail.size(); ++i)
            if ((path[path.size() - tail.size() + i] | 0x20) != tail[i]) return false;
        return true;
    };
    if (endsWith(".json")) return OutputFormat::json;
    if (endsWith(".md") || endsWith(".markdown")) return OutputFormat::markdown;
    if (endsWith(".tsv")) return OutputFormat::tsv;
    if (endsWith(".csv")) return OutputFormat::csv;
    return dataDelimiter == '\t' ? OutputFormat::tsv : OutputFormat::byName;
}

// The text goes out in pieces as it is made, never held whole; a replaced file takes its
// target's place only when all of it is written.
int writeResult(const CommandLine &line, OutputTarget &output, DwHandle worksheet,
                const CsvFormat &format, const CsvOriginal &original) {
    const std::string name = line.outputPath.empty() || line.outputPath == "-"
                                 ? std::string("standard output") : line.outputPath;
    std::string error;
    // A stop request ends the writing at the next piece.
    const CsvSink sink = [&](std::string_view piece) {
        return !Interrupted() && output.write(piece, &error);
    };
    if (!output.open(&error)) {
        ReportFailure(name + ": " + error);
        return kExitFileError;
    }
    bool written = false;
    CsvFormat csv = format;
    switch (outputFormat(line, format.delimiter)) {
    case OutputFormat::json: written = WriteJson(worksheet, format.titleRow, sink); break;
    case OutputFormat::markdown:
        written = WriteMarkdown(worksheet, format.titleRow, format.decimalComma, sink);
        break;
    case OutputFormat::tsv:
        csv.delimiter = '\t';
        written = WriteCsv(worksheet, csv, sink, &original);
        break;
    case OutputFormat::csv:
        if (csv.delimiter == '\t') csv.delimiter = ',';
        written = WriteCsv(worksheet, csv, sink, &original);
        break;
    case OutputFormat::byName: written = WriteCsv(worksheet, csv, sink, &original); break;
    }
    if (!written) {
        if (Interrupted()) return kExitInterrupted; // a replacement goes, the target stays
        ReportFailure(name + ": " + error);
        return kExitFileError;
    }
    if (Interrupted()) return kExitInterrupted; // a replacement goes, the target stays
    if (!output.commit(&error)) {
        ReportFailure(name + ": " + error);
        return kExitFileError;
    }
    return kExitSuccess;
}

} // namespace

int RunCommand(const CommandLine &line) {
    InstallInterruptHandler();
    // Where the result goes is settled before any work: a folder that cannot be written
    // to fails now, not after a long run.
    OutputTarget output(line.outputPath);
    std::string error;
    if (!output.check(&error)) {
        ReportFailure(line.outputPath + ": " + error);
        return kExitFileError;
    }
    LibrarySession session;
    TransformSource source;
    if (int status = OpenSessionAndSource(line, &session, &source)) return status;

    Worksheet worksheet;
    if (!worksheet.handle) {
        ReportFailure("no worksheet can be created");
        return kExitTransformError;
    }
    const std::string dataPath = dataSource(line);
    CsvFormat format = dataFormat(line);
    if (format.delimiter == 0 && dataPath.empty()) format.delimiter = ',';
    CsvExtent extent;
    CsvOriginal original;
    if (int status = readData(line, dataPath, worksheet.handle, &format, &extent, &original))
        return status;
    if (int status = setTitles(line, worksheet.handle)) return status;

    uint16_t columns = line.columns ? line.columns : std::max(kDefaultColumns, extent.columns);
    // As many rows as the data has, and at least the classic worksheet's.
    uint32_t rows = line.rows ? line.rows : std::max<uint32_t>(DW_MAX_ROWS, extent.rows);
    HostWindow window{CreateWorksheetWindow(worksheet.handle, columns, rows)};
    if (!window.handle || EVSETWORKSHEETWINDOW(window.handle) != 0) {
        ReportFailure("the worksheet window cannot be made");
        return kExitTransformError;
    }
    // The unit: the command line's, else a transform file's own (already set), else degrees.
    uint16_t units = line.units ? line.units : source.unitFromFile ? 0 : TRIG_DEGREES;
    uint16_t result = executeTransform(session, window.handle, source, units, line.watch,
                                       extent.rows);
    EVSETWORKSHEETWINDOW(0);
    // A Ctrl-C that came too late to stop the run still keeps the output as it was.
    if (Interrupted()) return kExitInterrupted;
    if (result != 0) return kExitTransformError;

    format.lineEnd = extent.crlf ? "\r\n" : "\n";
    return writeResult(line, output, worksheet.handle, format, original);
}
