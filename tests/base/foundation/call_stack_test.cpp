#include "base/foundation/call_stack.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int frame_lines(const std::string& text) {
    int count = 0;
    for (const std::string& line : lines_of(text))
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, ");") == 0)
            ++count;
    return count;
}

// The text comes back through a parameter: a function that returns a std::string carries an ABI
// tag in its name with some compilers ("log_from_named_function[abi:cxx11]").
__attribute__((noinline)) void log_from_named_function(std::string& text) {
    std::ostringstream out;
    ostra::CallStack().log(out);
    asm volatile("");  // keep the call from becoming a tail call
    text = out.str();
}

TEST(CallStack, NamesTheFramesOfTheCallingThread) {
    std::string text;
    log_from_named_function(text);
    EXPECT_EQ(text.rfind("\nCallStack:\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("(anonymous namespace)::log_from_named_function();\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmain();\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), ");\n\n") << "the walk ends with an empty line";
}

// The walk of a stack `depth` frames deeper than the caller's, waited for however long it takes.
__attribute__((noinline)) std::string recurse_then_log(int depth) {
    if (depth > 0) {
        std::string text = recurse_then_log(depth - 1);
        asm volatile("");
        return text;
    }
    std::ostringstream out;
    ostra::CallStack stack;
    stack.set_time_limit(0);
    stack.log(out);
    return out.str();
}

TEST(CallStack, DeepStacksAreCutAfterTheLimit) {
    // Without a time limit the walk ends at the frame limit alone, however slowly it goes.
    const std::string deep = recurse_then_log(600);
    EXPECT_EQ(deep.find("log timeout error"), std::string::npos) << deep;
    EXPECT_EQ(frame_lines(deep), ostra::CallStack::kMaxFrames);
    EXPECT_EQ(deep.substr(deep.size() - 4), ");\n\n") << "the cut walk still ends with its empty line";
    EXPECT_LT(frame_lines(recurse_then_log(10)), ostra::CallStack::kMaxFrames);
}

#if defined(__x86_64__)
TEST(CallStack, AFrameWithoutSymbolIsItsAddress) {
    const long page = sysconf(_SC_PAGESIZE);
    void* code = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(code, MAP_FAILED);
    ucontext_t context;
    getcontext(&context);
    const auto address = reinterpret_cast<std::uintptr_t>(code) + 0x10;
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(address);

    ostra::CallStack stack;
    stack.set_context(&context);
    std::ostringstream out;
    stack.log(out);
    const auto lines = lines_of(out.str());
    ASSERT_GE(lines.size(), 4u) << out.str();
    char expected[40];
    std::snprintf(expected, sizeof expected, "0x%016llX();", static_cast<unsigned long long>(address));
    EXPECT_EQ(lines[3], expected);
    munmap(code, page);
}
#endif

// Types: 1 int, 2 pointer to 3, 3 char. No frame symbols unless a subclass gives them.
class SmallTypeSource : public ostra::SymbolSource {
public:
    bool type_tag(std::uint64_t, std::uint32_t type, std::uint32_t& tag) const override {
        if (type < 1 || type > 3)
            return false;
        tag = type == 2 ? ostra::kSymbolTagPointer : ostra::kSymbolTagBasicType;
        return true;
    }
    bool pointer_target(std::uint64_t, std::uint32_t type, std::uint32_t& target) const override {
        if (type != 2)
            return false;
        target = 3;
        return true;
    }
    bool type_name(std::uint64_t, std::uint32_t, std::string&) const override { return false; }
    bool basic_type(std::uint64_t, std::uint32_t type, std::uint32_t& code) const override {
        if (type != 1 && type != 3)
            return false;
        code = type == 1 ? ostra::kBasicInt : ostra::kBasicChar;
        return true;
    }
    std::vector<FrameSymbol> frame_symbols(const ostra::CallFrame&) const override { return {}; }
};

// Every frame has the parameters a and s and a local in between.
class ParameterSource : public SmallTypeSource {
public:
    std::vector<FrameSymbol> frame_symbols(const ostra::CallFrame&) const override {
        const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
        return {
            {{1, 0, ostra::kSymbolFlagParameter, 0, "a"}, at(&value_)},
            {{1, 0, 0, 0, "local"}, at(&value_)},
            {{2, 0, ostra::kSymbolFlagParameter, 0, "s"}, at(&text_)},
        };
    }

private:
    int value_ = -3;
    const char* text_ = "abc";
};

TEST(CallStack, ParametersFollowTheNameSeparatedByCommas) {
    ParameterSource source;
    ostra::CallStack stack(source);
    std::ostringstream out;
    stack.log(out);
    const auto lines = lines_of(out.str());
    ASSERT_GE(lines.size(), 4u);
    const std::string suffix = "(int a = -3, char* s = \"abc\");";
    ASSERT_GT(lines[3].size(), suffix.size());
    EXPECT_EQ(lines[3].substr(lines[3].size() - suffix.size()), suffix) << lines[3];
}

// Hangs in the first frame until released.
class HangingSource : public SmallTypeSource {
public:
    std::vector<FrameSymbol> frame_symbols(const ostra::CallFrame&) const override {
        std::unique_lock guard(lock_);
        released_signal_.wait(guard, [&] { return released_; });
        left_ = true;
        released_signal_.notify_all();
        return {};
    }
    // Lets the walker go on and waits until it has left this source: from there an abandoned
    // walker ends at once, so nothing of it runs on while the test program exits.
    void release() {
        std::unique_lock guard(lock_);
        released_ = true;
        released_signal_.notify_all();
        released_signal_.wait(guard, [&] { return left_; });
    }
    bool left() const {
        std::unique_lock guard(lock_);
        return left_;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable released_signal_;
    bool released_ = false;
    mutable bool left_ = false;
};

TEST(CallStack, AHangingWalkIsAbandonedWithTheTimeoutLine) {
    static HangingSource source;  // the abandoned walker may still use it after the test
    ostra::CallStack stack(source);
    stack.set_time_limit(20);
    std::ostringstream out;
    stack.log(out);
    // The log came back while the walk still hangs: it was abandoned at the limit, not when the
    // walk ended.
    EXPECT_FALSE(source.left());
    source.release();
    EXPECT_EQ(out.str(), "\nCallStack:\n\n\nCallStack - log timeout error ( 20 ms )\n");
}

TEST(ReadableSymbolName, DropsTheParameterListOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"_ZN5ostra5crypt4Hash4initEv", "ostra::crypt::Hash::init"},
        {"_ZN12_GLOBAL__N_14testEPKci", "(anonymous namespace)::test"},
        {"_ZNK5ostra9CallStackclEi", "ostra::CallStack::operator()"},
        {"_Z1fPFviE", "f"},
        {"main", "main"},
        {"_ZN12_GLOBAL__N_15valueE", "(anonymous namespace)::value"},
    };
    for (const auto& [mangled, readable] : cases)
        EXPECT_EQ(ostra::readable_symbol_name(mangled), readable) << mangled;
}

}  // namespace
