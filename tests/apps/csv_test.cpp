// Worksheets as CSV and tab-separated text: what the reader makes of fields, quoting, line
// ends and limits, what the writer makes of cells, and round trips without loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "apps/common/csv.h"

namespace {

// Turns small delimited texts into worksheet cells and back, and checks both directions against
// values written out by hand. A fixture gives each test one worksheet and keeps the extent of the
// latest reading. Texts go in through ReadCsv, the cells are looked at through the Dw calls, and
// WriteCsv makes the text to compare. Tests that need several readings make further worksheets and
// free them themselves. Later tests also pass a CsvOriginal from the reader to the writer, which
// brings back spellings that the cell values alone do not hold.
class Csv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(sheet, 0); }
    void TearDown() override { DwFreeWorksheet(sheet); }

    // Reads into the fixture's one worksheet and replaces what the test saw in extent. Nothing is
    // cleared here between two calls, so a test that must not meet earlier titles or cells makes
    // its own worksheet.
    CsvStatus read(const std::string &text, CsvFormat format = {}) {
        return ReadCsv(text, sheet, format, &extent);
    }
    std::string write(CsvFormat format = {}) {
        std::string out;
        WriteCsv(sheet, format, &out);
        return out;
    }

    // Columns and rows count from 0, and row 0 is the first data row: a title row takes no row
    // number.
    int kindAt(uint16_t column, uint16_t row) {
        DwCell cell;
        DwGetCell(sheet, column, row, &cell);
        return DwCellKindOf(&cell);
    }
    long double numberAt(uint16_t column, uint16_t row) {
        DwCell cell;
        DwGetCell(sheet, column, row, &cell);
        EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_NUMBER);
        // EXPECT_EQ only records a wrong kind and goes on, so x starts at 0 to give the return a
        // defined value even if the conversion stores nothing.
        long double x = 0;
        DwCellToNumber(&cell, &x);
        return x;
    }
    std::string textAt(uint16_t column, uint16_t row) {
        DwCell cell;
        DwGetCell(sheet, column, row, &cell);
        EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_TEXT);
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        // A std::string must not be built from a null pointer, so null becomes a marker that shows
        // up in the failed comparison. The length is passed along, so the text need not end at a
        // zero byte.
        return text ? std::string(text, length) : "(null)";
    }
    std::string titleAt(uint16_t column) {
        const char *title = DwGetTitle(sheet, column);
        // A column without a title gives null, which becomes "(none)" here. A test can so tell a
        // missing title from an empty one.
        return title ? title : "(none)";
    }

    // Made while the fixture is constructed, thus before SetUp checks it. GoogleTest constructs a
    // new fixture for each test, so no test finds cells left by another.
    DwHandle sheet = DwCreateWorksheet();
    CsvExtent extent;
};

// ---- Reading fields ----

struct NumberCase {
    const char *field;
    long double value;
};

// The value for "0.1" is the double 0.1, not 0.1L. Where long double is wider the two differ, and
// the exact comparison then demands that the field was read as a double. 1e400L needs its suffix,
// since as a double it would be infinite.
const NumberCase kNumbers[] = {
    {"1", 1},          {"-2.5", -2.5L},      {"0.1", 0.1},
    {"1e300", 1e300},  {"+3", 3},            {".5", 0.5},
    {"5.", 5},         {"-0", -0.0L},        {"inf", INFINITY},
    {"-inf", -INFINITY}, {"Infinity", INFINITY},
    {"1e400", 1e400L}, // beyond a double: read at the cell's precision
};

TEST_F(Csv, WholeDecimalNumbersBecomeNumbers) {
    std::string text = "n\n";
    // The title line takes no row, so field i of the table lands in row i, which the checking loop
    // relies on.
    for (const NumberCase &c : kNumbers) text += std::string(c.field) + "\n";
    ASSERT_TRUE(read(text).ok);
    for (uint16_t row = 0; row < std::size(kNumbers); ++row) {
        SCOPED_TRACE(kNumbers[row].field);
        long double x = numberAt(0, row);
        EXPECT_EQ(x, kNumbers[row].value);
        // -0.0 and 0.0 compare equal, so the line above would accept a lost sign; signbit catches
        // it for "-0".
        EXPECT_EQ(std::signbit(x), std::signbit(kNumbers[row].value));
    }
}

