/*
 * Asks the user through the user-interaction service where to save a history export, offering CSV
 * by default or an Excel workbook, and confirming any overwrite.
 */
#include "history/ui/ExportFileChoice.h"

#include "platform/ui/UserInteraction.h"

namespace vora {

std::optional<QString> chooseHistoryExportFile() {
    FileDialogOptions options;
    options.filter = QStringLiteral("CSV files (*.csv)");
    options.moreTypes = {{QStringLiteral("Excel workbooks (*.xlsx)"), QStringLiteral("xlsx")}};
    options.defaultSuffix = QStringLiteral("csv");
    options.confirmOverwrite = true;
    return userInteraction()->chooseSaveFile(options);
}

} // namespace vora
