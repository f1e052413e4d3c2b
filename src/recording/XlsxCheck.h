#pragma once

#include <QString>

namespace vora {

// Reads back a written .xlsx workbook (a zip archive) before it takes its name: the end record
// and central directory are there, every XML part inflates to its recorded size and checksum and
// ends with a closing tag, and every worksheet ends with "</worksheet>" (a worksheet cut short
// by a full temporary folder is caught here). Returns what is wrong, or an empty text.
QString xlsxDamage(const QString& path);

} // namespace vora
