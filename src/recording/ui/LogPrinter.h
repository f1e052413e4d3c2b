#pragma once

#include <QDate>
#include <QString>

#include <vector>

class QPainter;
class QPrinter;

namespace vora {

class LogTable;

// The text of the page header's date: dd/mm/yyyy.
QString printDateText(const QDate& date);
// The page footer: "n/m".
QString pageNumberText(int page, int pages);

// Rows 1 .. rows-1 in runs of at most rowsPerPage; row 0 (the header row) heads every page.
// A table of the header row alone still prints one page.
struct PrintPage {
    int firstRow = 1;
    int endRow = 1; // one past the last row
    bool operator==(const PrintPage&) const = default;
};
std::vector<PrintPage> paginate(int rows, int rowsPerPage);

// The rows printed: the header row and every row up to the last one holding a text.
int printedRowCount(const LogTable& table);

// Prints the log table up to its last row holding a text, every column, with the header row
// repeated on top of each page, in Tahoma 8 pt; the date in the page header and "n/m" in the
// footer. Each column is as wide as its longest text; a table wider than the page is printed in
// a font made smaller to fit, so no text is cut.
class LogPrinter {
public:
    explicit LogPrinter(const LogTable& table);

    // Prints on the printer as it was set up. Returns the number of pages. Raises VoraError
    // when the printer cannot start.
    int print(QPrinter& printer, const QDate& date) const;

private:
    const LogTable& table_;
};

} // namespace vora
