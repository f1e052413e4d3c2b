// vora-settings: the settings of the VORA companion as registry-editor files, on the command line.

#include "RegFile.h"
#include "channels/WatchValueCheck.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/Version.h"
#include "platform/VoraError.h"
#include "settings/Catalogue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

using namespace vora;

// The process exit codes listed in kHelp; main returns them directly. StoreRefused covers both a
// store that openStore would not hand out and a change the store rejected afterwards.
enum Exit : int { Done = 0, FileProblem = 1, Usage = 2, NotFound = 3, StoreRefused = 4 };

// Printed verbatim by main whenever -h or --help appears, even alongside other arguments the
// parser would refuse.
const char* const kHelp = R"(Usage: vora-settings COMMAND [ARGUMENTS]

Reads and writes the settings of the VORA solar controller companion, in the same store the
program uses ($XDG_CONFIG_HOME/Tavrel/hkcu.sqlite3, or ~/.config/Tavrel/hkcu.sqlite3), as
Windows registry-editor files, so settings move between machines, into backups, and to and
from a Windows build of the program.

Commands:
  export [--utf16] [KEY]  Print every key, or KEY and its subkeys, as a registry-editor file
                          ("Windows Registry Editor Version 5.00", CRLF line ends). UTF-8
                          without byte-order mark; --utf16 writes UTF-16LE with the mark
                          FF FE, as the registry editor does: best for files
                          going to Windows.
  import FILE             Apply a registry-editor file: UTF-16LE with its mark, UTF-8 with or
                          without mark, or the older "REGEDIT4" in 8-bit text. [-KEY] deletes
                          a key with its subkeys, "name"=- deletes a value. All changes are
                          made in one transaction: a line that cannot be understood stops the
                          import with FILE:LINE: and a message, and nothing is changed.
                          FILE "-" reads standard input.
  get KEY NAME            Print the text value NAME of KEY.
  set KEY NAME TEXT       Store TEXT as the text value NAME of KEY, creating the key.
  defaults                Write the program's first-start settings unless they are there
                          already (as the program does when it first starts).
  --help, -h              Show this help.
  --version               Show the version.

Energy and alarm definitions ("Tavrel\Energy", "Tavrel\Alarms") are checked as the program
reads them: set and import refuse an unknown value name or a text the program could not use
(with the reason), and change nothing. Their values:
  Tavrel\Energy  "Power1 voltage", "Power1 current" (channel 1 to 9), "Power1 name" (any text),
                 likewise Power2 to Power4; "Charge1 count", "Charge1 signed" ("yes"/"no"),
                 likewise Charge2 to Charge9; "Max gap" (seconds, 1 to 3600, default 10)
  Tavrel\Alarms  "Channel1 enabled" ("yes"/"no"), "Channel1 low", "Channel1 high" (numbers
                 in the channel's unit, empty for none), "Channel1 hysteresis" (number >= 0),
                 "Channel1 delay" (seconds, 0 to 86400), "Channel1 action relay" (1 to 4 or
                 "none"), "Channel1 action state" ("on"/"off"), likewise Channel2 to Channel9;
                 "No frame seconds" (0 to 86400, 0 = off)

KEY is relative to HKEY_CURRENT_USER, for example "Tavrel\min max"; a leading
"HKEY_CURRENT_USER\" or "HKCU\" is accepted. Key and value names ignore case. "--" ends the
options, for a TEXT that starts with "--".

In files, texts with line breaks or control characters are written as hex(1) (UTF-16LE bytes
with a NUL terminator) so nothing is lost, and @ stands for the key's default value (the value
with the empty name). Values of types other than text and dword are exported as hex(N) bytes
with a note on standard error; importing them is refused, because the store holds only text
and 32-bit integer values.

Exit codes:
  0  done
  1  the file could not be read or understood, or holds an energy or alarm value the program
     could not use (nothing was changed), or the export holds a key
     or value name the format cannot carry, or the output could not be written
  2  wrong command line: unknown command or option, missing or extra arguments, invalid KEY,
     or a set of an energy or alarm value the program could not use
  3  get or export: the key or value does not exist, or the value is not text
  4  the settings file cannot be opened or changed (in use by another program, read-only), or
     the store refused the change (nothing was changed)
)";

