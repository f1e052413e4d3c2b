#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vora {

class LogTableModel;

// The log table as the file formats see it: a size, column widths and cell texts.
class LogTable {
public:
    virtual ~LogTable() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual int columnWidth(int column) const = 0;
    virtual QString cell(int column, int row) const = 0;
    // The cell's text, without a copy where the table can give one (else through `scratch`);
    // valid until the table changes.
    virtual QStringView cellView(int column, int row, QString& scratch) const {
        scratch = cell(column, row);
        return scratch;
    }
    // The typed cells behind the table, where it has them: then saving formats the bytes straight
    // from them. Null by default (every cell read through cellView()).
    virtual const LogTableModel* typedCells() const { return nullptr; }
    // Cells inside the new bounds keep their text.
    virtual void resize(int columns, int rows) = 0;
    virtual void setColumnWidth(int column, int width) = 0;
    // A cell outside the table is ignored.
    virtual void setCell(int column, int row, const QString& text) = 0;
    // Many writes follow; a table shown on screen may hold its repaint until endBatch().
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

// Log file format: UTF-16LE with a byte-order mark, every line ending in CR LF.
//   C,R                 column and row count
//   cw i,width          one line per column
//   column,row,text     one line per non-empty cell, row by row
// A text holding a carriage return is stored with CR -> 9, LF -> 8 and NUL -> 1.

// Limits a file may ask for; a bigger table is refused rather than allocated. The row limit is
// the one recording stops at (kLogTableMaxRows), so every table the program saves loads again.
inline constexpr int kLogFileMaxColumns = 1000;
inline constexpr qint64 kLogFileMaxCells = 16'000'000;
inline constexpr int kLogFileMaxWidth = 32767;
// A longer line is refused: no cell the program writes comes near it.
inline constexpr qsizetype kLogFileMaxLineLength = 1'000'000;
// While loading, pending events are processed after this many file lines.
inline constexpr int kLogFileLinesPerPump = 2000;

QString escapeLogCellText(const QString& text);
// Undoes the escaping when the text holds character 8, then keeps the part before the first
// carriage return (cells are single-line).
QString unescapeLogCellText(const QString& text);

// How far a long piece of work has come; returns false when the user cancelled it.
using WorkProgress = std::function<bool(qint64 done, qint64 total)>;

// Rows encoded at a time while saving (progress is told after each such block).
inline constexpr int kLogFileRowsPerBlock = 2000;
// Encoded bytes gathered before they are written to the file: two buffers are taken in turn (one
// written while the other is filled), so a save holds no copy of the whole file. A chunk is about
// an eighth of the file, within these bounds: small enough that the disk starts early and the
// last chunk, written after the encoding ends, is short; large enough that a long table is
// handed over in few pieces.
inline constexpr qsizetype kLogFileWriteChunk = qsizetype(1) << 18;
inline constexpr qsizetype kLogFileLargestWriteChunk = qsizetype(1) << 20;

// The complete file content, byte-order mark included.
QByteArray encodeLogFile(const LogTable& table);
// Writes the file atomically, each chunk written (on a short-lived thread) while the next is encoded,
// with one flush to disk at the end: on
// failure or cancel an existing file stays as it was. `progress` runs after every block (rows done, rows in
// all); when it returns false the save stops, nothing is written and false is returned. Raises VoraError
// naming the cause.
bool saveLogFile(const LogTable& table, const QString& fileName, const WorkProgress& progress = {});
// Replaces a file's content through a temporary file in the same folder, renamed over it at the
// end. Raises VoraError "Cannot create file ..." or "Cannot write file ..." with the reason.
void writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// Text by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE); without one, Latin-1.
QString decodeLogFileText(const QByteArray& bytes);
// Lines end with CR LF; a file without any CR LF may use LF or CR alone. A line feed or
// carriage return alone inside a CR LF file belongs to its line's text.
QStringList splitLogFileLines(const QString& text);

// A log file taken apart and checked, nothing applied yet.
struct LogFileContent {
    struct Size {
        int columns = 1;
        int rows = 1;
        bool operator==(const Size&) const = default;
    };
    struct Width {
        int column = 0;
        int width = 0;
        bool operator==(const Width&) const = default;
    };
    struct Cell {
        int column = 0;
        int row = 0;
        QString text; // as shown in the table (unescaped)
        bool operator==(const Cell&) const = default;
    };
    using Entry = std::variant<Width, Cell>;

    std::optional<Size> size;   // absent when line 1 is empty
    std::vector<Entry> entries; // in file order
};

// Checks the whole file before anything is applied (see LogFileParser). Negative indices are
// kept here; applying skips them with every other index outside the table.
LogFileContent parseLogFile(const QByteArray& bytes, const QString& source);

// Sets the size, then widths and cells in file order; indices outside the table (as it is at
// that moment, negative ones included) are skipped. `pump` runs every kLogFileLinesPerPump
// entries; when it returns false the load stops there.
void applyLogFile(const LogFileContent& content, LogTable& table, const std::function<bool()>& pump = {});

} // namespace vora