TEST_F(Csv, NanIsTheMissingValue) {
    ASSERT_TRUE(read("n\nnan\n-nan\n").ok);
    for (uint16_t row = 0; row < 2; ++row) {
        DwCell cell;
        DwGetCell(sheet, 0, row, &cell);
        // Starting from 0 makes the test fail if the conversion stores nothing. The cell is read
        // directly because numberAt would also demand the number kind, and here only the value
        // matters.
        long double x = 0;
        DwCellToNumber(&cell, &x);
        EXPECT_TRUE(std::isnan(x));
    }
}

TEST_F(Csv, AnythingElseIsTextKeptWhole) {
    const char *texts[] = {"abc", " 1", "1 ", "0x10", "1e", "++1", "+-1", "-", ".", "1.2.3",
                           "a text much longer than fourteen characters", "Größe", "1;2"};
    // None of the texts holds a comma, a quote or a line end, so each can stand unquoted on a line
    // of its own and text i lands in row i.
    std::string text = "t\n";
    for (const char *t : texts) text += std::string(t) + "\n";
    ASSERT_TRUE(read(text).ok);
    for (uint16_t row = 0; row < std::size(texts); ++row) EXPECT_EQ(textAt(0, row), texts[row]);
}

// A quoted empty field is an empty text, as written back; only a field with nothing in it
// is an empty cell.
TEST_F(Csv, QuotedFieldsAreTextsAndEmptyFieldsEmptyCells) {
    ASSERT_TRUE(read("a,b,c,d\n\"12\",,\"\",x\n").ok);
    EXPECT_EQ(textAt(0, 0), "12");
    EXPECT_EQ(kindAt(1, 0), DW_CELL_EMPTY);
    EXPECT_EQ(textAt(2, 0), "");
    EXPECT_EQ(textAt(3, 0), "x");
    // The writer must quote 12, which would come back as a number, and the empty text, which would
    // come back as an empty cell. The text x reads back as itself and stays bare.
    EXPECT_EQ(write(), "a,b,c,d\n\"12\",,\"\",x\n");
}

TEST_F(Csv, QuotingFollowsRfc4180) {
    ASSERT_TRUE(read("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",\"a\nb\"\nlast,\"\"\"\"\n").ok);
    EXPECT_EQ(textAt(0, 0), "x, y");
    EXPECT_EQ(textAt(1, 0), "say \"hi\"");
    EXPECT_EQ(textAt(0, 1), "two\r\nlines");
    EXPECT_EQ(textAt(1, 1), "a\nb");
    EXPECT_EQ(textAt(0, 2), "last");
    // The field is four quotes: the outer two enclose it, and the doubled one inside stands for a
    // single quote.
    EXPECT_EQ(textAt(1, 2), "\"");
    // The text has six line ends. Two lie inside quotes and end no row, and one ends the title
    // row, which leaves three rows.
    EXPECT_EQ(extent.rows, 3);
    EXPECT_EQ(extent.columns, 2);
    // A quote inside an unquoted field is an ordinary character.
    ASSERT_TRUE(read("t\nab\"c\n").ok);
    EXPECT_EQ(textAt(0, 0), "ab\"c");
}

// ---- Rows, titles, line ends ----

TEST_F(Csv, TitlesComeFromTheFirstRowUnlessThereIsNone) {
    ASSERT_TRUE(read("time,\"level, m\",,note\n1,2,3,4\n").ok);
    EXPECT_EQ(titleAt(0), "time");
    EXPECT_EQ(titleAt(1), "level, m");
    // The empty third field of the title row sets no title at all, but it still takes its column,
    // so "note" belongs to column 3.
    EXPECT_EQ(titleAt(2), "(none)");
    EXPECT_EQ(titleAt(3), "note");
    EXPECT_EQ(numberAt(3, 0), 4);
    EXPECT_EQ(extent.rows, 1);

    // A second worksheet, so that the titles set by the first reading cannot be mistaken for
    // titles of this one.
    DwHandle other = DwCreateWorksheet();
    CsvFormat format;
    format.titleRow = false;
    ASSERT_TRUE(ReadCsv("time,level\n1,2\n", other, format, &extent).ok);
    EXPECT_EQ(DwGetTitle(other, 0), nullptr);
    // Without a title row both lines are data, while the same kind of text above counted its first
    // line out.
    EXPECT_EQ(extent.rows, 2);
    DwFreeWorksheet(other);
}

