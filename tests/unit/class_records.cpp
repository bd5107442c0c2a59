/*
 * Puts the plug-in's class records and their method and property tables back as they were at the
 * first call. That call copies them, and each call writes the copies back, so the first must come
 * before a test changes a record.
 */
#include "class_records.h"

#include "classes/plugin_classes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace zqvtest {
namespace {

template <typename Entry> struct SavedTable {
    Entry* table = nullptr;
    std::vector<Entry> entries;

    // A null table leaves entries empty, so restore() copies nothing and never writes through the
    // null pointer.
    SavedTable(Entry* first, std::size_t count) : table(first) {
        if (first != nullptr) {
            entries.assign(first, first + count);
        }
    }
    void restore() const { std::copy(entries.begin(), entries.end(), table); }
};

struct SavedRecord {
    ClassDefinition* record;
    ClassDefinition atLoad;
    SavedTable<MethodDefinition> methods;
    SavedTable<MethodDefinition> sharedMethods;
    SavedTable<PropertyDefinition> properties;
    SavedTable<PropertyDefinition> sharedProperties;

    SavedRecord(ClassDefinition* saved)
        : record(saved), atLoad(*saved), methods(saved->methods, saved->methodCount),
          sharedMethods(saved->sharedMethods, saved->sharedMethodCount),
          properties(saved->properties, saved->propertyCount),
          sharedProperties(saved->sharedProperties, saved->sharedPropertyCount) {}

    void restore() const {
        *record = atLoad;
        // Each table is written back to the address saved with it, so this works even if the
        // record had been pointed at another table.
        methods.restore();
        sharedMethods.restore();
        properties.restore();
        sharedProperties.restore();
    }
};

} // namespace

void restoreClassRecords() {
    // Built once, on the first call; later calls reuse the same copies.
    static const std::vector<SavedRecord> saved(std::begin(kPluginClasses),
                                                std::end(kPluginClasses));
    for (const SavedRecord& record : saved) {
        record.restore();
    }
}

} // namespace zqvtest
