#pragma once

#include "recording/LogFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vora {

// Largest sheet a BIFF8 workbook holds, and the longest cell text it keeps.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr int kXlsMaxTextLength = 32767;

// The sheets a table of `rows` rows takes: 65,536 rows fit one; beyond, every sheet repeats the
// header row and holds 65,535 rows of the table.
int xlsSheetCount(int rows);
// "Sheet1" for a table on one sheet; "Log", "Log (2)", ... for a table on several.
QString xlsSheetName(int index, int sheets);

// The BIFF8 workbook stream of the log table: every cell of the table as text (shared strings),
// carriage returns removed, longer texts cut at kXlsMaxTextLength, from A1 of the first sheet and
// continued on further sheets (see xlsSheetCount). Raises VoraError when the table has more
// columns than a sheet. Empty when `progress` returned false.
std::optional<QByteArray> xlsWorkbookStream(const LogTable& table, const WorkProgress& progress = {});

// The complete .xls file: the workbook stream inside a compound file.
std::optional<QByteArray> xlsFileBytes(const LogTable& table, const WorkProgress& progress = {});

// Writes the .xls file atomically; on failure an existing file stays as it was. Returns the
// number of sheets written, 0 when cancelled (nothing written). Raises VoraError.
int exportXls(const LogTable& table, const QString& fileName, const WorkProgress& progress = {});

} // namespace vora