TEST_F(Csv, RaggedRowsAndBlankLinesKeepTheirPlaces) {
    ASSERT_TRUE(read("a,b,c\n1\n\n2,3,4,5\n,,6").ok);
    // The last line has no line end and still counts: one field, a blank line, four fields and
    // three fields make four rows.
    EXPECT_EQ(extent.rows, 4);
    // The widest row decides, not the title row: three titles, but "2,3,4,5" reaches a fourth
    // column.
    EXPECT_EQ(extent.columns, 4);
    EXPECT_EQ(numberAt(0, 0), 1);
    EXPECT_EQ(kindAt(1, 0), DW_CELL_EMPTY);
    EXPECT_EQ(kindAt(0, 1), DW_CELL_EMPTY); // the blank line is a row of empty cells
    EXPECT_EQ(numberAt(3, 2), 5);
    EXPECT_EQ(numberAt(2, 3), 6);
}

struct LineEndCase {
    const char *text;
    bool crlf;
};

TEST_F(Csv, LineEndsAndByteOrderMark) {
    // A lone CR ends a line too but is reported like LF, as crlf is true for the CR LF pair alone.
    // The texts differ only in line ends and in the mark, so one set of checks serves them all.
    const LineEndCase cases[] = {
        {"a,b\r\n1,2\r\n3,4\r\n", true},
        {"a,b\n1,2\n3,4\n", false},
        {"a,b\r1,2\r3,4", false},
        {"\xEF\xBB\xBF" "a,b\n1,2\n3,4\n", false},
    };
    for (const LineEndCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        DwHandle fresh = DwCreateWorksheet();
        ASSERT_TRUE(ReadCsv(c.text, fresh, {}, &extent).ok);
        EXPECT_EQ(extent.crlf, c.crlf);
        EXPECT_EQ(extent.rows, 2);
        // With the byte-order mark in front the title must still be exactly "a": the mark belongs
        // to the text, not to its first field.
        EXPECT_STREQ(DwGetTitle(fresh, 0), "a");
        DwCell cell;
        DwGetCell(fresh, 1, 1, &cell);
        long double x = 0;
        DwCellToNumber(&cell, &x);
        EXPECT_EQ(x, 4);
        DwFreeWorksheet(fresh);
    }
}

TEST_F(Csv, TabSeparatedData) {
    EXPECT_EQ(DelimiterForName("data.tsv"), '\t');
    EXPECT_EQ(DelimiterForName("DATA.TSV"), '\t');
    EXPECT_EQ(DelimiterForName("data.csv"), ',');
    EXPECT_EQ(DelimiterForName("-"), ',');
    CsvFormat tsv;
    tsv.delimiter = '\t';
    // With a tab as delimiter the comma is an ordinary character, so "1,5" stays one field, and
    // without decimal commas it is a text.
    ASSERT_TRUE(read("a\tb\n1,5\t2\n", tsv).ok);
    EXPECT_EQ(textAt(0, 0), "1,5");
    EXPECT_EQ(numberAt(1, 0), 2);
}

// ---- Refusals ----

struct RefusalCase {
    std::string text;
    std::size_t line;
    const char *message;
};

TEST_F(Csv, MalformedOrOversizedDataIsRefusedWithItsLine) {
    // In the last case DW_MAX_COLUMNS commas separate DW_MAX_COLUMNS + 1 fields, which is just one
    // too many.
    const RefusalCase cases[] = {
        {"a\n1\n\"open\n2\n", 3, "a quoted field is not closed"},
        {"a,b\n\"x\"y,2\n", 2, "unexpected text after a closing quote"},
        {"a\n\"two\nlines\"z\n", 3, "unexpected text after a closing quote"},
        {std::string(DW_MAX_COLUMNS, ',') + "x\n", 1,
         "more than 32767 columns; a worksheet holds no more"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.message);
        DwHandle fresh = DwCreateWorksheet();
        CsvStatus status = ReadCsv(c.text, fresh, {}, &extent);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.line, c.line);
        EXPECT_EQ(status.message, c.message);
        DwFreeWorksheet(fresh);
    }
}

