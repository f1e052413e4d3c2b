#pragma once

#include <QByteArray>
#include <QString>

namespace vora {

class LogTable;

// Largest sheet a BIFF8 workbook holds, and the longest cell text it keeps.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr int kXlsMaxTextLength = 32767;

// The BIFF8 workbook stream of the log table: one sheet "Sheet1" holding every cell of the
// table as text from A1 (shared strings), carriage returns removed, longer texts cut at
// kXlsMaxTextLength. Raises VoraError when the table does not fit a sheet.
QByteArray xlsWorkbookStream(const LogTable& table);

// The complete .xls file: the workbook stream inside a compound file.
QByteArray xlsFileBytes(const LogTable& table);

// Writes the .xls file atomically; on failure an existing file stays as it was. Raises VoraError.
void exportXls(const LogTable& table, const QString& fileName);

} // namespace vora
