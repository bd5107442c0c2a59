// How the host reads a record's tables, shared by every kind of record.
#pragma once

#include "host/member_tables.h"
#include "host/records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zqvhost {

// Whether a host follows a record's pointer-and-count pair: not past the
// limit a host reads to, not through a null table; what it does not follow
// is one line of `faults`, naming the owner and the field.
bool readable(const void* table, std::size_t count, const char* field, const char* countField,
              std::size_t limit, const std::string& owner, std::vector<std::string>& faults);

// Each entry of a table of texts or of records, once the table is readable.
template <typename Entry, typename Each>
void walkTable(const Entry* table, std::size_t count, const char* field, const char* countField,
               std::size_t limit, const std::string& owner, std::vector<std::string>& faults,
               Each&& each) {
    if (readable(table, count, field, countField, limit, owner, faults)) {
        for (std::size_t i = 0; i < count; ++i) {
            each(table[i]);
        }
    }
}

MethodSnapshot methodSnapshot(const MethodDefinition& method);
PropertySnapshot propertySnapshot(const PropertyDefinition& property);

} // namespace zqvhost