TEST_F(Csv, TheLargestWorksheetIsAccepted) {
    std::string text = "t\n";
    // The title line comes on top of DW_MAX_ROWS data rows and does not count towards the limit.
    // Row r holds the number r, so a shifted or lost row shows in the last cell.
    for (int row = 0; row < DW_MAX_ROWS; ++row) text += std::to_string(row) + "\n";
    ASSERT_TRUE(read(text).ok);
    EXPECT_EQ(extent.rows, DW_MAX_ROWS);
    EXPECT_EQ(numberAt(0, DW_MAX_ROWS - 1), DW_MAX_ROWS - 1);
    EXPECT_EQ(write(), text);
}

// ---- Writing ----

TEST_F(Csv, NumbersAreWrittenAsTheShortestTextThatReadsBack) {
    // Values in a double's range are written with the digits a double needs: a third gets 16
    // digits, and 123456789012345678 becomes 123456789012345680, the nearest double, as doubles
    // lie 16 apart there. 1e400L is beyond a double and must not turn into inf.
    const long double values[] = {0.1L, 1.0L / 3, 1e300L, -2.5L, 0, 123456789012345678.0L,
                                  INFINITY, -INFINITY, 1e400L};
    const char *expected[] = {"0.1", "0.3333333333333333", "1e+300", "-2.5", "0",
                              "123456789012345680", "inf", "-inf", "1e+400"};
    for (uint16_t row = 0; row < std::size(values); ++row)
        ASSERT_EQ(DwPutNumber(sheet, 0, row, values[row]), 0);
    CsvFormat format;
    format.titleRow = false;
    std::string out = write(format);
    std::string want;
    for (const char *e : expected) want += std::string(e) + "\n";
    EXPECT_EQ(out, want);
}

TEST_F(Csv, MissingValuesEmptyCellsAndTextsAreWrittenAsTheyReadBack) {
    DwPutNumber(sheet, 0, 0, std::numeric_limits<long double>::quiet_NaN());
    DwPutNumber(sheet, 2, 0, 1);
    const std::string texts[] = {"plain", "a,b", "say \"hi\"", "two\nlines", "12", "inf", "",
                                 " padded "};
    // The texts start at row 1 because row 0 holds the missing value and the 1. Only column 1 is
    // filled in these rows, yet each is written three fields wide, hence the comma at both ends.
    for (uint16_t row = 0; row < std::size(texts); ++row)
        DwPutText(sheet, 1, static_cast<uint16_t>(row + 1), texts[row].data(), texts[row].size());
    DwSetTitle(sheet, 0, "x");
    DwSetTitle(sheet, 2, "z, q");
    // The missing value in column 0 and the untouched cell in column 1 are both written as empty
    // fields, so row 0 is ",,1". Blanks are kept when reading with this format, so " padded "
    // needs no quotes.
    EXPECT_EQ(write(), "x,,\"z, q\"\n"
                       ",,1\n"
                       ",plain,\n"
                       ",\"a,b\",\n"
                       ",\"say \"\"hi\"\"\",\n"
                       ",\"two\nlines\",\n"
                       ",\"12\",\n"
                       ",\"inf\",\n"
                       ",\"\",\n"
                       ", padded ,\n");
}

TEST_F(Csv, WriterUsesTheFormatsDelimiterAndLineEnd) {
    DwPutNumber(sheet, 0, 0, 1);
    DwPutText(sheet, 1, 0, "a\tb", 3);
    DwPutText(sheet, 2, 0, "c,d", 3);
    CsvFormat format;
    format.delimiter = '\t';
    format.titleRow = false;
    format.lineEnd = "\r\n";
    // Quoting depends on the delimiter in use: the text with a tab needs quotes here, the one with
    // a comma does not.
    EXPECT_EQ(write(format), "1\t\"a\tb\"\tc,d\r\n");
}

TEST_F(Csv, AnEmptyWorksheetWritesNothing) { EXPECT_EQ(write(), ""); }

// ---- Round trips ----

