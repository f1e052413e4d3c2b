// Registry-editor files from anywhere: parsing never faults, a file that parses applies to a
// store as one unit, and what the store then exports parses again.

#include "RegFile.h"
#include "platform/HiveStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace vora;

namespace {

HiveStore& scratchStore() {
    static QTemporaryDir dir;
    static std::unique_ptr<HiveStore> store = HiveStore::open(dir.path() + QStringLiteral("/hkcu.sqlite3"));
    return *store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RegParse parsed = parseRegFile(bytes);
    if (parsed.error) {
        if (!parsed.ops.empty() || parsed.error->line < 0)
            std::abort();
        return 0;
    }
    HiveStore& store = scratchStore();
    // Everything happens inside one transaction that is never committed: the next input starts
    // from the same empty store.
    HiveStore::Transaction outer(store);
    if (!outer.isOpen())
        std::abort();
    if (applyRegOps(store, parsed.ops))
        return 0;
    const auto keys = readHive(store);
    if (!keys)
        std::abort();
    const RegExport exported = formatRegFile(*keys);
    if (!exported.error.isEmpty())
        return 0; // a name the format cannot carry, refused with a message
    for (const RegEncoding encoding : {RegEncoding::Utf8, RegEncoding::Utf16Le}) {
        const RegParse again = parseRegFile(encodeRegFile(exported.text, encoding));
        if (again.error)
            std::abort();
    }
    return 0;
}
