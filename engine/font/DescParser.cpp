/*
 * Turns a descriptor's bytes into commands and reads their parameters. ParseFile loads the bytes,
 * ParseBytes decodes them and cuts them at unquoted semicolons, ParseCommand has Tokenize build a
 * tree of words and nested lists, and HandleCommand receives that tree. The ElementTo functions
 * convert single parameters, looking names up in mDefines through Dereference. Quotes stay on a
 * word until StripQuotes removes them, because they tell a string from a name. A false from a
 * command ends the parse, and mError holds the message where one was reported.
 */
#include "engine/font/DescParser.h"

#include <cstddef>
#include <cstdint>

#include "base/pak/PakInterface.h"
#include "base/util/StringHelpers.h"

namespace Lark {

namespace {

// Lists nest at most this deep; a deeper one is refused like a list opened in the wrong place,
// so a damaged file cannot exhaust the stack of the tokenizer or of the copies made from it.
constexpr int kMaxListDepth = 64;

// The newline counts because ParseBytes keeps line ends inside a command that runs over several
// lines; carriage returns are dropped there already.
bool IsSeparator(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L',';
}

bool IsQuote(wchar_t c) {
    return c == L'\'' || c == L'"';
}

// How deep the tokenizer of this thread is nested in lists.
thread_local int tListDepth = 0;

// Decodes a file's bytes: UTF-16 in either order after a byte-order prefix (whose two bytes
// add up to 509), else one character per byte. A UTF-16 unit FFFF ends the text as the end of
// the file would.
std::wstring DecodeDescriptor(const std::string& bytes) {
    std::wstring text;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // 509 is FE + FF, and no other pair of bytes reaches it. FF FE 41 00 therefore reads as
    // little-endian and gives the one character 0x41.
    if (size >= 2 && data[0] + data[1] == 509) {
        const bool bigEndian = data[0] == 0xFE;
        text.reserve(size / 2);
        // Starts behind the prefix; an odd byte at the end has no partner and is dropped.
        for (std::size_t i = 2; i + 1 < size; i += 2) {
            const std::uint16_t unit = bigEndian ? static_cast<std::uint16_t>((data[i] << 8) | data[i + 1])
                                                 : static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8));
            if (unit == 0xFFFF)
                break;
            text.push_back(static_cast<wchar_t>(unit));
        }
    } else {
        text.reserve(size);
        for (std::size_t i = 0; i < size; ++i)
            text.push_back(static_cast<wchar_t>(data[i]));
    }
    return text;
}

}  // namespace

std::unique_ptr<DataElement> SingleDataElementW::Duplicate() const {
    return std::make_unique<SingleDataElementW>(mValue);
}

// The elements are owned through unique_ptr, so a copy has to duplicate the whole tree beneath it.
ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true) {
    mElements.reserve(other.mElements.size());
    for (const auto& e : other.mElements)
        mElements.push_back(e->Duplicate());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other) {
    if (this != &other) {
        // The copy is complete before the old elements go, so assigning a list that is nested
        // inside this one still works.
        std::vector<std::unique_ptr<DataElement>> copy;
        copy.reserve(other.mElements.size());
        for (const auto& e : other.mElements)
            copy.push_back(e->Duplicate());
        mElements = std::move(copy);
    }
    return *this;
}

std::unique_ptr<DataElement> ListDataElement::Duplicate() const {
    return std::make_unique<ListDataElement>(*this);
}

// Returns false so that a failing caller can report and leave in one statement. A later message
// replaces an earlier one.
bool DescParserW::ReportError(const std::wstring& message) {
    mError = message;
    return false;
}

// Names are looked up in upper case, so they match in any case only if mDefines is keyed in upper
// case. The element stays owned by mDefines; duplicate it to keep it.
const DataElement* DescParserW::Dereference(const std::wstring& name) const {
    auto it = mDefines.find(UpperCase(name));
    return it == mDefines.end() ? nullptr : it->second.get();
}