TEST_F(Csv, RoundTripLosesNothing) {
    // No CsvOriginal is used here, so the samples must already be in the writer's own form:
    // numbers in their shortest text, quotes only where they are needed, and a line end after the
    // last row.
    const std::string samples[] = {
        "time,level,flow,note\n"
        "0,1.5,,start\n"
        "0.25,1.625,0.1,\"a note, with a comma and more than fourteen characters\"\n"
        "0.5,,0.3333333333333333,\"quoted \"\"word\"\"\"\n"
        "0.75,inf,-inf,\"12\"\n"
        "1,1e+300,5e-324,\"two\nlines\"\n",
        "a,b\r\n1,2\r\n,x\r\n",
    };
    for (const std::string &text : samples) {
        SCOPED_TRACE(text);
        DwHandle fresh = DwCreateWorksheet();
        ASSERT_TRUE(ReadCsv(text, fresh, {}, &extent).ok);
        CsvFormat format;
        // The cells do not hold the line end, so it is carried from the reading to the writing by
        // hand; otherwise the CR LF sample would come back with LF.
        format.lineEnd = extent.crlf ? "\r\n" : "\n";
        std::string out;
        WriteCsv(fresh, format, &out);
        EXPECT_EQ(out, text);
        DwFreeWorksheet(fresh);
    }
}

// Found by fuzzing: a first field that begins with the byte-order mark's bytes (after the
// mark itself) was written bare, and reading it back took them for the mark.
TEST_F(Csv, AFirstFieldBeginningLikeTheByteOrderMarkReadsBackWhole) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        bool titleRow;
        std::string written;
    };
    // In the first case one mark is dropped and the second belongs to the title, so it is written
    // behind a quote. The second case puts such a field in the first data cell, with no title row.
    // In the third the mark's bytes begin later fields, which stay bare, and the short last row
    // gains a comma for its empty second cell.
    const Case cases[] = {
        {mark + mark + "a1\n5\n", true, "\"" + mark + "a1\"\n5\n"},
        {"\"" + mark + "x\",y\n", false, "\"" + mark + "x\",y\n"},
        {"a," + mark + "b\n" + mark + "c\n", true, "a," + mark + "b\n" + mark + "c,\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        CsvFormat format;
        format.titleRow = c.titleRow;
        DwHandle first = DwCreateWorksheet(), second = DwCreateWorksheet();
        ASSERT_TRUE(ReadCsv(c.text, first, format, &extent).ok);
        std::string out;
        WriteCsv(first, format, &out);
        EXPECT_EQ(out, c.written);
        // The same format is needed again: with another titleRow the first line would change
        // between titles and data.
        ASSERT_TRUE(ReadCsv(out, second, format, &extent).ok);
        std::string again;
        WriteCsv(second, format, &again);
        EXPECT_EQ(again, out);
        DwFreeWorksheet(first);
        DwFreeWorksheet(second);
    }
}