// Prefixes every message with the tool's name and writes it as UTF-8 to standard error. It is also
// installed as the store's notice handler in openStore, so it must keep that one-string signature.
void printError(const QString& message) {
    std::fputs(QStringLiteral("vora-settings: %1\n").arg(message).toUtf8().constData(), stderr);
}

// Succeeds only when every byte was written and the flush succeeded. Write errors that surface
// only at flush, such as a closed pipe or a full disk, therefore still count as failure.
bool writeOut(const QByteArray& bytes) {
    const size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    return std::fflush(stdout) == 0 && written == static_cast<size_t>(bytes.size());
}

// The empty name is the key's default value and is shown as "@ (default value)". Any other name is
// quoted by regQuoted, for example Max gap becomes "Max gap".
QString shownName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@ (default value)") : regQuoted(name);
}

// Result of parseArguments. A non-empty error makes main exit with Usage. When help is set it wins
// over any error.
struct CommandLine {
    QString command;
    QStringList args;
    bool utf16 = false;
    bool help = false;
    QString error;
};

// QCommandLineParser reads every word that starts with one dash as short options; this tool has
// no short option but -h, and a word such as "-5" is a TEXT or a name. Such words reach the parser
// as numbered stand-ins and are put back in place afterwards.
const QString kStandIn = QStringLiteral("\uFDD0");

// Words such as "-5" or "-x" qualify. "-" stays as it is, so import's "-" reaches the parser
// unchanged. Words starting with "--" and "-h" also stay, so the parser still sees the real
// options.
bool isDashWord(const QString& a) {
    return a.size() > 1 && a.startsWith(u'-') && !a.startsWith(QStringLiteral("--")) &&
           a != QStringLiteral("-h");
}

// The word the parser refused, as typed ("--utf16=x" stays whole).
QString firstUnknownOption(const QStringList& arguments, const QCommandLineParser& parser) {
    // Scans the words as typed, stopping at "--" because later words are positional. The first
    // long word other than the two known options is returned whole, so "--utf16=x" is reported as
    // written.
    for (const QString& a : arguments) {
        if (a == QStringLiteral("--"))
            break;
        if (a.startsWith(QStringLiteral("--")) && a != QStringLiteral("--help") &&
            a != QStringLiteral("--utf16"))
            return a;
    }
    // When no such word is found, the parser's own message is used instead.
    return parser.errorText();
}

CommandLine parseArguments(const QStringList& arguments) {
    CommandLine cl;
    // The parser treats the first element as the program name, so one is put in front of the
    // user's words.
    QStringList words{QStringLiteral("vora-settings")};
    QStringList dashWords;
    for (const QString& a : arguments) {
        // A user word that already begins with the kStandIn marker is also swapped out. Otherwise
        // it would be mistaken for a swapped word on the way back.
        if (isDashWord(a) || a.startsWith(kStandIn)) {
            // Example: set K N -5 gives the words vora-settings, set, K, N, kStandIn+"0", with
            // dashWords holding "-5".
            words << kStandIn + QString::number(dashWords.size());
            dashWords << a;
        } else {
            words << a;
        }
    }
    QCommandLineParser parser;
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption utf16Option(QStringLiteral("utf16"));
    parser.addOptions({helpOption, utf16Option});
    // The parse result is kept, but isSet is still read on failure. This lets -h win over an
    // unknown option.
    const bool parsed = parser.parse(words);
    cl.help = parser.isSet(helpOption);
    cl.utf16 = parser.isSet(utf16Option);
    // Help is returned before the parse error is checked, so "--bogus -h" shows the help text.
    if (cl.help)
        return cl;
    if (!parsed) {
        cl.error = QStringLiteral("unknown option %1").arg(firstUnknownOption(arguments, parser));
        return cl;
    }
    QStringList positional;
    for (const QString& a : parser.positionalArguments())
        positional << (a.startsWith(kStandIn) ? dashWords.value(a.mid(kStandIn.size()).toInt()) : a);
    if (positional.isEmpty()) {
        cl.error = QStringLiteral("no command given");
        return cl;
    }
    // The first positional word is the command; the rest are its arguments, which are counted
    // against the arities table below.
    cl.command = positional.takeFirst();
    cl.args = positional;
    struct Arity {
        const char* command;
        qsizetype min;
        qsizetype max;
    };
    // Minimum and maximum argument counts for each command. Export's KEY is optional; defaults
    // takes none.
    static const Arity arities[] = {
        {"export", 0, 1}, {"import", 1, 1}, {"get", 2, 2}, {"set", 3, 3}, {"defaults", 0, 0}};
    const Arity* arity = nullptr;
    // Command names are distinct, so at most one entry matches even without a break.
    for (const Arity& a : arities)
        if (cl.command == QLatin1String(a.command))
            arity = &a;
    // The checks run in this order: unknown command, too few arguments, too many, then --utf16
    // used with any command other than export. For example, "get K" gives "get: missing
    // arguments".
    if (!arity)
        cl.error = QStringLiteral("unknown command \"%1\"").arg(cl.command);
    else if (cl.args.size() < arity->min)
        cl.error = QStringLiteral("%1: missing arguments").arg(cl.command);
    else if (cl.args.size() > arity->max)
        cl.error = QStringLiteral("%1: too many arguments").arg(cl.command);
    else if (cl.utf16 && cl.command != QStringLiteral("export"))
        cl.error = QStringLiteral("--utf16 applies to export only");
    return cl;
}

