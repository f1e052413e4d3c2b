#pragma once

#include <QString>

#include <optional>

namespace vora {

// Asks where the history window's pages export to: a .csv file or an .xlsx workbook, confirming
// an overwrite. Nothing when the user cancels.
std::optional<QString> chooseHistoryExportFile();

} // namespace vora
