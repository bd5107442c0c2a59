/*
 * Finds out from a library's own headers why this build of zqvhost could not load it, and answers
 * with a one-line message, or with nullopt when it sees no reason. The file check reads the whole
 * file and hands the bytes to the byte check, which picks the ELF or PE reader by the leading
 * signature. Both readers compare machine and kind with this build, then work out the furthest
 * byte the headers refer to and compare it with the file's size. Nullopt is no promise that the
 * library loads: unrecognised formats pass too, and the loader decides.
 */
#include "tools/zqvhost/read/library_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zqvhost {

namespace {

enum class System { Linux, Windows };

// A machine as ELF (e_machine) and PE (the COFF header's Machine) number it.
struct Machine {
    const char* name;
    std::uint16_t elf;
    std::uint16_t pe;
};

// The names are also the keys compared with kOwnMachine, so both spellings must stay the same. A
// number not listed becomes text such as "machine type 243", which equals no own name and so
// counts as another machine.
constexpr Machine kMachines[] = {
    {"x86-64", 62, 0x8664},
    {"x86-32", 3, 0x014C},
    {"ARM64", 183, 0xAA64},
    {"ARM", 40, 0x01C4},
};

#ifdef _WIN32
constexpr System kOwnSystem = System::Windows;
#else
constexpr System kOwnSystem = System::Linux;
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kOwnMachine = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr const char* kOwnMachine = "x86-32";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kOwnMachine = "ARM64";
#elif defined(__arm__) || defined(_M_ARM)
constexpr const char* kOwnMachine = "ARM";
#else
constexpr const char* kOwnMachine = "";
#endif

const char* systemName(System system) {
    return system == System::Linux ? "Linux" : "Windows";
}

std::string machineName(System system, std::uint16_t number) {
    for (const Machine& machine : kMachines) {
        if ((system == System::Linux ? machine.elf : machine.pe) == number) {
            return machine.name;
        }
    }
    return "machine type " + std::to_string(number);
}

// "an ARM64", "a Linux x86-64"
std::string withArticle(const std::string& words) {
    // The x counts as a vowel because "x86-64" is spoken "an x86-64".
    const char first = words.empty() ? 'x' : words[0];
    const bool vowel = first == 'A' || first == 'E' || first == 'I' || first == 'O' ||
                       first == 'U' || first == 'x';
    return (vowel ? "an " : "a ") + words;
}

// Little-endian fields, 0 past the end.
std::uint64_t field(const std::string& bytes, std::uint64_t at, int size) {
    // Goes from the highest byte down, so bytes 3E 00 give 0x003E, 62. The cast to unsigned char
    // keeps bytes from 0x80 up from turning negative and spoiling the higher bits.
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        const std::uint64_t where = at + static_cast<std::uint64_t>(i);
        value =
            value << 8 | (where < bytes.size()
                              ? static_cast<unsigned char>(bytes[static_cast<std::size_t>(where)])
                              : 0U);
    }
    return value;
}

std::string cutShort(const std::string& name, std::uint64_t needed, std::size_t size) {
    return name + " is cut short: its headers place data up to byte " + std::to_string(needed) +
           ", and the file has " + std::to_string(size);
}

std::string otherMachine(const std::string& name, System system, const std::string& machine) {
    const std::string own = kOwnMachine;
    // The system is named only when it differs; otherwise the machine alone tells the two apart.
    if (system != kOwnSystem) {
        return name + " is " + withArticle(std::string(systemName(system)) + " " + machine) +
               " library; this zqvhost loads " + systemName(kOwnSystem) + " " + own + " libraries";
    }
    return name + " is " + withArticle(machine) + " library; this zqvhost loads " + own +
           " libraries";
}

