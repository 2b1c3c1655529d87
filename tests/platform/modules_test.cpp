#include <gtest/gtest.h>

#include "platform/modules.h"

namespace {
int answer() {
    return 42;
}
}  // namespace

TEST(Modules, StandInsLoadByAnySpellingAndMissingPathsStayReal) {
    platform::register_module("bass.dll", {{"BASS_Init", reinterpret_cast<FARPROC>(&answer)}});

    HMODULE module = LoadLibraryA("Sounds\\BASS.DLL");
    ASSERT_NE(module, nullptr);
    // A second load, so the count is now 2; GetModuleHandleA below adds nothing to it, and two
    // FreeLibrary calls are needed later.
    EXPECT_EQ(LoadLibraryA("bass"), module);
    EXPECT_EQ(GetModuleHandleA("Bass.dll"), module);
    FARPROC init = GetProcAddress(module, "BASS_Init");
    ASSERT_NE(init, nullptr);
    // The pointer must return to the true type of answer() before the call.
    EXPECT_EQ(platform::export_cast<int (*)()>(init)(), 42);
    EXPECT_EQ(GetProcAddress(module, "BASS_Free"), nullptr) << "an export the module lacks";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, "bass_init"), nullptr) << "export names are exact";

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_NE(GetModuleHandleA("bass.dll"), nullptr) << "loaded twice, freed once";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("bass.dll"), nullptr);
    // The count went 2, 1, 0, so a third release fails although the name is still registered.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    EXPECT_EQ(LoadLibraryA("miles.dll"), nullptr) << "nobody registered it";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("property_wnd"), nullptr) << "no library next to the program";
    EXPECT_EQ(LoadLibraryA("../../etc/evil"), nullptr);

    platform::unregister_module("BASS");
    EXPECT_EQ(LoadLibraryA("bass.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}
