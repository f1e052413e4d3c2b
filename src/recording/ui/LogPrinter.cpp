/*
 * Lays out and draws the log table on printed pages. print measures each column by its widest cell
 * text over the printed rows. When the sum of those widths is wider than the page, it scales the
 * font and the widths down together. It then splits the data rows with paginate and draws each
 * page as a date band, the header row, that page's rows and a page-number band. cellText flattens
 * line breaks so measuring and drawing both see one line per cell.
 */
#include "recording/ui/LogPrinter.h"

#include "platform/VoraError.h"
#include "recording/LogFile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace vora {

namespace {

// Per-column left edges and widths, the row and band heights and the page, all in printer device
// pixels with the page set at the origin.
struct Layout {
    std::vector<double> left;
    std::vector<double> width;
    double rowHeight = 0;
    double bandHeight = 0;
    double padding = 0;
    QRectF page;
};

// A cell as printed: on one line.
QString cellText(const LogTable& table, int column, int row) {
    QString text = table.cell(column, row);
    // A "\r\n" break becomes two spaces.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

} // namespace

QString printDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString pageNumberText(int page, int pages) {
    return QStringLiteral("%1/%2").arg(page).arg(pages);
}

std::vector<PrintPage> paginate(int rows, int rowsPerPage) {
    // A count below 1 is raised to 1. With rows = 10 and rowsPerPage = 4 the pages are {1,5},
    // {5,9} and {9,10}. With rows = 1 the loop adds nothing and the single {1,1} page prints the
    // header row alone.
    rowsPerPage = std::max(rowsPerPage, 1);
    std::vector<PrintPage> pages;
    for (int first = 1; first < rows; first += rowsPerPage)
        pages.push_back({first, std::min(first + rowsPerPage, rows)});
    if (pages.empty())
        pages.push_back({1, 1});
    return pages;
}

int printedRowCount(const LogTable& table) {
    // Scans up from the bottom and stops at the first row holding any text: a last text in row 7
    // gives 8. Row 0 is not scanned, so a table with no text below the header gives 1.
    for (int r = table.rowCount() - 1; r > 0; --r)
        for (int c = 0; c < table.columnCount(); ++c)
            if (!table.cell(c, r).isEmpty())
                return r + 1;
    return 1;
}

LogPrinter::LogPrinter(const LogTable& table)
    : table_(table) {}

int LogPrinter::print(QPrinter& printer, const QDate& date) const {
    QPainter painter;
    if (!painter.begin(&printer))
        throw VoraError(
            QStringLiteral("Cannot start printing on \"%1\"")
                .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    QFont font(QStringLiteral("Tahoma"), 8);
    painter.setFont(font);
    QFontMetricsF metrics(font, &printer);

    Layout layout;
    const QRectF pageRect = printer.pageRect(QPrinter::DevicePixel);
    layout.page = QRectF(0, 0, pageRect.width(), pageRect.height());
    // Each side of a cell gets half an average character of padding.
    layout.padding = metrics.averageCharWidth() * 0.5;

    const int columns = table_.columnCount();
    const int rows = printedRowCount(table_);
    // Each column as wide as its longest text; a table wider than the page gets a smaller font.
    std::vector<double> widths(columns, 0.0);
    double total = 0;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            widths[c] = std::max(widths[c], metrics.horizontalAdvance(cellText(table_, c, r)));
        // Width = longest text + both paddings + one average character of spare room.
        widths[c] += 2 * layout.padding + metrics.averageCharWidth();
        total += widths[c];
    }
    // With a total of 1500 px on a 1000 px page, shrink is 2/3 and the 8 pt font becomes about 5.2
    // pt once the further 0.98 is applied.
    const double shrink = total > layout.page.width() ? layout.page.width() / total : 1.0;
    if (shrink < 1.0) {
        font.setPointSizeF(font.pointSizeF() * shrink * 0.98);
        painter.setFont(font);
        metrics = QFontMetricsF(font, &printer);
        // Column widths are not measured again with the new font; the loop below scales them by
        // the same shrink.
        layout.padding *= shrink;
    }
    double x = 0;
    for (int c = 0; c < columns; ++c) {
        layout.left.push_back(x);
        layout.width.push_back(widths[c] * shrink);
        x += widths[c] * shrink;
    }
    // A row is 1.5 font heights, and the date and page-number bands are 1.5 rows each.
    layout.rowHeight = metrics.height() * 1.5;
    layout.bandHeight = layout.rowHeight * 1.5;

    const double tableHeight = layout.page.height() - 2 * layout.bandHeight;
    // One row is taken off for the header repeated on each page. A 1000 px page with 20 px rows
    // and 30 px bands has 940 px for the table, so 47 rows fit and 46 data rows go on each page.
    const int rowsPerPage = static_cast<int>(tableHeight / layout.rowHeight) - 1;
    const std::vector<PrintPage> pages = paginate(rows, rowsPerPage);
    const QString dateText = printDateText(date);
    const QPen gridPen(QColor(160, 160, 160), 0);

    auto drawRow = [&](int row, double y, bool header) {
        for (int c = 0; c < columns; ++c) {
            if (layout.width[c] <= 0)
                continue;
            const QRectF cell(layout.left[c], y, layout.width[c], layout.rowHeight);
            if (header)
                painter.fillRect(cell, QColor(224, 224, 224));
            // The grid pen is set again for each cell because the text drawn in the cell before it
            // set a black pen.
            painter.setPen(gridPen);
            painter.drawRect(cell);
            const QString text = cellText(table_, c, row);
            if (text.isEmpty())
                continue;
            const QRectF inner = cell.adjusted(layout.padding, 0, -layout.padding, 0);
            painter.setPen(Qt::black);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, inner.width()));
        }
    };

    for (size_t p = 0; p < pages.size(); ++p) {
        // A new page is asked for before every page but the first; a refusal ends printing with
        // VoraError.
        if (p > 0 && !printer.newPage())
            throw VoraError(QStringLiteral("Printing stopped: the printer refused a new page"));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, layout.page.width(), layout.bandHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, dateText);
        double y = layout.bandHeight;
        // Row 0 is drawn as a shaded header just below the date band on every page.
        drawRow(0, y, true);
        for (int r = pages[p].firstRow; r < pages[p].endRow; ++r) {
            y += layout.rowHeight;
            drawRow(r, y, false);
        }
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(0, layout.page.height() - layout.bandHeight, layout.page.width(), layout.bandHeight),
            Qt::AlignHCenter | Qt::AlignVCenter,
            pageNumberText(static_cast<int>(p) + 1, static_cast<int>(pages.size())));
    }
    painter.end();
    return static_cast<int>(pages.size());
}

} // namespace vora