// The store the program uses; null (after saying why) when a change would not be kept, or
// when only a temporary store could be had.
std::unique_ptr<HiveStore> openStore(bool forChanges) {
    QString notice;
    // A notice filled in by open is printed before the store is used.
    auto store = HiveStore::open(HiveStore::defaultPath(), &notice);
    if (!notice.isEmpty())
        printError(notice);
    // True when the store actually opened is the file at the default path, as opposed to some
    // other store.
    const bool readableCopy = store->filePath() == HiveStore::defaultPath();
    // A store that does not keep changes is still returned for reading, as long as it is the
    // default file. Any caller asking to make changes gets null instead.
    if (!store->keepsChanges() && (forChanges || !readableCopy)) {
        printError(QStringLiteral("nothing was done"));
        return nullptr;
    }
    // Later notices from the store go to standard error with the tool's prefix.
    store->setNoticeHandler(printError);
    return store;
}

// KEY from the command line, relative to the hive root; `allowHive` lets the hive itself through.
bool keyArgument(const QString& arg, bool allowHive, QString& key) {
    // hiveRelativeKey strips a hive prefix. "HKCU" alone yields the empty path, which export
    // accepts as the whole hive and get or set reject.
    key = hiveRelativeKey(arg);
    if ((key.isEmpty() && allowHive) || HiveStore::isValidKeyPath(key))
        return true;
    // The typed argument is echoed back, cut to 80 characters plus "..." so a very long path does
    // not flood the terminal.
    printError(
        QStringLiteral("%1 is not a valid key path: no level may be empty or longer than 255 characters, "
                       "and a path has at most 512 levels")
            .arg(regQuoted(arg.size() > 80 ? arg.left(80) + QStringLiteral("...") : arg)));
    return false;
}

