// The number lists of attributes read the same whatever the process's locale: a German one (decimal
// comma, "." between thousands) set for the whole process must not change what a data file says.
#include "base/properties/text_convert.h"

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/properties/value_updater.h"
#include "tests/support/prerequisites.h"

namespace {

using ostra::lark::parse_floats;
using ostra::lark::parse_ints;

// The numeric punctuation of a German locale, for machines that have none installed.
class DecimalComma : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Makes `locale` the process's C++ locale (a named one is the C library's too) and puts both back.
class ProcessLocale {
public:
    explicit ProcessLocale(const std::locale& locale)
        : c_locale_(std::setlocale(LC_ALL, nullptr)), previous_(std::locale::global(locale)) {}
    ~ProcessLocale() {
        std::locale::global(previous_);
        std::setlocale(LC_ALL, c_locale_.c_str());
    }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

private:
    std::string c_locale_;
    std::locale previous_;
};

void expect_classic_numbers() {
    struct Floats {
        const char* text;
        std::vector<float> values;
    };
    for (const Floats& c : {Floats{"1.5;2.25", {1.5f, 2.25f}}, Floats{"-3.5e1,0.125", {-35.0f, 0.125f}},
                            Floats{"7,8.5", {7.0f, 8.5f}}}) {
        std::vector<float> read(2, -1.0f);
        EXPECT_EQ(parse_floats(c.text, read.data(), 2), 2) << c.text;
        EXPECT_EQ(read, c.values) << c.text;
    }
    struct Ints {
        const char* text;
        int read;
        std::vector<int> values;
    };
    // "1.000" is one, a separator and zero, never a thousand.
    for (const Ints& c : {Ints{"1.000,7", 3, {1, 0, 7}}, Ints{"10;20", 2, {10, 20, -1}}}) {
        std::vector<int> read(3, -1);
        EXPECT_EQ(parse_ints(c.text, read.data(), 3), c.read) << c.text;
        EXPECT_EQ(read, c.values) << c.text;
        read.resize(static_cast<std::size_t>(c.read));
        EXPECT_EQ(ostra::properties::text_to_numbers(c.text), read) << "property list " << c.text;
    }
}

TEST(NumberLists, ReadTheClassicFormUnderADecimalCommaLocale) {
    ProcessLocale german(std::locale(std::locale::classic(), new DecimalComma));
    expect_classic_numbers();
}

// The system's own German locale, which scripts/setup makes: without it the test fails, naming it.
TEST(NumberListsUnderTheSystemLocale, ReadTheClassicFormUnderGerman) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        std::locale german;
        try {
            german = std::locale(name);
        } catch (const std::runtime_error&) {
            continue;
        }
        SCOPED_TRACE(name);
        ProcessLocale process(german);
        ASSERT_EQ(*std::localeconv()->decimal_point, ',');  // the C library's numbers too
        expect_classic_numbers();
        return;
    }
    test_support::Missing::installed_by_setup("the German locale de_DE.UTF-8").report();
}

}  // namespace