bool DescParserW::ParseFile(const std::string& path) {
    mCurrentLine = 0;
    mError.clear();
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    // A file that cannot be opened gives false with an empty mError, just cleared above.
    if (!file)
        return false;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const std::size_t n = packlib::pak_fread(buffer, 1, sizeof buffer, file);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    packlib::pak_fclose(file);
    return ParseBytes(bytes);
}

// Runs over the text once, dropping comments and blank line starts, and hands each command to
// ParseCommand as soon as its semicolon is found. Commands before a faulty one have therefore
// already taken effect.
bool DescParserW::ParseBytes(const std::string& bytes) {
    mCurrentLine = 0;
    const std::wstring text = DecodeDescriptor(bytes);

    int lineCounter = 0;
    bool lineStart = true, inSingle = false, inDouble = false, held = false, comment = false;
    bool ok = true;
    mCurrentCommand.clear();

    auto append = [&](wchar_t c) {
        if (mCurrentCommand.empty())
            mCurrentLine = lineCounter + 1;
        mCurrentCommand.push_back(c);
    };
    // A backslash inside quotes is held until the next character is seen, then written in front of
    // it, leaving Tokenize to resolve the escape.
    auto appendHeld = [&](wchar_t c) {
        if (held) {
            append(L'\\');
            held = false;
        }
        append(c);
    };
    // The command's text and line stay in place while ParseCommand runs and are cleared only after
    // it succeeds.
    auto endCommand = [&]() {
        if (!mCurrentCommand.empty()) {
            if (!ParseCommand(mCurrentCommand))
                return false;
            mCurrentCommand.clear();
        }
        lineStart = true;
        inSingle = inDouble = held = comment = false;
        return true;
    };

    for (std::size_t i = 0; i < text.size() && ok; ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r')
            continue;
        if (ch == L'\n')
            ++lineCounter;
        if (lineStart) {
            if (ch == L' ' || ch == L'\t' || ch == L'\n')
                continue;
            lineStart = false;
            // A # opens a comment only as the first non-blank character of a line or after a
            // semicolon; in "Foo a # b" it is plain text.
            if (ch == L'#') {
                comment = true;
                continue;
            }
        } else if (ch == L'\n') {
            lineStart = true;
            if (comment) {
                comment = false;
                continue;
            }
            // The line end stays in the command as a separator, so words on two lines do not run
            // together.
            appendHeld(ch);
            continue;
        }
        if (comment)
            continue;
        const bool quoted = inSingle || inDouble;
        if (ch == L'\\' && quoted) {
            if (!held) {
                held = true;
            } else {
                // Both backslashes are kept because Tokenize removes one of them.
                append(L'\\');
                append(L'\\');
                held = false;
            }
            continue;
        }
        if (ch == L'\'' || ch == L'"') {
            const bool other = ch == L'\'' ? inDouble : inSingle;
            if (other) {
                appendHeld(ch);
            } else if (held) {
                appendHeld(ch);
            } else {
                (ch == L'\'' ? inSingle : inDouble) = !(ch == L'\'' ? inSingle : inDouble);
                append(ch);
            }
            continue;
        }
        if (ch == L';' && !quoted) {
            ok = endCommand();
            continue;
        }
        appendHeld(ch);
    }
    // The last command needs no semicolon; what is left at the end of the text is parsed too.
    if (ok)
        ok = endCommand();
    mCurrentCommand.clear();
    mCurrentLine = 0;
    return ok;
}

bool DescParserW::ParseCommand(const std::wstring& text) {
    ListDataElement params;
    int position = 0;
    if (!Tokenize(text, params, false, &position))
        return false;
    // Text made only of separators, such as a lone comma, is accepted and does nothing.
    if (params.mElements.empty())
        return true;
    if (params.mElements[0]->mIsList)
        return ReportError(L"Missing Command");
    return HandleCommand(params);
}

