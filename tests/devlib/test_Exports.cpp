// The built file: exactly the 21 exports, and a fresh load starts in the documented state.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The exact set of names the dynamic symbol table must hold; the plain-name test also resolves
// each of them with dlsym. Comparing as a std::set makes order irrelevant.
const std::set<std::string> kExports = {
    "Km5534Close",          "Km5534CloseDevice",    "Km5534CountDevices",   "Km5534GetConfigDescriptor",
    "Km5534GetDeviceDescriptor", "Km5534GetReadTimeout", "Km5534GetWriteTimeout", "Km5534ReadA0",
    "Km5534ReadA",          "Km5534ReadAs",         "Km5534ReadB",          "Km5534ResetDevice",
    "Km5534ResetPipe",      "Km5534SetReadTimeout", "Km5534SetWriteTimeout", "Km5534Status",
    "Km5534StopControl",    "Km5534StopRead",       "Km5534StopWrite",      "Km5534WriteA",
    "Km5534WriteB",
};

// type holds the ELF symbol type taken from st_info (an STT_ value), so the test can tell
// functions from data.
struct DynamicSymbol {
    std::string name;
    unsigned type;
};

// Defined global and weak symbols of the dynamic symbol table of a 64-bit ELF file.
std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The whole file is read into memory. A file that cannot be opened gives an empty image, so no
    // symbols come back and the set comparison fails.
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<DynamicSymbol> symbols;
    if (image.size() < sizeof(Elf64_Ehdr)) return symbols;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int k = 0; k < header->e_shnum; ++k) {
        if (sections[k].sh_type != SHT_DYNSYM) continue;
        // sh_link of a SHT_DYNSYM section indexes its string table, and st_name is an offset into
        // that table.
        const Elf64_Shdr& strings = sections[sections[k].sh_link];
        const auto* table = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[k].sh_offset);
        const size_t count = sections[k].sh_size / sizeof(Elf64_Sym);
        for (size_t s = 0; s < count; ++s) {
            const unsigned bind = ELF64_ST_BIND(table[s].st_info);
            // Undefined entries are imports, such as the C library's functions, and are skipped.
            // Local symbols are skipped too. GNU unique symbols count as exported, so the type
            // check below still catches them.
            if (table[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE))
                continue;
            symbols.push_back({image.data() + strings.sh_offset + table[s].st_name, ELF64_ST_TYPE(table[s].st_info)});
        }
    }
    return symbols;
}

TEST(Exports, TheLibraryExportsExactlyTheTwentyOneFunctions) {
    std::set<std::string> functions;
    // Any exported data symbol fails the type check. An extra or a missing function fails the set
    // comparison.
    for (const DynamicSymbol& symbol : DefinedDynamicSymbols(KM5534_LIB_FILE)) {
        SCOPED_TRACE(symbol.name);
        EXPECT_EQ(symbol.type, unsigned{STT_FUNC}) << "an exported symbol that is not one of the functions";
        functions.insert(symbol.name);
    }
    EXPECT_EQ(functions, kExports);
}

TEST(Exports, ThePlainNameLoadsAndResolvesEveryExport) {
    // The library is loaded under the plain file name km5534_lib.so in the built file's folder.
    // RTLD_NOW makes dlopen fail at once if any reference cannot be bound.
    const std::string plain = std::filesystem::path(KM5534_LIB_FILE).parent_path() / "km5534_lib.so";
    void* handle = dlopen(plain.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& name : kExports) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    dlclose(handle);
}

// A copy of the file under another name is a separate load with state of its own, whatever the
// tests before this one did to the library this process linked.
TEST(Exports, AFreshLoadIsClosedWithTheDefaultTimeouts) {
    char folder[] = "/tmp/km5534-load-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/km5534_lib.so";
    std::filesystem::copy_file(KM5534_LIB_FILE, copy);
    // The copy has a path and file of its own, so dlopen loads it anew instead of handing back the
    // library already mapped.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto call = [&](const char* name) { return reinterpret_cast<int32_t (*)()>(dlsym(handle, name))(); };
    auto set = [&](const char* name, int32_t value) {
        return reinterpret_cast<int32_t (*)(int32_t)>(dlsym(handle, name))(value);
    };
    // A fresh load reports status 0, read time-out 1200 and write time-out 1. The setter returns
    // the value it stored, and closing a library that was never opened gives -1012.
    EXPECT_EQ(call("Km5534Status"), 0);
    EXPECT_EQ(call("Km5534GetReadTimeout"), 1200);
    EXPECT_EQ(call("Km5534GetWriteTimeout"), 1);
    EXPECT_EQ(set("Km5534SetReadTimeout", 7), 7);
    EXPECT_EQ(call("Km5534GetReadTimeout"), 7);
    EXPECT_EQ(call("Km5534Close"), -1012);
    dlclose(handle);
    std::filesystem::remove_all(folder);
}

}  // namespace
