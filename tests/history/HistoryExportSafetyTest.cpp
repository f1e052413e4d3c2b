// The History export goes through recording's writers: under a folder with room for 64 KiB it
// fails with its cause and the file exported before stays as it was.
#include "history/HistoryExport.h"
#include "platform/VoraError.h"
#include "support/FullFolder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vora;

namespace {

// An unreadable or missing file gives an empty array, which then differs from any saved non-empty
// content.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `rows` seconds of two channels from 2026-07-13 00:00 UTC.
HistoryTable dayTable(int rows) {
    HistoryTable table;
    table.headers = {QStringLiteral("Sun [W]"), QStringLiteral("Battery [V]")};
    table.columns.assign(2, {});
    for (int i = 0; i < rows; ++i) {
        // Consecutive seconds from the stated start, one row each. Battery cycles through 12.00 to
        // 12.99 so the cells keep varying.
        table.times.push_back(1'783'900'800 + i);
        table.columns[0].push_back(i * 0.5);
        table.columns[1].push_back(12.0 + i % 100 / 100.0);
    }
    return table;
}

TEST(HistoryExportSafety, AFullFolderKeepsTheOldFileAndSaysWhy) {
    test::TestEnv env;
    QTemporaryDir dir;
    test::FullFolder full(dir.filePath(QStringLiteral("full")));
    ASSERT_TRUE(full.ready());
    const QTimeZone zone(QByteArrayLiteral("UTC"));
    using Writer = void (*)(const HistoryTable&, const QString&, const QTimeZone&);
    const std::pair<const char*, Writer> writers[] = {{"day.xlsx", &writeHistoryXlsx},
                                                      {"day.csv", &writeHistoryCsv}};
    for (const auto& [name, write] : writers)
        write(dayTable(10), full.filePath(QString::fromLatin1(name)), zone);
    std::map<QString, QByteArray> before;
    for (const QString& name : full.files())
        before[name] = contentOf(full.filePath(name));
    // Exactly the two earlier exports are in the folder; they are the baseline every later check
    // compares against.
    ASSERT_EQ(before.size(), 2u);

    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const QString file = full.filePath(QString::fromLatin1(name));
        try {
            // 20000 rows are more than the folder can take, so the writer has to throw VoraError.
            write(dayTable(20000), file, zone);
            ADD_FAILURE() << "the export did not fail";
        } catch (const VoraError& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(file)))
                << message.toStdString();
            // The cause depends on how the folder's limit shows itself, so any of three texts is
            // accepted.
            EXPECT_TRUE(message.contains(QStringLiteral("No space left on device")) ||
                        message.contains(QStringLiteral("File too large")) ||
                        message.contains(QStringLiteral("refused")))
                << message.toStdString();
        }
        for (const auto& [kept, bytes] : before)
            EXPECT_EQ(contentOf(full.filePath(kept)), bytes) << kept.toStdString();
        // Still two files means the failed write left no partial or temporary file beside the old
        // ones.
        EXPECT_EQ(full.files().size(), 2) << full.files().join(' ').toStdString();
    }
}

} // namespace