// Splits text from *position on into words and lists appended to dest. A nested list is read by a
// recursive call sharing the same position, which returns just behind its closing bracket, so the
// outer loop carries on from there.
bool DescParserW::Tokenize(const std::wstring& text, ListDataElement& dest, bool expectListEnd,
                           int* position) {
    int localPosition = 0;
    int& pos = position ? *position : localPosition;
    bool inSingle = false, inDouble = false, escape = false;
    SingleDataElementW* token = nullptr;
    const int length = static_cast<int>(text.size());
    if (pos < 0)
        pos = 0;
    while (pos < length) {
        const wchar_t ch = text[pos++];
        if (escape) {
            // The character after a backslash skips the tests below and joins the word as it is,
            // even a separator or a bracket.
            escape = false;
        } else if (ch == L'\'' && !inDouble) {
            inSingle = !inSingle;
        } else if (ch == L'"' && !inSingle) {
            inDouble = !inDouble;
        } else if (ch == L'\\') {
            escape = true;
            continue;
        } else if (!inSingle && !inDouble) {
            if (ch == L')') {
                if (expectListEnd)
                    return true;
                return ReportError(L"Unexpected List End");
            }
            if (ch == L'(') {
                // A bracket must not touch the word before it: "a (b)" gives a word and a list,
                // "a(b)" is refused.
                if (token || tListDepth >= kMaxListDepth)
                    return ReportError(L"Unexpected List Start");
                auto list = std::make_unique<ListDataElement>();
                ++tListDepth;
                const bool ok = Tokenize(text, *list, true, &pos);
                // Lowered before the result is checked, so that a refused list does not leave the
                // thread's count raised for later parses.
                --tListDepth;
                if (!ok)
                    return false;
                dest.mElements.push_back(std::move(list));
                continue;
            }
            if (IsSeparator(ch)) {
                token = nullptr;
                continue;
            }
        }
        if (!token) {
            auto single = std::make_unique<SingleDataElementW>();
            // dest owns the word while token goes on filling it; growth of the vector moves the
            // unique_ptr, not the word.
            token = single.get();
            dest.mElements.push_back(std::move(single));
        }
        token->mValue.push_back(ch);
    }
    if (inSingle)
        return ReportError(L"Unterminated Single Quotes");
    if (inDouble)
        return ReportError(L"Unterminated Double Quotes");
    if (expectListEnd)
        return ReportError(L"Unterminated List");
    return true;
}

bool DescParserW::IsLiteral(const std::wstring& text) {
    return IsLiteralToken(text);
}

// Drops the quotes of the opening kind, but keeps one that directly follows another: 'it''s'
// becomes it's. Quotes of the other kind stay.
std::wstring DescParserW::StripQuotes(const std::wstring& text) {
    if (text.empty() || !IsQuote(text[0]))
        return text;
    const wchar_t quote = text[0];
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != quote || (i > 0 && text[i - 1] == quote))
            out.push_back(text[i]);
    }
    return out;
}

// Builds in dest a copy of source with strings unquoted and names replaced by their defined
// values, nested lists included. dest is emptied first, so it must not be source. Do not resolve a
// result again: its strings have lost their quotes and would be taken for names.
bool DescParserW::ResolveValues(const ListDataElement& source, ListDataElement& dest) {
    dest.mElements.clear();
    for (const auto& element : source.mElements) {
        if (element->mIsList) {
            auto list = std::make_unique<ListDataElement>();
            if (!ResolveValues(static_cast<const ListDataElement&>(*element), *list))
                return false;
            dest.mElements.push_back(std::move(list));
            continue;
        }
        const std::wstring& text = static_cast<const SingleDataElementW&>(*element).mValue;
        if (text.empty())
            continue;
        if (IsQuote(text[0])) {
            dest.mElements.push_back(std::make_unique<SingleDataElementW>(StripQuotes(text)));
        } else if (IsLiteral(text)) {
            dest.mElements.push_back(std::make_unique<SingleDataElementW>(text));
        } else {
            const DataElement* define = Dereference(text);
            if (!define)
                return ReportError(L"Unable to Dereference \"" + text + L"\"");
            // The value is copied as stored; names inside it are not looked up here.
            dest.mElements.push_back(define->Duplicate());
        }
    }
    return true;
}

