// The font descriptor language: a file is a sequence of commands separated by ';', each a
// command name followed by parameters; a parameter is a word or a parenthesised list, values
// may be quoted, '#' at the start of a line begins a comment, and named values (defines) may
// stand for any value. DescParserW reads such a file, turns every command into a list of
// values and hands it to the derived class's HandleCommand; it knows the syntax, the defines
// and the conversions of values to strings and numbers, but no command of its own.
//
// Text is 16-bit: a file beginning with the byte-order prefix FF FE or FE FF is UTF-16 in that
// order, anything else is 8-bit with every byte one character (0-255). A parser is used by one
// thread at a time. Errors are reported once through ReportError (the derived class decides
// how to show them) and the operation that found them answers false.
//
//     class MyParser : public Lark::DescParserW {
//         bool HandleCommand(Lark::ListDataElement& params) override;  // params[0]: the name
//     };
//     MyParser p;
//     if (!p.ParseFile("fonts/big.txt")) ... p.mError names the first error
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lark {

// One value of a command: a single word or a list.
class DataElement {
public:
    explicit DataElement(bool isList) : mIsList(isList) {}
    virtual ~DataElement() = default;
    // A deep copy.
    virtual std::unique_ptr<DataElement> Duplicate() const = 0;

    bool mIsList;
};

class SingleDataElementW : public DataElement {
public:
    SingleDataElementW() : DataElement(false) {}
    explicit SingleDataElementW(std::wstring value) : DataElement(false), mValue(std::move(value)) {}
    std::unique_ptr<DataElement> Duplicate() const override;

    std::wstring mValue;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    // Copies duplicate every element.
    ListDataElement(const ListDataElement& other);
    ListDataElement& operator=(const ListDataElement& other);
    std::unique_ptr<DataElement> Duplicate() const override;

    std::vector<std::unique_ptr<DataElement>> mElements;
};

class DescParserW {
public:
    DescParserW() = default;
    virtual ~DescParserW() = default;
    DescParserW(const DescParserW&) = delete;
    DescParserW& operator=(const DescParserW&) = delete;

    // Stores the message as mError and answers false. Every error of the language goes
    // through here.
    virtual bool ReportError(const std::wstring& message);
    // The define stored under the upper-cased name, or null.
    virtual const DataElement* Dereference(const std::wstring& name) const;
    // Executes one command; params.mElements[0] is the command name (a single).
    virtual bool HandleCommand(ListDataElement& params) = 0;

    // Reads and executes a whole file through the pack-aware file layer. False without a
    // report when the file cannot be opened; false after the report when a command fails
    // (the commands before it have taken effect, those after it are not read).
    bool ParseFile(const std::string& path);
    // Reads and executes the bytes of a file already in memory (as ParseFile does with them).
    bool ParseBytes(const std::string& bytes);
    // Tokenizes one command and executes it; an empty command answers true.
    bool ParseCommand(const std::wstring& text);
    // Splits text into values from *position (0 when null), appending to dest; with
    // expectListEnd the walk ends at the ')' that closes the list. position advances.
    bool Tokenize(const std::wstring& text, ListDataElement& dest, bool expectListEnd,
                  int* position = nullptr);

    // The first character is a digit, '-', '+', a single or a double quote.
    static bool IsLiteral(const std::wstring& text);
    // Quotes removed: a text starting with a quote loses every quote character of that kind,
    // except that in a run of them each one after the first is kept ('it''s' -> it's).
    static std::wstring StripQuotes(const std::wstring& text);
    // dest emptied, then every source value with quotes stripped, literals kept and names
    // replaced by their defines (empty singles dropped). False after reporting an unknown name.
    bool ResolveValues(const ListDataElement& source, ListDataElement& dest);
    // A single's text, or "(a, b, ...)" for a list.
    static std::wstring ElementToText(const DataElement& element);
    // The unquoted text of a single or of the single define it names; false for lists.
    bool ElementToString(const DataElement& element, std::wstring& out);
    // A list's resolved values, or a copy of the list define a single names.
    bool ElementToList(const DataElement& element, ListDataElement& out);
    // The texts of a list (resolved) or of the list define a single names; nested lists fail.
    bool ElementToStrings(const DataElement& element, std::vector<std::wstring>& out);
    bool ElementToInts(const DataElement& element, std::vector<int>& out);
    bool ElementToDoubles(const DataElement& element, std::vector<double>& out);

    // The text of the first error reported by the base ReportError.
    std::wstring mError;
    // The 1-based line of the first character of the command being read; 0 outside a file.
    int mCurrentLine = 0;
    // The command being assembled or executed.
    std::wstring mCurrentCommand;
    // Defines by upper-cased name.
    std::map<std::wstring, std::unique_ptr<DataElement>> mDefines;
};

}  // namespace Lark
