// Record tables made from a fuzzer's input, as the record-reading targets
// share them. Every pointer-and-count pair is one of: a null table with any
// count, a table exactly as long as its count (within the host's limit), or a
// short table whose count claims more than the limit. Every table is
// allocated exactly as long as it is, so a read past one is reported by the
// sanitizers; the blocks live as long as the maker.
#pragma once

#include "class_registration/class_definition.h"
#include "class_registration/control_definition.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace fuzzed {

// Code a fuzzed record points at: never called, harmless if it were.
inline void nothing() {}

// Heap blocks a fuzzed record points into, each exactly as long as asked
// (a table of no entries is still a distinct block nothing may read), kept
// as long as the owner.
class Blocks {
  public:
    template <typename T> T* allocate(std::size_t count) {
        auto block = std::make_unique<T[]>(count);
        T* entries = block.get();
        kept_.push_back(
            std::shared_ptr<void>(block.release(), [](void* p) { delete[] static_cast<T*>(p); }));
        return entries;
    }

    // A block of exactly `bytes` bytes holding the first `bytes` of `record`:
    // a record shorter than its type, as an older version of it is.
    template <typename Record> Record* truncated(const Record& record, std::size_t bytes) {
        bytes = std::min(bytes, sizeof(Record));
        constexpr std::align_val_t alignment{alignof(Record)};
        void* block = ::operator new(bytes, alignment);
        kept_.push_back(
            std::shared_ptr<void>(block, [](void* p) { ::operator delete(p, alignment); }));
        std::memcpy(block, static_cast<const void*>(&record), bytes);
        return static_cast<Record*>(block);
    }

  private:
    std::vector<std::shared_ptr<void>> kept_;
};

class Tables {
  public:
    Tables(FuzzedDataProvider& input, std::size_t entryBudget)
        : input_(input), budget_(entryBudget) {}
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    FuzzedDataProvider& input() { return input_; }

    // The number of table pointers left null or past the limit with a count:
    // the lines the host must write. Callers may take it apart per record.
    std::size_t unread = 0;

    template <typename T> T* allocate(std::size_t count) { return blocks_.allocate<T>(count); }
    template <typename Record> Record* truncated(const Record& record, std::size_t bytes) {
        return blocks_.truncated(record, bytes);
    }

    // Null, a declaration, a type, or any text.
    const char* text() {
        switch (input_.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return nullptr;
        case 1:
            return "run(x as integer) as string";
        case 2:
            return "Integer";
        default:
            return keep(input_.ConsumeRandomLengthString(48));
        }
    }

    // A text kept as long as the maker.
    const char* keep(std::string text) { return texts_.emplace_back(std::move(text)).c_str(); }

    CodeAddress code() {
        switch (input_.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return nullptr;
        case 1:
            return StandardAccessor;
        default:
            return codeAddress(&nothing);
        }
    }

    void property(PropertyDefinition& p) {
        p.name = text();
        p.type = text();
        p.flags = input_.ConsumeIntegral<std::uint32_t>();
        p.getter = code();
        p.setter = code();
        p.dataOffset = input_.ConsumeIntegral<std::size_t>();
    }

    void method(MethodDefinition& m) {
        m.function = code();
        m.assignFunction = input_.ConsumeBool() ? codeAddress(&nothing) : nullptr;
        m.declaration = text();
        m.flags = input_.ConsumeIntegral<std::uint32_t>();
    }

    // How long a pair's table is and what its count says; returns the entries
    // the host should read.
    template <typename T, typename Fill>
    std::size_t table(T*& entries, std::size_t& count, std::size_t limit, const Fill& fill) {
        switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0: // null, with any count
            entries = nullptr;
            count = input_.ConsumeBool() ? 0 : input_.ConsumeIntegral<std::size_t>();
            unread += count != 0 ? 1 : 0;
            return 0;
        case 1: { // short, claiming more than the limit
            const std::size_t length = input_.ConsumeIntegralInRange<std::size_t>(0, 2);
            entries = allocate<T>(length);
            // Tables within entries the host does not read go unreported.
            const std::size_t unreadBefore = unread;
            for (std::size_t i = 0; i < length; ++i) {
                fill(entries[i]);
            }
            unread = unreadBefore + 1;
            count = input_.ConsumeIntegralInRange<std::size_t>(limit + 1, ~std::size_t{0});
            return 0;
        }
        default: { // as long as its count
            // Mostly short; now and then up to the limit, or just at it.
            std::size_t length = input_.ConsumeIntegralInRange<std::size_t>(0, 8);
            if (const int kind = input_.ConsumeIntegralInRange(0, 255); kind == 254) {
                length = input_.ConsumeIntegralInRange<std::size_t>(0, limit);
            } else if (kind == 255) {
                length = limit;
            }
            length = std::min(length, budget_);
            budget_ -= length;
            entries = allocate<T>(length);
            for (std::size_t i = 0; i < length; ++i) {
                fill(entries[i]);
            }
            count = length;
            return length;
        }
        }
    }

    // A table of the host's own layout, only counted.
    template <typename T> std::size_t counted(T*& entries, std::size_t& count) {
        return table(entries, count, CheckLimit, [](T&) {});
    }
    std::size_t opaque(void*& entries, std::size_t& count) {
        std::uint64_t* words = nullptr;
        const std::size_t read = counted(words, count);
        entries = words;
        return read;
    }

  private:
    FuzzedDataProvider& input_;
    std::size_t budget_;
    std::deque<std::string> texts_;
    Blocks blocks_;
};

} // namespace fuzzed
