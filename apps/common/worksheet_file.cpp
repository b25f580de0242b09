// Reading a worksheet file a piece at a time, with the delimiter rules of file names.
#include "apps/common/worksheet_file.h"

#include "apps/common/file_io.h"

// Opens path, has ReadCsv parse it into worksheet through a callback that pulls bytes from input,
// then settles the delimiter reported in *format. A failed open or parse leaves the function
// before that last step.
bool ReadWorksheetFile(const std::string &path, const std::string &name, DwHandle worksheet,
                       CsvFormat *format, CsvExtent *extent, CsvOriginal *original,
                       std::string *message) {
    InputFile input;
    std::string error;
    if (!input.open(path, &error)) {
        *message = name + ": " + error;
        return false;
    }
    // A delimiter of 0 means undecided, so a given one wins over the name.
    if (format->delimiter == 0 && DelimiterForName(path) == '\t') format->delimiter = '\t';
    CsvStatus status = ReadCsv(
        [&input](char *buffer, std::size_t size) { return input.read(buffer, size); }, worksheet,
        *format, extent, original, input.size());
    if (!status.ok) {
        *message = status.sourceFailed ? name + ": " + input.failure()
                                       : name + ":" + std::to_string(status.line) + ": " + status.message;
        return false;
    }
    format->delimiter = extent->detected && extent->columns <= 1 ? DelimiterForName(path)
                                                                 : extent->delimiter;
    // original is optional; when present, its format must carry the same final delimiter.
    if (original) original->format.delimiter = format->delimiter;
    return true;
}