// The energy and alarm definitions are read by the program with checks that a plain text
// store does not make: a change to them is refused when the program could not use it. The first
// such change of `ops` (in the light of the store and of the file's other changes) is the error.
std::optional<RegError> checkWatchValues(HiveStore& store, const std::vector<RegOp>& ops) {
    // Key and value names ignore case, so both the file's operations and the lookups are matched
    // without regard to case.
    const auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    // Only value assignments on energy or alarm keys are checked. Key creation and deletion, and
    // value deletion, pass through unchecked.
    for (const RegOp& op : ops) {
        if (!isWatchSettingsKey(op.key) ||
            (op.kind != RegOp::Kind::SetText && op.kind != RegOp::Kind::SetInteger))
            continue;
        // These keys are read as text, so any integer assignment to them is refused outright.
        if (op.kind == RegOp::Kind::SetInteger)
            return RegError{op.line, QStringLiteral("the value %1 of key %2 must be text")
                                         .arg(shownName(op.name), regQuoted(op.key))};
        // Another value as it stands once every change is made: the file's last word, else the store's.
        const StoredTexts others = [&](const QString& name) {
            // Walks the file's operations backwards so the last one for a name decides. For
            // example, if "Max gap" is set twice, the later text is the one used.
            for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
                if (!same(it->key, op.key) || !same(it->name, name))
                    continue;
                // Only a text assignment or a value deletion settles the answer. Other operation
                // kinds are skipped and the search continues.
                if (it->kind == RegOp::Kind::SetText)
                    return StoredText{it->text, {}};
                if (it->kind == RegOp::Kind::DeleteValue)
                    return StoredText{};
            }
            // With no decision in the file, the store's current value is used. A missing value
            // gives an empty StoredText; a non-text value gives no text with the reason "not
            // text".
            const auto v = store.value(op.key, name);
            if (!v)
                return StoredText{};
            return v->isText() ? StoredText{v->text, {}}
                               : StoredText{std::nullopt, QStringLiteral("not text")};
        };
        // An empty result means the program could use the new text.
        const QString problem = watchValueProblem(op.key, op.name, op.text, others);
        if (!problem.isEmpty())
            return RegError{op.line, problem + QStringLiteral(" Nothing was changed.")};
    }
    return std::nullopt;
}

// The KEY is checked before the store is opened, so a bad path exits with Usage without touching
// the store. The store is opened for reading only.
int runExport(const CommandLine& cl) {
    QString key;
    if (!keyArgument(cl.args.value(0), true, key))
        return Usage;
    auto store = openStore(false);
    if (!store)
        return StoreRefused;
    // readHive returns nothing only when a KEY was given and does not exist.
    const auto keys = readHive(*store, key);
    if (!keys) {
        printError(QStringLiteral("the key %1 does not exist").arg(regQuoted(key)));
        return NotFound;
    }
    const RegExport file = formatRegFile(*keys);
    // The format could not hold some name on one line, so nothing is written to standard output.
    if (!file.error.isEmpty()) {
        printError(file.error + QStringLiteral("; nothing was exported"));
        return FileProblem;
    }
    // Notes go to standard error, but the export still goes out and the tool exits with Done.
    for (const QString& note : file.notes)
        printError(QStringLiteral("note: ") + note);
    if (!writeOut(encodeRegFile(file.text, cl.utf16 ? RegEncoding::Utf16Le : RegEncoding::Utf8))) {
        printError(QStringLiteral("the export could not be written"));
        return FileProblem;
    }
    return Done;
}

// The file is read and parsed before the store is opened, so a malformed file fails with
// FileProblem without touching the store.
int runImport(const CommandLine& cl) {
    const QString path = cl.args[0];
    const bool fromStdin = path == QStringLiteral("-");
    const QString shown = fromStdin ? QStringLiteral("<stdin>") : path;
    QFile file;
    // The comma sets the file name first and then opens the file.
    const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        printError(QStringLiteral("%1: cannot read the file: %2").arg(shown, file.errorString()));
        return FileProblem;
    }
    const QByteArray bytes = file.readAll();
    const RegParse parsed = parseRegFile(bytes);
    // Prints "FILE:LINE: message", or "FILE: message" for errors tied to no line. Unlike
    // printError, it adds no tool-name prefix.
    auto report = [&](const RegError& e) {
        const QString where = e.line > 0 ? QStringLiteral("%1:%2").arg(shown).arg(e.line) : shown;
        std::fputs(QStringLiteral("%1: %2\n").arg(where, e.message).toUtf8().constData(), stderr);
    };
    if (parsed.error) {
        report(*parsed.error);
        return FileProblem;
    }
    auto store = openStore(true);
    if (!store)
        return StoreRefused;
    // Energy and alarm values are checked against the store before anything is applied, so a
    // refusal leaves the store unchanged.
    if (const auto error = checkWatchValues(*store, parsed.ops)) {
        report(*error);
        return FileProblem;
    }
    // applyRegOps works in one transaction; a failure there exits with StoreRefused.
    if (const auto error = applyRegOps(*store, parsed.ops)) {
        report(*error);
        return StoreRefused;
    }
    return Done;
}

