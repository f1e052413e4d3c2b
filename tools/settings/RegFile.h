#pragma once

#include "platform/HiveStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vora {

// Registry-editor files (".reg"): the text format the Windows registry editor reads and writes,
// so settings move between machines, into backups and to and from a Windows build.

// Header line of the files we write; "REGEDIT4" is accepted on import as well.
inline const QString kRegFileHeader = QStringLiteral("Windows Registry Editor Version 5.00");
inline const QString kRegHiveName = QStringLiteral("HKEY_CURRENT_USER");

// One key with its values, as exported.
struct RegKey {
    QString path; // relative to the hive root, e.g. "Tavrel\names"
    std::vector<HiveStore::Value> values;
};

// Where a file could not be understood or applied: 1-based line (0: not tied to a line).
struct RegError {
    int line = 0;
    QString message;
};

// Key path as the user may give it ("HKEY_CURRENT_USER\Tavrel", "HKCU\Tavrel" or "Tavrel"),
// relative to the hive root; the hive's name alone gives the empty path (the whole hive).
QString hiveRelativeKey(const QString& path);

// The registry editor's key order: level by level, ignoring case, parents before children.
bool regKeyLess(const QString& a, const QString& b);

// A name or text in double quotes with backslash and double quote escaped.
QString regQuoted(const QString& text);

// True when a text cannot be written as a quoted string on one line (line breaks, NUL, other
// control characters, lone surrogates) and is written as hex(1) instead.
bool needsHexText(const QString& text);

struct RegExport {
    QString text;      // the file text with CRLF line ends; empty when `error` is set
    QStringList notes; // values written in a form this program's import refuses (other types)
    QString error;     // a key or value name the format cannot hold on one line
};

// Builds the file text for the keys in the given order. Texts become "name"="text" or, when
// needsHexText(), hex(1) bytes of UTF-16LE with a NUL terminator; 32-bit integers become
// dword:xxxxxxxx; any other type number N becomes hex(N) bytes (noted in `notes`).
RegExport formatRegFile(const std::vector<RegKey>& keys);

enum class RegEncoding { Utf8, Utf16Le };
// UTF-8 without byte-order mark, or UTF-16LE with the mark FF FE as the registry editor writes.
QByteArray encodeRegFile(const QString& text, RegEncoding encoding);

// One change an import makes, in file order.
struct RegOp {
    enum class Kind { CreateKey, DeleteKey, SetText, SetInteger, DeleteValue };
    Kind kind = Kind::CreateKey;
    int line = 0;
    QString key;
    QString name; // "" is the key's default value, written "@"
    QString text;
    qint32 integer = 0;
};

struct RegParse {
    std::vector<RegOp> ops;
    std::optional<RegError> error; // when set, `ops` is empty
};

// Reads a whole file: UTF-16LE with its mark, UTF-8 with or without mark, or "REGEDIT4" in
// Latin-1. The first line it cannot understand is the error; nothing else is returned then.
RegParse parseRegFile(const QByteArray& bytes);

// The keys of the store (all, or `key` and every key below it) with their values, in the
// registry editor's order; nothing when `key` is given and does not exist.
std::optional<std::vector<RegKey>> readHive(HiveStore& store, const QString& key = {});

// Applies the changes inside one transaction: all of them, or none when one fails.
std::optional<RegError> applyRegOps(HiveStore& store, const std::vector<RegOp>& ops);

// parseRegFile() then applyRegOps(); the store is unchanged when an error is returned.
std::optional<RegError> importRegFile(HiveStore& store, const QByteArray& bytes);

} // namespace vora