// Writes the element as it stands, with quotes kept and names not looked up, for example (a, (b,
// c)).
std::wstring DescParserW::ElementToText(const DataElement& element) {
    if (!element.mIsList)
        return static_cast<const SingleDataElementW&>(element).mValue;
    const auto& list = static_cast<const ListDataElement&>(element);
    std::wstring text = L"(";
    for (std::size_t i = 0; i < list.mElements.size(); ++i) {
        if (i)
            text += L", ";
        text += ElementToText(*list.mElements[i]);
    }
    return text + L")";
}

// Unlike ResolveValues, an unknown name is no error here: the text itself, without quotes, is the
// result. A list, given directly or through a name, yields false without a message.
bool DescParserW::ElementToString(const DataElement& element, std::wstring& out) {
    out.clear();
    if (element.mIsList)
        return false;
    const std::wstring& text = static_cast<const SingleDataElementW&>(element).mValue;
    if (const DataElement* define = Dereference(text)) {
        if (define->mIsList)
            return false;
        out = StripQuotes(static_cast<const SingleDataElementW&>(*define).mValue);
        return true;
    }
    out = StripQuotes(text);
    return true;
}

// A list written in place is resolved, while a name must stand for a defined list, which is copied
// as stored.
bool DescParserW::ElementToList(const DataElement& element, ListDataElement& out) {
    if (element.mIsList)
        return ResolveValues(static_cast<const ListDataElement&>(element), out);
    const DataElement* define = Dereference(static_cast<const SingleDataElementW&>(element).mValue);
    if (!define || !define->mIsList)
        return false;
    out = static_cast<const ListDataElement&>(*define);
    return true;
}

// Flattens a list, written in place or named, into strings. An unknown name is reported; a list
// inside the list gives false and an empty out.
bool DescParserW::ElementToStrings(const DataElement& element, std::vector<std::wstring>& out) {
    out.clear();
    ListDataElement resolved;
    const ListDataElement* list = nullptr;
    if (!element.mIsList) {
        const std::wstring& text = static_cast<const SingleDataElementW&>(element).mValue;
        const DataElement* define = Dereference(text);
        if (!define)
            return ReportError(L"Unable to Dereference \"" + text + L"\"");
        if (!define->mIsList)
            return false;
        // Points at the list in mDefines without copying it; the in-place branch points at the
        // local resolved instead.
        list = static_cast<const ListDataElement*>(define);
    } else {
        if (!ResolveValues(static_cast<const ListDataElement&>(element), resolved))
            return false;
        list = &resolved;
    }
    for (const auto& item : list->mElements) {
        if (item->mIsList) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<const SingleDataElementW&>(*item).mValue);
    }
    return true;
}

// The strings come from ElementToStrings, so names are already replaced. If an item is not a
// number, out keeps those before it, so use it only after true.
bool DescParserW::ElementToInts(const DataElement& element, std::vector<int>& out) {
    out.clear();
    std::vector<std::wstring> strings;
    if (!ElementToStrings(element, strings))
        return false;
    for (const auto& s : strings) {
        int value = 0;
        if (!ParseInt(s, value))
            return false;
        out.push_back(value);
    }
    return true;
}

// Works as ElementToInts does, with the same partly filled out after a failed item.
bool DescParserW::ElementToDoubles(const DataElement& element, std::vector<double>& out) {
    out.clear();
    std::vector<std::wstring> strings;
    if (!ElementToStrings(element, strings))
        return false;
    for (const auto& s : strings) {
        double value = 0;
        if (!ParseDouble(s, value))
            return false;
        out.push_back(value);
    }
    return true;
}

}  // namespace Lark