int runGet(const CommandLine& cl) {
    QString key;
    // Passing false refuses the hive root, because a value needs a real key.
    if (!keyArgument(cl.args[0], false, key))
        return Usage;
    const QString name = cl.args[1];
    auto store = openStore(false);
    if (!store)
        return StoreRefused;
    const auto value = store->value(key, name);
    // A missing key and a missing value produce different messages, but both exit with NotFound.
    if (!value) {
        if (!store->keyExists(key))
            printError(QStringLiteral("the key %1 does not exist").arg(regQuoted(key)));
        else
            printError(QStringLiteral("the key %1 has no value %2").arg(regQuoted(key), shownName(name)));
        return NotFound;
    }
    // Non-text values, such as integers, are not printed. The message names the type number and
    // the tool exits with NotFound.
    if (!value->isText()) {
        printError(QStringLiteral("the value %1 of key %2 is not text (type %3)")
                       .arg(shownName(value->name), regQuoted(key))
                       .arg(value->type));
        return NotFound;
    }
    // The text is printed as UTF-8 with a trailing newline.
    if (!writeOut(value->text.toUtf8() + '\n')) {
        printError(QStringLiteral("the text could not be written"));
        return FileProblem;
    }
    return Done;
}

int runSet(const CommandLine& cl) {
    QString key;
    if (!keyArgument(cl.args[0], false, key))
        return Usage;
    auto store = openStore(true);
    if (!store)
        return StoreRefused;
    RegOp change;
    change.kind = RegOp::Kind::SetText;
    change.key = key;
    change.name = cl.args[1];
    change.text = cl.args[2];
    // A single operation is checked, so the other values it depends on come from the store. A
    // refusal exits with Usage, unlike import's FileProblem.
    if (const auto error = checkWatchValues(*store, {change})) {
        printError(error->message);
        return Usage;
    }
    // A failed setText exits with StoreRefused.
    if (!store->setText(key, cl.args[1], cl.args[2])) {
        printError(QStringLiteral("the settings store refused to store the value %1 of key %2")
                       .arg(shownName(cl.args[1]), regQuoted(key)));
        return StoreRefused;
    }
    return Done;
}

int runDefaults() {
    auto store = openStore(true);
    if (!store)
        return StoreRefused;
    // runFirstRunInitialisation runs while scope is alive, with services pointing at this tool's
    // store. services and store are declared earlier, so they outlive scope.
    Services services;
    services.store = store.get();
    ScopedServices scope(services);
    try {
        runFirstRunInitialisation();
    } catch (const VoraError& e) {
        printError(e.message());
        return StoreRefused;
    }
    return Done;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // --version is honoured only as the sole argument. Combined with anything else, it reaches
    // parseArguments, which reports it as an unknown option.
    if (QCoreApplication::arguments().mid(1) == QStringList{QStringLiteral("--version")}) {
        std::fputs(qPrintable(QStringLiteral("vora-settings %1\n").arg(vora::programVersion())), stdout);
        return Done;
    }
    const CommandLine cl = parseArguments(QCoreApplication::arguments().mid(1));
    if (cl.help) {
        std::fputs(kHelp, stdout);
        return Done;
    }
    // Errors are reported only after help has been ruled out, which matches the order in
    // parseArguments.
    if (!cl.error.isEmpty()) {
        printError(cl.error + QStringLiteral(" (see vora-settings --help)"));
        return Usage;
    }
    if (cl.command == QStringLiteral("export"))
        return runExport(cl);
    if (cl.command == QStringLiteral("import"))
        return runImport(cl);
    if (cl.command == QStringLiteral("get"))
        return runGet(cl);
    if (cl.command == QStringLiteral("defaults"))
        return runDefaults();
    // parseArguments accepts only the five known command names, so the one left here is set.
    return runSet(cl);
}