std::optional<std::string> elfFault(const std::string& name, const std::string& bytes) {
    // Class 1 is 32-bit and 2 is 64-bit; order 1 is little-endian and 2 big-endian. Order must be
    // settled before any wider field is read, since field() knows little-endian only.
    const auto klass = static_cast<unsigned char>(bytes.size() > 4 ? bytes[4] : 0);
    const auto order = static_cast<unsigned char>(bytes.size() > 5 ? bytes[5] : 0);
    if ((klass != 1 && klass != 2) || (order != 1 && order != 2)) {
        return name + " is a corrupt ELF file: its class or byte order is of no kind ELF knows";
    }
    const bool wide = klass == 2;
    const std::uint64_t headerSize = wide ? 64 : 52;
    if (bytes.size() < headerSize) {
        return cutShort(name, headerSize, bytes.size());
    }
    if (order != 1) {
        return name + " is a big-endian library; this zqvhost loads " + kOwnMachine + " libraries";
    }
    const std::string machine =
        machineName(System::Linux, static_cast<std::uint16_t>(field(bytes, 18, 2)));
    // The width is tested besides the machine because the number does not fix it: machine 62 with
    // class 1 is still refused by a 64-bit build.
    if (kOwnSystem != System::Linux || machine != kOwnMachine || wide != (sizeof(void*) == 8)) {
        return otherMachine(name, System::Linux, machine);
    }
    if (field(bytes, 16, 2) != 3) {
        return name + " is an ELF file but no shared library";
    }
    const std::uint64_t phoff = field(bytes, wide ? 32 : 28, wide ? 8 : 4);
    const std::uint64_t shoff = field(bytes, wide ? 40 : 32, wide ? 8 : 4);
    const std::uint64_t phentsize = field(bytes, wide ? 54 : 42, 2);
    const std::uint64_t phnum = field(bytes, wide ? 56 : 44, 2);
    const std::uint64_t shentsize = field(bytes, wide ? 58 : 46, 2);
    const std::uint64_t shnum = field(bytes, wide ? 60 : 48, 2);
    if (phnum == 0 || phentsize != (wide ? 56U : 32U) ||
        (shnum != 0 && shentsize != (wide ? 64U : 40U))) {
        return name +
               " is a corrupt ELF file: its program or section headers are of no size ELF knows";
    }
    // Starts with the ends of both header tables. With shoff 15000 and 29 section headers of 64
    // bytes, the file must reach byte 16856.
    std::uint64_t needed = std::max(phoff + phnum * phentsize, shoff + shnum * shentsize);
    // Stops at the first program header not wholly in the file; needed already covers the whole
    // table then, so the size test below reports it.
    for (std::uint64_t i = 0; i < phnum && phoff + (i + 1) * phentsize <= bytes.size(); ++i) {
        const std::uint64_t at = phoff + i * phentsize;
        const std::uint64_t offset = field(bytes, at + (wide ? 8 : 4), wide ? 8 : 4);
        const std::uint64_t size = field(bytes, at + (wide ? 32 : 16), wide ? 8 : 4);
        // A 64-bit sum that wraps round would look small and slip past the size test.
        if (offset + size < offset) {
            return name + " is a corrupt ELF file: a segment reaches past any file";
        }
        needed = std::max(needed, offset + size);
    }
    if (needed > bytes.size()) {
        return cutShort(name, needed, bytes.size());
    }
    return std::nullopt;
}

std::optional<std::string> peFault(const std::string& name, const std::string& bytes) {
    // Can be read before the size test because field() gives 0 past the end. The 24 bytes are the
    // 4-byte signature and the 20-byte COFF header.
    const std::uint64_t header = field(bytes, 0x3C, 4);
    if (bytes.size() < 0x40 || header + 24 > bytes.size()) {
        return cutShort(name, std::max<std::uint64_t>(0x40, header + 24), bytes.size());
    }
    // The length is given because a plain literal would end at its first zero byte.
    if (bytes.compare(static_cast<std::size_t>(header), 4, std::string("PE\0\0", 4)) != 0) {
        return std::nullopt; // an MZ program of old: the loader's to judge
    }
    const std::string machine =
        machineName(System::Windows, static_cast<std::uint16_t>(field(bytes, header + 4, 2)));
    const std::uint64_t sections = field(bytes, header + 6, 2);
    const std::uint64_t optional = field(bytes, header + 20, 2);
    const std::uint64_t magic = field(bytes, header + 24, 2);
    if ((magic != 0x10B && magic != 0x20B) || optional < 2) {
        return name + " is a corrupt PE file: its optional header is of no kind PE knows";
    }
    if (kOwnSystem != System::Windows || machine != kOwnMachine) {
        return otherMachine(name, System::Windows, machine);
    }
    if ((field(bytes, header + 22, 2) & 0x2000) == 0) {
        return name + " is a PE file but no DLL";
    }
    // The section table follows the optional header: a header at 128 with 240 optional bytes puts
    // it at 392, and three 40-byte entries end at 512.
    const std::uint64_t table = header + 24 + optional;
    std::uint64_t needed = table + sections * 40;
    for (std::uint64_t i = 0; i < sections && table + (i + 1) * 40 <= bytes.size(); ++i) {
        const std::uint64_t at = table + i * 40;
        needed = std::max(needed, field(bytes, at + 20, 4) + field(bytes, at + 16, 4));
    }
    if (needed > bytes.size()) {
        return cutShort(name, needed, bytes.size());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> libraryBytesFault(const std::string& name, const std::string& bytes) {
    if (bytes.empty()) {
        return name + " is empty";
    }
    // compare() clamps to the bytes there are, so a shorter file just does not match. The literal
    // is split because E would otherwise be read as another hex digit of the escape.
    if (bytes.compare(0, 4,
                      "\x7F"
                      "ELF") == 0) {
        return elfFault(name, bytes);
    }
    if (bytes.compare(0, 2, "MZ") == 0) {
        return peFault(name, bytes);
    }
    return std::nullopt;
}

std::optional<std::string> libraryFileFault(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return std::nullopt; // the loader says it is not there
    }
    if (std::filesystem::is_directory(status)) {
        return path + " is a directory, not a library";
    }
    // Binary mode keeps Windows from translating line ends, which would shift every offset and
    // change the size.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "cannot read " + path;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return libraryBytesFault(path, bytes);
}

} // namespace zqvhost