TEST_F(Csv, TheWriterHandsOutPiecesThatMakeTheWholeText) {
    std::string text = "n,t\n";
    // std::to_string writes six decimals, such as 0.250000, which the writer shortens to 0.25.
    // That is why the joined pieces are compared with write() further down and not with this text.
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i * 0.25) + ",row" + std::to_string(i) + "\n";
    ASSERT_TRUE(read(text).ok);
    std::vector<std::size_t> sizes;
    std::string joined;
    EXPECT_TRUE(WriteCsv(sheet, {}, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        joined.append(piece);
        return true;
    }));
    EXPECT_EQ(joined, write());
    // More than two pieces are also what the failing sink below needs: it refuses the second, so a
    // writer that went on would be seen calling it a third time.
    ASSERT_GT(sizes.size(), 2u);
    // A piece may run past kCsvChunk, but by no more than 64 bytes, however long the whole text
    // is.
    for (std::size_t size : sizes) EXPECT_LE(size, kCsvChunk + 64);
    // A sink that fails stops the writing at once.
    int calls = 0;
    EXPECT_FALSE(WriteCsv(sheet, {}, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

} // namespace

// ---- Streaming, dialects and the original texts ----

// A source that hands the text out a few bytes at a time, so that fields, quotes and
// CR LF pairs are cut at every place.
CsvSource piecesOf(const std::string &text, std::size_t piece) {
    // The position is shared, so copies of the source go on from one place instead of each
    // starting again at the first byte.
    auto at = std::make_shared<std::size_t>(0);
    return [&text, piece, at](char *buffer, std::size_t size) -> std::ptrdiff_t {
        // The smallest of the piece, the caller's buffer and the rest of the text. With 10 bytes,
        // pieces of 7 and a large enough buffer, the calls return 7, 3 and then 0, which is the
        // end of the text.
        std::size_t n = std::min({piece, size, text.size() - *at});
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

TEST_F(Csv, ReadingInPiecesGivesWhatReadingWholeGives) {
    // The text gathers what a cut could spoil or a cell cannot hold: the mark, a CR LF inside
    // quotes, doubled quotes, 3e4, blanks around fields, a short blank row and a last line without
    // its end.
    const std::string text = "\xEF\xBB\xBF" "a,\"b\r\nc\",d\r\n1,\"x\"\"y\",3e4\r\n\"\",,\r\n"
                             "  7 , \"q\" ,8\r\n\r\nlast,\"\"\"\"";
    CsvFormat format;
    format.trimBlanks = true;
    // Pieces of one byte part every CR LF, every doubled quote and the mark itself; the other
    // sizes move the cuts to different places.
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(piece);
        DwHandle whole = DwCreateWorksheet(), pieces = DwCreateWorksheet();
        CsvOriginal wholeOriginal, piecesOriginal;
        CsvExtent wholeExtent, piecesExtent;
        ASSERT_TRUE(ReadCsv(text, whole, format, &wholeExtent, &wholeOriginal).ok);
        ASSERT_TRUE(ReadCsv(piecesOf(text, piece), pieces, format, &piecesExtent, &piecesOriginal).ok);
        EXPECT_EQ(piecesExtent.rows, wholeExtent.rows);
        EXPECT_EQ(piecesExtent.columns, wholeExtent.columns);
        std::string a, b;
        format.lineEnd = "\r\n";
        WriteCsv(whole, format, &a, &wholeOriginal);
        WriteCsv(pieces, format, &b, &piecesOriginal);
        // Both worksheets must give back the very text, not merely agree with each other, so an
        // error common to both ways of reading is caught too.
        EXPECT_EQ(a, text);
        EXPECT_EQ(b, text);
        DwFreeWorksheet(whole);
        DwFreeWorksheet(pieces);
    }
    // A failing source is reported as such.
    CsvStatus failed = ReadCsv([](char *, std::size_t) -> std::ptrdiff_t { return -1; }, sheet,
                               CsvFormat{}, &extent);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.sourceFailed);
}

TEST_F(Csv, OnlyFieldsWrittenDifferentlyKeepTheirText) {
    CsvOriginal original;
    CsvFormat format;
    format.trimBlanks = true;
    format.quotedNumbers = true;
    ASSERT_TRUE(read("n, t\n1,a\n2.50,\"b\"\n3, c\n00123,d\n", format).ok);
    DwHandle again = DwCreateWorksheet();
    ASSERT_TRUE(ReadCsv("n, t\n1,a\n2.50,\"b\"\n3, c\n00123,d\n", again, format, &extent, &original).ok);
    // " t", "2.50", "\"b\"", " c" and "00123": five fields of ten.
    ASSERT_EQ(original.kept.size(), 2u);
    EXPECT_EQ(original.kept[0].fields.size(), 2u);
    // The kept texts of a column are joined without separators: "2.50" and "00123" make
    // "2.5000123". A title is kept with its column, so " t" comes first in the other one.
    EXPECT_EQ(original.kept[0].texts, "2.5000123");
    EXPECT_EQ(original.kept[1].fields.size(), 3u);
    EXPECT_EQ(original.kept[1].texts, " t\"b\" c");
    EXPECT_STREQ(DwGetTitle(again, 1), "t");
    // A cell changed since is written in its shortest form, the others as they were, also
    // when they were given their own value again.
    DwPutNumber(again, 0, 3, 124);
    // 2.5 is the value the cell already had, so the file's "2.50" is still written. The new values
    // 124 and "z" replace "00123" and " c".
    DwPutNumber(again, 0, 1, 2.5);
    DwPutText(again, 1, 2, "z", 1);
    std::string out;
    WriteCsv(again, format, &out, &original);
    EXPECT_EQ(out, "n, t\n1,a\n2.50,\"b\"\n3,z\n124,d\n");
    // In another dialect the texts are no longer the file's: shortest forms throughout.
    CsvFormat tsv = format;
    tsv.delimiter = '\t';
    out.clear();
    WriteCsv(again, tsv, &out, &original);
    // None of the file's spellings survive the change of delimiter: the blank before t, the quotes
    // around b and the last zero of 2.50 are gone.
    EXPECT_EQ(out, "n\tt\n1\ta\n2.5\tb\n3\tz\n124\td\n");
    DwFreeWorksheet(again);
}

struct DialectCase {
    const char *name;
    std::string text;
    CsvFormat format;
    int kind;          // of cell (1, 0)
    long double value; // when a number
    // Must be set when kind is text, since a std::string is compared with it; for a number it is
    // not looked at and stays null.
    const char *textValue;
};

// The flags go by position: trim, quoted numbers, decimal comma. Whatever is not set here keeps
// the format's default. A delimiter of 0 leaves the choice to the reader.
CsvFormat dialect(char delimiter, bool trim, bool quotedNumbers, bool decimalComma = false,
                  CsvEncoding encoding = CsvEncoding::utf8) {
    CsvFormat f;
    f.delimiter = delimiter;
    f.trimBlanks = trim;
    f.quotedNumbers = quotedNumbers;
    f.decimalComma = decimalComma;
    f.encoding = encoding;
    return f;
}

TEST_F(Csv, EachDialectReadsItsFields) {
    // Several cases come in pairs that differ in one setting, such as " 4 " with and without
    // trimming: 4 as a number in one, the text with its blanks in the other. The Latin-1 byte F6
    // becomes the two bytes C3 B6 in the cell, while under UTF-8 the same byte is kept as it is.
    const DialectCase cases[] = {
        {"comma", "a,b\n1,2.5\n", dialect(',', false, false), DW_CELL_NUMBER, 2.5, nullptr},
        {"semicolon, decimal comma", "a;b\n1;18,4\n", dialect(';', false, false, true),
         DW_CELL_NUMBER, 18.4, nullptr},
        {"decimal comma: a point is no number", "a;b\n1;1.5\n", dialect(';', false, false, true),
         DW_CELL_TEXT, 0, "1.5"},
        {"tab", "a\tb\n1\t7\n", dialect('\t', true, false), DW_CELL_NUMBER, 7, nullptr},
        {"pipe", "a|b\n1|x,y\n", dialect('|', false, false), DW_CELL_TEXT, 0, "x,y"},
        {"space", "a b\n1 -3\n", dialect(' ', true, false), DW_CELL_NUMBER, -3, nullptr},
        {"detected semicolon", "a;b\n1;2\n", dialect(0, false, false), DW_CELL_NUMBER, 2, nullptr},
        {"blanks trimmed", "a, b\n1, 4 \n", dialect(',', true, false), DW_CELL_NUMBER, 4, nullptr},
        {"blanks kept", "a, b\n1, 4 \n", dialect(',', false, false), DW_CELL_TEXT, 0, " 4 "},
        {"blanks around quotes", "a,b\n1, \"x, y\" \n", dialect(',', true, false), DW_CELL_TEXT, 0,
         "x, y"},
        {"quoted number", "a,b\n1,\"2.5\"\n", dialect(',', false, true), DW_CELL_NUMBER, 2.5, nullptr},
        {"quoted text", "a,b\n1,\"2.5\"\n", dialect(',', false, false), DW_CELL_TEXT, 0, "2.5"},
        {"quoted empty", "a,b\n1,\"\"\n", dialect(',', true, true), DW_CELL_TEXT, 0, ""},
        {"latin1", "a,b\n1,K\xf6ln\n", dialect(',', false, false, false, CsvEncoding::latin1),
         DW_CELL_TEXT, 0, "K\xc3\xb6ln"},
        {"utf8 keeps bytes", "a,b\n1,K\xf6ln\n", dialect(',', false, false), DW_CELL_TEXT, 0,
         "K\xf6ln"},
    };
    for (const DialectCase &c : cases) {
        SCOPED_TRACE(c.name);
        DwHandle fresh = DwCreateWorksheet();
        CsvOriginal original;
        ASSERT_TRUE(ReadCsv(c.text, fresh, c.format, &extent, &original).ok);
        EXPECT_EQ(extent.columns, 2);
        DwCell cell;
        DwGetCell(fresh, 1, 0, &cell);
        ASSERT_EQ(DwCellKindOf(&cell), c.kind);
        if (c.kind == DW_CELL_NUMBER) {
            long double x = 0;
            DwCellToNumber(&cell, &x);
            EXPECT_EQ(x, c.value);
        } else {
            std::size_t length = 0;
            const char *text = DwCellTextPointer(&cell, &length);
            EXPECT_EQ(std::string(text, length), c.textValue);
        }
        // Written back in the same dialect, the text comes back as it was.
        CsvFormat same = c.format;
        // Where the case left the delimiter at 0, the extent tells which one the reader settled
        // on, and the writer is given that one.
        same.delimiter = extent.delimiter;
        std::string out;
        WriteCsv(fresh, same, &out, &original);
        EXPECT_EQ(out, c.text);
        DwFreeWorksheet(fresh);
    }
}

TEST_F(Csv, DetectionCountsFieldsOutsideQuotes) {
    // The fallback '?' is not a delimiter of any case, so getting it back shows that nothing was
    // found. In the third and fifth texts the characters inside quotes would mislead a plain
    // count.
    const struct {
        const char *head;
        char delimiter;
    } cases[] = {
        {"minute;temp_c;humidity\n0;18,4;58,7\n5;18,6;58,0\n", ';'},
        {"a,b,c\n1,2,3\n", ','},
        {"a\tb\n\"x, y, z\"\t2\n", '\t'},
        {"a|b|c\n1|2|3\n4|5|6\n", '|'},
        {"\"a;b\",c\n\"1;2\",3\n", ','},
        {"single\n1\n2\n", '?'}, // nothing splits a line: the fallback
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(DetectDelimiter(c.head, '?'), c.delimiter);
    }
    // Two fields with a decimal comma each split on the comma as often as on the semicolon:
    // with decimal commas the semicolon wins, and a single column falls back to it.
    EXPECT_EQ(DetectDelimiter("0;18,4\n1;18,6\n", '?'), ',');
    EXPECT_EQ(DetectDelimiter("0;18,4\n1;18,6\n", ';', true), ';');
    EXPECT_EQ(DetectDelimiter("18,4\n18,6\n", ';', true), ';');
}

TEST_F(Csv, BlankLinesAtTheEndAreNoRows) {
    // The largest worksheet with a blank line after it is accepted and comes back whole.
    std::string text = "t\n";
    for (int row = 0; row < DW_MAX_ROWS; ++row) text += std::to_string(row) + "\n";
    text += "\n";
    CsvOriginal original;
    ASSERT_TRUE(ReadCsv(text, sheet, CsvFormat{}, &extent, &original).ok) << "refused";
    EXPECT_EQ(extent.rows, DW_MAX_ROWS);
    // The blank line is left out of the rows, which would otherwise be one too many, but its
    // number is kept in the original so that the writer can put it back.
    EXPECT_EQ(original.trailingBlankLines, 1);
    std::string out;
    WriteCsv(sheet, CsvFormat{}, &out, &original);
    EXPECT_EQ(out, text);
    // A blank line between rows is still a row.
    DwHandle other = DwCreateWorksheet();
    ASSERT_TRUE(ReadCsv("a\n1\n\n2\n\n\n", other, CsvFormat{}, &extent).ok);
    // Whether a blank line is a row depends on what follows: the one between 1 and 2 counts, the
    // two after 2 do not, which makes three rows.
    EXPECT_EQ(extent.rows, 3);
    DwFreeWorksheet(other);
}

TEST_F(Csv, NumbersBeyondADoubleAndDecimalCommasAreWrittenSoTheyReadBack) {
    ASSERT_EQ(DwPutNumber(sheet, 0, 0, 1e-400L), 0);
    ASSERT_EQ(DwPutNumber(sheet, 1, 0, 2.5L), 0);
    CsvFormat format;
    format.titleRow = false;
    EXPECT_EQ(write(format), "1e-400,2.5\n");
    format.decimalComma = true;
    // With a comma as delimiter too, "2,5" would fall apart into two fields without quotes. Here
    // 1e-400 is quoted as well, though it has no comma; with a semicolon as delimiter both are
    // written bare.
    EXPECT_EQ(write(format), "\"1e-400\",\"2,5\"\n");
    format.delimiter = ';';
    EXPECT_EQ(write(format), "1e-400;2,5\n");
}
